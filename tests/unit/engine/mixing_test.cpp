// Effective sample size and R-hat: against series whose ESS is known from
// theory, against small series worked out by hand, and on the cases where
// neither figure can be given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/mixing.h"

using namespace oligotally;

namespace {

// K chains of n draws of a stationary AR(1) series x_t = phi x_{t-1} + e_t.
std::vector<double> ar1(double phi, int K, int n, uint32_t seed, double shift_last_chain = 0,
                        double scale_last_chain = 1) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> e(0, 1);
    std::vector<double> x;
    for (int c = 0; c < K; ++c) {
        double v = e(gen) / std::sqrt(1 - phi * phi);
        for (int t = 0; t < n; ++t) {
            v = phi * v + e(gen);
            const bool last = c == K - 1;
            x.push_back(last ? shift_last_chain + scale_last_chain * v : v);
        }
    }
    return x;
}

TEST(normal_quantile, matches_known_quantiles_and_inverts_the_tails) {
    EXPECT_EQ(normal_quantile(0.5), 0.0);
    EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(0.025), -1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(1e-10), -6.361340902404056, 1e-12);
    EXPECT_EQ(normal_quantile(0.0), -INFINITY);
    EXPECT_EQ(normal_quantile(1.0), INFINITY);
    EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
    for (double p : {1e-300, 1e-20, 1e-5, 0.02, 0.02425, 0.3, 0.7, 0.97575, 0.999999})
        EXPECT_NEAR(normal_lower_tail(normal_quantile(p)) / p, 1.0, 1e-13) << p;
    // The upper tail far out, where 1 - Phi would be 0.
    EXPECT_NEAR(normal_upper_tail(10) / 7.619853024160527e-24, 1.0, 1e-12);
    EXPECT_NEAR(normal_lower_tail(-10) / 7.619853024160527e-24, 1.0, 1e-12);
}

TEST(bulk_ess, ar1_series_give_their_theoretical_ess) {
    // ESS / draws of a stationary AR(1) series is (1 - phi) / (1 + phi);
    // 4 chains estimate it to within a few percent, given draws enough
    // for the slow series.
    struct { double phi; int n; double tolerance; } cases[] = {
        {0.0, 4000, 0.06}, {0.5, 4000, 0.08}, {0.9, 25000, 0.1}, {-0.3, 4000, 0.08}};
    for (const auto& c : cases) {
        const int K = 4, n = c.n;
        const std::vector<double> x = ar1(c.phi, K, n, 7);
        const double want = (1 - c.phi) / (1 + c.phi);
        const double got = bulk_ess(x, std::vector<int32_t>(K, n)) / (K * n);
        EXPECT_NEAR(got / want, 1.0, c.tolerance) << "phi " << c.phi;
    }
}

TEST(bulk_ess, and_rhat_match_small_series_worked_out_by_hand) {
    // Worked with the algorithm step by step (ranks, normal quantiles,
    // autocovariances, Geyer's sequences) in a separate script.
    const std::vector<double> a = {3, 5, 4, 4, 6, 7, 7, 8, 6, 5, 5, 4};
    const std::vector<double> b = {2, 3, 3, 5, 4, 4, 6, 5, 5, 7, 6, 6, 8};
    const std::vector<double> c = {10, 10, 11, 12, 12, 12, 13, 11, 10, 9, 9, 10, 11, 12};
    std::vector<double> ab = a, abc;
    ab.insert(ab.end(), b.begin(), b.end());
    abc = ab;
    abc.insert(abc.end(), c.begin(), c.end());
    EXPECT_NEAR(bulk_ess(a, {12}), 7.493300556736532, 1e-12);
    EXPECT_NEAR(bulk_ess(c, {14}), 4.783753334953937, 1e-12);
    EXPECT_NEAR(bulk_ess(ab, {12, 13}), 9.810124486635454, 1e-12);
    EXPECT_NEAR(split_rhat(ab, {12, 13}), 1.311301815440215, 1e-12);
    EXPECT_NEAR(bulk_ess(abc, {12, 13, 14}), 10.498425487563107, 1e-12);
    EXPECT_NEAR(split_rhat(abc, {12, 13, 14}), 2.115002045605632, 1e-12);
}

TEST(bulk_ess, longer_chains_leave_out_their_middle_draws) {
    // Halves of 4 draws: the chain of 9 leaves out its fifth draw, the one
    // of 10 its fifth and sixth.
    const std::vector<double> x = {1, 4, 2, 8, 99, 5, 7, 3, 6, 2, 6, 1, 5, 98, 97, 3, 8, 4, 7};
    const std::vector<double> same = {1, 4, 2, 8, 5, 7, 3, 6, 2, 6, 1, 5, 3, 8, 4, 7};
    EXPECT_EQ(bulk_ess(x, {9, 10}), bulk_ess(same, {8, 8}));
    EXPECT_EQ(split_rhat(x, {9, 10}), split_rhat(same, {8, 8}));
}

TEST(split_rhat, sees_chains_that_disagree_in_location_or_in_spread) {
    struct { double shift, scale; double lo, hi; } cases[] = {
        {0.0, 1.0, 0.99, 1.01},  // four chains of one distribution
        {2.0, 1.0, 1.1, 9.0},    // one chain elsewhere
        {0.0, 4.0, 1.1, 9.0},    // one chain wider: only the folded draws see it
    };
    for (const auto& c : cases) {
        const std::vector<double> x = ar1(0.3, 4, 1000, 11, c.shift, c.scale);
        const double r = split_rhat(x, {1000, 1000, 1000, 1000});
        EXPECT_GT(r, c.lo) << c.shift << " " << c.scale;
        EXPECT_LT(r, c.hi) << c.shift << " " << c.scale;
    }
}

