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

TEST(summary_trust, the_false_discovery_check_decides_for_the_run_and_each_table) {
    // Two tables (block 0, classes 0 and 1) and a check of 40 pretend
    // genomes; shares of null tables with a z-based discovery as given.
    std::vector<table_result> tables(2);
    tables[1].cls = 1;
    auto check_of = [](uint64_t up0, uint64_t down0, uint64_t up1, uint64_t tested1) {
        false_discovery_check c;
        c.measured = true;
        c.chains = 4;
        c.pretend_genomes = 40;
        c.tables[0] = {40, 0, 0, 0, 40, up0, down0, up0 + down0};
        c.tables[1] = {40, 0, 0, 0, tested1, up1, 0, up1};
        return c;
    };
    using v = z_q_trust::verdict;
    struct row {
        false_discovery_check check;
        v run;
        std::vector<v> each;
        const char* says;
    };
    const row rows[] = {
        // 2 and 1 of 80 null tables in all, 2 of 40 in each table: within 5%.
        {check_of(2, 1, 2, 40), v::trusted, {v::trusted, v::trusted}, "can be trusted"},
        // 3 of 40 in table 0 (7.5%) but 5 of 80 in all (6.25%): no.
        {check_of(3, 0, 2, 40), v::not_trusted, {v::not_trusted, v::trusted}, "cannot be trusted"},
        // 3 of 40 in table 0, 0 of 40 in table 1: 3.75% in all, the run
        // holds though one table's few pretend genomes do not.
        {check_of(3, 0, 0, 40), v::trusted, {v::not_trusted, v::trusted}, "can be trusted"},
        // The lower tail alone over its 5%.
        {check_of(0, 5, 0, 40), v::not_trusted, {v::not_trusted, v::trusted}, "cannot be trusted"},
        // Table 1 has no word of z-based q.
        {check_of(1, 0, 0, 0), v::trusted, {v::trusted, v::cannot_tell}, "can be trusted"},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const z_q_trust got = judge_z_q(tables, 200, &rows[k].check, 4);
        EXPECT_EQ(got.run, rows[k].run) << "row " << k << ": " << got.sentence;
        EXPECT_EQ(got.table, rows[k].each) << "row " << k;
        EXPECT_NE(got.sentence.find(rows[k].says), std::string::npos) << got.sentence;
    }
    // No check (result files), one chain, no genome: cannot tell.
    const false_discovery_check none;
    for (const z_q_trust& got : {judge_z_q(tables, 200, nullptr, 4), judge_z_q(tables, 200, &none, 1),
                                 judge_z_q(tables, 0, &rows[0].check, 4)}) {
        EXPECT_EQ(got.run, v::cannot_tell) << got.sentence;
        EXPECT_EQ(got.table, (std::vector<v>{v::cannot_tell, v::cannot_tell}));
        EXPECT_FALSE(got.sentence.empty());
    }
    EXPECT_NE(judge_z_q(tables, 200, &none, 1).sentence.find("two chains or more"), std::string::npos);
}

}  // namespace
