// The statistics the report adds to the result files: lower-tail and
// corrected permutation p-values, Benjamini-Hochberg q-values, the words the
// null model leaves unchanged, and the rankings.
#include "report/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/mixing.h"

namespace oligotally {

namespace {
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
}

// The real genome counts as one of the G + 1, so the result cannot be 0 for hits of 0 or more: no
// hits among 999 genomes gives 1 / 1000 = 0.001. The caller must keep out the -1 of an unknown
// count.
double corrected_pvalue(int64_t hits, int64_t G) {
    return (static_cast<double>(hits) + 1) / (static_cast<double>(G) + 1);
}

// NaN entries get a NaN q and do not count as tests. For p = 0.01, 0.04, 0.03 the scaled values
// from the largest p down are 0.04, 0.045 and 0.03, and the running minimum makes q = 0.03, 0.04,
// 0.04 in input order.
void benjamini_hochberg(const double* p, size_t m, double* q) {
    std::vector<size_t> order;
    order.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        if (std::isnan(p[i]))
            q[i] = not_a_number;
        else
            order.push_back(i);
    }
    // The NaNs had to go first, as they would break the ordering the sort needs.
    std::stable_sort(order.begin(), order.end(),
                     [p](size_t a, size_t b) { return p[a] < p[b]; });
    const double tests = static_cast<double>(order.size());
    // Starting at 1 caps each q at 1.
    double running = 1.0;
    // Walks from the largest p to the smallest, so a q never exceeds that of a larger p. The test
    // before the decrement ends the unsigned loop at 0 and skips an empty list.
    for (size_t r = order.size(); r-- > 0;) {
        const double v = p[order[r]] * tests / static_cast<double>(r + 1);
        running = std::min(running, v);
        q[order[r]] = running;
    }
}

// Undoes the rounding of b / G. For p = 0.3333 and G = 3 the product 0.9999 rounds to 1, and 1/3
// is within the tolerance, so b = 1; p = 0.5 fits no third and gives -1. The negated range test
// also turns NaN away.
int64_t hits_from_pvalue(double p, int G) {
    if (G <= 0 || G >= 10000 || !(p >= 0 && p <= 1)) return -1;
    const double b = std::nearbyint(p * G);
    // Four decimals hold b / G to within 0.00005; distinct fractions lie
    // more than 0.0001 apart below 10,000 genomes.
    if (std::fabs(b / G - p) > 0.0000501) return -1;
    return static_cast<int64_t>(b);
}

// rand holds G tables of `cells` counts one after another, so count i of genome k is at k * cells
// + i. Ties count in both tails, as when the long layout is read back.
void count_tail_hits(const int32_t* real, const int32_t* rand, uint64_t cells, int G,
                     std::vector<int32_t>& upper, std::vector<int32_t>& lower) {
    upper.assign(cells, 0);
    lower.assign(cells, 0);
    for (int64_t k = 0; k < G; ++k) {
        const int32_t* t = rand + static_cast<uint64_t>(k) * cells;
        for (uint64_t i = 0; i < cells; ++i) {
            upper[i] += t[i] >= real[i];
            lower[i] += t[i] <= real[i];
        }
    }
}

// Half a count is moved so that the observed count belongs to both tails. For real 12, mean 10 and
// sd 2 the upper tail is taken at 0.75 and the lower at 1.25.
double z_upper_tail(double real, double mean, double sd) { return normal_upper_tail((real - 0.5 - mean) / sd); }
double z_lower_tail(double real, double mean, double sd) { return normal_lower_tail((real + 0.5 - mean) / sd); }

// Twice the smaller tail, at most 1: 0.01 and 0.995 give 0.02, while 0.6 and 0.7 give 1. NaN is
// tested first because std::min would return one or the other depending on argument order.
double two_sided(double upper, double lower) {
    if (std::isnan(upper) || std::isnan(lower)) return not_a_number;
    return std::min(1.0, 2 * std::min(upper, lower));
}