TEST(mixing, is_not_given_where_it_cannot_be_measured) {
    const std::vector<double> constant(40, 3.0);
    EXPECT_TRUE(std::isnan(bulk_ess(constant, {40})));
    EXPECT_TRUE(std::isnan(split_rhat(constant, {20, 20})));
    const std::vector<double> x = ar1(0.2, 1, 40, 3);
    EXPECT_FALSE(std::isnan(bulk_ess(x, {40})));
    EXPECT_TRUE(std::isnan(split_rhat(x, {40}))) << "one chain";
    EXPECT_TRUE(std::isnan(bulk_ess(x, {7, 33}))) << "halves of 3 draws";
    EXPECT_FALSE(std::isnan(split_rhat(x, {7, 33})));
    EXPECT_TRUE(std::isnan(split_rhat(x, {3, 37}))) << "halves of 1 draw";
    EXPECT_TRUE(std::isnan(bulk_ess({}, {})));
}

TEST(split_rhat, is_infinite_where_every_half_is_constant_and_the_halves_differ) {
    // Halves of one value each. Sums of many equal normal quantiles divided
    // back need not give the value to the last bit: a within-half variance
    // of 1e-32 once made R-hat 1.85e15 here.
    struct halves_case {
        std::vector<double> x;
        std::vector<int32_t> lengths;
        bool infinite;
    };
    const std::vector<halves_case> cases = {
        {{1, 1, 1, 1, 2, 2, 2, 2}, {4, 4}, true},                  // chains of different values
        {{1, 1, 2, 2, 1, 1, 2, 2}, {4, 4}, true},                  // each chain's halves differ
        {std::vector<double>(50, 7.0), {25, 25}, false},          // nothing differs: not a number
    };
    for (const halves_case& c : cases) {
        const double r = split_rhat(c.x, c.lengths);
        if (c.infinite)
            EXPECT_TRUE(std::isinf(r) && r > 0) << r;
        else
            EXPECT_TRUE(std::isnan(r)) << r;
    }
    std::vector<double> many;
    for (int chain = 0; chain < 4; ++chain)
        for (int i = 0; i < 200; ++i) many.push_back(10.0 + 2 * (chain % 2));
    EXPECT_TRUE(std::isinf(split_rhat(many, {200, 200, 200, 200})));
    // One draw off a constant half (and off the folded draws' one value)
    // gives a large but finite R-hat.
    many[5] = 11;
    const double r = split_rhat(many, {200, 200, 200, 200});
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GT(r, 1.1);
    EXPECT_LT(r, 1e6);
}

TEST(measure_mixing, reads_each_cell_across_the_genome_tables) {
    // 3 cells x (chains of 10 and 11 genomes): cell i of genome k at k * 3 + i.
    const std::vector<int32_t> lengths = {10, 11};
    std::mt19937 gen(5);
    std::vector<int32_t> tables(21 * 3);
    for (int32_t& v : tables) v = static_cast<int32_t>(gen() % 7);
    for (int k = 0; k < 21; ++k) tables[static_cast<size_t>(k) * 3 + 2] = 4;  // unchanged cell
    std::vector<double> ess1, rhat1, ess3, rhat3;
    measure_mixing(tables.data(), 3, lengths, ess1, rhat1, 1);
    measure_mixing(tables.data(), 3, lengths, ess3, rhat3, 3);
    for (size_t i = 0; i < 3; ++i) {
        std::vector<double> cell;
        for (int k = 0; k < 21; ++k) cell.push_back(tables[static_cast<size_t>(k) * 3 + i]);
        const double want_ess = bulk_ess(cell, lengths), want_rhat = split_rhat(cell, lengths);
        EXPECT_EQ(std::isnan(ess1[i]), std::isnan(want_ess));
        if (!std::isnan(want_ess)) {
            EXPECT_EQ(ess1[i], want_ess);
        }
        if (!std::isnan(want_rhat)) {
            EXPECT_EQ(rhat1[i], want_rhat);
        }
        EXPECT_EQ(std::isnan(rhat1[i]), std::isnan(want_rhat));
    }
    EXPECT_TRUE(std::isnan(ess1[2]));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ess1[i], ess3[i]);
        EXPECT_EQ(rhat1[i], rhat3[i]);
    }
    // One chain: no R-hat at all.
    measure_mixing(tables.data(), 3, {21}, ess1, rhat1, 2);
    for (double r : rhat1) EXPECT_TRUE(std::isnan(r));
    EXPECT_FALSE(std::isnan(ess1[0]));
}

TEST(start_shift, is_the_first_halves_mean_less_the_second_halves) {
    // Chains of 5 and 6 draws: halves of 2, the middle draws left out.
    const std::vector<int32_t> lengths = {5, 6};
    const std::vector<double> x = {9, 7, 0, 1, 3,  8, 8, 100, 100, 2, 2};
    mixing_workspace w(lengths);
    // First halves 9 7 | 8 8 (mean 8), second halves 1 3 | 2 2 (mean 2).
    EXPECT_DOUBLE_EQ(w.start_shift(x.data()), 6.0);
    // measure_mixing gives it per cell.
    std::vector<int32_t> tables;
    for (double v : x) {
        tables.push_back(static_cast<int32_t>(v));
        tables.push_back(5);
    }
    std::vector<double> ess, rhat, shift;
    measure_mixing(tables.data(), 2, lengths, ess, rhat, 1, nullptr, nullptr, &shift);
    ASSERT_EQ(shift.size(), 2u);
    EXPECT_DOUBLE_EQ(shift[0], 6.0);
    EXPECT_DOUBLE_EQ(shift[1], 0.0);
    mixing_workspace none({1, 1});
    EXPECT_TRUE(std::isnan(none.start_shift(x.data()))) << "no halves";
}

}  // namespace
