/*
 * Checks the conversion between DNA words and integers in both directions: a word is a base-4
 * number with A=0, T=1, G=2, C=3, first letter most significant. Fixed pairs pin the digit values,
 * edge cases the length and error rules, and a final sweep that the two functions are inverse on
 * short words.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/word_codes.h"

using namespace oligotally;

namespace {

std::string word_of(int code, int n) {
    // One byte more than the letters, for the terminator; a length of zero or less still gets a
    // one-byte buffer.
    std::vector<char> buf(static_cast<size_t>(n > 0 ? n : 0) + 1, '?');
    num2str(code, n, buf.data());
    return buf.data();
}

struct coded_word {
    const char* word;
    int n;
    int code;
};

class word_codes : public testing::TestWithParam<coded_word> {};

TEST_P(word_codes, str2num_and_num2str_agree_with_the_known_code) {
    const coded_word& c = GetParam();
    EXPECT_EQ(str2num(c.word, c.n), c.code);
    EXPECT_EQ(word_of(c.code, c.n), c.word);
}

// ATGC is 0*64 + 1*16 + 2*4 + 3 = 27. Fifteen C's give 4^15 - 1; a sixteenth would overflow a
// 32-bit int. The words double as test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    known, word_codes,
    testing::Values(coded_word{"ATGC", 4, 27}, coded_word{"AAAAAA", 6, 0},
                    coded_word{"CCCCCC", 6, 4095}, coded_word{"AAATTT", 6, 21},
                    coded_word{"TTTAAA", 6, 1344}, coded_word{"ATG", 3, 6},
                    coded_word{"CAT", 3, 49}, coded_word{"AAT", 3, 1},
                    coded_word{"TAA", 3, 16}, coded_word{"C", 1, 3},
                    coded_word{"CCCCCCCCCCCCCCC", 15, 1073741823}),
    [](const testing::TestParamInfo<coded_word>& p) { return std::string(p.param.word); });

TEST(str2num, digit_order_is_a_t_g_c) {
    const char* order[] = {"AA", "AT", "AG", "AC", "TA", "TT", "TG", "TC",
                           "GA", "GT", "GG", "GC", "CA", "CT", "CG", "CC"};
    for (int code = 0; code < 16; ++code) EXPECT_EQ(str2num(order[code], 2), code) << order[code];
}

TEST(str2num, reads_only_n_bytes_of_an_unterminated_word) {
    const char bytes[] = {'A', 'T', 'G', 'C', 'C', 'C'};
    EXPECT_EQ(str2num(bytes, 4), 27);
    // TGC is 27 too, since a leading A adds nothing: a code gives back its word only together with
    // the length.
    EXPECT_EQ(str2num(bytes + 1, 3), str2num("TGC", 3));
}

TEST(str2num, a_word_holding_another_byte_has_no_code) {
    for (const char* word : {"NAGC", "ANGC", "GC\rA", "ATGN", "Atgc", "atgc"})
        EXPECT_EQ(str2num(word, 4), -1) << word;
    EXPECT_EQ(str2num("ATGCN", 4), 27);  // only n bytes are read
}

TEST(str2num, length_zero_or_less_gives_zero) {
    EXPECT_EQ(str2num("CCC", 0), 0);
    EXPECT_EQ(str2num("CCC", -2), 0);
}

TEST(num2str, negative_code_gives_all_a_and_length_zero_the_empty_word) {
    EXPECT_EQ(word_of(-1, 4), "AAAA");
    EXPECT_EQ(word_of(-123456, 2), "AA");
    EXPECT_EQ(word_of(5, 0), "");
}

TEST(num2str, writes_exactly_n_letters_and_a_terminator) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    num2str(6, 3, buf);
    // The explicit length keeps the embedded zero in the comparison; the x behind it shows that
    // byte 4 was left untouched.
    EXPECT_EQ(std::string(buf, 5), std::string("ATG\0x", 5));
}

TEST(word_codes_round_trip, every_word_of_lengths_one_to_seven) {
    for (int n = 1; n <= 7; ++n) {
        // 4^n words, 16384 at n = 7.
        const int words = 1 << (2 * n);
        char buf[16];
        for (int code = 0; code < words; ++code) {
            num2str(code, n, buf);
            ASSERT_EQ(std::strlen(buf), static_cast<size_t>(n));
            ASSERT_EQ(str2num(buf, n), code) << "n=" << n << " word " << buf;
        }
    }
}

}  // namespace
