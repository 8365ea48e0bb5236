// The report's statistics against plain implementations on hand-made
// tables, reading result files back, and the TSV the report writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/word_counts.h"
#include "io/result_files.h"
#include "report/result_reader.h"
#include "util/error.h"
#include "report/index_page.h"
#include "report/mixing_sections.h"
#include "report/page_text.h"
#include "report/report.h"
#include "unit_helpers.h"
#include "model/word_codes.h"

namespace {

using namespace oligotally;

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Benjamini-Hochberg as its definition reads: q_i is the smallest
// p_j * m / rank_j over the words j with p_j >= p_i, where rank_j counts the
// p-values at most p_j; at most 1.
std::vector<double> plain_bh(const std::vector<double>& p) {
    const double m = static_cast<double>(p.size());
    std::vector<double> q(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        double best = 1;
        for (size_t j = 0; j < p.size(); ++j) {
            if (p[j] < p[i]) continue;
            double rank = 0;
            for (double v : p) rank += v <= p[j];
            best = std::min(best, p[j] * m / rank);
        }
        q[i] = best;
    }
    return q;
}

std::vector<double> bh(const std::vector<double>& p) {
    std::vector<double> q(p.size());
    benjamini_hochberg(p.data(), p.size(), q.data());
    return q;
}

TEST(report_statistics, benjamini_hochberg_matches_the_definition) {
    const std::vector<std::vector<double>> cases = {
        {0.01, 0.04, 0.03, 0.005},                 // unsorted
        {0.01, 0.02, 0.03, 0.04, 0.05},            // every q 0.05
        {0.05, 0.05, 0.05, 0.5, 0.05},             // ties
        {1, 1, 1, 1},                              // all equal (unchanged words)
        {0, 0, 0.5, 1},                            // p = 0 and 1
        {0.5, 1, 1, 0.5, 0.5},                     // G = 1: corrected p is 1/2 or 1
        {1.0 / 21, 1.0 / 21, 2.0 / 21, 1, 1, 20.0 / 21},
        {0.3},
    };
    for (const auto& p : cases) {
        const std::vector<double> got = bh(p), want = plain_bh(p);
        for (size_t i = 0; i < p.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << "word " << i;
    }
    EXPECT_EQ(bh({0.01, 0.04, 0.03, 0.005}), (std::vector<double>{0.02, 0.04, 0.04, 0.02}));
    // Random tables of permutation p-values, many ties.
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const int G = 1 + static_cast<int>(rng() % 30);
        std::vector<double> p(1 + rng() % 200);
        for (double& v : p) v = corrected_pvalue(static_cast<int64_t>(rng() % static_cast<unsigned>(G + 1)), G);
        const std::vector<double> got = bh(p), want = plain_bh(p);
        for (size_t i = 0; i < p.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-15);
    }
}

TEST(report_statistics, benjamini_hochberg_leaves_not_a_number_out) {
    const std::vector<double> q = bh({0.01, nan_value, 0.04});
    EXPECT_TRUE(std::isnan(q[1]));
    EXPECT_DOUBLE_EQ(q[0], 0.02);
    EXPECT_DOUBLE_EQ(q[2], 0.04);
}

TEST(report_statistics, genomes_needed_is_the_first_g_that_reaches_q_below_0_05) {
    // m (p G + 1) / (G + 1) < 0.05 as whole numbers when p is 0: 20 m (p G + 1)
    // < G + 1, first met at G = 20 m (in floating point (m - 0.05) / 0.05
    // falls a hair short of 20 m - 1, and its floor one genome short).
    using report_page::genomes_needed;
    for (uint64_t m : {1u, 16u, 256u, 4096u, 65536u}) {
        EXPECT_EQ(genomes_needed(m, 0), 20.0 * static_cast<double>(m)) << m;
        EXPECT_EQ(genomes_needed(m, 1e-300), 20.0 * static_cast<double>(m)) << m;
    }
    // With a tail probability: the G found meets the condition, the one
    // before it does not.
    struct tail_case {
        uint64_t m;
        double p;
    };
    for (const tail_case& c : {tail_case{4096, 1e-6}, tail_case{4096, 5.6e-9}, tail_case{256, 1e-4},
                               tail_case{16384, 3e-6}}) {
        const double G = genomes_needed(c.m, c.p);
        auto q = [&](double g) {
            return static_cast<long double>(c.m) * (static_cast<long double>(c.p) * g + 1) / (g + 1);
        };
        EXPECT_LT(q(G), 0.05L) << c.m << " " << c.p;
        EXPECT_GE(q(G - 1), 0.05L) << c.m << " " << c.p;
    }
    // m p at or above 0.05: no number of genomes suffices.
    EXPECT_EQ(genomes_needed(4096, 0.05 / 4096), 0);
    EXPECT_EQ(genomes_needed(4096, 1e-3), 0);
}

TEST(report_statistics, tail_p_values_and_the_correction) {
    struct tail_case {
        std::vector<int32_t> counts;
        int32_t real;
        double lower;
    };
    const tail_case cases[] = {
        {{3, 5, 7, 5}, 5, 0.75}, {{3, 5, 7, 5}, 2, 0}, {{3, 5, 7, 5}, 7, 1},
        {{4, 4, 4}, 4, 1},       {{4, 4, 4}, 3, 0},    {{9}, 9, 1}, {{9}, 10, 1},
    };
    for (const tail_case& c : cases) {
        // One cell, each genome's count in its own table.
        const int G = static_cast<int>(c.counts.size());
        std::vector<int32_t> upper, lower;
        count_tail_hits(&c.real, c.counts.data(), 1, G, upper, lower);
        EXPECT_DOUBLE_EQ(lower[0] / double(G), c.lower);
    }
    EXPECT_DOUBLE_EQ(corrected_pvalue(0, 20), 1.0 / 21);  // never 0
    EXPECT_DOUBLE_EQ(corrected_pvalue(20, 20), 1.0);
    EXPECT_DOUBLE_EQ(corrected_pvalue(0, 1), 0.5);
    EXPECT_DOUBLE_EQ(corrected_pvalue(1, 1), 1.0);
}

TEST(report_statistics, tail_hits_of_every_cell) {
    const int G = 5;
    const uint64_t cells = 40;
    std::vector<int32_t> real(cells), rand(cells * G);
    std::mt19937 rng(3);
    for (int32_t& v : real) v = static_cast<int32_t>(rng() % 5);
    for (int32_t& v : rand) v = static_cast<int32_t>(rng() % 5);
    std::vector<int32_t> upper, lower;
    count_tail_hits(real.data(), rand.data(), cells, G, upper, lower);
    for (uint64_t i = 0; i < cells; ++i) {
        std::vector<int32_t> sample;
        for (int k = 0; k < G; ++k) sample.push_back(rand[static_cast<uint64_t>(k) * cells + i]);
        int at_least = 0, at_most = 0;
        for (int32_t v : sample) at_least += v >= real[i], at_most += v <= real[i];
        EXPECT_EQ(upper[i], at_least);
        EXPECT_EQ(lower[i], at_most);
    }
}

TEST(report_statistics, hits_back_from_four_decimals) {
    for (int G : {1, 3, 7, 20, 999, 9999})
        for (int b = 0; b <= G; b += std::max(1, G / 50)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.4f", static_cast<double>(b) / G);
            EXPECT_EQ(hits_from_pvalue(std::strtod(text, nullptr), G), b) << b << " / " << G;
        }
    EXPECT_EQ(hits_from_pvalue(0.5, 10000), -1);  // four decimals no longer tell b
    EXPECT_EQ(hits_from_pvalue(0.3333, 20), -1);  // no fraction of 20
    EXPECT_EQ(hits_from_pvalue(nan_value, 20), -1);
    EXPECT_EQ(hits_from_pvalue(0, 0), -1);
}

// A table from per-word random counts, computed as the run computes it.
report_table_input table_of(const std::vector<int32_t>& real,
                            const std::vector<std::vector<int32_t>>& counts) {
    report_table_input t;
    t.real = real;
    for (size_t w = 0; w < real.size(); ++w) {
        const int G = static_cast<int>(counts[w].size());
        word_statistics s;
        compute_word_statistics(&real[w], counts[w].data(), 1, G, s);
        t.mean.push_back(s.nmer_mean[0]);
        t.sd.push_back(s.nmer_std[0]);
        t.p_upper.push_back(s.nmer_pval[0]);
        t.z.push_back(s.nmer_zscore[0]);
        int up = 0, low = 0;
        for (int32_t v : counts[w]) up += v >= real[w], low += v <= real[w];
        t.hits_upper.push_back(up);
        t.hits_lower.push_back(low);
    }
    return t;
}

TEST(report_statistics, unchanged_words_are_named_not_ranked_but_take_part_in_q) {
    // Four random genomes per word.
    const std::vector<int32_t> real = {5, 0, 9, 2, 7, 4, 6, 3};
    const std::vector<std::vector<int32_t>> counts = {
        {5, 5, 5, 5},  // unchanged: fixed
        {0, 0, 0, 0},  // in no genome: absent
        {3, 4, 5, 4},  // above every genome: z > 0, b = 0
        {4, 6, 4, 6},  // below every genome
        {6, 7, 8, 7},  // ties count on both sides: b = 3, lower 3
        {3, 5, 7, 5},  // p 0.5
        {4, 4, 5, 4},  // above every genome again
        {3, 3, 3, 3},  // all equal and the real count the same: fixed
    };
    const report_table_input in = table_of(real, counts);
    table_analysis an;
    analyse_table(in, 4, an);
    EXPECT_EQ(an.kind[0], word_kind::fixed);
    EXPECT_EQ(an.kind[1], word_kind::absent);
    EXPECT_EQ(an.kind[7], word_kind::fixed);
    EXPECT_EQ(an.ranked, 5u);
    EXPECT_EQ(an.fixed, 2u);
    EXPECT_EQ(an.absent, 1u);
    std::vector<double> p;
    for (size_t w = 0; w < real.size(); ++w) {
        const bool unchanged = w == 0 || w == 1 || w == 7;
        p.push_back(unchanged ? 1.0 : (in.hits_upper[w] + 1.0) / 5.0);
        EXPECT_DOUBLE_EQ(an.p_corrected[w], p.back()) << w;
        EXPECT_DOUBLE_EQ(an.p_lower[w], in.hits_lower[w] / 4.0) << w;
    }
    const std::vector<double> q = plain_bh(p);
    for (size_t w = 0; w < real.size(); ++w) EXPECT_DOUBLE_EQ(an.q[w], q[w]) << w;
    // z: words 2 and 6 over; word 3 (z -3) and word 5 (z -0.71) under; word
    // 4 (z 0) in neither list.
    for (uint32_t w : an.top_over) EXPECT_GT(in.z[w], 0);
    ASSERT_EQ(an.top_under, (std::vector<uint32_t>{3, 5}));
    ASSERT_GE(an.top_over.size(), 2u);
    EXPECT_EQ(an.top_over[0], in.z[2] > in.z[6] ? 2u : 6u);
}

TEST(report_statistics, both_tails_and_the_normal_approximation_get_their_q) {
    // Random tables of 60 words x 30 genomes, means from 0 to 40: the lower
    // tail's q over every word, the z-based q over the words of mean at
    // least z_q_min_mean and std above 0 only, each against the plain
    // step-up procedure.
    std::mt19937 rng(17);
    for (int round = 0; round < 5; ++round) {
        const int G = 30;
        std::vector<int32_t> real;
        std::vector<std::vector<int32_t>> counts;
        for (int w = 0; w < 60; ++w) {
            const int32_t centre = static_cast<int32_t>(rng() % 40), spread = static_cast<int32_t>(rng() % 4);
            std::vector<int32_t> c;
            for (int k = 0; k < G; ++k)
                c.push_back(std::max<int32_t>(0, centre + static_cast<int32_t>(rng() % (2 * spread + 1)) - spread));
            counts.push_back(c);
            real.push_back(std::max<int32_t>(0, centre + static_cast<int32_t>(rng() % 13) - 6));
        }
        const report_table_input in = table_of(real, counts);
        table_analysis an;
        analyse_table(in, G, an);
        std::vector<double> lower, up, down, two, both;
        std::vector<size_t> normal;
        for (size_t w = 0; w < real.size(); ++w) {
            const bool ranked = an.kind[w] == word_kind::ranked;
            lower.push_back(ranked ? (in.hits_lower[w] + 1.0) / (G + 1.0) : 1.0);
            EXPECT_DOUBLE_EQ(an.p_corrected_lower[w], lower.back());
            if (!std::isnan(in.z[w]) && in.mean[w] >= z_q_min_mean) {
                // Continuity-corrected: a count of real is the interval
                // real - 0.5 to real + 0.5, so the two tails overlap by the
                // normal mass of that interval.
                const double up_z = (real[w] - 0.5 - in.mean[w]) / in.sd[w];
                const double down_z = (real[w] + 0.5 - in.mean[w]) / in.sd[w];
                EXPECT_NEAR(an.p_z_upper[w], 0.5 * std::erfc(up_z / std::sqrt(2.0)), 1e-15);
                EXPECT_NEAR(an.p_z_lower[w], 0.5 * std::erfc(-down_z / std::sqrt(2.0)), 1e-15);
                if (in.sd[w] > 0) {
                    EXPECT_GT(an.p_z_upper[w] + an.p_z_lower[w], 1.0);
                }
                EXPECT_DOUBLE_EQ(an.p_z_two_sided[w], std::min(1.0, 2 * std::min(an.p_z_upper[w], an.p_z_lower[w])));
            } else {
                EXPECT_TRUE(std::isnan(an.p_z_upper[w]) && std::isnan(an.p_z_lower[w])) << w;
                EXPECT_TRUE(std::isnan(an.p_z_two_sided[w])) << w;
            }
            const double upper = ranked ? (in.hits_upper[w] + 1.0) / (G + 1.0) : 1.0;
            two.push_back(std::min(1.0, 2 * std::min(upper, lower.back())));
            EXPECT_DOUBLE_EQ(an.p_two_sided[w], two.back());
            EXPECT_DOUBLE_EQ(an.log2_ratio[w], std::log2((real[w] + 0.5) / (in.mean[w] + 0.5)));
            EXPECT_TRUE(std::isnan(an.mcse_mean[w])) << "no ESS given";
            if (ranked && in.mean[w] >= z_q_min_mean && in.sd[w] > 0 && std::isfinite(in.z[w])) {
                normal.push_back(w);
                up.push_back(an.p_z_upper[w]);
                down.push_back(an.p_z_lower[w]);
                both.push_back(an.p_z_two_sided[w]);
            } else {
                EXPECT_TRUE(std::isnan(an.q_z_upper[w]) && std::isnan(an.q_z_lower[w])) << w;
                EXPECT_TRUE(std::isnan(an.q_z_two_sided[w])) << w;
            }
        }
        const std::vector<double> q = plain_bh(lower), qu = plain_bh(up), qd = plain_bh(down);
        const std::vector<double> qt = plain_bh(two), qzt = plain_bh(both);
        for (size_t w = 0; w < real.size(); ++w) {
            EXPECT_NEAR(an.q_lower[w], q[w], 1e-15) << w;
            EXPECT_NEAR(an.q_two_sided[w], qt[w], 1e-15) << w;
        }
        ASSERT_FALSE(normal.empty());
        for (size_t k = 0; k < normal.size(); ++k) {
            EXPECT_NEAR(an.q_z_upper[normal[k]], qu[k], 1e-15);
            EXPECT_NEAR(an.q_z_lower[normal[k]], qd[k], 1e-15);
            EXPECT_NEAR(an.q_z_two_sided[normal[k]], qzt[k], 1e-15);
        }
        // With an ESS: the mean's Monte Carlo error std / sqrt(ess).
        report_table_input with_ess = in;
        with_ess.ess.assign(real.size(), 16.0);
        with_ess.ess[0] = nan_value;
        analyse_table(with_ess, G, an);
        EXPECT_TRUE(std::isnan(an.mcse_mean[0]));
        for (size_t w = 1; w < real.size(); ++w) EXPECT_DOUBLE_EQ(an.mcse_mean[w], in.sd[w] / 4) << w;
    }
}

TEST(report_statistics, one_genome_and_no_genome) {
    // G = 1: every std is 0, so changed words have an infinite z and are
    // listed apart, not ranked by z; a word whose one genome has the real
    // count cannot be told from an unchanged one and is not ranked.
    const report_table_input in = table_of({3, 4, 2, 5}, {{3}, {1}, {6}, {2}});
    table_analysis an;
    analyse_table(in, 1, an);
    EXPECT_EQ(an.kind[0], word_kind::fixed);
    EXPECT_TRUE(an.top_over.empty() && an.top_under.empty());
    EXPECT_EQ(an.infinite_over, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(an.infinite_under, (std::vector<uint32_t>{2}));
    EXPECT_DOUBLE_EQ(an.p_corrected[1], 0.5);
    EXPECT_DOUBLE_EQ(an.p_corrected[2], 1.0);

    report_table_input none;
    none.real = {1, 0};
    none.mean = none.sd = none.p_upper = none.z = {nan_value, nan_value};
    none.hits_upper = {0, 0};
    analyse_table(none, 0, an);
    EXPECT_EQ(an.ranked, 2u);
    EXPECT_TRUE(an.top_over.empty() && an.top_under.empty());
    EXPECT_DOUBLE_EQ(an.p_corrected[0], 1.0);
}

TEST(report_statistics, ties_in_z_rank_by_corrected_p_then_code) {
    // Words 0 and 1 have the same z; word 1 has the smaller b.
    report_table_input in;
    in.real = {10, 10, 10};
    in.mean = {8, 8, 8};
    in.sd = {1, 1, 1};
    in.z = {2, 2, 2};
    in.p_upper = {0.5, 0.25, 0.5};
    in.hits_upper = {2, 1, 2};
    table_analysis an;
    analyse_table(in, 4, an);
    EXPECT_EQ(an.top_over, (std::vector<uint32_t>{1, 0, 2}));
}

// ---------------------------------------------------------------- files

class report_files : public testing::Test {
protected:
    support::temp_dir dir;
    std::string base = dir / "run_RESULTS_2_RNA_CODE";
    static constexpr int n = 2, G = 4;
    run_settings s;
    std::vector<int32_t> real, rand;
    word_statistics stats;

    void make_run(int short_output) {
        set_default_settings(s);
        s.nmer_size = n;
        s.num_random_genomes = G;
        s.short_output = short_output;
        s.fasta_filename = "exons.fa";
        s.out_filename = base;
        const uint64_t cells = word_count(n) * cells_per_word;
        real.assign(cells, 0);
        rand.assign(cells * G, 0);
        std::mt19937 rng(11);
        for (int32_t& v : real) v = static_cast<int32_t>(rng() % 6);
        for (int32_t& v : rand) v = static_cast<int32_t>(rng() % 6);
        // Word AT of block 1, class 2 never changes.
        const uint64_t at = static_cast<uint64_t>(str2num("AT", 2)) * cells_per_word + 7;
        for (int k = 0; k < G; ++k) rand[static_cast<uint64_t>(k) * cells + at] = real[at] = 3;
        compute_word_statistics(real.data(), rand.data(), cells, G, stats);
        write_result_files(s, real.data(), rand.data(), stats);
    }
    std::string file(int b, int c) const {
        return base + "_" + std::to_string(b) + "_" + std::to_string(c);
    }
    void expect_error(const std::string& text_in_message) {
        try {
            const result_files_header h = read_result_files_header(base);
            report_table_input t;
            for (int b = 0; b < 4; ++b)
                for (int c = 0; c < 5; ++c) read_result_file(base, h, b, c, t);
            ADD_FAILURE() << "no error";
        } catch (const run_error& e) {
            EXPECT_EQ(e.status, status_file_error);
            EXPECT_NE(std::string(e.what()).find(text_in_message), std::string::npos) << e.what();
        }
    }
};

TEST_F(report_files, both_layouts_read_back_as_the_run_has_them) {
    for (int short_output : {1, 0}) {
        make_run(short_output);
        const result_files_header h = read_result_files_header(base);
        EXPECT_EQ(h.long_layout, short_output == 0);
        EXPECT_EQ(h.n, n);
        EXPECT_EQ(h.G, G);
        EXPECT_EQ(h.infile, "exons.fa");
        EXPECT_EQ(h.rounds_known, short_output == 1);
        std::vector<int32_t> upper, lower;
        count_tail_hits(real.data(), rand.data(), real.size(), G, upper, lower);
        run_tables_view view{real.data(), word_count(n), &stats, upper, lower, {}, {}, {}, {}, {}};
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c) {
                report_table_input got, want;
                read_result_file(base, h, b, c, got);
                load_run_table(view, b, c, want);
                EXPECT_EQ(got.real, want.real);
                EXPECT_EQ(got.hits_upper, want.hits_upper);  // from the counts, or from four decimals
                if (short_output)
                    EXPECT_TRUE(got.hits_lower.empty());
                else
                    EXPECT_EQ(got.hits_lower, want.hits_lower);
                for (size_t w = 0; w < got.real.size(); ++w) {
                    EXPECT_NEAR(got.mean[w], want.mean[w], 5e-5);
                    EXPECT_NEAR(got.sd[w], want.sd[w], 5e-5);
                    if (std::isfinite(want.z[w])) {
                        EXPECT_NEAR(got.z[w], want.z[w], 5e-5);
                    }
                }
            }
    }
}

TEST_F(report_files, damaged_files_are_named_with_line_and_reason) {
    make_run(1);
    std::string text = support::read_file(file(2, 3));
    support::temp_dir other;
    // Truncated after 10 word lines.
    size_t cut = 0;
    for (int k = 0; k < 14; ++k) cut = text.find('\n', cut) + 1;
    dir.write("run_RESULTS_2_RNA_CODE_2_3", text.substr(0, cut));
    expect_error(file(2, 3) + ", line 15: ends after 10 of 16 word lines");
    // Words out of order.
    std::string swapped = text;
    swapped.replace(swapped.find("\nAT\t") + 1, 2, "TA");
    dir.write("run_RESULTS_2_RNA_CODE_2_3", swapped);
    expect_error(file(2, 3) + ", line 6: expected the word AT");
    // Another run's file among them.
    std::string other_run = text;
    other_run.replace(other_run.find("num_random_genomes=4"), 20, "num_random_genomes=5");
    dir.write("run_RESULTS_2_RNA_CODE_2_3", other_run);
    expect_error("its header differs from that of " + file(0, 0));
    // A number that is none.
    std::string bad = text;
    bad.replace(bad.rfind("\t") + 1, 0, "x");
    dir.write("run_RESULTS_2_RNA_CODE_2_3", bad);
    expect_error(file(2, 3) + ", line 20: unreadable number");
    // A missing file.
    std::filesystem::remove(file(2, 3));
    expect_error(file(2, 3) + ": cannot be opened");
}

TEST_F(report_files, tsv_holds_every_word_of_every_table) {
    make_run(0);
    const std::string html = dir / "report.html";
    report_from_result_files(html, base);
    EXPECT_EQ(report_tsv_path(html), dir / "report.tsv");
    // The page's extension gives way to .tsv, .htm as well; any other name
    // keeps its whole name.
    const std::pair<const char*, const char*> names[] = {{"page", "page.tsv"},
                                                          {"out.htm", "out.tsv"},
                                                          {"run/x.html", "run/x.tsv"},
                                                          {".html", ".html.tsv"},
                                                          {"out.HTM", "out.HTM.tsv"},
                                                          {"out.html5", "out.html5.tsv"}};
    for (const auto& [page, table] : names) EXPECT_EQ(report_tsv_path(page), table) << page;
    // A page of one analysis of several keeps the page's extension.
    const std::pair<const char*, const char*> analysis_pages[] = {
        {"run/x.html", "run/x_6_RNA_CODE.html"},
        {"out.htm", "out_6_RNA_CODE.htm"},
        {"page", "page_6_RNA_CODE.html"}};
    for (const auto& [page, own] : analysis_pages) {
        EXPECT_EQ(analysis_report_path(page, "6_RNA_CODE"), own) << page;
        EXPECT_EQ(report_tsv_path(analysis_report_path(page, "6_RNA_CODE")),
                  analysis_report_path(page, "6_RNA_CODE").substr(0, std::string(own).rfind('.')) + ".tsv");
    }
    const std::vector<std::string> lines = unit::split_lines(support::read_file(dir / "report.tsv"));
    ASSERT_EQ(lines.size(), 1u + 20 * 16);
    // The first eleven columns as they always were, the added ones after them.
    EXPECT_EQ(lines[0], "block\tclass\tword\treal\tmean\tstd\tz\tp_upper\tp_lower\tp_corrected\tq"
                        "\tess\trhat\tp_corrected_lower\tq_lower\tp_z_upper\tp_z_lower\tq_z_upper\tq_z_lower"
                        "\tp_two_sided\tq_two_sided\tp_z_two_sided\tq_z_two_sided\tlog2_ratio\tmcse_mean");
    // Block 1, class 2, word AT: unchanged, corrected p 1 in both tails; no
    // ESS or R-hat from result files, no normal p without a z.
    const std::string& at = lines[1 + (1 * 5 + 2) * 16 + 1];
    EXPECT_EQ(at, "1\t2\tAT\t3\t3.0000\t0.0000\tNaN\t1.0000\t1.0000\t1\t1\tNA\tNA\t1\t1\tNA\tNA\tNA\tNA"
                  "\t1\t1\tNA\tNA\t0\tNA");
    const std::string page = support::read_file(html);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("AT</p></details>"), std::string::npos);  // named among the unchanged
}

