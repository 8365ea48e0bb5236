/*
 * Checks how words of n letters are counted into a table indexed by word code, block and class,
 * and how randomized genomes are written to files. The helpers run update_nmer_count over a list
 * of exons into one zeroed table, and the tests compare its cells with worked numbers, with blocks
 * and classes listed start by start, or with a slow independent count. Counting adds to the cells
 * it is given, so a table must be zeroed before a run that should stand alone. The file tests that
 * write do so under a temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

run_settings settings(int n, int rc = 0) {
    run_settings s;
    set_default_settings(s);
    s.nmer_size = n;
    s.reverse_complement = rc;
    return s;
}

// Cells lie word by word, and inside a word by block and then class, five classes to a block.
// Block 3, class 4 is thus 3 * 5 + 4 = 19 cells after the word's first. Keep c in 0..4, as c = 5
// would read class 0 of the next block.
struct table {
    int n;
    std::vector<int32_t> cells;
    explicit table(int n_) : n(n_), cells(word_count(n_) * cells_per_word, 0) {}
    int32_t at(const char* word, int b, int c) const { return at(str2num(word, n), b, c); }
    int32_t at(int code, int b, int c) const {
        return cells[static_cast<size_t>(code) * cells_per_word + static_cast<size_t>(b * 5 + c)];
    }
    int64_t total(int b, int c) const {
        int64_t sum = 0;
        for (uint64_t w = 0; w < word_count(n); ++w) sum += at(static_cast<int>(w), b, c);
        return sum;
    }
};

table count(const std::vector<std::string>& exons, int n, int rc = 0) {
    table t(n);
    run_settings s = settings(n, rc);
    for (const auto& e : exons) update_nmer_count(e, t.cells.data(), s);
    return t;
}

// Repeating a letter in letters raises its share. The generator is taken by reference, so
// successive calls continue one seeded sequence instead of repeating the same exon.
std::string random_exon(std::mt19937& rng, size_t length, const char* letters = "ACGT") {
    const size_t k = std::char_traits<char>::length(letters);
    std::string e(length, 'A');
    for (auto& c : e) c = letters[rng() % k];
    return e;
}

// Blocks a start belongs to, written out start by start for each length.
std::vector<int> blocks_of(int L, int i) {
    // Both ends are inclusive and hold for 6-letter words, whose last start is L - 6, such as 144
    // for L = 150. Block 2 begins at (L - 50) / 2 rounded up, so 151 gives 51, and block 3 begins
    // at L - 50.
    struct range { int block, first, last; };
    static const std::map<int, std::vector<range>> ranges = {
        {149, {}},
        {150, {{1, 0, 49}, {2, 50, 99}, {3, 100, 144}}},
        {151, {{1, 0, 49}, {2, 51, 100}, {3, 101, 145}}},
        {200, {{1, 0, 49}, {2, 75, 124}, {3, 150, 194}}},
    };
    std::vector<int> b{0};
    for (const auto& r : ranges.at(L))
        if (r.first <= i && i <= r.last) b.push_back(r.block);
    return b;
}

// Class 0 takes every start, classes 1, 2 and 3 take one remainder each, and class 4 joins
// remainders 1 and 2. Start 7 has remainder 1 and so goes to 0, 2 and 4.
std::vector<int> classes_of(int i) {
    switch (i % 3) {
        case 0: return {0, 1};
        case 1: return {0, 2, 4};
        default: return {0, 3, 4};
    }
}

TEST(update_nmer_count, block_and_class_of_every_start) {
    // A single C at offset i + 5 makes AAAAAC occur at start i only.
    for (int L : {149, 150, 151, 200}) {
        table t(6);
        run_settings s = settings(6);
        for (int i = 0; i + 6 <= L; ++i) {
            std::string exon(static_cast<size_t>(L), 'A');
            exon[static_cast<size_t>(i + 5)] = 'C';
            std::fill(t.cells.begin(), t.cells.end(), 0);
            update_nmer_count(exon, t.cells.data(), s);
            const std::vector<int> bs = blocks_of(L, i), cs = classes_of(i);
            for (int b = 0; b < 4; ++b)
                for (int c = 0; c < 5; ++c) {
                    // A start raises the cells where one of its blocks meets one of its classes.
                    // With L = 200, start 60 lies between blocks 1 and 2, so block 0 alone gets a
                    // count.
                    const bool in = std::count(bs.begin(), bs.end(), b) &&
                                    std::count(cs.begin(), cs.end(), c);
                    ASSERT_EQ(t.at("AAAAAC", b, c), in ? 1 : 0)
                        << "L=" << L << " start " << i << " block " << b << " class " << c;
                }
        }
    }
}

TEST(update_nmer_count, block_sizes_per_exon) {
    std::mt19937 rng(7);
    for (int n : {1, 3, 6}) {
        for (int L : {149, 150, 151, 152, 200, 333}) {
            table t = count({random_exon(rng, static_cast<size_t>(L))}, n);
            EXPECT_EQ(t.total(0, 0), L - n + 1) << "n=" << n << " L=" << L;
            EXPECT_EQ(t.total(1, 0), L >= 150 ? 50 : 0);
            EXPECT_EQ(t.total(2, 0), L >= 150 ? 50 : 0);
            // Block 3 covers the last 50 letters, but a word must also end inside the exon, so
            // starts L - 50 to L - n remain: 50 for n = 1 and 45 for n = 6.
            EXPECT_EQ(t.total(3, 0), L >= 150 ? 51 - n : 0);
        }
    }
}

TEST(update_nmer_count, class_identities_and_word_totals) {
    std::mt19937 rng(11);
    std::vector<std::string> exons;
    int64_t words = 0;
    for (size_t L : {0u, 3u, 5u, 6u, 7u, 148u, 150u, 151u, 199u, 200u, 487u, 1000u}) {
        exons.push_back(random_exon(rng, L));
        // An exon of L letters has L - 6 + 1 starts; without the guard, length 3 would subtract 2
        // from the expected total.
        if (L >= 6) words += static_cast<int64_t>(L) - 5;
    }
    for (int rc : {0, 1, 2}) {
        table t = count(exons, 6, rc);
        EXPECT_EQ(t.total(0, 0), rc ? 2 * words : words) << "rc=" << rc;
        for (int w = 0; w < 4096; ++w)
            for (int b = 0; b < 4; ++b) {
                // These sums hold in each cell because a start falls in either class 1 or class 4,
                // and class 4 splits into 2 and 3.
                ASSERT_EQ(t.at(w, b, 0), t.at(w, b, 1) + t.at(w, b, 4)) << w << " " << b;
                ASSERT_EQ(t.at(w, b, 4), t.at(w, b, 2) + t.at(w, b, 3)) << w << " " << b;
            }
    }
}

TEST(update_nmer_count, short_exons) {
    table t = count({"ACGTA", "TTGCA"}, 6);
    EXPECT_EQ(t.total(0, 0), 0);
    table one = count({"TTGCAA"}, 6);
    EXPECT_EQ(one.at("TTGCAA", 0, 0), 1);
    EXPECT_EQ(one.at("TTGCAA", 0, 1), 1);
    EXPECT_EQ(one.total(0, 0), 1);
    EXPECT_EQ(one.total(0, 1), 1);
    EXPECT_EQ(one.total(0, 4), 0);
}

// The default branch stands for C, so the letter must be A, C, G or T; brute_force skips words
// with other letters before calling this.
char complement(char letter) {
    switch (letter) {
        case 'A': return 'T';
        case 'T': return 'A';
        case 'G': return 'C';
        default: return 'G';
    }
}

// Counts each start's word and, with both strands, its reverse complement,
// both at the forward word's start (exons shorter than 150: block 0 only).
table brute_force(const std::vector<std::string>& exons, int n, bool both) {
    table t(n);
    std::string rc(static_cast<size_t>(n), '?');
    for (const auto& e : exons)
        for (size_t i = 0; i + static_cast<size_t>(n) <= e.size(); ++i) {
            const char* w = e.data() + i;
            // The search runs on to the exon's end, so a foreign letter matters to this word just
            // when it lies before i + n. If there is none, the result is npos, which is larger
            // than the word's end.
            if (e.find_first_not_of("ACGT", i) < i + static_cast<size_t>(n)) continue;
            for (int k = 0; k < n; ++k) rc[static_cast<size_t>(k)] = complement(w[n - 1 - k]);
            for (int c : classes_of(static_cast<int>(i))) {
                ++t.cells[static_cast<size_t>(str2num(w, n)) * cells_per_word + c];
                if (both) ++t.cells[static_cast<size_t>(str2num(rc.data(), n)) * cells_per_word + c];
            }
        }
    return t;
}

TEST(update_nmer_count, both_strands_for_any_non_zero_rc) {
    std::mt19937 rng(3);
    std::vector<std::string> exons;
    for (size_t L : {6u, 20u, 77u, 149u}) exons.push_back(random_exon(rng, L, "ACGTACGTACGTN"));
    for (int n : {1, 4, 6}) {
        EXPECT_EQ(count(exons, n, 0).cells, brute_force(exons, n, false).cells) << n;
        EXPECT_EQ(count(exons, n, 1).cells, brute_force(exons, n, true).cells) << n;
        EXPECT_EQ(count(exons, n, 2).cells, brute_force(exons, n, true).cells) << n;
        EXPECT_EQ(count(exons, n, -1).cells, brute_force(exons, n, true).cells) << n;
    }
}

TEST(update_nmer_count, reverse_complement_examples) {
    table fwd = count({"AAAAAAG"}, 6, 0);
    EXPECT_EQ(fwd.at("AAAAAA", 0, 0), 1);
    EXPECT_EQ(fwd.at("TTTTTT", 0, 0), 0);

    table both = count({"AAAAAAG"}, 6, 1);
    for (int c : {0, 1}) {
        EXPECT_EQ(both.at("AAAAAA", 0, c), 1);
        EXPECT_EQ(both.at("TTTTTT", 0, c), 1);
    }
    EXPECT_EQ(both.at("AAAAAG", 0, 2), 1);  // start 1
    EXPECT_EQ(both.at("CTTTTT", 0, 2), 1);
    EXPECT_EQ(both.at("TTTTTT", 0, 2), 0);

    // Palindromes gain 2 per occurrence.
    table pal = count({"AAATTT", "GAATTC"}, 6, 2);
    EXPECT_EQ(pal.at("AAATTT", 0, 0), 2);
    EXPECT_EQ(pal.at("GAATTC", 0, 1), 2);
    EXPECT_EQ(pal.total(0, 0), 4);

    // Both strands in the blocks of the forward start.
    std::string exon(200, 'C');
    exon.replace(0, 6, "AAAAAA");
    table blocks = count({exon}, 6, 1);
    // AAAAAA is at start 0, so TTTTTT is counted in block 1; placed by its position on the other
    // strand it would fall in block 3. Starts 150 to 194 read CCCCCC, hence 45 times GGGGGG.
    EXPECT_EQ(blocks.at("TTTTTT", 1, 1), 1);
    EXPECT_EQ(blocks.at("TTTTTT", 3, 0), 0);
    EXPECT_EQ(blocks.at("GGGGGG", 3, 0), 45);
}

TEST(update_nmer_count, words_holding_other_letters_are_not_counted) {
    for (int rc : {0, 1}) {
        // Starts 1..6 hold the N; starts 0 and 7 are counted.
        table t = count({"AAAAAANAAAAAA"}, 6, rc);
        EXPECT_EQ(t.total(0, 0), rc ? 4 : 2);
        EXPECT_EQ(t.at("AAAAAA", 0, 1), 1);
        EXPECT_EQ(t.at("AAAAAA", 0, 2), 1);
        EXPECT_EQ(t.at("AAAAAA", 0, 4), 1);
        EXPECT_EQ(t.at("AAAAAG", 0, 0), 0);  // what a carried digit would give
        EXPECT_EQ(t.at("TTTTTT", 0, 0), rc ? 2 : 0);

        // A carriage return at the end of a line, and other bytes.
        table cr = count({"ACGTACGT\r", "ACG-TAC", "acgtac"}, 6, rc);
        // The first string yields ACGTAC, CGTACG and GTACGT, since start 3 would take in the
        // carriage return. Both words of the second hold the hyphen, and lower-case letters are
        // not counted, so 3 words remain.
        EXPECT_EQ(cr.total(0, 0), rc ? 6 : 3);
        // ACGTAC and GTACGT are each other's reverse complement; CGTACG is
        // its own.
        EXPECT_EQ(cr.at("ACGTAC", 0, 0), rc ? 2 : 1);
        EXPECT_EQ(cr.at("CGTACG", 0, 0), rc ? 2 : 1);
    }
}

TEST(update_nmer_count, single_letters) {
    table t = count({"ATGC"}, 1);
    // Rows follow the word codes A = 0, T = 1, G = 2, C = 3. C is at start 3, whose remainder is 0
    // again, so its row equals that of A.
    const int want[4][5] = {// A T G C by class 0..4
                            {1, 1, 0, 0, 0},
                            {1, 0, 1, 0, 1},
                            {1, 0, 0, 1, 1},
                            {1, 1, 0, 0, 0}};
    for (int w = 0; w < 4; ++w)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(t.at(w, 0, c), want[w][c]) << w << " " << c;

    table both = count({"AAG"}, 1, 1);
    EXPECT_EQ(both.at("A", 0, 0), 2);
    EXPECT_EQ(both.at("T", 0, 0), 2);
    EXPECT_EQ(both.at("G", 0, 3), 1);
    EXPECT_EQ(both.at("C", 0, 3), 1);
}

TEST(update_nmer_count, empty_word_at_every_start_for_n_zero) {
    // With n = 0 there are 5 - 0 + 1 = 6 starts, including the one just past the last letter, and
    // the N excludes none because an empty word holds no letter. Starts 0 and 3 are class 1, the
    // other four class 4.
    table t = count({"ACNGT"}, 0);
    EXPECT_EQ(t.at(0, 0, 0), 6);
    EXPECT_EQ(t.at(0, 0, 1), 2);
    EXPECT_EQ(t.at(0, 0, 4), 4);
}

TEST(random_genome_file, names_count_genomes_from_one) {
    run_settings s = settings(6);
    s.random_genome_filename = "out/rg";
    EXPECT_EQ(random_genome_file_name(s, 0), "out/rg_1.fas");
    EXPECT_EQ(random_genome_file_name(s, 19), "out/rg_20.fas");
}

TEST(random_genome_file, records_are_appended) {
    support::temp_dir dir;
    run_settings s = settings(6);
    s.random_genome_filename = dir / "rg";
    exon_store st;
    // Names go out as given after the fixed prefix, even when empty or already starting with >. An
    // empty sequence still gets its own line, and ggg comes out in upper case.
    st.add(">e1", "ACGTAC");
    st.add("e 2", "");
    st.add("", "ggg");
    const std::string records = ">randomized exon:>e1\nACGTAC\n>randomized exon:e 2\n\n"
                                ">randomized exon:\nGGG\n";
    write_random_genome(s, st, st.genome, 0);
    write_random_genome(s, st, st.genome, 1);
    EXPECT_EQ(support::read_file(dir / "rg_1.fas"), records);
    // Writing index 0 again lengthens rg_1.fas and leaves rg_2.fas alone, so files left from an
    // earlier run would grow.
    write_random_genome(s, st, st.genome, 0);
    EXPECT_EQ(support::read_file(dir / "rg_1.fas"), records + records);
    EXPECT_EQ(support::read_file(dir / "rg_2.fas"), records);
}

TEST(random_genome_file, unopenable_file_is_a_file_error) {
    support::temp_dir dir;
    run_settings s = settings(6);
    s.random_genome_filename = dir / "no/such/dir/rg";
    exon_store st;
    st.add("a", "ACG");
    try {
        write_random_genome(s, st, st.genome, 0);
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        // With position 0, rfind can match at the beginning alone, so this is a prefix test and
        // the rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Problem opening random_genome_fid " +
                                                  s.random_genome_filename + " 2",
                                              0),
                  0u)
            << e.what();
    }
}

}  // namespace
