/*
 * Checks how a codon usage table is read from text, turned into lookup maps, used for translation
 * and measured anew from exons. The reading tests write a layout with code_file and compare the
 * result through expect_table; both take frequencies from fixture_freq, so text and expectation
 * agree. The lookup tests build tables in memory and compare nt2aa, the letter map and the codon
 * map, which must settle shared codons and symbols alike. The measuring tests count codons first,
 * then set the table from a template, which also writes a file named after the template with
 * _EMPIRICAL added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oligotally.h"
#include "unit_helpers.h"
#include "utility_functions.h"

using namespace oligotally;

namespace {

// The place of a group in its vector is its index in the table, and the place of a codon is its
// second index, so order matters in these fixtures.
struct group {
    char symbol;
    std::vector<std::string> codons;
};

// The standard genetic code as 21 groups, stop codons last.
const std::vector<group> standard_code = {
    {'A', {"GCA", "GCC", "GCG", "GCT"}}, {'C', {"TGC", "TGT"}},
    {'D', {"GAC", "GAT"}},               {'E', {"GAA", "GAG"}},
    {'F', {"TTC", "TTT"}},               {'G', {"GGA", "GGC", "GGG", "GGT"}},
    {'H', {"CAC", "CAT"}},               {'I', {"ATA", "ATC", "ATT"}},
    {'K', {"AAA", "AAG"}},               {'L', {"CTA", "CTC", "CTG", "CTT", "TTA", "TTG"}},
    {'M', {"ATG"}},                      {'N', {"AAC", "AAT"}},
    {'P', {"CCA", "CCC", "CCG", "CCT"}}, {'Q', {"CAA", "CAG"}},
    {'R', {"AGA", "AGG", "CGA", "CGC", "CGG", "CGT"}},
    {'S', {"AGC", "AGT", "TCA", "TCC", "TCG", "TCT"}},
    {'T', {"ACA", "ACC", "ACG", "ACT"}}, {'V', {"GTA", "GTC", "GTG", "GTT"}},
    {'W', {"TGG"}},                      {'Y', {"TAC", "TAT"}},
    {'*', {"TAA", "TAG", "TGA"}},
};

// Frequency of codon j of group g in the fixtures: distinct, six decimals.
double fixture_freq(int g, int j) { return 0.1 + 0.01 * g + 0.001 * j; }

// The table in canonical layout; the separators can be varied.
std::string code_file(const std::vector<group>& groups, const char* header_sep = " ",
                      const char* codon_sep = "\t", const char* group_sep = "") {
    // With the default separators group 0 becomes "A 4", then "GCA", a tab and 0.100000, then GCC
    // with 0.101000, and so on.
    std::string s;
    // snprintf writes at most 63 characters and a terminator here, so a very long codon is cut to
    // fit rather than written past the end.
    char buf[64];
    for (size_t g = 0; g < groups.size(); ++g) {
        s += groups[g].symbol;
        s += header_sep;
        s += std::to_string(groups[g].codons.size());
        s += '\n';
        for (size_t j = 0; j < groups[g].codons.size(); ++j) {
            std::snprintf(buf, sizeof buf, "%s%s%f\n", groups[g].codons[j].c_str(), codon_sep,
                          fixture_freq(static_cast<int>(g), static_cast<int>(j)));
            s += buf;
        }
        // Added after the last group too, so a separator of line breaks also tests blank lines at
        // the end of the text.
        s += group_sep;
    }
    return s;
}

// Compares a table with the groups written to its file. A shorter list of groups means the rest of
// the table must still be as zero-initialised: symbol zero, count zero.
void expect_table(const codon_usage_table& t, const std::vector<group>& groups) {
    for (int g = 0; g < amino_acid_groups; ++g) {
        if (static_cast<size_t>(g) >= groups.size()) {
            EXPECT_EQ(t.aa_letter[g], '\0') << g;
            EXPECT_EQ(t.num_codons[g], 0) << g;
            continue;
        }
        EXPECT_EQ(t.aa_letter[g], groups[g].symbol) << g;
        // An assertion, not an expectation: the loop below indexes the expected codons by the
        // table's count, so a wrong count must end the function first.
        ASSERT_EQ(t.num_codons[g], static_cast<int>(groups[g].codons.size())) << g;
        for (int j = 0; j < t.num_codons[g]; ++j) {
            EXPECT_STREQ(t.codon[g][j], groups[g].codons[j].c_str()) << g << "," << j;
            // The expected value is a rounded sum and the read one comes from decimal text, as
            // with 0.1 + 0.02 + 0.001 against 0.121000, so a few units in the last place are
            // allowed.
            EXPECT_DOUBLE_EQ(t.freq[g][j], fixture_freq(g, j)) << g << "," << j;
        }
    }
}

class codon_usage_file : public testing::Test {
protected:
    unit::scratch_dir dir;

    codon_usage_table read(const std::string& content) {
        // Zeroed before reading, so that groups absent from the file can be recognised afterwards.
        codon_usage_table t{};
        read_codon_usage(dir.write("table.cu", content), t);
        return t;
    }
    // Returns the error that reading raises, for the caller to inspect. If the text is accepted,
    // the failure is recorded with that text, and status 0 comes back so that the caller's status
    // check fails as well.
    run_error read_error(const std::string& content) {
        try {
            read(content);
        } catch (const run_error& e) {
            return e;
        }
        ADD_FAILURE() << "accepted:\n" << content;
        return run_error(0, "");
    }
};

TEST_F(codon_usage_file, reads_the_canonical_layout) {
    expect_table(read(code_file(standard_code)), standard_code);
}

TEST_F(codon_usage_file, lenient_layouts_read_the_same) {
    // These differ from the canonical text in separators or in what follows group 21. Without the
    // blank the first header is "A4"; with the group separator two empty lines stand between
    // groups.
    struct { const char* label; std::string text; } cases[] = {
        {"header without blank", code_file(standard_code, "")},
        {"blanks instead of tab", code_file(standard_code, " ", "   ")},
        {"blank lines between groups", code_file(standard_code, " ", "\t", "\n\n")},
        {"tabs in header", code_file(standard_code, "\t\t")},
        {"trailing text after 21 groups", code_file(standard_code) + "X 9\nnot read\n"},
    };
    for (const auto& c : cases) {
        // expect_table reports group and codon numbers alone; the trace adds which layout failed.
        SCOPED_TRACE(c.label);
        expect_table(read(c.text), standard_code);
    }
}

// A header whose count is not positive has no codon lines, so the line after "X 0" is already the
// header of Y.
TEST_F(codon_usage_file, count_zero_or_negative_goes_straight_to_the_next_header) {
    codon_usage_table t = read("X 0\nY -2\nZ 1\nATG 0.5\n");
    EXPECT_EQ(t.aa_letter[0], 'X');
    EXPECT_EQ(t.num_codons[0], 0);
    EXPECT_EQ(t.aa_letter[1], 'Y');
    // The count is stored as written, not raised to 0. Code that loops while j is below the count
    // passes over such a group, but code that sums or converts counts must expect negatives.
    EXPECT_EQ(t.num_codons[1], -2);
    EXPECT_EQ(t.aa_letter[2], 'Z');
    ASSERT_EQ(t.num_codons[2], 1);
    EXPECT_STREQ(t.codon[2][0], "ATG");
    EXPECT_EQ(t.freq[2][0], 0.5);
    EXPECT_EQ(t.aa_letter[3], '\0');
}

// Drops the stop group and follows the gap into both maps: the empty group still claims an entry
// in the letter map, while its former codons belong to no group.
TEST_F(codon_usage_file, twenty_groups_leave_group_20_empty) {
    std::vector<group> twenty(standard_code.begin(), standard_code.end() - 1);
    codon_usage_table t = read(code_file(twenty));
    expect_table(t, twenty);

    letter_map index_map{};
    fill_index_map(t, index_map);
    EXPECT_EQ(index_map[0], 20);  // the zero byte is group 20's symbol
    EXPECT_EQ(index_map['A'], 0);
    EXPECT_EQ(index_map['Y'], 19);
    codon_group_map groups = make_codon_group_map(t, index_map);
    EXPECT_EQ(groups[static_cast<size_t>(str2num("TAA", 3))], -1);  // unlisted now
    EXPECT_EQ(groups[static_cast<size_t>(str2num("TGG", 3))], 18);
}

// A table text that must be refused, with fragments that must all appear in the message. Messages
// count groups from 1, so a group replaced at index 9 is reported as group 10.
struct refused_file {
    const char* label;
    std::string text;
    std::vector<std::string> message_parts;
};

// Lets the test framework print a failing parameter by its label.
std::ostream& operator<<(std::ostream& os, const refused_file& c) { return os << c.label; }

// The fixture is already a test class, so the parameter is added through the interface alone;
// TestWithParam would bring in a second test base.
class codon_usage_refusals : public codon_usage_file,
                             public testing::WithParamInterface<refused_file> {};

TEST_P(codon_usage_refusals, stop_with_status_1_naming_the_group) {
    const refused_file& c = GetParam();
    run_error e = read_error(c.text);
    EXPECT_EQ(e.status, status_file_error);
    for (const auto& part : c.message_parts)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
            << e.what() << " lacks " << part;
}

// Works on a copy of the standard code, so a case breaks one group and leaves the others valid;
// the group named in the message is then the one replaced.
std::vector<group> with_group(int g, group replacement) {
    std::vector<group> v = standard_code;
    v[static_cast<size_t>(g)] = std::move(replacement);
    return v;
}

// The limits tested are eight codons a group, three letters a codon, and a symbol that is neither
// blank, control character nor beyond 7 bits. Bad symbol bytes are reported in hex: a leading line
// break gives 0x0a, and a byte order mark gives its first byte, 0xef. Blank lines are thus
// accepted between groups but not before the first.
INSTANTIATE_TEST_SUITE_P(
    cases, codon_usage_refusals,
    testing::Values(
        refused_file{"nine_codons",
                     code_file(with_group(9, {'L', {"CTA", "CTC", "CTG", "CTT", "TTA", "TTG", "TTT",
                                                    "TTC", "ATG"}})),
                     {"group 10", "9 codons, more than 8"}},
        refused_file{"codon_of_four_letters", code_file(with_group(2, {'D', {"GAC", "GATT"}})),
                     {"group 3", "GATT"}},
        refused_file{"codon_of_two_letters", code_file(with_group(0, {'A', {"GC", "GCC"}})),
                     {"group 1", "\"GC\""}},
        refused_file{"codon_far_too_long",
                     code_file(with_group(4, {'F', {std::string(100, 'T'), "TTT"}})), {"group 5"}},
        refused_file{"leading_blank_line", std::string("\n") + code_file(standard_code), {"group 1", "0x0a"}},
        refused_file{"leading_blank", std::string(" ") + code_file(standard_code), {"group 1", "0x20"}},
        refused_file{"byte_order_mark", std::string("\xEF\xBB\xBF") + code_file(standard_code),
                     {"group 1", "0xef"}},
        refused_file{"symbol_beyond_7_bits", code_file(with_group(6, {'\xC3', {"CAC", "CAT"}})),
                     {"group 7", "0xc3"}},
        refused_file{"control_symbol", code_file(with_group(1, {'\x01', {"TGC", "TGT"}})),
                     {"group 2", "0x01"}}),
    [](const testing::TestParamInfo<refused_file>& p) { return std::string(p.param.label); });

TEST_F(codon_usage_file, missing_file) {
    codon_usage_table t{};
    try {
        read_codon_usage(dir / "absent.cu", t);
        ADD_FAILURE() << "read a missing file";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // message begins with the text.
        EXPECT_EQ(std::string(e.what()).rfind("could not open codon_usage_filename", 0), 0u)
            << e.what();
    }
}

// A table built in memory from the groups given, in order.
codon_usage_table make_table(const std::vector<group>& groups) {
    // Zeroing sets unused groups and all frequencies to 0. The strncpy below copies three letters
    // and the terminator, so codons passed in must have three letters, and their number must fit
    // the table.
    codon_usage_table t{};
    for (size_t g = 0; g < groups.size(); ++g) {
        t.aa_letter[g] = groups[g].symbol;
        t.num_codons[g] = static_cast<int>(groups[g].codons.size());
        for (size_t j = 0; j < groups[g].codons.size(); ++j)
            std::strncpy(t.codon[g][j], groups[g].codons[j].c_str(), 4);
    }
    return t;
}

// The fourth cell is a guard: three codons may fill three cells and nothing beyond.
TEST(nt2aa, translates_every_whole_codon) {
    codon_usage_table t = make_table(standard_code);
    char aa[4] = {'x', 'x', 'x', 'x'};
    nt2aa(t, "ATGTGGTAA", aa);
    EXPECT_EQ(std::string(aa, 4), "MW*x");  // no terminator written
}

// Groups 3 and 7 both list ATG, and the later one decides, giving I. Clearing group 10 removes the
// usual owner, which would otherwise win as the last.
TEST(nt2aa, last_listing_group_wins) {
    std::vector<group> groups = standard_code;
    groups[10].codons.clear();           // M no longer lists ATG
    groups[3].codons.push_back("ATG");   // E
    groups[7].codons.push_back("ATG");   // I
    codon_usage_table t = make_table(groups);
    char aa = 0;
    nt2aa(t, "ATG", &aa);
    EXPECT_EQ(aa, 'I');
}

// A caller must set the cells beforehand if it needs to recognise untranslated codons, since nt2aa
// reports nothing about them.
TEST(nt2aa, unlisted_codons_leave_the_cell_as_it_was) {
    codon_usage_table t = make_table(standard_code);
    char cell = 'F';  // group 4's symbol
    nt2aa(t, "NNN", &cell);
    EXPECT_EQ(cell, 'F');
    cell = 0;
    nt2aa(t, "atg", &cell);  // case matters
    EXPECT_EQ(cell, 0);

    char aa[3] = {'q', 'q', 'q'};
    nt2aa(t, "AAACCCG", &aa[0]);  // 7 letters: cell 2 gets the partial codon
    EXPECT_EQ(std::string(aa, 3), "KPq");
    char one[2] = {'q', 'q'};
    nt2aa(t, "AT", one);
    EXPECT_EQ(std::string(one, 2), "qq");
}

TEST(fill_index_map, later_group_wins_a_shared_symbol) {
    std::vector<group> groups = standard_code;
    groups[15].symbol = 'R';  // S's group now shares R with group 14
    codon_usage_table t = make_table(groups);
    // Starts zeroed, so a symbol that no group has reads 0, just like the symbol of group 0. The
    // map alone cannot tell the two apart.
    letter_map index_map{};
    fill_index_map(t, index_map);
    EXPECT_EQ(index_map['R'], 15);
    EXPECT_EQ(index_map['A'], 0);
    EXPECT_EQ(index_map['*'], 20);
    EXPECT_EQ(index_map['S'], 0);  // no group's symbol now
}

// Checks all 64 codons: the direct map must give what translating a codon and then looking up its
// letter gives, and -1 where translation leaves the cell untouched.
TEST(make_codon_group_map, agrees_with_nt2aa_and_the_letter_map) {
    // Shared codons and a missing one make the lookup's rules matter.
    std::vector<group> groups = standard_code;
    groups[18].codons.clear();             // TGG listed nowhere
    groups[2].codons.push_back("AAA");     // K (group 8) lists it later
    groups[20].codons.push_back("GAT");    // stop group, after D
    // The letter map keeps the later group, 12, for A. GCA is listed in group 0 yet ends up as 12,
    // because its letter passes through that map.
    groups[12].symbol = 'A';               // shares group 0's symbol
    codon_usage_table t = make_table(groups);
    letter_map index_map{};
    fill_index_map(t, index_map);
    codon_group_map map = make_codon_group_map(t, index_map);

    int unlisted = 0;
    for (int code = 0; code < 64; ++code) {
        char nt[4];
        num2str(code, 3, nt);
        char cell = '\x7f';  // no group's symbol
        nt2aa(t, nt, &cell);
        // The sentinel left in place means no group lists the codon. It is tested before the
        // lookup, as the letter map would return a group number for it.
        int want = cell == '\x7f' ? -1 : index_map[static_cast<unsigned char>(cell)];
        unlisted += want == -1;
        EXPECT_EQ(map[static_cast<size_t>(code)], want) << nt;
    }
    // Clearing W's group is the one change that leaves a codon without an owner, so a second -1
    // would mean a lost codon.
    EXPECT_EQ(unlisted, 1);
    EXPECT_EQ(map[static_cast<size_t>(str2num("AAA", 3))], 8);
    EXPECT_EQ(map[static_cast<size_t>(str2num("GAT", 3))], 20);
    EXPECT_EQ(map[static_cast<size_t>(str2num("CCA", 3))], 12);  // 'A' maps to 12
    EXPECT_EQ(map[static_cast<size_t>(str2num("GCA", 3))], 12);
}

class empirical_codon_usage : public testing::Test {
protected:
    unit::scratch_dir dir;

    // The run's -cec path: one pass over the exon file counting the codons
    // of every record, then the table measured on the template.
    static void measure(const std::string& exons, const std::string& tpl, codon_usage_table& t) {
        // The defaults go in first, since setting them afterwards could replace the file name. The
        // counts start at zero because reading adds to them, and they must be complete before the
        // table is set.
        run_settings s;
        set_default_settings(s);
        s.fasta_filename = exons;
        exon_store store;
        codon_counts counts{};
        read_exon_records(s, store, &counts);
        set_codon_usage(counts, tpl, t);
    }

    // 21 groups: five with codons (written in a lenient layout, with
    // frequencies that must be replaced), sixteen with none.
    std::string write_template() {
        // The template supplies symbols, codons and their order; its frequencies, such as 0.9 for
        // AAA, must not survive. "K2" and the blank line before G exercise the lenient reading
        // here too.
        std::string t = "K2\nAAA 0.9\nAAG 0.1\nM 1\nATG\t0.3\n* 3\nTAA 0.1\nTAG 0.1\nTGA 0.8\n"
                        "F 2\nTTT 0.5\nTTC 0.5\n\nG 3\nGGA 0.2\nGGC 0.2\nGGG 0.6\n";
        // Sixteen empty groups, a to p, bring the five above to 21, so p has index 20. Lower case
        // keeps them apart from the symbols K, M, F and G.
        for (char c = 'a'; c <= 'p'; ++c) t += std::string(1, c) + " 0\n";
        return dir.write("t.cu", t);
    }

    static std::string expected_output() {
        // A frequency is a codon's count over its group's total: GGA is 2 of 3, hence 0.666667. F
        // has no codon in the exons, so its shares are 0 / 0, written as -nan. Codons keep the
        // template's order, TTT before TTC.
        std::string s =
            "K 2\nAAA\t0.500000\nAAG\t0.500000\nM 1\nATG\t1.000000\n"
            "* 3\nTAA\t0.000000\nTAG\t0.000000\nTGA\t1.000000\n"
            "F 2\nTTT\t-nan\nTTC\t-nan\n"
            "G 3\nGGA\t0.666667\nGGC\t0.333333\nGGG\t0.000000\n";
        for (char c = 'a'; c <= 'p'; ++c) s += std::string(1, c) + " 0\n";
        return s;
    }
};

TEST_F(empirical_codon_usage, counts_whole_codons_and_writes_the_canonical_file) {
    // ATG 3, AAA 1, AAG 1, TGA 2 (every whole codon, the last one included),
    // GGA 2, GGC 1; the codon AAN and the partial codons are not counted, and
    // the last name line has no sequence line.
    const std::string exons = dir.write(
        "e.fa", ">a\nATGAAATGA\n>b\natgaag\n>c\nATGAANTGA\n>d\nGGAGGAGGCG\n>e\nAT\n>f\n");
    // Record b is in lower case and holds the sole AAG, so the 0.5 for AAG shows that letter case
    // does not affect counting, unlike in nt2aa.
    const std::string tpl = write_template();
    codon_usage_table t{};
    measure(exons, tpl, t);

    EXPECT_EQ(unit::read_file(tpl + "_EMPIRICAL"), expected_output());
    EXPECT_EQ(t.aa_letter[0], 'K');
    EXPECT_EQ(t.freq[0][0], 0.5);
    // The file has 0.666667 for the same value; rounding happens in the text, not in the table.
    EXPECT_EQ(t.freq[4][0], 2.0 / 3.0);  // full precision in the table
    EXPECT_TRUE(std::isnan(t.freq[3][0]));
    EXPECT_TRUE(std::isnan(t.freq[3][1]));
    EXPECT_EQ(t.num_codons[5], 0);
    EXPECT_EQ(t.aa_letter[20], 'p');
}

// The exons use GGA, GGC and GGG once each, so each share is one third and is written as 0.333333.
// The tolerance of 5e-7 is half a unit of the sixth decimal, the most that rounding can change.
TEST_F(empirical_codon_usage, the_written_file_reads_back_to_six_decimals) {
    const std::string exons = dir.write("e.fa", ">a\nATGAAATGAGGAGGC\n>b\nAAGGGGTAA\n");
    const std::string tpl = write_template();
    codon_usage_table made{};
    measure(exons, tpl, made);
    codon_usage_table back{};
    read_codon_usage(tpl + "_EMPIRICAL", back);
    for (int g = 0; g < amino_acid_groups; ++g) {
        EXPECT_EQ(back.aa_letter[g], made.aa_letter[g]);
        ASSERT_EQ(back.num_codons[g], made.num_codons[g]);
        for (int j = 0; j < made.num_codons[g]; ++j) {
            EXPECT_STREQ(back.codon[g][j], made.codon[g][j]);
            // NaN compares unequal even to itself and fails a nearness check, so the unused group
            // F is tested separately; its written text must read back as NaN.
            if (std::isnan(made.freq[g][j]))
                EXPECT_TRUE(std::isnan(back.freq[g][j]));
            else
                EXPECT_NEAR(back.freq[g][j], made.freq[g][j], 5e-7) << g << "," << j;
        }
    }
}

// The counts are set directly, without an exon file. 3000000000 alone exceeds the largest signed
// 32-bit integer, 2147483647, and the total is 4000000000; the shares 0.75 and 0.25 are exact in
// binary, so plain equality will do.
TEST_F(empirical_codon_usage, group_totals_beyond_32_bits) {
    std::array<int64_t, 64> counts{};
    counts[static_cast<size_t>(str2num("AAA", 3))] = 3000000000LL;
    counts[static_cast<size_t>(str2num("AAG", 3))] = 1000000000LL;
    codon_usage_table t{};
    set_codon_usage(counts, write_template(), t);
    EXPECT_EQ(t.freq[0][0], 0.75);
    EXPECT_EQ(t.freq[0][1], 0.25);
}

TEST_F(empirical_codon_usage, replaces_an_existing_output_file) {
    const std::string tpl = write_template();
    // The old content is longer than the new, so writing over it without truncating would leave a
    // tail of x and fail the comparison.
    dir.write("t.cu_EMPIRICAL", std::string(5000, 'x'));
    const std::string exons =
        dir.write("e.fa", ">a\nATGAAATGA\n>b\natgaag\n>c\nATGAANTGA\n>d\nGGAGGAGGCG\n");
    codon_usage_table t{};
    measure(exons, tpl, t);
    EXPECT_EQ(unit::read_file(tpl + "_EMPIRICAL"), expected_output());
}

TEST_F(empirical_codon_usage, file_errors_have_status_1) {
    const std::string tpl = write_template();
    const std::string exons = dir.write("e.fa", ">a\nATG\n");
    // Runs the callable and returns the status of its error, or -1 if none is raised, so that an
    // unexpected success fails the comparison too.
    auto status_of = [](auto&& f) {
        try {
            f();
        } catch (const run_error& e) {
            return e.status;
        }
        return -1;
    };
    codon_usage_table t{};
    EXPECT_EQ(status_of([&] { measure(dir / "absent.fa", tpl, t); }),
              status_file_error);
    EXPECT_EQ(status_of([&] { measure(exons, dir / "absent.cu", t); }),
              status_file_error);
    // The output name is taken by a directory.
    std::filesystem::create_directory(tpl + "_EMPIRICAL");
    // Both inputs exist this time, so the error has to come from opening the output.
    EXPECT_EQ(status_of([&] { measure(exons, tpl, t); }), status_file_error);
}

}  // namespace
