/*
 * Checks the mean, standard deviation, p-value and z-score that compute_word_statistics derives
 * for real counts set against the same cells in random genomes. Small tests send one cell with a
 * known answer through per_cell, while larger ones build whole tables and let check_tables
 * recompute the cells with reference_cell and compare bits. Degenerate input, such as equal counts
 * or no genome, is expected to give infinities or NaN instead of an error. The last test covers
 * the strings that belong to the word codes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/word_statistics.h"

using namespace oligotally;

namespace {

struct cell_stats {
    double mean, std, pval, z;
};

// One cell's statistics as the run computes them: a table of one cell and
// m genomes, v holding each genome's count.
cell_stats per_cell(const std::vector<int32_t>& v, int32_t real, int m = -1) {
    // A negative m means one genome per entry of v, while an explicit 0 is kept and gives a run
    // without genomes. With one cell per genome, v already has the layout of the random table.
    if (m < 0) m = static_cast<int>(v.size());
    word_statistics stats;
    compute_word_statistics(&real, v.data(), 1, m, stats);
    return {stats.nmer_mean[0], stats.nmer_std[0], stats.nmer_pval[0], stats.nmer_zscore[0]};
}

// The same cell the plain way, the reference the table routine must match
// bit for bit: sums in genome order into a double from 0, divided by m.
cell_stats reference_cell(const std::vector<int32_t>& v, int m, int32_t real) {
    cell_stats s{};
    double sum = 0, hits = 0;
    for (int k = 0; k < m; ++k) {
        sum += static_cast<double>(v[static_cast<size_t>(k)]);
        if (v[static_cast<size_t>(k)] >= real) hits += 1;
    }
    s.mean = sum / static_cast<double>(m);
    // Adding in genome order matters here, because rounded squares summed in another grouping can
    // differ in the last bits. For m below 1 the loops are skipped but the divisions still run.
    double squares = 0;
    for (int k = 0; k < m; ++k) {
        const double d = static_cast<double>(v[static_cast<size_t>(k)]) - s.mean;
        squares += d * d;
    }
    s.std = std::sqrt(squares / static_cast<double>(m));
    s.pval = hits / static_cast<double>(m);
    s.z = (static_cast<double>(real) - s.mean) / s.std;
    return s;
}

TEST(word_statistics, worked_examples) {
    // In the first case the squared deviations 4, 0, 4, 0 average to 2, and just the 7 reaches 6,
    // so the p-value is 1/4. Values that pass through a square root are compared with a small
    // tolerance, the others exactly.
    struct { std::vector<int32_t> rand; int32_t real; cell_stats want; } cases[] = {
        {{3, 5, 7, 5}, 6, {5, std::sqrt(2.0), 0.25, 1 / std::sqrt(2.0)}},
        {{4, 6, 4, 6}, 7, {5, 1, 0, 2}},
        {{1, 2}, 1, {1.5, 0.5, 1, -1}},  // divisor m, not m - 1
        {{10, 20, 30, 40}, 25, {25, std::sqrt(125.0), 0.5, 0}},
    };
    for (const auto& c : cases) {
        cell_stats got = per_cell(c.rand, c.real);
        EXPECT_EQ(got.mean, c.want.mean);
        EXPECT_DOUBLE_EQ(got.std, c.want.std);
        EXPECT_EQ(got.pval, c.want.pval);
        EXPECT_DOUBLE_EQ(got.z, c.want.z);
    }
}

TEST(word_statistics, ties_count_against_the_word) {
    const std::vector<int32_t> v = {1, 2, 4};
    EXPECT_DOUBLE_EQ(per_cell(v, 4).pval, 1.0 / 3);
    EXPECT_EQ(per_cell(v, 5).pval, 0.0);
    EXPECT_EQ(per_cell(v, 0).pval, 1.0);
    EXPECT_DOUBLE_EQ(per_cell(v, 2).pval, 2.0 / 3);
}

TEST(word_statistics, equal_random_counts_divide_by_zero) {
    // With no spread the z-score divides by 0.0 and its sign follows real minus mean: 2 / 0 gives
    // infinity, -2 / 0 minus infinity and 0 / 0 NaN.
    cell_stats above = per_cell({3, 3, 3}, 5);
    EXPECT_EQ(above.std, 0.0);
    EXPECT_EQ(above.z, INFINITY);
    EXPECT_EQ(per_cell({3, 3, 3}, 1).z, -INFINITY);
    EXPECT_TRUE(std::isnan(per_cell({3, 3, 3}, 3).z));

    cell_stats never = per_cell({0, 0, 0, 0}, 0);
    EXPECT_EQ(never.mean, 0.0);
    EXPECT_EQ(never.std, 0.0);
    EXPECT_EQ(never.pval, 1.0);
    EXPECT_TRUE(std::isnan(never.z));
}

TEST(word_statistics, no_genome_gives_zero_over_zero) {
    const cell_stats none = per_cell({7}, 3, 0);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_TRUE(std::isnan(none.std));
    EXPECT_TRUE(std::isnan(none.pval));
}

// Comparing bit patterns lets identical NaNs match, which == would reject, and tells -0.0 from
// 0.0, which == would not.
void expect_same_bits(double got, double want, const std::string& what) {
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
        << what << ": " << got << " vs " << want;
}

// Runs the table routine and checks every cell against the plain reference.
void check_tables(const std::vector<int32_t>& real, const std::vector<int32_t>& rand, int G) {
    const uint64_t cells = real.size();
    word_statistics stats;
    compute_word_statistics(real.data(), rand.data(), cells, G, stats);
    ASSERT_EQ(stats.nmer_mean.size(), cells);
    ASSERT_EQ(stats.nmer_std.size(), cells);
    ASSERT_EQ(stats.nmer_pval.size(), cells);
    ASSERT_EQ(stats.nmer_zscore.size(), cells);
    // The sample size and loop need a count of at least 0, but reference_cell still gets G
    // unchanged as its divisor.
    const int genomes = G > 0 ? G : 0;
    std::vector<int32_t> sample(static_cast<size_t>(genomes) + 1);
    for (uint64_t i = 0; i < cells; ++i) {
        // Genome k's table starts at k * cells, so one cell's sample is gathered in steps of
        // cells.
        for (int k = 0; k < genomes; ++k) sample[static_cast<size_t>(k)] = rand[k * cells + i];
        const cell_stats want = reference_cell(sample, G, real[i]);
        const double mean = want.mean, sd = want.std, p = want.pval, z = want.z;
        const std::string at = "G=" + std::to_string(G) + " cell " + std::to_string(i);
        expect_same_bits(stats.nmer_mean[i], mean, at + " mean");
        expect_same_bits(stats.nmer_std[i], sd, at + " std");
        expect_same_bits(stats.nmer_pval[i], p, at + " pval");
        expect_same_bits(stats.nmer_zscore[i], z, at + " z");
        // Stops after the first failing cell, so one wrong formula does not print a message for
        // each of the 1280 cells.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(compute_word_statistics, equals_the_plain_sums_cell_by_cell_bit_for_bit) {
    std::mt19937 rng(2024);
    const uint64_t cells = 4 * 20 * 16;
    for (int G : {1, 2, 3, 7, 20}) {
        // Range 3 makes ties common. 2000000000 fits in int32_t, but the sum of two such counts
        // may not, so this also exercises totals beyond 32 bits.
        for (int range : {3, 1000, 2000000000}) {
            std::uniform_int_distribution<int32_t> d(0, range);
            std::vector<int32_t> real(cells), rand(static_cast<size_t>(G) * cells);
            for (auto& x : rand) x = d(rng);
            for (uint64_t i = 0; i < cells; ++i)
                real[i] = i % 4 == 0 ? rand[i] : d(rng);  // ties with genome 0
            check_tables(real, rand, G);
        }
    }
}

TEST(compute_word_statistics, no_genome_gives_nan_everywhere) {
    std::vector<int32_t> real = {0, 5, 12, 0};
    word_statistics stats;
    compute_word_statistics(real.data(), nullptr, real.size(), 0, stats);
    for (size_t i = 0; i < real.size(); ++i) {
        EXPECT_TRUE(std::isnan(stats.nmer_mean[i]));
        EXPECT_TRUE(std::isnan(stats.nmer_std[i]));
        EXPECT_TRUE(std::isnan(stats.nmer_pval[i]));
        EXPECT_TRUE(std::isnan(stats.nmer_zscore[i]));
    }
    check_tables(real, {}, 0);
    // Here 0 / -3 makes the mean, deviation and p-value -0.0, not NaN, a sign that the bit
    // comparison does check.
    check_tables(real, {}, -3);  // the divisor is G itself
}

TEST(compute_word_statistics, one_genome_has_no_spread) {
    std::vector<int32_t> real = {0, 5, 12, 3}, rand = {0, 7, 2, 3};
    word_statistics stats;
    compute_word_statistics(real.data(), rand.data(), real.size(), 1, stats);
    // A single count is its own mean, so the deviation is 0 and the z-score depends on the sign of
    // real minus rand: 5 against 7 gives -2 / 0.
    for (size_t i = 0; i < real.size(); ++i) {
        EXPECT_EQ(stats.nmer_std[i], 0.0);
        EXPECT_EQ(stats.nmer_mean[i], rand[i]);
        EXPECT_EQ(stats.nmer_pval[i], rand[i] >= real[i] ? 1.0 : 0.0);
    }
    EXPECT_TRUE(std::isnan(stats.nmer_zscore[0]));
    EXPECT_EQ(stats.nmer_zscore[1], -INFINITY);
    EXPECT_EQ(stats.nmer_zscore[2], INFINITY);
}

TEST(prepare_nmer_vec, word_strings_in_code_order) {
    std::vector<char> vec;
    prepare_nmer_vec(2, vec);
    ASSERT_EQ(vec.size(), 16u * 3);
    const char* order[] = {"AA", "AT", "AG", "AC", "TA", "TT", "TG", "TC",
                           "GA", "GT", "GG", "GC", "CA", "CT", "CG", "CC"};
    for (size_t w = 0; w < 16; ++w) {
        // A slot is two letters and a terminating zero, and taking 3 characters from the literal
        // compares the terminator too. TG has code 1 * 4 + 2 = 6, so its slot starts at 18.
        EXPECT_EQ(std::string(vec.data() + 3 * w, 3), std::string(order[w], 3)) << w;
    }
    // Length 0 has one word, the empty one, and the 48 characters from the call before must not
    // remain.
    prepare_nmer_vec(0, vec);
    EXPECT_EQ(vec, std::vector<char>{'\0'});
}

}  // namespace
