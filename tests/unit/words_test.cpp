/*
 * Checks the low-level sequence helpers: the coding of words as base-four numbers and back, case
 * folding, reverse complement, clearing of buffers, and the mapping of a position in joined exons
 * to an exon and an offset. Many tests prefill a buffer with marker characters, so that a byte the
 * helper skipped or wrote by mistake shows in the comparison. The last test runs the failing
 * lookups in child processes, because they abort.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "utility_functions.h"

using namespace oligotally;

namespace {

// Leaves room for n letters and the terminator, and at least one byte when n is zero or negative.
// The result is read up to the terminator, so num2str has to write one.
std::string word_of(int code, int n) {
    std::vector<char> buf(static_cast<size_t>(n > 0 ? n : 0) + 1, '?');
    num2str(code, n, buf.data());
    return buf.data();
}

// A word, its length and its code, used in both directions.
struct coded_word {
    const char* word;
    int n;
    int code;
};

class word_codes : public testing::TestWithParam<coded_word> {};

// A is 0, T is 1, G is 2 and C is 3, with the first letter the most significant: ATGC is 0*64 +
// 1*16 + 2*4 + 3 = 27.
TEST_P(word_codes, str2num_and_num2str_agree_with_the_known_code) {
    const coded_word& c = GetParam();
    EXPECT_EQ(str2num(c.word, c.n), c.code);
    EXPECT_EQ(word_of(c.code, c.n), c.word);
}

// The word doubles as the test name, so each row needs a different word. Fifteen C's give 4^15 -
// 1, which still fits a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    known, word_codes,
    testing::Values(coded_word{"ATGC", 4, 27}, coded_word{"AAAAAA", 6, 0},
                    coded_word{"CCCCCC", 6, 4095}, coded_word{"AAATTT", 6, 21},
                    coded_word{"TTTAAA", 6, 1344}, coded_word{"ATG", 3, 6},
                    coded_word{"CAT", 3, 49}, coded_word{"AAT", 3, 1},
                    coded_word{"TAA", 3, 16}, coded_word{"C", 1, 3},
                    coded_word{"CCCCCCCCCCCCCCC", 15, 1073741823}),
    [](const testing::TestParamInfo<coded_word>& p) { return std::string(p.param.word); });

// The words are listed in code order, so the index of each is its expected code.
TEST(str2num, digit_order_is_a_t_g_c) {
    const char* order[] = {"AA", "AT", "AG", "AC", "TA", "TT", "TG", "TC",
                           "GA", "GT", "GG", "GC", "CA", "CT", "CG", "CC"};
    for (int code = 0; code < 16; ++code) EXPECT_EQ(str2num(order[code], 2), code) << order[code];
}

// The array has no terminator, and reading all six bytes would give 447, not 27. The second check
// starts inside the array, so the word need not begin at its start.
TEST(str2num, reads_only_n_bytes_of_an_unterminated_word) {
    const char bytes[] = {'A', 'T', 'G', 'C', 'C', 'C'};
    EXPECT_EQ(str2num(bytes, 4), 27);
    EXPECT_EQ(str2num(bytes + 1, 3), str2num("TGC", 3));
}

// The digit is carried over: TNGC reads as 1, 1, 2, 3, which is 64 + 16 + 8 + 3 = 91. In "Atgc"
// the three lower-case letters all repeat the 0 of the A.
TEST(str2num, other_bytes_take_the_digit_of_the_letter_before_them) {
    EXPECT_EQ(str2num("ANGC", 4), 11);   // as AAGC
    EXPECT_EQ(str2num("TNGC", 4), 91);   // as TTGC
    EXPECT_EQ(str2num("GC\rA", 4), str2num("GCCA", 4));
    EXPECT_EQ(str2num("Atgc", 4), 0);    // lower case is not coded
}

TEST(str2num, length_zero_or_less_gives_zero) {
    EXPECT_EQ(str2num("CCC", 0), 0);
    EXPECT_EQ(str2num("CCC", -2), 0);
}

// With length zero just the terminator is written, whatever the code.
TEST(num2str, negative_code_gives_all_a_and_length_zero_the_empty_word) {
    EXPECT_EQ(word_of(-1, 4), "AAAA");
    EXPECT_EQ(word_of(-123456, 2), "AA");
    EXPECT_EQ(word_of(5, 0), "");
}

// Code 6 is 0, 1, 2 in base four, hence ATG. The comparison covers five bytes by explicit length,
// so it sees the terminator and the untouched x behind it.
TEST(num2str, writes_exactly_n_letters_and_a_terminator) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    num2str(6, 3, buf);
    EXPECT_EQ(std::string(buf, 5), std::string("ATG\0x", 5));
}

// Length n has 4^n words, 16384 for n = 7. The length check catches leading A's being dropped, as
// they are zero digits.
TEST(word_codes_round_trip, every_word_of_lengths_one_to_seven) {
    for (int n = 1; n <= 7; ++n) {
        const int words = 1 << (2 * n);
        char buf[16];
        for (int code = 0; code < words; ++code) {
            num2str(code, n, buf);
            ASSERT_EQ(std::strlen(buf), static_cast<size_t>(n));
            ASSERT_EQ(str2num(buf, n), code) << "n=" << n << " word " << buf;
        }
    }
}

TEST(lower2upper, folds_only_a_c_g_t_up_to_the_terminator) {
    char s[] = "atgcnATGCxyz\r";
    lower2upper(s);
    EXPECT_STREQ(s, "ATGCnATGCxyz\r");

    // The letters behind the first terminator must stay lower case.
    char t[] = {'a', 'c', '\0', 'g', 't', '\0'};
    lower2upper(t);
    EXPECT_EQ(std::string(t, 5), std::string("AC\0gt", 5));
}

TEST(seq_rev_complement, complements_in_reverse_order) {
    struct { const char* in; const char* out; } cases[] = {
        {"AAGC", "GCTT"}, {"ATG", "CAT"}, {"AATT", "AATT"}, {"AAATTT", "AAATTT"},
        {"GGGCCA", "TGGCCC"}, {"T", "A"}};
    for (const auto& c : cases) {
        // The destination has exactly the length of the input and no room passed for a terminator;
        // a letter left unwritten would remain a question mark.
        std::string dst(std::strlen(c.in), '?');
        seq_rev_complement(c.in, dst.data(), static_cast<int>(dst.size()));
        EXPECT_EQ(dst, c.out) << c.in;
    }
}

// The source is read from its end: G gives C, N is skipped but still uses up its place, T gives A
// and A gives T. A length of zero or less writes nothing.
TEST(seq_rev_complement, other_bytes_leave_their_destination_untouched) {
    char dst[] = "xxxxx";
    seq_rev_complement("ATNG", dst, 4);
    EXPECT_STREQ(dst, "CxATx");  // no terminator written at dst[4]

    char lower[] = "1234";
    seq_rev_complement("aTgC", lower, 4);
    EXPECT_STREQ(lower, "G2A4");

    char none[] = "abc";
    seq_rev_complement("ACG", none, 0);
    seq_rev_complement("ACG", none, -1);
    EXPECT_STREQ(none, "abc");
}

TEST(clear_string, zeroes_count_bytes_and_nothing_for_count_zero_or_less) {
    char buf[] = "abcdef";
    clear_string(buf, 0);
    clear_string(buf, -4);
    EXPECT_STREQ(buf, "abcdef");
    clear_string(buf, 3);
    // An explicit length is needed, since the text now starts with three zero bytes.
    EXPECT_EQ(std::string(buf, 6), std::string("\0\0\0def", 6));
}

// The table holds running totals, and the exon is the first whose total is greater than the
// position. Position 4 passes both entries of 4 and lands in exon 2 at offset 0; position 8 gives
// 8 - 4 = 4.
TEST(index2exon, maps_positions_and_skips_empty_exons) {
    const uint64_t cum[] = {4, 4, 9};  // lengths 4, 0, 5
    struct { double pos; uint64_t exon, offset; } cases[] = {
        {0, 0, 0}, {3, 0, 3}, {4, 2, 0}, {8, 2, 4}};
    for (const auto& c : cases) {
        // 99 is no valid result here, so an output left unset is noticed.
        uint64_t exon = 99, offset = 99;
        index2exon(c.pos, exon, offset, cum, 3);
        EXPECT_EQ(exon, c.exon) << c.pos;
        EXPECT_EQ(offset, c.offset) << c.pos;
    }
}

// A double holds these whole numbers exactly. The offset is 6000000002 - 3000000000, too large for
// a signed 32-bit integer.
TEST(index2exon, positions_beyond_32_bits) {
    const uint64_t cum[] = {3000000000ull, 6000000003ull};
    uint64_t exon = 0, offset = 0;
    index2exon(6000000002.0, exon, offset, cum, 2);
    EXPECT_EQ(exon, 1u);
    EXPECT_EQ(offset, 3000000002ull);
}

// Position 9 equals the last total, so no entry is greater and the lookup aborts. The redirection
// happens in the child process, so the output of the test program itself is unaffected.
TEST(index2exon_death, position_at_the_end_prints_and_aborts) {
    const uint64_t cum[] = {4, 4, 9};
    uint64_t exon = 0, offset = 0;
    // The line goes to standard output; the child sends it to its error
    // stream so that the death assertion can match it.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            index2exon(9, exon, offset, cum, 3);
        },
        testing::KilledBySignal(SIGABRT), "upper_bound returned EOF");
    // An empty table has no exon for position 0 either and ends the same way.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            index2exon(0, exon, offset, cum, 0);
        },
        testing::KilledBySignal(SIGABRT), "upper_bound returned EOF");
}

}  // namespace