TEST_F(report_files, failed_report_leaves_no_file) {
    make_run(1);
    try {
        report_from_result_files(dir / "absent/report.html", base);
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        EXPECT_NE(std::string(e.what()).find("absent/report.tsv"), std::string::npos) << e.what();
    }
    // The page cannot be written where a directory has its name: the TSV goes too.
    std::filesystem::create_directory(dir / "page.html");
    EXPECT_THROW(report_from_result_files(dir / "page.html", base), run_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "page.tsv"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "page.html"));
}

// A relative path as a link: "./" before it exactly when a browser would
// read a scheme at its start.
TEST(page_links, a_path_that_reads_as_a_scheme_is_made_relative) {
    const std::pair<const char*, const char*> rows[] = {
        {"run.tsv", "run.tsv"},
        {"../runs/a.html", "../runs/a.html"},
        {"javascript:alert(1);x.tsv", "./javascript:alert(1);x.tsv"},
        {" javascript:x.tsv", "./ javascript:x.tsv"},  // a browser drops the space
        {"data:text/html,x.tsv", "./data:text/html,x.tsv"},
        {"dir/a:b.tsv", "dir/a:b.tsv"},  // a ':' after a '/' is no scheme
        {"a#b:c.tsv", "a#b:c.tsv"},
    };
    for (const auto& [path, link] : rows) EXPECT_EQ(oligotally::report_page::relative_link(path), link) << path;
}

}  // namespace
