// The report's own false-discovery check: genomes of the run's chains as
// pretend real genomes against the other chains' genomes.
#include "report/false_discovery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "engine/word_counts.h"
#include "report/statistics.h"

namespace oligotally {

namespace {

// Measures how often the report's significance calls arise where nothing is there to find. Chain
// by chain, a few genomes are taken as pretend real ones and run through analyse_table against the
// genomes of all other chains. Each pretend genome yields yes-or-no flags per block/class table,
// which add sums into the result's tables. The queries all and z_trusted then work on those sums,
// so they mean something only after check_false_discoveries has filled them.
void add(false_discovery_table& sum, const false_discovery_table& t) {
    sum.pretend += t.pretend;
    sum.upper += t.upper;
    sum.lower += t.lower;
    sum.empirical += t.empirical;
    sum.z_tested += t.z_tested;
    sum.z_upper += t.z_upper;
    sum.z_lower += t.z_lower;
    sum.z_based += t.z_based;
}

}  // namespace

// Pools the tables, so one pretend genome can count once for each of them.
false_discovery_table false_discovery_check::all() const {
    false_discovery_table sum;
    for (const false_discovery_table& t : tables) add(sum, t);
    return sum;
}

// Each tail is held to the allowance by itself: with an allowance of 0.1 and 200 tested tables, up
// to 20 may show a discovery in either tail. Without the z_tested test, 0 <= 0 would pass on no
// evidence.
bool false_discovery_check::z_trusted() const {
    const false_discovery_table sum = all();
    const double allowed = false_discovery_allowed * static_cast<double>(sum.z_tested);
    return measured && sum.z_tested > 0 && static_cast<double>(sum.z_upper) <= allowed &&
           static_cast<double>(sum.z_lower) <= allowed;
}

namespace {

// Runs work(i) for i = 0 .. count - 1 on up to `threads` threads (the
// calling thread too, so that it ends even when no thread can be started).
template <typename Work>
void spread(uint64_t count, int threads, Work work) {
    // The shared counter hands out each index once, in no fixed order across threads, so work(i)
    // must write only where no other index writes.
    std::atomic<uint64_t> next{0};
    auto run = [&] {
        for (uint64_t i; (i = next.fetch_add(1)) < count;) work(i);
    };
    // Threads of 0 or less become 1, and there are no more workers than items: 8 threads for 3
    // items give 3 workers, the caller among them.
    const uint64_t workers = std::clamp<uint64_t>(static_cast<uint64_t>(std::max(threads, 1)), 1, std::max<uint64_t>(count, 1));
    std::vector<std::thread> pool;
    try {
        for (uint64_t i = 1; i < workers; ++i) pool.emplace_back(run);
    } catch (const std::system_error&) {
    }
    run();
    for (std::thread& t : pool) t.join();
}

}  // namespace

false_discovery_check check_false_discoveries(const int32_t* rand, uint64_t words,
                                              const std::vector<int32_t>& chain_lengths, int threads) {
    false_discovery_check out;
    const int K = static_cast<int>(chain_lengths.size());
    out.chains = K;
    if (K < 2 || words == 0) return out;
    uint64_t G = 0;
    std::vector<uint64_t> first(chain_lengths.size());
    for (size_t c = 0; c < chain_lengths.size(); ++c) {
        // Genomes lie in rand chain after chain: lengths 5, 5, 10 give starts 0, 5, 10 and G = 20.
        first[c] = G;
        G += static_cast<uint64_t>(std::max(chain_lengths[c], 0));
    }
    const uint64_t cells = words * cells_per_word;
    const int per_chain = std::max(1, false_discovery_genomes / K);
    // Starts at the largest possible reference size, so that the minimum below can only lower it.
    out.reference_min = static_cast<int>(G);
    for (int c = 0; c < K; ++c) {
        const uint64_t L = static_cast<uint64_t>(std::max(chain_lengths[static_cast<size_t>(c)], 0));
        const int reference = static_cast<int>(G - L);
        // Fewer than two genomes against it give no spread to measure.
        if (L == 0 || reference < 2) continue;
        // The reference: every genome outside chain c, their mean and
        // population standard deviation per cell, as the run's statistics
        // take them.
        std::vector<double> mean(cells, 0.0), sd(cells, 0.0);
        auto outside = [&](uint64_t k) { return k < first[static_cast<size_t>(c)] || k >= first[static_cast<size_t>(c)] + L; };
        constexpr uint64_t stripe = 4096;
        // Threads split the cells, not the genomes, so each element of mean and sd has one writer
        // and needs no lock. For 10,000 cells there are 3 stripes, the last covering 8192 to 9999.
        const uint64_t stripes = (cells + stripe - 1) / stripe;
        const double m = reference;
        spread(stripes, threads, [&](uint64_t s) {
            const uint64_t lo = s * stripe, hi = std::min(cells, lo + stripe);
            for (uint64_t k = 0; k < G; ++k) {
                if (!outside(k)) continue;
                const int32_t* t = rand + k * cells;
                for (uint64_t i = lo; i < hi; ++i) mean[i] += static_cast<double>(t[i]);
            }
            for (uint64_t i = lo; i < hi; ++i) mean[i] /= m;
            // A second pass, because deviations need the finished mean; sd holds the sum of
            // squares until the square root below.
            for (uint64_t k = 0; k < G; ++k) {
                if (!outside(k)) continue;
                const int32_t* t = rand + k * cells;
                for (uint64_t i = lo; i < hi; ++i) {
                    const double d = static_cast<double>(t[i]) - mean[i];
                    sd[i] += d * d;
                }
            }
            for (uint64_t i = lo; i < hi; ++i) sd[i] = std::sqrt(sd[i] / m);
        });
        // The pretend genomes of chain c, evenly spread over it.
        const uint64_t take = std::min<uint64_t>(L, static_cast<uint64_t>(per_chain));
        // One slot per pretend genome lets the threads store results without sharing; they are
        // summed after the join.
        std::vector<std::array<false_discovery_table, 20>> found(take);
        spread(take, threads, [&](uint64_t j) {
            // Takes the middle of each of `take` equal parts: L = 10 and take = 3 give offsets 1,
            // 5 and 8, all below L.
            const uint64_t pretend = first[static_cast<size_t>(c)] + (2 * j + 1) * L / (2 * take);
            const int32_t* x = rand + pretend * cells;
            std::vector<int32_t> upper(cells, 0), lower(cells, 0);
            for (uint64_t k = 0; k < G; ++k) {
                if (!outside(k)) continue;
                const int32_t* t = rand + k * cells;
                for (uint64_t i = 0; i < cells; ++i) {
                    // Ties count in both tails: of 15 genomes with 3 above, 2 equal and 10 below,
                    // upper is 5 and lower 12.
                    upper[i] += t[i] >= x[i];
                    lower[i] += t[i] <= x[i];
                }
            }
            report_table_input in;
            table_analysis an;
            // The flag arrays hold 20 tables, so cells_per_word must not exceed that.
            for (uint64_t table = 0; table < cells_per_word; ++table) {
                in.real.resize(words);
                in.mean.resize(words);
                in.sd.resize(words);
                in.z.resize(words);
                in.p_upper.resize(words);
                in.hits_upper.resize(words);
                in.hits_lower.resize(words);
                for (uint64_t w = 0; w < words; ++w) {
                    const uint64_t cell = w * cells_per_word + table;
                    in.real[w] = x[cell];
                    in.mean[w] = mean[cell];
                    in.sd[w] = sd[cell];
                    // An sd of 0 gives an infinite z, or not-a-number when the count equals the
                    // mean.
                    in.z[w] = (static_cast<double>(x[cell]) - mean[cell]) / sd[cell];
                    in.p_upper[w] = static_cast<double>(upper[cell]) / m;
                    in.hits_upper[w] = upper[cell];
                    in.hits_lower[w] = lower[cell];
                }
                analyse_table(in, reference, an);
                // A table counts where it can show a discovery at all: with a
                // ranked word (empirical q), with a word of z-based q.
                bool z_tested = false, z_upper = false, z_lower = false;
                for (uint64_t w = 0; w < words; ++w) {
                    // Untested words have a not-a-number q, for which the comparisons below are
                    // false.
                    z_tested = z_tested || !std::isnan(an.q_z_upper[w]);
                    z_upper = z_upper || an.q_z_upper[w] < 0.05;
                    z_lower = z_lower || an.q_z_lower[w] < 0.05;
                }
                false_discovery_table& f = found[j][table];
                f.pretend = an.ranked > 0;
                f.upper = an.significant > 0;
                f.lower = an.significant_lower > 0;
                f.empirical = f.upper || f.lower;
                f.z_tested = z_tested;
                f.z_upper = z_upper;
                f.z_lower = z_lower;
                f.z_based = z_upper || z_lower;
            }
        });
        for (const auto& one : found)
            for (size_t table = 0; table < 20; ++table) add(out.tables[table], one[table]);
        out.pretend_genomes += take;
        out.reference_min = std::min(out.reference_min, reference);
        out.reference_max = std::max(out.reference_max, reference);
    }
    // Stays false when every chain was skipped, as with two chains of one genome each.
    out.measured = out.pretend_genomes > 0;
    return out;
}

}  // namespace oligotally
