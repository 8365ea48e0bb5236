// Effective sample size and R-hat of the randomised genomes' counts.
#include "engine/mixing.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <system_error>
#include <optional>
#include <thread>

namespace oligotally {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Acklam's rational approximation of Phi^-1, good to about 1e-9, made exact
// to double precision by Halley steps on erfc.
double quantile_start(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00, 2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    // Between low and 1 - low a rational function of (p - 0.5) squared is used; nearer to 0 or 1
    // the quantile grows without bound, so the tails use one in sqrt(-2 log p) instead. The upper
    // tail is the lower one mirrored: 1 - p in place of p, and the sign turned.
    constexpr double low = 0.02425;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - low) {
        const double q = std::sqrt(-2 * std::log1p(-p));
        return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

}  // namespace

// Calling erfc rather than taking 1 minus the other tail keeps small tails exact: at z = 10 the
// subtraction would give 0, while erfc gives about 7.6e-24.
double normal_upper_tail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }
double normal_lower_tail(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double normal_quantile(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return not_a_number;
    if (p == 0) return -std::numeric_limits<double>::infinity();
    if (p == 1) return std::numeric_limits<double>::infinity();
    double x = quantile_start(p);
    // Halley's method on Phi(x) - p; the tail nearer to p keeps the
    // difference accurate.
    for (int step = 0; step < 2; ++step) {
        const double e = p < 0.5 ? normal_lower_tail(x) - p : (1 - p) - normal_upper_tail(x);
        // This is the error divided by the normal density at x, the plain Newton step. The
        // density's derivative is -x times itself, which gives Halley's correction 1 + x u / 2
        // below.
        const double u = e * std::sqrt(2 * M_PI) * std::exp(0.5 * x * x);
        x -= u / (1 + 0.5 * x * u);
    }
    return x;
}

mixing_workspace::mixing_workspace(const std::vector<int32_t>& chain_lengths)
    : lengths_(chain_lengths) {
    half_ = lengths_.empty() ? 0 : std::numeric_limits<int32_t>::max();
    // The shortest chain sets the half length for all, and a negative length counts as 0. Lengths
    // 10 and 7 give halves of 3 draws, so four halves and 12 draws in all.
    for (int32_t n : lengths_) half_ = std::min(half_, std::max(n, 0) / 2);
    const size_t S = static_cast<size_t>(halves()) * static_cast<size_t>(half_);
    split_.resize(S);
    sorted_.resize(S);
    z_.resize(S);
    folded_.resize(S);
    means_.resize(static_cast<size_t>(halves()));
    rho_.resize(static_cast<size_t>(half_) + 2);
    // An average rank r is a multiple of 1/2: entry 2r of the table.
    quantile_of_rank_.resize(2 * S + 1);
    const double Sd = static_cast<double>(S);
    // Rank r of S draws maps to the quantile of (r - 3/8) / (S + 1/4), which stays inside 0 and 1,
    // so each entry used is finite. With S = 4, rank 1 gives 0.625 / 4.25 = 0.147 and rank 4 gives
    // 0.853. Computed once here, it leaves normalise with lookups only.
    for (size_t j = 1; j <= 2 * S; ++j)
        quantile_of_rank_[j] = normal_quantile((0.5 * static_cast<double>(j) - 0.375) / (Sd + 0.25));
}

// Fills z_ with the normal scores of draws, which must number as many as sorted_ holds. The sorted
// draws stay in sorted_, where measure reads them until the next call.
void mixing_workspace::normalise(const std::vector<double>& draws) {
    std::copy(draws.begin(), draws.end(), sorted_.begin());
    std::sort(sorted_.begin(), sorted_.end());
    for (size_t i = 0; i < draws.size(); ++i) {
        // Ranks lo + 1 .. hi hold this value; their average is (lo + 1 + hi) / 2.
        const auto range = std::equal_range(sorted_.begin(), sorted_.end(), draws[i]);
        const size_t lo = static_cast<size_t>(range.first - sorted_.begin());
        const size_t hi = static_cast<size_t>(range.second - sorted_.begin());
        // The index is twice the average rank. Among 5, 7, 7, 9 the value 7 has lo = 1 and hi = 3,
        // so entry 5, rank 2.5; ties thus share one score.
        z_[i] = quantile_of_rank_[lo + hi + 1];
    }
}

// Reads z_ as consecutive halves of h draws and estimates how many independent draws they are
// worth: S divided by tau, the autocorrelation time summed over lags. It divides by h - 1, so a
// half needs at least two draws.
double mixing_workspace::ess_of_normalised() {
    const size_t M = static_cast<size_t>(halves()), h = static_cast<size_t>(half_);
    const double hd = static_cast<double>(h), Md = static_cast<double>(M);
    for (size_t m = 0; m < M; ++m) {
        double sum = 0;
        for (size_t i = 0; i < h; ++i) sum += z_[m * h + i];
        means_[m] = sum / hd;
    }
    // The halves' autocovariance at lag t (divisor h), averaged over them.
    auto mean_acov = [&](size_t t) {
        double total = 0;
        for (size_t m = 0; m < M; ++m) {
            const double* z = z_.data() + m * h;
            const double mu = means_[m];
            double sum = 0;
            for (size_t i = 0; i + t < h; ++i) sum += (z[i] - mu) * (z[i + t] - mu);
            total += sum / hd;
        }
        return total / Md;
    };
    // Turns the divisor h of the autocovariance into h - 1, the usual sample variance.
    const double mean_var = mean_acov(0) * hd / (hd - 1);
    double var_plus = mean_var * (hd - 1) / hd;
    if (M > 1) {
        double mu = 0;
        for (size_t m = 0; m < M; ++m) mu += means_[m];
        mu /= Md;
        double ss = 0;
        for (size_t m = 0; m < M; ++m) ss += (means_[m] - mu) * (means_[m] - mu);
        // Halves whose means disagree raise the total variance above the one within them. That
        // lifts the correlation at each lag, so chains that have not met get a smaller sample
        // size.
        var_plus += ss / (Md - 1);
    }
    std::fill(rho_.begin(), rho_.end(), 0.0);
    double rho_even = 1;
    rho_[0] = rho_even;
    double rho_odd = 1 - (mean_var - mean_acov(1)) / var_plus;
    rho_[1] = rho_odd;
    // Geyer's initial positive sequence: pairs of lags while their sum is
    // positive.
    size_t t = 1;
    // Here t is the last odd lag computed. Each lag costs a pass over all draws, so lags are
    // computed only as far as the sequence needs them.
    while (t + 3 < h && rho_even + rho_odd > 0) {
        rho_even = 1 - (mean_var - mean_acov(t + 1)) / var_plus;
        rho_odd = 1 - (mean_var - mean_acov(t + 2)) / var_plus;
        // A pair with a negative sum is left at the zeros filled in above, but rho_even keeps its
        // value for the step after the loop.
        if (rho_even + rho_odd >= 0) {
            rho_[t + 1] = rho_even;
            rho_[t + 2] = rho_odd;
        }
        t += 2;
    }
    // With t = 1 the unsigned subtraction wraps and adding 1 brings it back to 0. With t = 3,
    // after one pass over lags 2 and 3, the result is 2.
    const size_t max_t = t - 2 + 1;  // the last even lag looked at (0 when none)
    if (rho_even > 0) rho_[max_t] = rho_even;
    // Geyer's initial monotone sequence: no pair sum above the one before.
    for (size_t u = 2; u + 1 < max_t; u += 2)
        if (rho_[u] + rho_[u + 1] > rho_[u - 2] + rho_[u - 1]) {
            // Both lags get half the previous pair's sum: after a pair summing to 0.8, a pair
            // summing to 1.0 becomes 0.4 and 0.4.
            rho_[u] = (rho_[u - 2] + rho_[u - 1]) / 2;
            rho_[u + 1] = rho_[u];
        }
    double sum = 0;
    for (size_t u = 0; u < max_t; ++u) sum += rho_[u];
    const double S = Md * hd;
    // Lag 0 is in the sum, so -1 + 2 leaves it counted once and later lags twice, for both
    // directions in time. The last even lag, whose partner is dropped, is added once.
    double tau = -1 + 2 * sum + rho_[max_t];
    // Alternating draws can bring tau near or below 0. The floor caps the result at S log10(S):
    // 1000 draws can count as 3000 at most.
    tau = std::max(tau, 1 / std::log10(S));
    for (size_t u = 0; u <= max_t + 1 && u < rho_.size(); ++u)
        if (std::isnan(rho_[u])) return not_a_number;
    return S / tau;
}

double mixing_workspace::rhat_of_normalised() {
    const size_t M = static_cast<size_t>(halves()), h = static_cast<size_t>(half_);
    const double hd = static_cast<double>(h), Md = static_cast<double>(M);
    double within = 0, grand = 0;
    std::vector<double>& means = means_;
    bool every_half_constant = true;
    for (size_t m = 0; m < M; ++m) {
        const double* z = z_.data() + m * h;
        // A half of one value has no spread at all: its mean is that value
        // exactly, not a sum divided back that may miss it in the last bit
        // (and leave a within-half variance of 1e-32 that makes R-hat 1e15).
        const bool constant = std::all_of(z, z + h, [v = z[0]](double x) { return x == v; });
        every_half_constant = every_half_constant && constant;
        double sum = 0;
        for (size_t i = 0; i < h; ++i) sum += z[i];
        const double mu = constant ? z[0] : sum / hd;
        double ss = 0;
        if (!constant)
            for (size_t i = 0; i < h; ++i) ss += (z[i] - mu) * (z[i] - mu);
        within += ss / (hd - 1);
        means[m] = mu;
        grand += mu;
    }
    within /= Md;
    grand /= Md;
    double between = 0;
    for (size_t m = 0; m < M; ++m) between += (means[m] - grand) * (means[m] - grand);
    between = hd * between / (Md - 1);
    // Every half constant: halves that differ disagree beyond any finite
    // R-hat; halves all alike leave nothing to compare.
    if (every_half_constant) {
        const bool differ = std::any_of(means.begin(), means.begin() + static_cast<std::ptrdiff_t>(M),
                                        [v = means[0]](double x) { return x != v; });
        return differ ? std::numeric_limits<double>::infinity() : not_a_number;
    }
    if (!(within > 0)) return not_a_number;
    return std::sqrt((between / within + hd - 1) / hd);
}

// Expects the draws in x chain after chain, as many for each as its length says. Results that
// cannot be had stay NaN, and either pointer may be null to skip that measure.
void mixing_workspace::measure(const double* x, double* ess, double* rhat) {
    if (ess != nullptr) *ess = not_a_number;
    if (rhat != nullptr) *rhat = not_a_number;
    const size_t h = static_cast<size_t>(half_);
    // Also returns for a negative chain length, before it is cast to an unsigned one below.
    if (h == 0) return;
    size_t offset = 0;
    for (size_t c = 0; c < lengths_.size(); ++c) {
        const size_t n = static_cast<size_t>(lengths_[c]);
        std::copy(x + offset, x + offset + h, split_.begin() + static_cast<std::ptrdiff_t>(2 * c * h));
        // The second half is taken from the chain's end, so draws left over in the middle are
        // skipped: with n = 7 and h = 3 it takes draws 0 to 2 and 4 to 6.
        std::copy(x + offset + n - h, x + offset + n,
                  split_.begin() + static_cast<std::ptrdiff_t>((2 * c + 1) * h));
        offset += n;
    }
    normalise(split_);
    if (sorted_.front() == sorted_.back()) return;  // all draws equal
    if (ess != nullptr && half_ >= ess_min_half) *ess = ess_of_normalised();
    if (rhat == nullptr || lengths_.size() < 2 || half_ < rhat_min_half) return;
    // Must come before the folded draws are normalised, which overwrites z_ and sorted_; the
    // median below needs the old sorted_ too.
    const double bulk = rhat_of_normalised();
    const size_t S = split_.size();
    const double median = 0.5 * (sorted_[S / 2 - 1] + sorted_[S / 2]);  // S is even
    // Distances from the median show chains that agree in location but differ in spread, which the
    // first R-hat misses.
    for (size_t i = 0; i < S; ++i) folded_[i] = std::fabs(split_[i] - median);
    // If the draws are 0 and 2 in equal numbers, each distance is 1 and the folded R-hat is NaN;
    // fmax then returns the first one.
    normalise(folded_);
    *rhat = std::fmax(bulk, rhat_of_normalised());
}

double mixing_workspace::start_shift(const double* x) const {
    const size_t h = static_cast<size_t>(half_);
    if (h == 0) return not_a_number;
    double first = 0, second = 0;
    size_t offset = 0;
    for (int32_t length : lengths_) {
        const size_t n = static_cast<size_t>(length);
        for (size_t i = 0; i < h; ++i) {
            first += x[offset + i];
            second += x[offset + n - h + i];
        }
        offset += n;
    }
    return (first - second) / static_cast<double>(h * lengths_.size());
}

double bulk_ess(const std::vector<double>& x, const std::vector<int32_t>& chain_lengths) {
    mixing_workspace w(chain_lengths);
    double ess = 0;
    w.measure(x.data(), &ess, nullptr);
    return ess;
}

double split_rhat(const std::vector<double>& x, const std::vector<int32_t>& chain_lengths) {
    mixing_workspace w(chain_lengths);
    double rhat = 0;
    w.measure(x.data(), nullptr, &rhat);
    return rhat;
}

std::vector<uint32_t> shuffled_genome_order(uint64_t genomes) {
    std::vector<uint32_t> order(genomes);
    std::iota(order.begin(), order.end(), 0u);
    // Fisher-Yates with splitmix64 from a fixed seed: the same order on
    // every machine.
    uint64_t state = 0x5eed0f0e55u;
    auto next = [&state] {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    };
    // Position i - 1 is swapped with one of the i positions up to and including itself, so the
    // result remains a permutation of 0 to genomes - 1.
    for (uint64_t i = genomes; i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    return order;
}

void measure_mixing(const int32_t* tables, uint64_t cells, const std::vector<int32_t>& chain_lengths,
                    std::vector<double>& ess, std::vector<double>& rhat, int threads,
                    std::vector<double>* ess_shuffled, std::vector<double>* rhat_shuffled,
                    std::vector<double>* start_shift) {
    ess.assign(cells, not_a_number);
    if (start_shift != nullptr) start_shift->assign(cells, not_a_number);
    rhat.assign(cells, not_a_number);
    if (ess_shuffled != nullptr) ess_shuffled->assign(cells, not_a_number);
    if (rhat_shuffled != nullptr) rhat_shuffled->assign(cells, not_a_number);
    uint64_t genomes = 0;
    for (int32_t n : chain_lengths) genomes += static_cast<uint64_t>(std::max(n, 0));
    if (genomes == 0 || cells == 0) return;
    const std::vector<uint32_t> order =
        ess_shuffled != nullptr ? shuffled_genome_order(genomes) : std::vector<uint32_t>();
    const bool chains = chain_lengths.size() > 1;
    // Cells go in runs of `run`: each run's draws are copied out genome by
    // genome (reading the tables in memory order), then measured cell by cell.
    constexpr uint64_t run = 64;
    const uint64_t runs = (cells + run - 1) / run;
    std::atomic<uint64_t> next{0};
    // A worker's buffers, all it allocates, made before it takes any cells.
    struct buffers {
        mixing_workspace w;
        std::vector<double> draws, shuffled;
    };
    auto make_buffers = [&] {
        return buffers{mixing_workspace(chain_lengths), std::vector<double>(run * genomes),
                       std::vector<double>(ess_shuffled != nullptr ? genomes : 0)};
    };
    auto work = [&](buffers& b) {
        mixing_workspace& w = b.w;
        std::vector<double>& draws = b.draws;
        std::vector<double>& shuffled = b.shuffled;
        for (uint64_t r; (r = next.fetch_add(1)) < runs;) {
            const uint64_t first = r * run, count = std::min(run, cells - first);
            for (uint64_t k = 0; k < genomes; ++k) {
                const int32_t* t = tables + k * cells + first;
                for (uint64_t c = 0; c < count; ++c) draws[c * genomes + k] = static_cast<double>(t[c]);
            }
            for (uint64_t c = 0; c < count; ++c) {
                const double* x = draws.data() + c * genomes;
                w.measure(x, &ess[first + c], chains ? &rhat[first + c] : nullptr);
                if (start_shift != nullptr) (*start_shift)[first + c] = w.start_shift(x);
                if (ess_shuffled == nullptr) continue;
                for (uint64_t k = 0; k < genomes; ++k) shuffled[k] = x[order[k]];
                w.measure(shuffled.data(), &(*ess_shuffled)[first + c],
                          chains && rhat_shuffled != nullptr ? &(*rhat_shuffled)[first + c] : nullptr);
            }
        }
    };
    const int workers = static_cast<int>(std::clamp<uint64_t>(static_cast<uint64_t>(std::max(threads, 1)), 1, runs));
    // The calling thread's buffers come first, so that the threads' stacks
    // cannot take the room they need.
    buffers own = make_buffers();
    std::vector<std::thread> pool;
    // The calling thread works too: when no more threads can be started
    // (a limit on the address space leaves no room for their stacks) the
    // ones started so far share the work; a thread that finds no room for
    // its buffers takes no cells and leaves them to the others.
    // The threads need little stack (their buffers are on the heap): small
    // stacks, so that those the C library keeps for reuse after the threads
    // end take little of an address space that a limit holds (the report
    // allocates after this).
    pthread_attr_t before, small;
    const bool stacks_set = pthread_getattr_default_np(&before) == 0;
    if (stacks_set) {
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 1 << 20);
        pthread_setattr_default_np(&small);
        pthread_attr_destroy(&small);
    }
    try {
        for (int i = 1; i < workers; ++i)
            pool.emplace_back([&] {
                std::optional<buffers> mine;
                try {
                    mine.emplace(make_buffers());
                } catch (const std::bad_alloc&) {
                    return;
                }
                work(*mine);
            });
    } catch (const std::system_error&) {
    }
    if (stacks_set) {
        pthread_setattr_default_np(&before);
        pthread_attr_destroy(&before);
    }
    work(own);
    for (std::thread& t : pool) t.join();
}

}  // namespace oligotally
