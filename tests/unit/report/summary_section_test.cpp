// The report's summary: the G from which the empirical q can reach below
// 0.05, whether the z-based q is trusted, and what a table gives the
// summary, on hand-made tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "report/mixing_sections.h"
#include "report/statistics.h"
#include "report/summary_section.h"

namespace {

using namespace oligotally;
using namespace oligotally::report_page;

// The defining inequality, in long double: m (G p + 1) / ((G + 1) j) < 0.05.
bool reaches(uint64_t m, double p, uint64_t j, double G) {
    const long double md = m, gd = G;
    return md * (gd * p + 1) < 0.05L * (gd + 1) * j;
}

TEST(summary_reach, least_genomes_is_the_least_g_of_the_inequality) {
    struct row {
        uint64_t m;
        double p;
        uint64_t j;
        double expect;  // 0: no G; -1: checked by the inequality only
    };
    const row rows[] = {
        {4096, 0, 1, 81920},            // a word alone beyond every genome: G >= 20 m
        {4096, 0, 4096, 20},            // every word there: q = 1 / (G + 1) < 0.05 from G = 20
        {4096, 0, 10, 8192},            // (20 m - j) / j exactly: 8191.6 -> 8192
        {65536, 1e-12, 1, -1},          // m p negligible: the rounding the quotient alone gets wrong
        {4096, 1e-6, 1, -1},
        {4096, 3e-6, 7, -1},
        {4096, 0.05 / 4096, 1, 0},      // m p = 0.05 j: no G
        {4096, 0.01, 3, 0},
        {1, 0, 1, 20},
    };
    for (const row& r : rows) {
        const double g = genomes_for_rank(r.m, r.p, r.j);
        if (r.expect >= 0) {
            EXPECT_EQ(g, r.expect) << r.m << " " << r.p << " " << r.j;
        }
        if (g > 0) {
            EXPECT_TRUE(reaches(r.m, r.p, r.j, g)) << r.m << " " << r.p << " " << r.j << ": G " << g;
            EXPECT_FALSE(g > 1 && reaches(r.m, r.p, r.j, g - 1)) << r.m << " " << r.p << " " << r.j << ": G " << g;
        }
    }
}

// A table of 64 words, the first ones far above their mean.
struct one_table {
    report_table_input in;
    table_analysis an;
    table_result t;
    std::vector<uint8_t> flags = std::vector<uint8_t>(64, 0);
    explicit one_table(int G) {
        in.real.assign(64, 50);
        in.mean.assign(64, 50);
        in.sd.assign(64, 5);
        in.z.assign(64, 0);
        in.p_upper.assign(64, 0.5);
        in.hits_upper.assign(64, G / 2);
        in.hits_lower.assign(64, G / 2);
        // Three words far over, one far under, one with a small mean.
        for (int w : {3, 9, 20}) {
            in.real[w] = 100;
            in.z[w] = 10;
            in.p_upper[w] = 0;
            in.hits_upper[w] = 0;
            in.hits_lower[w] = G;
        }
        in.real[40] = 10;
        in.z[40] = -8;
        in.hits_upper[40] = G;
        in.hits_lower[40] = 0;
        in.p_upper[40] = 1;
        in.mean[50] = 2;
        in.sd[50] = 1;
        in.real[50] = 30;
        in.z[50] = 28;
        in.p_upper[50] = 0;
        in.hits_upper[50] = 0;
        analyse_table(in, G, an);
        t.block = 0;
        t.cls = 2;
    }
};

TEST(summary_gather, counts_each_way_the_strongest_and_the_reach) {
    one_table x(20);
    gather_summary(x.t, x.in, x.an, 20, true, true, x.flags);
    EXPECT_EQ(x.t.significant_z_upper, 3u);
    EXPECT_EQ(x.t.significant_z_lower, 1u);
    for (int w : {3, 9, 20}) EXPECT_EQ(x.flags[static_cast<size_t>(w)], flag_z_over) << w;
    EXPECT_EQ(x.flags[40], flag_z_under);
    EXPECT_EQ(x.flags[0], 0);
    // The strongest: words of mean at least 10 only (not word 50), highest
    // z first, ties by code.
    ASSERT_EQ(x.t.strongest_over.size(), 3u);
    EXPECT_EQ(x.t.strongest_over[0].word, 3u);
    EXPECT_EQ(x.t.strongest_over[2].word, 20u);
    EXPECT_EQ(x.t.strongest_over[0].cls, 2);
    ASSERT_EQ(x.t.strongest_under.size(), 1u);
    EXPECT_EQ(x.t.strongest_under[0].word, 40u);
    EXPECT_EQ(x.t.strongest_under[0].q, x.an.q_lower[40]);
    // Three words at a normal tail p of about 7.6e-24 over 64 words: rank 3
    // gives the least G, 64 / (3 (G + 1)) < 0.05 from G = 426.
    EXPECT_EQ(x.t.genomes_for_q, genomes_for_rank(64, x.an.p_z_upper[20], 3));
    EXPECT_EQ(x.t.genomes_for_q, 426);
    EXPECT_GT(x.t.largest_decisive_p_z, 0);
    // Flags of another table add to the same words.
    one_table y(20);
    y.t.block = 1;
    gather_summary(y.t, y.in, y.an, 20, true, true, x.flags);
    EXPECT_EQ(x.flags[3], flag_z_over);
}

TEST(summary_trust, a_failed_calibration_says_no_one_that_cannot_reach_cannot_tell) {
    auto table = [](uint64_t words, uint64_t within, double decisive) {
        table_result t;
        t.cal_x.assign(words, -1);
        t.cal_y.assign(words, -1);
        t.cal_within = within;
        t.largest_decisive_p_z = decisive;
        return t;
    };
    const int G = 1000;  // the calibration reaches p = 10 / G = 0.01
    using v = z_q_trust::verdict;
    struct row {
        std::vector<table_result> tables;
        v run;
        std::vector<v> each;
    };
    const row rows[] = {
        // Holds down to the decisive tails in every table.
        {{table(100, 95, 0.02), table(50, 50, 0.01)}, v::trusted, {v::trusted, v::trusted}},
        // Holds where checked, but the decisive tails are beyond the check.
        {{table(100, 95, 0.02), table(100, 95, 0.001)}, v::cannot_tell, {v::trusted, v::cannot_tell}},
        // Too few words to check.
        {{table(100, 95, 0.02), table(calibration_min_words - 1, 0, 0.02)}, v::cannot_tell,
         {v::trusted, v::cannot_tell}},
        // Fails in one table: the run's z-based q is not trusted.
        {{table(100, 95, 0.02), table(100, 80, 0.02), table(5, 5, 0)}, v::not_trusted,
         {v::trusted, v::not_trusted, v::cannot_tell}},
        // No word of q_z < 0.05: nothing the check could vouch for.
        {{table(100, 100, 0)}, v::cannot_tell, {v::cannot_tell}},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const z_q_trust got = judge_z_q(rows[k].tables, G);
        EXPECT_EQ(got.run, rows[k].run) << "row " << k << ": " << got.sentence;
        EXPECT_EQ(got.table, rows[k].each) << "row " << k;
        EXPECT_FALSE(got.sentence.empty());
    }
    EXPECT_EQ(judge_z_q({table(100, 100, 0.5)}, 0).run, v::cannot_tell);
}

}  // namespace
