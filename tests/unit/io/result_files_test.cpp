/*
 * Checks the text files that write_result_files makes from a run's counts and statistics.
 * run_tables fills the count tables with known values, computes the statistics from them and hands
 * both to the writer; the tests then read the files back and compare lines or tab-separated fields
 * with text built from the same tables or with literals. The tables are indexed through cell(), so
 * expected and written values agree only if the writer uses the same order of words, blocks and
 * classes. A test that alters a table does so between construction and write().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/word_counts.h"
#include "io/result_files.h"
#include "util/error.h"
#include "unit_helpers.h"
#include "model/word_codes.h"

using namespace oligotally;

namespace {

// Keeps empty fields: a tab at the end gives a last empty field and an empty line gives one empty
// field, so a surplus tab shows up in the field count.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> f;
    std::string::size_type b = 0;
    for (;;) {
        auto e = line.find('\t', b);
        f.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) return f;
        b = e + 1;
    }
}

// The reference format for the statistics. The largest double has 309 digits before the point, so
// with sign, point, four decimals and terminator it needs 316 of the 512 bytes.
std::string fixed4(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Words vary slowest, then blocks 0 to 3, then classes 0 to 4, which makes 20 cells a word. GC is
// word 11, so its cell for block 2, class 3 is 11 * 20 + 2 * 5 + 3 = 233.
size_t cell(int word, int b, int c) {
    return static_cast<size_t>(word) * cells_per_word + static_cast<size_t>(b * 5 + c);
}

// A run's tables for word length n and G genomes: counts are chosen so that
// the word GC (n = 2) has random counts 4, 6, 4, 6 and real count 7 in block
// 2, class 3; everything else is varied.
struct run_tables {
    run_settings s;
    std::vector<int32_t> real, rand;
    word_statistics stats;

    run_tables(const std::string& base, int n, int G, int short_output) {
        set_default_settings(s);
        s.nmer_size = n;
        s.num_random_genomes = G;
        s.random_switches = 3;
        s.reverse_complement = 2;
        s.short_output = short_output;
        s.fasta_filename = "data/exons.fa";
        s.out_filename = base;
        const uint64_t cells = word_count(n) * cells_per_word;
        real.resize(cells);
        // A negative G gives an empty table; converted as it is, it would become a huge unsigned
        // size.
        rand.resize(cells * static_cast<uint64_t>(G > 0 ? G : 0));
        for (uint64_t i = 0; i < cells; ++i) real[i] = static_cast<int32_t>(i % 13);
        for (size_t k = 0; k < rand.size(); ++k) rand[k] = static_cast<int32_t>((k * 7) % 11);
        // The random counts have mean 5 and each lies 1 away from it, so the standard deviation
        // with divisor 4 is 1 and the Z score is (7 - 5) / 1 = 2. The layout tests can therefore
        // state this line as a literal.
        if (n == 2 && G == 4) {
            const size_t gc = cell(str2num("GC", 2), 2, 3);
            real[gc] = 7;
            const int32_t r[] = {4, 6, 4, 6};
            // The genomes' tables lie one after another, so the same cell of genome k is k * cells
            // further on.
            for (int k = 0; k < 4; ++k) rand[static_cast<size_t>(k) * cells + gc] = r[k];
        }
        // Has to follow the special counts above, or the statistics would describe the filler
        // values.
        compute_word_statistics(real.data(), rand.data(), cells, G, stats);
    }

    void write() const { write_result_files(s, real.data(), rand.data(), stats); }
};

class result_files : public testing::Test {
protected:
    support::temp_dir dir;
    std::string base = dir / "run_RESULTS_2_RNA_CODE";

    std::string file(int b, int c) const {
        return base + "_" + std::to_string(b) + "_" + std::to_string(c);
    }
};

TEST_F(result_files, twenty_files_named_by_block_and_class) {
    run_tables t(base, 2, 4, 1);
    t.write();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / ""))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorted names match the loops below because block and class
    // are single digits, and comparing whole lists also rules out extra files.
    std::sort(names.begin(), names.end());
    std::vector<std::string> want;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c)
            want.push_back("run_RESULTS_2_RNA_CODE_" + std::to_string(b) + "_" + std::to_string(c));
    EXPECT_EQ(names, want);
}

TEST_F(result_files, short_layout) {
    run_tables t(base, 2, 4, 1);
    t.write();
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            const std::string text = support::read_file(file(b, c));
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            std::vector<std::string> lines = unit::split_lines(text);
            ASSERT_EQ(lines.size(), 16u + 4);
            EXPECT_EQ(lines[0], "infile=data/exons.fa");
            EXPECT_EQ(lines[1], "num_random_genomes=4\trandom_switch_coefficient=3");
            EXPECT_EQ(lines[2], "position_frame=" + std::to_string(b) + "_" + std::to_string(c));
            EXPECT_EQ(lines[3], "nmer\tNreal\tpval\tNrand\tstd\tZscore");
            for (int w = 0; w < 16; ++w) {
                // Two letters and the terminating zero.
                char word[3];
                num2str(w, 2, word);
                const size_t i = cell(w, b, c);
                EXPECT_EQ(lines[4 + static_cast<size_t>(w)],
                          std::string(word) + "\t" + std::to_string(t.real[i]) + "\t" +
                              fixed4(t.stats.nmer_pval[i]) + "\t" + fixed4(t.stats.nmer_mean[i]) +
                              "\t" + fixed4(t.stats.nmer_std[i]) + "\t" +
                              fixed4(t.stats.nmer_zscore[i]));
            }
        }
    // Literal values, so a mistake shared by the tables and the loop above would still show. GC is
    // word 11, after four header lines.
    EXPECT_EQ(unit::split_lines(support::read_file(file(2, 3)))[4 + 11],
              "GC\t7\t0.0000\t5.0000\t1.0000\t2.0000");
}

TEST_F(result_files, long_layout) {
    run_tables t(base, 2, 4, 0);
    t.write();
    const uint64_t cells = t.real.size();
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            std::vector<std::string> lines = unit::split_lines(support::read_file(file(b, c)));
            // One header line fewer than in the short layout, as there is no line of column
            // titles.
            ASSERT_EQ(lines.size(), 16u + 3);
            EXPECT_EQ(lines[0], "infile=data/exons.fa");
            EXPECT_EQ(lines[1], "num_random_genomes=4");
            EXPECT_EQ(lines[2], "use_reverse_complement=2");
            for (int w = 0; w < 16; ++w) {
                char word[3];
                num2str(w, 2, word);
                const size_t i = cell(w, b, c);
                std::string want = std::string(word) + "\t" + std::to_string(t.real[i]) + "\t";
                // One column for each genome, in genome order, between the real count and the
                // statistics.
                for (uint64_t k = 0; k < 4; ++k) want += std::to_string(t.rand[k * cells + i]) + "\t";
                want += fixed4(t.stats.nmer_pval[i]) + "\t" + fixed4(t.stats.nmer_mean[i]) + "\t" +
                        fixed4(t.stats.nmer_std[i]) + "\t" + fixed4(t.stats.nmer_zscore[i]);
                EXPECT_EQ(lines[3 + static_cast<size_t>(w)], want);
            }
        }
    EXPECT_EQ(unit::split_lines(support::read_file(file(2, 3)))[3 + 11],
              "GC\t7\t4\t6\t4\t6\t0.0000\t5.0000\t1.0000\t2.0000");
}

TEST_F(result_files, single_letters_in_a_t_g_c_order) {
    run_tables t(base, 1, 2, 1);
    t.write();
    std::vector<std::string> lines = unit::split_lines(support::read_file(file(0, 0)));
    ASSERT_EQ(lines.size(), 8u);
    // This order fixes the word numbers: the letters stand for 0 to 3, so GC is 2 * 4 + 3 = 11.
    const char* words[] = {"A", "T", "G", "C"};
    for (size_t w = 0; w < 4; ++w) EXPECT_EQ(split_tabs(lines[4 + w])[0], words[w]);
}

TEST_F(result_files, no_genome_prints_nan_statistics) {
    // The random table is empty here, so the statistics follow the real count directly.
    run_tables t(base, 1, 0, 0);
    t.write();
    std::vector<std::string> lines = unit::split_lines(support::read_file(file(1, 4)));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "num_random_genomes=0");
    // 0.0 / 0.0 is printed by glibc as "-nan".
    EXPECT_EQ(lines[3], "A\t" + std::to_string(t.real[cell(0, 1, 4)]) + "\t-nan\t-nan\t-nan\t-nan");
}

TEST_F(result_files, rewriting_replaces_every_file) {
    // Long files come first and short ones are written over them. Appending would give 19 + 20 =
    // 39 lines instead of 20, and the count changed to 99 shows that the second run's table was
    // written.
    run_tables longer(base, 2, 4, 0);
    longer.write();
    run_tables t(base, 2, 4, 1);
    t.real[cell(0, 3, 2)] = 99;
    t.write();
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(unit::split_lines(support::read_file(file(b, c))).size(), 20u);
    EXPECT_EQ(split_tabs(unit::split_lines(support::read_file(file(3, 2)))[4])[1], "99");
}

TEST_F(result_files, missing_directory_fails_on_the_first_file) {
    // The name ending in _0_0 in the message shows that the writer stopped at block 0, class 0,
    // without trying the others.
    run_tables t(dir / "absent/run", 1, 1, 1);
    try {
        t.write();
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        EXPECT_EQ(std::string(e.what()).rfind("Could not open out_fid file " + (dir / "absent/run").string() +
                                                  "_0_0",
                                              0),
                  0u)
            << e.what();
    }
}

TEST_F(result_files, statistics_print_as_printf_prints_them) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.03125 is held exactly and is a true tie at four decimals, which glibc prints as 0.0312.
    // Values such as 0.00005 have no exact binary form, so their rounding depends on the stored
    // value and not on the decimal text.
    std::vector<double> values = {
        0.0, -0.0, 0.00005, -0.00005, 0.00015, 0.00025, 0.03125, 1.00005, 2.5e-5, 0.5, 0.12345,
        0.99995, 9.99995, -0.00004, 5e-5, 4.99999e-5, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
        4.9e-324, 123456789.123456, 2147483648.5, 1e16 + 2, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3,
        std::sqrt(2.0), 1 / std::sqrt(2.0), INFINITY, -INFINITY, nan, -nan, 0.0 / 0.0 * 0.0};
    // Near-ties at the fourth decimal and doubles of every magnitude.
    std::mt19937_64 rng(99);
    // 64 words of 20 cells in 4 columns take 5120 values. The size grows by one in each pass, so
    // the four kinds take turns and each column gets all of them.
    while (values.size() < 64 * 20 * 4) {
        const uint64_t r = rng();
        switch (values.size() % 4) {
            case 0: values.push_back(static_cast<double>(r % 2000001) / 20000.0 - 50); break;
            // An odd number over 20000 ends in a 5 at the fifth decimal: 3 / 20000 = 0.00015.
            case 1: values.push_back((static_cast<double>(r % 100000) * 2 + 1) / 20000.0); break;
            case 2: values.push_back(std::ldexp(static_cast<double>(r % 1000000) + 0.5,
                                                static_cast<int>(r % 80) - 60)); break;
            // Arbitrary bit patterns, which can also be infinities, NaNs or subnormal numbers.
            default: values.push_back(std::bit_cast<double>(r)); break;
        }
    }
    run_tables t(base, 3, 1, 1);
    const size_t cells = t.real.size();
    ASSERT_EQ(values.size(), 4 * cells);
    for (size_t i = 0; i < cells; ++i) {
        // Replaces the computed statistics, so that the writer has to print values no count table
        // would give.
        t.stats.nmer_pval[i] = values[i];
        t.stats.nmer_mean[i] = values[cells + i];
        t.stats.nmer_std[i] = values[2 * cells + i];
        t.stats.nmer_zscore[i] = values[3 * cells + i];
    }
    t.write();
    // In the order of the printed columns, which start at field 2, after the word and its real
    // count.
    std::vector<std::vector<double>*> columns = {&t.stats.nmer_pval, &t.stats.nmer_mean,
                                                 &t.stats.nmer_std, &t.stats.nmer_zscore};
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            std::vector<std::string> lines = unit::split_lines(support::read_file(file(b, c)));
            ASSERT_EQ(lines.size(), 64u + 4);
            for (int w = 0; w < 64; ++w) {
                std::vector<std::string> f = split_tabs(lines[4 + static_cast<size_t>(w)]);
                ASSERT_EQ(f.size(), 6u);
                for (size_t col = 0; col < 4; ++col) {
                    const double v = (*columns[col])[cell(w, b, c)];
                    // Compared as text, because as numbers a NaN differs from itself and -0.0
                    // equals 0.0, while the text also shows the sign.
                    ASSERT_EQ(f[2 + col], fixed4(v)) << "value " << v;
                }
            }
        }
}

}  // namespace
