// Word statistics: for every word, position block and frame class, the mean,
// population standard deviation and upper-tail empirical p-value of the
// randomised genomes' counts, and the z-score of the real count.
//
// All arithmetic is double precision; sums run over the genomes in order
// k = 0 .. m-1 into a double that starts at 0 and are divided by m, so m = 0
// gives 0/0 (printed "-nan") and every result is reproducible bit for bit.
#pragma once

#include <cstdint>
#include <vector>

namespace oligotally {

// The four statistic tables, laid out like a count table: cell
// (word * 4 + block) * 5 + class.
struct word_statistics {
    std::vector<double> nmer_mean;
    std::vector<double> nmer_std;
    std::vector<double> nmer_pval;
    std::vector<double> nmer_zscore;
};

// Fills nmer_vec with the word strings of all 4^n codes in increasing order,
// each n letters and a zero byte: word w starts at w * (n + 1).
void prepare_nmer_vec(int n, std::vector<char>& nmer_vec);

// Computes the statistics of every cell of the tables. real holds `cells`
// counters; rand holds the tables of the genomes one after the other
// (genome k's cell i at k * cells + i), genomes = max(G, 0) of them; G itself
// is the divisor. For each cell, with v[k] genome k's count and x the real
// count: mean = (v[0] + ... + v[m-1]) / m; the population standard deviation
// sqrt(((v[0] - mean)^2 + ... + (v[m-1] - mean)^2) / m) (divisor m, not
// m - 1); the p-value (number of k with v[k] >= x) / m; z = (x - mean) / sd.
// The genome tables are read in memory order. With a stride, genome k's
// table starts at k * stride (the tables of one analysis of several, which
// lie side by side in each genome's counters); 0 means cells.
void compute_word_statistics(const int32_t* real, const int32_t* rand,
                             uint64_t cells, int G, word_statistics& stats,
                             uint64_t stride = 0);

}  // namespace oligotally
