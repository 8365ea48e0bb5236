/*
 * Builds the word strings and the statistics of every cell, in two passes over the genomes' count
 * tables. The first pass sums the counts and tallies the p-value hits; the sums are divided before
 * the second pass, because the squared deviations need the finished mean. The four result tables
 * are overwritten on each call. Counts 2 and 4 with a real count of 4 give mean 3, p-value 0.5, sd
 * 1 and z 1.
 */
#include "engine/word_statistics.h"

#include <cmath>

#include "model/word_codes.h"

namespace oligotally {

void prepare_nmer_vec(int n, std::vector<char>& nmer_vec) {
    if (n < 0) {
        nmer_vec.clear();
        return;
    }
    const uint64_t words = uint64_t{1} << (2 * n);
    const uint64_t width = static_cast<uint64_t>(n) + 1;
    // For n = 2 this is 16 words of width 3, 48 bytes.
    nmer_vec.assign(words * width, '\0');
    for (uint64_t w = 0; w < words; ++w)
        num2str(static_cast<int>(w), n, nmer_vec.data() + w * width);
}

void compute_word_statistics(const int32_t* real, const int32_t* rand,
                             uint64_t cells, int G, word_statistics& stats,
                             uint64_t stride) {
    if (stride == 0) stride = cells;
    // Each cell's sums take their terms in genome order; the loop nest runs
    // over the genomes outside so that the genome tables are read
    // sequentially.
    const uint64_t genomes = G > 0 ? static_cast<uint64_t>(G) : 0;
    const double m = static_cast<double>(G);
    std::vector<double>& mean = stats.nmer_mean;
    std::vector<double>& sd = stats.nmer_std;
    std::vector<double>& pval = stats.nmer_pval;
    std::vector<double>& z = stats.nmer_zscore;
    mean.assign(cells, 0.0);
    sd.assign(cells, 0.0);
    pval.assign(cells, 0.0);
    z.assign(cells, 0.0);

    for (uint64_t k = 0; k < genomes; ++k) {
        const int32_t* t = rand + k * stride;
        for (uint64_t i = 0; i < cells; ++i) {
            mean[i] += static_cast<double>(t[i]);
            if (t[i] >= real[i]) pval[i] += 1;
        }
    }
    for (uint64_t i = 0; i < cells; ++i) {
        mean[i] /= m;
        pval[i] /= m;
    }
    for (uint64_t k = 0; k < genomes; ++k) {
        const int32_t* t = rand + k * stride;
        for (uint64_t i = 0; i < cells; ++i) {
            double d = static_cast<double>(t[i]) - mean[i];
            sd[i] += d * d;
        }
    }
    for (uint64_t i = 0; i < cells; ++i) {
        sd[i] = std::sqrt(sd[i] / m);
        // When all genomes agree on a cell its sd is 0, so z is infinite, or NaN if the real count
        // equals the mean.
        z[i] = (static_cast<double>(real[i]) - mean[i]) / sd[i];
    }
}

}  // namespace oligotally
