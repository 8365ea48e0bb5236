// The report's statistics of one block/class table, beyond the result
// files' mean, standard deviation, p-value and z-score:
// Per table and word the report adds to the result files' statistics:
//   p_lower      the lower-tail empirical p-value, the share of randomised
//                genomes whose count is at most the real count;
//   p_corrected  (b + 1) / (G + 1), with b the genomes whose count is at
//                least the real count (the result files' p-value is b / G),
//                so that a permutation p-value is never 0;
//   q            the Benjamini-Hochberg q-value of p_corrected over all 4^n
//                words of the table.
//   p_corrected_lower and q_lower
//                the same for the lower tail, from the genomes whose count
//                is at most the real count;
//   p_z_upper, p_z_lower and q_z_upper, q_z_lower
//                the normal approximation's tail p-values with a continuity
//                correction of one half, 1 - Phi((real - 0.5 - mean) / std)
//                and Phi((real + 0.5 - mean) / std), and their q-values;
//                given only for words whose random counts are near normal
//                (mean at least z_q_min_mean), the q-values over those of
//                std above 0 and finite z;
//   p_two_sided, q_two_sided
//                twice the smaller of the two corrected tails, at most 1,
//                and its q over all 4^n words;
//   p_z_two_sided, q_z_two_sided
//                the same from the normal tails, q over the words of the
//                z-based q-values;
//   log2_ratio   log2((real + 0.5) / (mean + 0.5)), the effect size;
//   mcse_mean    std / sqrt(ess), the Monte Carlo standard error of the mean
//                random count (not a number without an ESS);
//   ess, rhat    how well the chains mixed for the word (engine/mixing.h),
//                when the per-genome counts are at hand.
// Words whose count the null model leaves unchanged (every randomised genome
// has the real count) are counted and named, not ranked; they take part in
// the empirical q-values with p-values 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oligotally {

// (hits + 1) / (G + 1).
double corrected_pvalue(int64_t hits, int64_t G);

// Benjamini-Hochberg step-up q-values of p[0..m-1] into q: the smallest
// p(j) * m / j over the ranks j at or above the word's rank, at most 1. Tied
// p-values get the same q. A not-a-number p gives a not-a-number q and does
// not count in m.
void benjamini_hochberg(const double* p, size_t m, double* q);

// The number of genomes b behind an upper-tail p-value printed with four
// decimals (b / G rounded), or -1 when four decimals cannot tell it (G of
// 10,000 or more, or p no such fraction).
int64_t hits_from_pvalue(double p, int G);

// Genomes whose count is at least (upper) and at most (lower) the real
// count, for every cell of the tables (rand holds the genomes' tables one
// after the other, `cells` counters each).
void count_tail_hits(const int32_t* real, const int32_t* rand, uint64_t cells, int G,
                     std::vector<int32_t>& upper, std::vector<int32_t>& lower);

// ---------------------------------------------------------------- one table

// One block/class table in word code order.
struct report_table_input {
    std::vector<int32_t> real;
    std::vector<double> mean, sd, p_upper, z;
    std::vector<int32_t> hits_upper;  // b per word; empty when not known
    std::vector<int32_t> hits_lower;  // genomes at most the real count; empty when not known
    std::vector<double> ess, rhat;    // per word; empty when not known
    std::vector<double> ess_shuffled, rhat_shuffled;  // per word: of its counts in a shuffled order
    // Per word: the chains' first halves' mean count less their second
    // halves' (engine/mixing.h); empty when not known.
    std::vector<double> start_shift;
};

// Words of a smaller mean random count than this get no z-based p- or
// q-value: their counts are too far from normal (measured in
// docs/statistics.md).
constexpr double z_q_min_mean = 10;

enum class word_kind : uint8_t {
    ranked,  // the null model moves its count
    fixed,   // every randomised genome has the real count, which is not 0
    absent,  // count 0 in the real and in every randomised genome
};

constexpr int report_top_words = 15;

struct table_analysis {
    std::vector<double> p_lower, p_corrected, q;  // not-a-number where unknown
    // The lower tail's corrected p and its q; the normal approximation's
    // tail p from z and their q over the words of mean at least
    // z_q_min_mean and std above 0.
    std::vector<double> p_corrected_lower, q_lower;
    std::vector<double> p_z_upper, p_z_lower, q_z_upper, q_z_lower;
    // Both tails at once: twice the smaller tail (at most 1) and its q.
    std::vector<double> p_two_sided, q_two_sided, p_z_two_sided, q_z_two_sided;
    std::vector<double> log2_ratio, mcse_mean;
    uint64_t significant_lower = 0;     // q_lower below 0.05
    std::vector<word_kind> kind;
    uint64_t ranked = 0, fixed = 0, absent = 0;
    uint64_t significant = 0;           // q below 0.05
    std::vector<uint32_t> top_over;     // highest finite z first (z > 0), at most 15
    std::vector<uint32_t> top_under;    // lowest finite z first (z < 0), at most 15
    // Ranked words of std 0 whose every randomised genome has one and the
    // same count, other than the real one: z is infinite and ranks nothing.
    std::vector<uint32_t> infinite_over, infinite_under;
};

// Derives the added columns, the kinds and the rankings of one table. The
// rankings order ranked words of finite z by z, then by p_corrected, then by
// word code.
void analyse_table(const report_table_input& in, int G, table_analysis& out);

// The normal approximation's upper and lower tail p-values of a count with
// the continuity correction: 1 - Phi((real - 0.5 - mean) / std) and
// Phi((real + 0.5 - mean) / std).
double z_upper_tail(double real, double mean, double sd);
double z_lower_tail(double real, double mean, double sd);

// Twice the smaller of two tail p-values, at most 1 (not a number when
// either is).
double two_sided(double upper, double lower);

}  // namespace oligotally
