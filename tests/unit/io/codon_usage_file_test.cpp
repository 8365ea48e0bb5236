/*
 * Checks how codon usage tables are read from text, turned into codon-to-group lookups, measured
 * from exon sequences and written back. Most reader tests render standard_code to text with
 * code_file, pass it through a temporary file to read_codon_usage, and compare the result with
 * expect_table, so the renderer and the checker must agree on fixture_freq. The lookup tests skip
 * the reader and fill a table with make_table; they run fill_index_map before
 * make_codon_group_map, because the second takes the letter map as input. The empirical tests load
 * a template, replace its frequencies with measured ones and inspect both the table in memory and
 * the file written next to the template. A table is zeroed before use, so groups that were not
 * filled show up as symbol '\0' with count 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "io/codon_usage_file.h"
#include "io/exon_reader.h"
#include "unit_helpers.h"
#include "model/word_codes.h"

using namespace oligotally;

namespace {

// One amino acid with the codons that encode it. The position in the enclosing vector is the group
// index the tests expect, and the position in codons is the codon index, so reordering either
// changes the expected numbers.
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
    // With the default separators the first group becomes "A 4", then "GCA<tab>0.100000",
    // "GCC<tab>0.101000" and so on. fixture_freq has at most three decimals, so the six printed by
    // %f lose nothing.
    std::string s;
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
        // The group separator also follows the last group, so the "\n\n" variant ends in blank
        // lines as well.
        s += group_sep;
    }
    return s;
}

// Compares all amino_acid_groups slots, not just the expected ones, so a group too many in the
// table fails too.
void expect_table(const codon_usage_table& t, const std::vector<group>& groups) {
    for (int g = 0; g < amino_acid_groups; ++g) {
        // Slots past the expected groups must still hold their initial zeros. With twenty groups
        // this branch handles g = 20.
        if (static_cast<size_t>(g) >= groups.size()) {
            EXPECT_EQ(t.aa_letter[g], '\0') << g;
            EXPECT_EQ(t.num_codons[g], 0) << g;
            continue;
        }
        EXPECT_EQ(t.aa_letter[g], groups[g].symbol) << g;
        // An assertion rather than an expectation, because the count bounds the loop below: a
        // count that is too large would index past the end of groups[g].codons. It leaves only
        // this function; the calling test goes on.
        ASSERT_EQ(t.num_codons[g], static_cast<int>(groups[g].codons.size())) << g;
        for (int j = 0; j < t.num_codons[g]; ++j) {
            EXPECT_STREQ(t.codon[g][j], groups[g].codons[j].c_str()) << g << "," << j;
            // The table holds a value parsed from decimal text while fixture_freq adds up binary
            // fractions, so the two may differ in the last bits. EXPECT_DOUBLE_EQ allows 4 units
            // in the last place.
            EXPECT_DOUBLE_EQ(t.freq[g][j], fixture_freq(g, j)) << g << "," << j;
        }
    }
}

// GoogleTest constructs a new fixture for each test, so each has its own dir object. The refusal
// cases below derive from this class to reuse read_error.
class codon_usage_file : public testing::Test {
protected:
    support::temp_dir dir;

    // The table starts zeroed, which the checks for unused groups depend on. Every call writes the
    // same name, table.cu, so a loop over several texts replaces the file each time.
    codon_usage_table read(const std::string& content) {
        codon_usage_table t{};
        read_codon_usage(dir.write("table.cu", content), t);
        return t;
    }
    // Returns the error by value so that a test can look at both status and message. If the text
    // is accepted, the failure is recorded here with the text itself, and a dummy error with
    // status 0 lets the caller continue. An exception of another type is not caught and fails the
    // test.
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
    // Each text differs from the canonical one in layout only, so one expected table serves for
    // all. In the last case "X 9" would be a 22nd group and "not read" a malformed entry; the text
    // is accepted only if reading ends after group 21.
    struct { const char* label; std::string text; } cases[] = {
        {"header without blank", code_file(standard_code, "")},
        {"blanks instead of tab", code_file(standard_code, " ", "   ")},
        {"blank lines between groups", code_file(standard_code, " ", "\t", "\n\n")},
        {"tabs in header", code_file(standard_code, "\t\t")},
        {"trailing text after 21 groups", code_file(standard_code) + "X 9\nnot read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_table(read(c.text), standard_code);
    }
}

TEST_F(codon_usage_file, count_zero_or_negative_goes_straight_to_the_next_header) {
    // Neither X nor Y is followed by codon lines, so "Y -2" must be taken as a header right after
    // "X 0". The file also ends after three groups, which is accepted.
    codon_usage_table t = read("X 0\nY -2\nZ 1\nATG 0.5\n");
    EXPECT_EQ(t.aa_letter[0], 'X');
    EXPECT_EQ(t.num_codons[0], 0);
    EXPECT_EQ(t.aa_letter[1], 'Y');
    // The negative count is stored as written, not clamped to 0. Loops of the form j <
    // num_codons[g] then run zero times.
    EXPECT_EQ(t.num_codons[1], -2);
    EXPECT_EQ(t.aa_letter[2], 'Z');
    ASSERT_EQ(t.num_codons[2], 1);
    EXPECT_STREQ(t.codon[2][0], "ATG");
    // 0.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(t.freq[2][0], 0.5);
    EXPECT_EQ(t.aa_letter[3], '\0');
}

TEST_F(codon_usage_file, twenty_groups_leave_group_20_empty) {
    // Dropping the last element removes the stop group, so TAA, TAG and TGA are listed nowhere and
    // slot 20 keeps its zeros.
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
    // The groups before the missing one keep their indices: W is still 18, as in standard_code.
    EXPECT_EQ(groups[static_cast<size_t>(str2num("TGG", 3))], 18);
}

// One text the reader must reject. Every entry of message_parts has to occur somewhere in the
// message, in no particular order, so a case can pin just the group number and the offending byte
// and leave the other wording open.
struct refused_file {
    const char* label;
    std::string text;
    std::vector<std::string> message_parts;
};

// GoogleTest prints a parameter through this operator, so a failure shows the short label instead
// of the contents of the struct.
std::ostream& operator<<(std::ostream& os, const refused_file& c) { return os << c.label; }

// Joins the file helpers of codon_usage_file with a refused_file parameter, so the one test body
// below runs once for each case in the list.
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

// Returns a copy of the standard code with one group swapped. g counts from 0 while the messages
// count groups from 1, so with_group(9, ...) is reported as "group 10".
std::vector<group> with_group(int g, group replacement) {
    std::vector<group> v = standard_code;
    v[static_cast<size_t>(g)] = std::move(replacement);
    return v;
}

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
        // Control bytes: the file is damaged, wherever they stand.
        refused_file{"codon_holding_a_zero_byte",
                     std::string("A 2\nGCA 0.5\nG\0C 0.5\n", 20),
                     {"group 1 (line 3, byte offset 13): control byte 0x00 (NUL)"}},
        refused_file{"gcg_codon_holding_a_zero_byte", std::string("#Codon\nG\0A A 0.5\n", 17),
                     {"row 1 (line 2, byte offset 8): control byte 0x00 (NUL)"}},
        refused_file{"gcg_comment_holding_an_escape", "#Codon \x1b[31m\nGCA A 0.5\n",
                     {"a comment (line 1, byte offset 7): control byte 0x1b"}},
        refused_file{"frequency_after_a_form_feed", "A 1\nGCA\f0.5\n",
                     {"group 1 (line 2, byte offset 7): control byte 0x0c"}},
        refused_file{"carriage_return_inside_a_line", "A 1\r\nGCA\r0.5\r\n",
                     {"group 1 (line 2, byte offset 8): control byte 0x0d (a carriage return not "
                      "ending a line)"}},
        refused_file{"leading_blank_line", std::string("\n") + code_file(standard_code), {"group 1", "0x0a"}},
        refused_file{"leading_blank", std::string(" ") + code_file(standard_code), {"group 1", "0x20"}},
        refused_file{"byte_order_mark", std::string("\xEF\xBB\xBF") + code_file(standard_code),
                     {"group 1", "0xef"}},
        refused_file{"symbol_beyond_7_bits", code_file(with_group(6, {'\xC3', {"CAC", "CAT"}})),
                     {"group 7", "0xc3"}},
        refused_file{"control_symbol", code_file(with_group(1, {'\x01', {"TGC", "TGT"}})),
                     {"group 2", "0x01"}},
        // Headers and entries that cannot be read.
        refused_file{"two_column_layout", "TTT F\nTTC F\nTTA L\n",
                     {"line 1: expected the header of group 1, \"<symbol> <number of codons>\" "
                      "(as \"A 4\"), found \"TTT F\""}},
        refused_file{"count_not_a_number", code_file(standard_code) .replace(0, 3, "A four"),
                     {"line 1: expected the header of group 1", "found \"A four\""}},
        refused_file{"count_of_a_later_group",
                     "A 1\nGCA 1.0\n\nC two\nTGC 0.5\nTGT 0.5\n",
                     {"line 4: expected the header of group 2", "found \"C two\""}},
        refused_file{"symbol_at_the_end", "A 1\nGCA 1.0\nC",
                     {"line 3: expected the header of group 2", "found \"C\""}},
        refused_file{"codon_without_frequency", "A 2\nGCA\nGCC 0.4\n",
                     {"line 2: expected the frequency of codon GCA (group 1 ('A'), codon 1), "
                      "found \"GCC 0.4\" on line 3"}},
        refused_file{"frequency_with_trailing_letters", "A 1\nGCA 0.5x\n",
                     {"line 2: expected the frequency of codon GCA", "found \"0.5x\""}},
        refused_file{"frequency_cut_by_the_end", "A 1\nGCA",
                     {"line 2: expected the frequency of codon GCA", "found the end of the file"}},
        refused_file{"group_cut_by_the_end", "A 4\nGCA 0.1\nGCC 0.2\n",
                     {"line 4: expected codon 3 of the 4 of group 1 ('A'), found the end of the "
                      "file"}},
        // The GCG layout.
        refused_file{"gcg_row_of_two_fields", "#Codon AA Fraction\nGCA A\n",
                     {"line 2: expected a codon row", "found \"GCA A\""}},
        refused_file{"gcg_fraction_not_a_number", "GCA A high 1.0 12\n",
                     {"line 1: expected a number", "found \"GCA A high 1.0 12\""}},
        refused_file{"gcg_codon_of_four_letters", "#Codon\nGCAA A 0.5\n",
                     {"line 2: \"GCAA\" is not a codon of exactly 3 letters"}},
        refused_file{"gcg_symbol_of_three_letters", "#Codon\nGCA Ala 0.5\n",
                     {"line 2: \"Ala\" is not an amino acid symbol"}},
        refused_file{"gcg_22_amino_acids",
                     [] {
                         std::string s = "#Codon AA Fraction\n";
                         for (int k = 0; k < 22; ++k) {
                             // Three letters and the terminating zero, which the conversion to
                             // std::string needs.
                             char nt[4];
                             num2str(k, 3, nt);
                             s += std::string(nt) + " " + static_cast<char>('A' + k) + " 1.0\n";
                         }
                         return s;
                     }(),
                     {"line 23: amino acid 'V' would be group 22, more than 21"}},
        refused_file{"gcg_nine_codons_of_one_amino_acid",
                     [] {
                         std::string s = "#Codon AA Fraction\n";
                         for (int k = 0; k < 9; ++k) {
                             char nt[4];
                             num2str(k, 3, nt);
                             s += std::string(nt) + " L 0.1\n";
                         }
                         return s;
                     }(),
                     {"line 10: amino acid 'L' has more than 8 codons"}}),
    [](const testing::TestParamInfo<refused_file>& p) { return std::string(p.param.label); });

// A number as strtod reads one, so that an _EMPIRICAL file with NaN
// frequencies reads back.
TEST_F(codon_usage_file, frequencies_nan_and_minus_nan_are_numbers) {
    codon_usage_table t = read("A 3\nGCA\tnan\nGCC\t-nan\nGCG 1e-3\n");
    ASSERT_EQ(t.num_codons[0], 3);
    // NaN is unequal to everything, itself included, so the check needs isnan and not a
    // comparison.
    EXPECT_TRUE(std::isnan(t.freq[0][0]));
    EXPECT_TRUE(std::isnan(t.freq[0][1]));
    EXPECT_EQ(t.freq[0][2], 1e-3);
}

// The same table written with U for T, with Windows line ends, in the GCG
// layout (with comments, blank lines and both), reads as the same groups.
TEST_F(codon_usage_file, other_forms_of_the_same_table_read_the_same) {
    // Replaces each character by a string, not by another character, so the same helper can turn T
    // into U and also lengthen '\n' to "\r\n".
    auto map_text = [](std::string s, const std::function<std::string(char)>& f) {
        std::string out;
        for (char c : s) out += f(c);
        return out;
    };
    // Starts with a comment, a blank line and the column line, so the reader has to pass over all
    // three before the first row.
    std::string gcg = "#Species: none\n\n#Codon AA Fraction Frequency Number\n";
    char buf[64];
    for (size_t g = 0; g < standard_code.size(); ++g)
        for (size_t j = 0; j < standard_code[g].codons.size(); ++j) {
            // Three decimals hold the fixture frequencies in full, so expect_table needs no wider
            // tolerance for this layout. The last two columns are the same in every row and must
            // not affect the table.
            std::snprintf(buf, sizeof buf, "%s %c %.3f %.3f %d\n",
                          standard_code[g].codons[j].c_str(), standard_code[g].symbol,
                          fixture_freq(static_cast<int>(g), static_cast<int>(j)), 12.5, 99);
            gcg += buf;
        }
    const std::string own = code_file(standard_code);
    // In the tool's layout the symbols stay; only codons change letters.
    std::string rna;
    // Splits the canonical text into lines and changes only those with a tab, which are the codon
    // lines. Headers use a blank: "T 4" has to stay as it is, or the symbol of group 16 would
    // become U and no longer match.
    for (const std::string& line : [&] {
             std::vector<std::string> v;
             std::istringstream in(own);
             for (std::string l; std::getline(in, l);) v.push_back(l);
             return v;
         }())
        rna += (line.find('\t') != std::string::npos
                    ? map_text(line, [](char c) { return std::string(1, c == 'T' ? 'U' : c); })
                    : line) +
               "\n";
    auto crlf = [&](const std::string& s) {
        return map_text(s, [](char c) { return c == '\n' ? std::string("\r\n") : std::string(1, c); });
    };
    struct { const char* label; std::string text; } cases[] = {
        {"U for T", rna},
        {"Windows line ends", crlf(own)},
        {"Windows line ends and U", crlf(rna)},
        {"GCG layout", gcg},
        {"GCG layout, Windows line ends", crlf(gcg)},
        {"GCG layout, U, no comments", [&] {
             // Cuts off everything before the first codon row, so the layout has to be recognised
             // from a row such as "GCA A 0.100 12.500 99" without a leading "#Codon".
             std::string rows = gcg.substr(gcg.find("GCA"));
             // Steps from row start to row start and rewrites only the first three characters,
             // leaving the symbol T in the second column alone. Each row ends in a newline, so
             // find succeeds every time, and after the last one at equals the size and the loop
             // stops.
             for (size_t at = 0; at < rows.size(); at = rows.find('\n', at) + 1)
                 for (size_t k = at; k < at + 3; ++k)
                     if (rows[k] == 'T') rows[k] = 'U';
             return rows;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expect_table(read(c.text), standard_code);
    }
}

TEST_F(codon_usage_file, lower_case_u_reads_as_lower_case_t) {
    // The letter is replaced but its case is kept: "uuu" becomes "ttt", not "TTT".
    codon_usage_table t = read("F 2\nuuu 0.5\nuuc 0.5\n");
    EXPECT_STREQ(t.codon[0][0], "ttt");
    EXPECT_STREQ(t.codon[0][1], "ttc");
}

// "# 3" is a header of the tool's layout whose symbol is '#'; "#Codon"
// begins a GCG file.
TEST_F(codon_usage_file, a_hash_symbol_is_a_group_of_the_tools_layout) {
    codon_usage_table t = read("# 3\nTAA 0.3\nTAG 0.3\nTGA 0.4\nA 1\nGCA 1\n");
    EXPECT_EQ(t.aa_letter[0], '#');
    EXPECT_EQ(t.num_codons[0], 3);
    EXPECT_EQ(t.aa_letter[1], 'A');
}

TEST_F(codon_usage_file, gcg_codon_listed_twice_belongs_to_its_later_amino_acid) {
    // Groups are numbered by the first appearance of their symbol, so C is 0 and A is 1. The last
    // row takes GCA away from A, where GCC moves down to index 0, and appends it to C behind TGC.
    codon_usage_table t = read("#Codon AA Fraction\nTGC C 0.5\nGCA A 0.5\nGCC A 0.5\n"
                               "GCA C 0.5\n");
    EXPECT_EQ(t.aa_letter[0], 'C');
    EXPECT_EQ(t.aa_letter[1], 'A');
    ASSERT_EQ(t.num_codons[0], 2);
    EXPECT_STREQ(t.codon[0][1], "GCA");
    ASSERT_EQ(t.num_codons[1], 1);
    EXPECT_STREQ(t.codon[1][0], "GCC");
    EXPECT_EQ(t.aa_letter[2], '\0');  // two groups only
}

// The GCG fixture is the bundled human table: the same groups, codons and
// fractions (to three decimals).
TEST_F(codon_usage_file, gcg_fixture_is_the_bundled_table) {
    // Both tables start zeroed, so slots that neither file fills compare equal.
    codon_usage_table gcg{}, own{};
    read_codon_usage(std::string(TEST_DATA_DIR) + "/human.cut", gcg);
    read_codon_usage(std::string(EXAMPLES_DIR) + "/human.cu", own);
    for (int g = 0; g < amino_acid_groups; ++g) {
        EXPECT_EQ(gcg.aa_letter[g], own.aa_letter[g]) << g;
        ASSERT_EQ(gcg.num_codons[g], own.num_codons[g]) << g;
        for (int j = 0; j < own.num_codons[g]; ++j) {
            EXPECT_STREQ(gcg.codon[g][j], own.codon[g][j]);
            // Rounding to three decimals moves a value by at most half a unit of the third one,
            // which is 0.0005.
            EXPECT_NEAR(gcg.freq[g][j], own.freq[g][j], 5e-4);
        }
    }
}

TEST_F(codon_usage_file, missing_file) {
    codon_usage_table t{};
    try {
        read_codon_usage(dir / "absent.cu", t);
        // Without this a reader that returned normally would pass the test, since the checks are
        // all in the handler.
        ADD_FAILURE() << "read a missing file";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix
        // and leaves the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("could not open codon_usage_filename", 0), 0u)
            << e.what();
    }
}

// A table built in memory from the groups given, in order.
codon_usage_table make_table(const std::vector<group>& groups) {
    // Bypasses the reader, so tests can use codons and shared symbols of their choice. Copying up
    // to 4 characters takes the three letters and the terminating zero; a longer codon would be
    // left without one. There must be no more groups than the table has slots.
    codon_usage_table t{};
    for (size_t g = 0; g < groups.size(); ++g) {
        t.aa_letter[g] = groups[g].symbol;
        t.num_codons[g] = static_cast<int>(groups[g].codons.size());
        for (size_t j = 0; j < groups[g].codons.size(); ++j)
            std::strncpy(t.codon[g][j], groups[g].codons[j].c_str(), 4);
    }
    return t;
}

TEST(make_codon_group_map, standard_code_and_the_last_listing_group) {
    codon_usage_table t = make_table(standard_code);
    letter_map index_map{};
    fill_index_map(t, index_map);
    codon_group_map map = make_codon_group_map(t, index_map);
    EXPECT_EQ(map[static_cast<size_t>(str2num("ATG", 3))], 10);  // M
    EXPECT_EQ(map[static_cast<size_t>(str2num("TGG", 3))], 18);  // W
    EXPECT_EQ(map[static_cast<size_t>(str2num("TAA", 3))], 20);  // stop

    // ATG is now listed by groups 3 and 7 but no longer by group 10. The highest listing group
    // wins, so the answer is 7.
    std::vector<group> groups = standard_code;
    groups[10].codons.clear();           // M no longer lists ATG
    groups[3].codons.push_back("ATG");   // E
    groups[7].codons.push_back("ATG");   // I
    t = make_table(groups);
    fill_index_map(t, index_map);
    map = make_codon_group_map(t, index_map);
    EXPECT_EQ(map[static_cast<size_t>(str2num("ATG", 3))], 7);
}

TEST(fill_index_map, later_group_wins_a_shared_symbol) {
    std::vector<group> groups = standard_code;
    groups[15].symbol = 'R';  // S's group now shares R with group 14
    codon_usage_table t = make_table(groups);
    // Starts at zero, so a letter that is no group's symbol reads 0, which is also the index of
    // the first group. The map alone cannot tell the two apart, as the check on 'S' below shows.
    letter_map index_map{};
    fill_index_map(t, index_map);
    EXPECT_EQ(index_map['R'], 15);
    EXPECT_EQ(index_map['A'], 0);
    EXPECT_EQ(index_map['*'], 20);
    EXPECT_EQ(index_map['S'], 0);  // no group's symbol now
}

TEST(make_codon_group_map, last_listing_group_through_the_letter_map) {
    // Shared codons and a missing one make the lookup's rules matter.
    std::vector<group> groups = standard_code;
    groups[18].codons.clear();             // TGG listed nowhere
    groups[2].codons.push_back("AAA");     // K (group 8) lists it later
    groups[20].codons.push_back("GAT");    // stop group, after D
    groups[12].symbol = 'A';               // shares group 0's symbol
    codon_usage_table t = make_table(groups);
    letter_map index_map{};
    fill_index_map(t, index_map);
    codon_group_map map = make_codon_group_map(t, index_map);

    // Recomputes each of the 64 entries the slow way, by searching the table, and compares it with
    // the map. The fixed values after the loop pin the special cases by hand.
    int unlisted = 0;
    for (int code = 0; code < 64; ++code) {
        char nt[4];
        num2str(code, 3, nt);
        // The symbol of the last group listing the codon, then its group
        // through the letter map.
        char symbol = 0;
        // The search deliberately goes on after a match, so a later group overwrites the symbol of
        // an earlier one. AAA is found in group 2 and then in group 8, which leaves 'K'.
        for (int g = 0; g < amino_acid_groups; ++g)
            for (int j = 0; j < t.num_codons[g]; ++j)
                if (std::strncmp(nt, t.codon[g][j], 3) == 0) symbol = t.aa_letter[g];
        // A symbol of 0 can stand for "not found" because every group in this table has a nonzero
        // one. The cast keeps a char with the high bit set from becoming a negative index.
        int want = symbol == 0 ? -1 : index_map[static_cast<unsigned char>(symbol)];
        unlisted += want == -1;
        EXPECT_EQ(map[static_cast<size_t>(code)], want) << nt;
    }
    // Only TGG is unlisted: it was removed from group 18, and no other group took it up.
    EXPECT_EQ(unlisted, 1);
    EXPECT_EQ(map[static_cast<size_t>(str2num("AAA", 3))], 8);
    EXPECT_EQ(map[static_cast<size_t>(str2num("GAT", 3))], 20);
    EXPECT_EQ(map[static_cast<size_t>(str2num("CCA", 3))], 12);  // 'A' maps to 12
    // Group 0 lists GCA, but its symbol 'A' leads through the letter map to group 12, the later
    // owner of that letter.
    EXPECT_EQ(map[static_cast<size_t>(str2num("GCA", 3))], 12);
}

class empirical_codon_usage : public testing::Test {
protected:
    support::temp_dir dir;

    // The measured table written beside its template, as -cec writes it.
    static void measure_on_template(const codon_counts& counts, const std::string& tpl,
                                    codon_usage_table& t) {
        // The template has to be loaded first: it supplies the symbols, codons and their order,
        // and the next call replaces its frequencies in t before the caller looks at them.
        read_codon_usage(tpl, t);
        write_empirical_codon_usage(counts, tpl + "_EMPIRICAL", t);
    }

    // The run's -cec path: one pass over the exon file counting the codons
    // of every record, then the table measured on the template.
    static void measure(const std::string& exons, const std::string& tpl, codon_usage_table& t) {
        // Defaults go in before the file name, so they cannot overwrite it. The counters start at
        // zero, and the exons are read before the template is opened, so a missing exon file is
        // the first error to appear.
        run_settings s;
        set_default_settings(s);
        s.fasta_filename = exons;
        exon_store store;
        codon_counts counts{};
        read_exon_records(s, store, &counts);
        measure_on_template(counts, tpl, t);
    }

    // 21 groups: five with codons (written in a lenient layout, with
    // frequencies that must be replaced), sixteen with none.
    std::string write_template() {
        // "K2" without a blank, a tab after ATG, blanks after the other codons and an empty line
        // before G are accepted on input but do not reappear in the output. The letters a to p add
        // 16 empty groups to these five, which makes 21.
        std::string t = "K2\nAAA 0.9\nAAG 0.1\nM 1\nATG\t0.3\n* 3\nTAA 0.1\nTAG 0.1\nTGA 0.8\n"
                        "F 2\nTTT 0.5\nTTC 0.5\n\nG 3\nGGA 0.2\nGGC 0.2\nGGG 0.6\n";
        for (char c = 'a'; c <= 'p'; ++c) t += std::string(1, c) + " 0\n";
        return dir.write("t.cu", t);
    }

    static std::string expected_output() {
        // Each frequency is the codon's count divided by the total of its group: K has 1 and 1 of
        // 2, the stops 0, 0 and 2 of 2, G has 2, 1 and 0 of 3. F was never seen, so 0 divided by 0
        // gives NaN, whose sign is part of the expected text. Groups without codons are written as
        // a header alone.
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
    const std::string tpl = write_template();
    codon_usage_table t{};
    measure(exons, tpl, t);

    // The frequencies are compared here as printed, with six decimals; the table checks that
    // follow look at the unrounded values.
    EXPECT_EQ(support::read_file(tpl + "_EMPIRICAL"), expected_output());
    EXPECT_EQ(t.aa_letter[0], 'K');
    EXPECT_EQ(t.freq[0][0], 0.5);
    EXPECT_EQ(t.freq[4][0], 2.0 / 3.0);  // full precision in the table
    // Group 3 is F, which has no counted codon. In memory only the NaN matters, not its sign.
    EXPECT_TRUE(std::isnan(t.freq[3][0]));
    EXPECT_TRUE(std::isnan(t.freq[3][1]));
    EXPECT_EQ(t.num_codons[5], 0);
    EXPECT_EQ(t.aa_letter[20], 'p');
}

TEST_F(empirical_codon_usage, the_written_file_reads_back_to_six_decimals) {
    // Splits into ATG AAA TGA GGA GGC and AAG GGG TAA. The three G codons get 1/3 each, a value
    // that six decimals cannot hold exactly, and F stays without counts, so the round trip covers
    // both rounding and NaN.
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
            // NaN needs its own branch, because EXPECT_NEAR fails for it even when both sides are
            // NaN. For the rest, 5e-7 is half a unit of the sixth decimal, the most that printing
            // can shift a value.
            if (std::isnan(made.freq[g][j]))
                EXPECT_TRUE(std::isnan(back.freq[g][j]));
            else
                EXPECT_NEAR(back.freq[g][j], made.freq[g][j], 5e-7) << g << "," << j;
        }
    }
}

TEST_F(empirical_codon_usage, group_totals_beyond_32_bits) {
    std::array<int64_t, 64> counts{};
    // This count and the group total of 4000000000 both exceed 2147483647, the largest signed
    // 32-bit value. Summed in 64 bits, the shares are exactly 3/4 and 1/4.
    counts[static_cast<size_t>(str2num("AAA", 3))] = 3000000000LL;
    counts[static_cast<size_t>(str2num("AAG", 3))] = 1000000000LL;
    codon_usage_table t{};
    measure_on_template(counts, write_template(), t);
    EXPECT_EQ(t.freq[0][0], 0.75);
    EXPECT_EQ(t.freq[0][1], 0.25);
}

// A template codon written with another letter (or in lower case) is no
// codon the genome can hold: it counts nothing, and takes no count from the
// codons whose letters it shares.
TEST_F(empirical_codon_usage, a_codon_written_with_other_letters_counts_nothing) {
    std::string text = "K 3\nAAA 0.4\nANG 0.3\naag 0.3\n";
    // Adds the empty groups b to u, 20 of them, to bring the file to 21 groups.
    for (int g = 1; g < amino_acid_groups; ++g) text += std::string(1, static_cast<char>('a' + g)) + " 0\n";
    const std::string tpl = dir.write("odd.cu", text);
    std::array<int64_t, 64> counts{};
    counts[static_cast<size_t>(str2num("AAA", 3))] = 3;
    // These 5 must vanish: the template has "aag" but not "AAG". The total of group K is therefore
    // 3 and not 8, and AAA gets 3/3 = 1.0.
    counts[static_cast<size_t>(str2num("AAG", 3))] = 5;
    codon_usage_table t{};
    measure_on_template(counts, tpl, t);
    EXPECT_EQ(t.freq[0][0], 1.0);
    EXPECT_EQ(t.freq[0][1], 0.0);
    EXPECT_EQ(t.freq[0][2], 0.0);
}

TEST_F(empirical_codon_usage, replaces_an_existing_output_file) {
    const std::string tpl = write_template();
    // The old content is much longer than the new output, so leftover x characters would show if
    // the file were overwritten without being cut. The name has to match the "t.cu" that
    // write_template uses.
    dir.write("t.cu_EMPIRICAL", std::string(5000, 'x'));
    // Leaves out the records e and f of the earlier test. They add no whole codon, so the same
    // expected_output applies.
    const std::string exons =
        dir.write("e.fa", ">a\nATGAAATGA\n>b\natgaag\n>c\nATGAANTGA\n>d\nGGAGGAGGCG\n");
    codon_usage_table t{};
    measure(exons, tpl, t);
    EXPECT_EQ(support::read_file(tpl + "_EMPIRICAL"), expected_output());
}

TEST_F(empirical_codon_usage, file_errors_have_status_1) {
    const std::string tpl = write_template();
    const std::string exons = dir.write("e.fa", ">a\nATG\n");
    // Runs the call and returns the status of its run_error, or -1 if nothing was thrown, so that
    // a success cannot pass for status_file_error.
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
    EXPECT_EQ(status_of([&] { measure(exons, tpl, t); }), status_file_error);
}

TEST(unlisted_codons, names_every_codon_no_group_lists) {
    EXPECT_TRUE(unlisted_codons(make_table(standard_code)).empty());
    std::vector<group> groups = standard_code;
    groups[18].codons.clear();                   // W: TGG
    // Of the stops only TAA remains listed, as neither "tag" nor "NNN" is one of the 64 codons.
    // TAG and TGA are missing, along with TGG from the group emptied above.
    groups[20].codons = {"TAA", "tag", "NNN"};  // lower case matches no codon
    // The names come in alphabetical order, not in group order: W is group 18 and the stops are
    // group 20, yet TGG is last.
    EXPECT_EQ(unlisted_codons(make_table(groups)), (std::vector<std::string>{"TAG", "TGA", "TGG"}));
    // A zeroed table lists nothing, so all 4 * 4 * 4 codons are returned.
    EXPECT_EQ(unlisted_codons(codon_usage_table{}).size(), 64u);
}

TEST(unlisted_codons, one_warning_line_or_none) {
    // Each capture has to be ended by GetCapturedStdout before the next one starts. The whole
    // output is compared, so a complete table must print nothing at all, not even an empty line.
    testing::internal::CaptureStdout();
    warn_unlisted_codons("codon usage file x.cu", make_table(standard_code));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<group> groups = standard_code;
    groups[18].codons.clear();
    testing::internal::CaptureStdout();
    warn_unlisted_codons("codon usage file x.cu", make_table(groups));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: codon usage file x.cu lists 1 of the 64 codons in no group (TGG): it is "
              "never exchanged\n");
}

}  // namespace
