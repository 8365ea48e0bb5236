#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/genetic_codes.h"
#include "io/codon_usage_file.h"
#include "model/word_codes.h"

using namespace oligotally;

namespace {

// Symbol -> its codons, in table order.
std::map<char, std::vector<std::string>> groups_of(const codon_usage_table& t) {
    std::map<char, std::vector<std::string>> groups;
    for (int g = 0; g < amino_acid_groups; ++g)
        for (int j = 0; j < t.num_codons[g]; ++j) groups[t.aa_letter[g]].push_back(t.codon[g][j]);
    return groups;
}

codon_usage_table code_table(int id) {
    const genetic_code* code = find_genetic_code(id);
    EXPECT_NE(code, nullptr) << id;
    codon_usage_table t{};
    if (code != nullptr) genetic_code_groups(*code, t);
    return t;
}

TEST(genetic_codes, the_27_ncbi_tables_and_no_others) {
    std::vector<int> ids;
    for (int id = -1; id <= 40; ++id)
        if (find_genetic_code(id) != nullptr) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 21, 22, 23,
                                     24, 25, 26, 27, 28, 29, 30, 31, 32, 33}));
    EXPECT_EQ(genetic_code_numbers(), "1 to 6, 9 to 16 and 21 to 33");
}

// Code 1 is the bundled table's layout: the same symbols in the same order,
// the same codons in the same order.
TEST(genetic_codes, standard_code_has_the_bundled_tables_groups) {
    const codon_usage_table gc = code_table(1);
    codon_usage_table human{};
    read_codon_usage(std::string(EXAMPLES_DIR) + "/human.cu", human);
    for (int g = 0; g < amino_acid_groups; ++g) {
        EXPECT_EQ(gc.aa_letter[g], human.aa_letter[g]) << g;
        ASSERT_EQ(gc.num_codons[g], human.num_codons[g]) << g;
        for (int j = 0; j < human.num_codons[g]; ++j) {
            EXPECT_STREQ(gc.codon[g][j], human.codon[g][j]);
            EXPECT_DOUBLE_EQ(gc.freq[g][j], 1.0 / human.num_codons[g]);
        }
    }
}

// NCBI's table 2, the vertebrate mitochondrial code: AGA and AGG stop, ATA
// methionine, TGA tryptophan; the rest as in the standard code.
TEST(genetic_codes, vertebrate_mitochondrial_code_as_published) {
    auto groups = groups_of(code_table(2));
    auto standard = groups_of(code_table(1));
    EXPECT_EQ(groups['*'], (std::vector<std::string>{"AGA", "AGG", "TAA", "TAG"}));
    EXPECT_EQ(groups['M'], (std::vector<std::string>{"ATA", "ATG"}));
    EXPECT_EQ(groups['W'], (std::vector<std::string>{"TGA", "TGG"}));
    EXPECT_EQ(groups['R'], (std::vector<std::string>{"CGA", "CGC", "CGG", "CGT"}));
    EXPECT_EQ(groups['I'], (std::vector<std::string>{"ATC", "ATT"}));
    for (char aa : std::string("ACDEFGHKLNPQSTVY")) EXPECT_EQ(groups[aa], standard[aa]) << aa;
}

// Yeast mitochondria read CTN as threonine: a group of 8 codons.
TEST(genetic_codes, yeast_mitochondrial_threonine_has_eight_codons) {
    auto groups = groups_of(code_table(3));
    EXPECT_EQ(groups['T'], (std::vector<std::string>{"ACA", "ACC", "ACG", "ACT", "CTA", "CTC",
                                                     "CTG", "CTT"}));
    EXPECT_EQ(groups['L'], (std::vector<std::string>{"TTA", "TTG"}));
}

// Every code: 21 groups in the bundled order, every codon in one group, but
// the codons that are stop or sense by context in none.
TEST(genetic_codes, every_codon_in_one_group_or_none_when_read_by_context) {
    const std::set<std::string> by_context_27 = {"TGA"};
    const std::set<std::string> by_context_28 = {"TAA", "TAG", "TGA"};
    const std::set<std::string> by_context_31 = {"TAA", "TAG"};
    for (const genetic_code& code : genetic_codes) {
        SCOPED_TRACE(code.id);
        codon_usage_table t{};
        genetic_code_groups(code, t);
        EXPECT_EQ(std::string(t.aa_letter, 21), "ACDEFGHIKLMNPQRSTVWY*");
        std::map<std::string, int> listed;
        for (int g = 0; g < amino_acid_groups; ++g) {
            EXPECT_LE(t.num_codons[g], max_group_codons);
            for (int j = 0; j < t.num_codons[g]; ++j) ++listed[t.codon[g][j]];
        }
        const std::set<std::string> none = code.id == 27   ? by_context_27
                                           : code.id == 28 ? by_context_28
                                           : code.id == 31 ? by_context_31
                                                           : std::set<std::string>{};
        for (int c = 0; c < 64; ++c) {
            char nt[4];
            num2str(c, 3, nt);
            EXPECT_EQ(listed[nt], none.count(nt) ? 0 : 1) << nt;
        }
        std::vector<std::string> unlisted = unlisted_codons(t);
        EXPECT_EQ(std::set<std::string>(unlisted.begin(), unlisted.end()), none);
    }
}

}  // namespace