// Works in passes: the p-values of each word, then the q-values, which need the whole table, then
// the rankings. real, mean, sd and z must have one entry per word; hits and ess may be empty.
void analyse_table(const report_table_input& in, int G, table_analysis& out) {
    const size_t words = in.real.size();
    // All results are reset first, so `out` can be reused and a value not set below reads as
    // unknown.
    out.p_lower.assign(words, not_a_number);
    out.p_corrected.assign(words, not_a_number);
    out.q.assign(words, not_a_number);
    out.p_corrected_lower.assign(words, not_a_number);
    out.q_lower.assign(words, not_a_number);
    out.p_z_upper.assign(words, not_a_number);
    out.p_z_lower.assign(words, not_a_number);
    out.q_z_upper.assign(words, not_a_number);
    out.q_z_lower.assign(words, not_a_number);
    out.p_two_sided.assign(words, not_a_number);
    out.q_two_sided.assign(words, not_a_number);
    out.p_z_two_sided.assign(words, not_a_number);
    out.q_z_two_sided.assign(words, not_a_number);
    out.log2_ratio.assign(words, not_a_number);
    out.mcse_mean.assign(words, not_a_number);
    out.significant_lower = 0;
    out.kind.assign(words, word_kind::ranked);
    out.ranked = out.fixed = out.absent = out.significant = 0;
    out.top_over.clear();
    out.top_under.clear();
    out.infinite_over.clear();
    out.infinite_under.clear();

    const bool have_upper = in.hits_upper.size() == words;
    const bool have_lower = in.hits_lower.size() == words;
    for (size_t w = 0; w < words; ++w) {
        const double real = in.real[w];
        // With no spread and a mean equal to the real count, the null model never changes this
        // word. If the mean differs the word stays ranked, even with sd 0.
        const bool constant = G > 0 && in.sd[w] == 0 && in.mean[w] == real;
        word_kind k = word_kind::ranked;
        if (constant) k = in.real[w] == 0 ? word_kind::absent : word_kind::fixed;
        out.kind[w] = k;
        if (k == word_kind::ranked) ++out.ranked;
        if (k == word_kind::fixed) ++out.fixed;
        if (k == word_kind::absent) ++out.absent;
        if (have_lower) out.p_lower[w] = static_cast<double>(in.hits_lower[w]) / G;
        // A word the shuffling cannot change gets 1, what (G + 1) / (G + 1) gives when each genome
        // ties. It thus still counts as a test in the q-values.
        if (have_upper && in.hits_upper[w] >= 0)
            out.p_corrected[w] = k == word_kind::ranked ? corrected_pvalue(in.hits_upper[w], G) : 1.0;
        if (have_lower && G > 0)
            out.p_corrected_lower[w] = k == word_kind::ranked ? corrected_pvalue(in.hits_lower[w], G) : 1.0;
        // The normal tails with the continuity correction, for words near
        // normal only: without it the upper tail is 20-30% too small even
        // at means of 10 to 100, and far more below.
        if (!std::isnan(in.z[w]) && in.mean[w] >= z_q_min_mean) {
            out.p_z_upper[w] = z_upper_tail(real, in.mean[w], in.sd[w]);
            out.p_z_lower[w] = z_lower_tail(real, in.mean[w], in.sd[w]);
            out.p_z_two_sided[w] = two_sided(out.p_z_upper[w], out.p_z_lower[w]);
        }
        // The added halves keep zero counts finite: real 0 and mean 3.5 give log2(0.5 / 4) = -3.
        if (!std::isnan(in.mean[w])) out.log2_ratio[w] = std::log2((real + 0.5) / (in.mean[w] + 0.5));
        if (w < in.ess.size() && !std::isnan(in.ess[w]) && in.ess[w] > 0)
            out.mcse_mean[w] = in.sd[w] / std::sqrt(in.ess[w]);
        out.p_two_sided[w] = two_sided(out.p_corrected[w], out.p_corrected_lower[w]);
    }
    // The lower tail's q-values, like the upper tail's.
    if (have_lower && G > 0) {
        benjamini_hochberg(out.p_corrected_lower.data(), words, out.q_lower.data());
        for (size_t w = 0; w < words; ++w)
            if (out.q_lower[w] < 0.05 && out.kind[w] == word_kind::ranked) ++out.significant_lower;
    }
    // The z-based q-values over the words whose random counts are near
    // normal; the others are left out of m.
    {
        // Words not copied in stay NaN, which benjamini_hochberg leaves out of its number of
        // tests.
        std::vector<double> up(words, not_a_number), down(words, not_a_number), both(words, not_a_number);
        for (size_t w = 0; w < words; ++w)
            if (out.kind[w] == word_kind::ranked && in.mean[w] >= z_q_min_mean && in.sd[w] > 0 &&
                std::isfinite(in.z[w])) {
                up[w] = out.p_z_upper[w];
                down[w] = out.p_z_lower[w];
                both[w] = out.p_z_two_sided[w];
            }
        benjamini_hochberg(up.data(), words, out.q_z_upper.data());
        benjamini_hochberg(down.data(), words, out.q_z_lower.data());
        benjamini_hochberg(both.data(), words, out.q_z_two_sided.data());
    }
    // Without a known b for every word no q is given: leaving words out
    // would change every other word's q.
    bool every_p = have_upper;
    // Stops at the first unknown word, as one is enough to withhold q.
    for (size_t w = 0; every_p && w < words; ++w) every_p = !std::isnan(out.p_corrected[w]);
    if (every_p) benjamini_hochberg(out.p_corrected.data(), words, out.q.data());
    // Both tails: known where both tails are, for every word.
    bool every_two = every_p && have_lower && G > 0;
    for (size_t w = 0; every_two && w < words; ++w) every_two = !std::isnan(out.p_two_sided[w]);
    // Otherwise the two-sided p-values set above for some words are wiped too, so they are given
    // for the whole table or not at all.
    if (every_two)
        benjamini_hochberg(out.p_two_sided.data(), words, out.q_two_sided.data());
    else
        std::fill(out.p_two_sided.begin(), out.p_two_sided.end(), not_a_number);
    for (size_t w = 0; w < words; ++w)
        if (out.q[w] < 0.05 && out.kind[w] == word_kind::ranked) ++out.significant;

    std::vector<uint32_t> over, under;
    for (size_t w = 0; w < words; ++w) {
        if (out.kind[w] != word_kind::ranked || std::isnan(in.z[w])) continue;
        // Infinite z-values have no order among themselves, so they go to lists of their own in
        // code order. A z of exactly 0 enters no list.
        if (std::isinf(in.z[w])) {
            (in.z[w] > 0 ? out.infinite_over : out.infinite_under).push_back(static_cast<uint32_t>(w));
            continue;
        }
        if (in.z[w] > 0) over.push_back(static_cast<uint32_t>(w));
        if (in.z[w] < 0) under.push_back(static_cast<uint32_t>(w));
    }
    const std::vector<double>& pc = out.p_corrected;
    // 2 is above any p-value, so an unknown one sorts last among equal z; a NaN in the comparison
    // would break the ordering.
    auto p_of = [&pc](uint32_t w) { return std::isnan(pc[w]) ? 2.0 : pc[w]; };
    auto take = [&](std::vector<uint32_t>& list, bool high, std::vector<uint32_t>& top) {
        // Larger departure first, then smaller p, then lower word code. The code settles each tie,
        // so the ranking is repeatable although partial_sort is not stable.
        auto before = [&](uint32_t a, uint32_t b) {
            if (in.z[a] != in.z[b]) return high ? in.z[a] > in.z[b] : in.z[a] < in.z[b];
            if (p_of(a) != p_of(b)) return p_of(a) < p_of(b);
            return a < b;
        };
        // The list may be shorter than report_top_words, and partial_sort must not be given a
        // middle past its end.
        const size_t k = std::min<size_t>(list.size(), report_top_words);
        std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k), list.end(),
                          before);
        top.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k));
    };
    take(over, true, out.top_over);
    take(under, false, out.top_under);
}

}  // namespace oligotally
