#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/coding_sequences.h"
#include "model/genetic_codes.h"

using namespace oligotally;

namespace {

struct check_case {
    const char* name;
    std::string sequence;
    cds_fault standard, strict;
};

void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class cds_checks : public testing::TestWithParam<check_case> {};

// What each check drops, under the standard code's rules (the table's stop
// group; ATG the start).
TEST_P(cds_checks, drop_what_each_mode_names) {
    const check_case& c = GetParam();
    const codon_rules rules = genetic_code_rules(1);
    EXPECT_EQ(check_coding_sequence(c.sequence, cds_check_mode::standard, rules), c.standard);
    EXPECT_EQ(check_coding_sequence(c.sequence, cds_check_mode::strict, rules), c.strict);
    EXPECT_EQ(check_coding_sequence(c.sequence, cds_check_mode::none, rules), cds_fault::none);
}

INSTANTIATE_TEST_SUITE_P(
    model, cds_checks,
    testing::Values(
        check_case{"whole", "ATGAAACCCTAA", cds_fault::none, cds_fault::none},
        check_case{"lower_case_and_u", "augaaacccuaa", cds_fault::none, cds_fault::none},
        check_case{"partial_codon", "ATGAAACCCTA", cds_fault::partial_codon, cds_fault::partial_codon},
        check_case{"empty", "", cds_fault::partial_codon, cds_fault::partial_codon},
        check_case{"stop_inside", "ATGTGACCCTAA", cds_fault::internal_stop, cds_fault::internal_stop},
        check_case{"stop_inside_lower_case", "ATGtagCCCTAA", cds_fault::internal_stop, cds_fault::internal_stop},
        // N is a nucleotide code; a codon holding it is no stop.
        check_case{"ambiguity_codes", "ATGNNNRYKTAA", cds_fault::none, cds_fault::none},
        check_case{"no_nucleotide_code", "ATGAXACCCTAA", cds_fault::bad_letter, cds_fault::bad_letter},
        check_case{"gap", "ATGA-ACCCTAA", cds_fault::bad_letter, cds_fault::bad_letter},
        check_case{"no_start", "GTGAAACCCTAA", cds_fault::none, cds_fault::no_start},
        check_case{"no_final_stop", "ATGAAACCCGGG", cds_fault::none, cds_fault::no_stop},
        check_case{"stop_only", "TAA", cds_fault::none, cds_fault::no_start}),
    [](const auto& p) { return std::string(p.param.name); });

// The starts and stops of other codes: GTG and TTG start in code 11, TGA is
// tryptophan in code 4 and stop or sense by context in code 27 (never a stop
// inside, a stop at the end).
TEST(cds_checks, follow_the_genetic_code) {
    const codon_rules bacterial = genetic_code_rules(11);
    EXPECT_EQ(check_coding_sequence("GTGAAATAA", cds_check_mode::strict, bacterial), cds_fault::none);
    EXPECT_EQ(check_coding_sequence("TTGAAATAA", cds_check_mode::strict, bacterial), cds_fault::none);
    EXPECT_EQ(check_coding_sequence("CTTAAATAA", cds_check_mode::strict, bacterial), cds_fault::no_start);
    const codon_rules mycoplasma = genetic_code_rules(4);
    EXPECT_EQ(check_coding_sequence("ATGTGATAA", cds_check_mode::standard, mycoplasma), cds_fault::none);
    EXPECT_EQ(check_coding_sequence("ATGAAATGA", cds_check_mode::strict, mycoplasma), cds_fault::no_stop);
    const codon_rules karyorelict = genetic_code_rules(27);
    EXPECT_EQ(check_coding_sequence("ATGTGAAAATGA", cds_check_mode::strict, karyorelict), cds_fault::none);
    // Without -gc: the codon table's stop group.
    codon_usage_table table{};
    genetic_code_groups(*find_genetic_code(4), table);
    const codon_rules from_table = codon_table_rules(table);
    EXPECT_EQ(check_coding_sequence("ATGTGATAA", cds_check_mode::standard, from_table), cds_fault::none);
    EXPECT_EQ(check_coding_sequence("ATGTAGTAA", cds_check_mode::standard, from_table), cds_fault::internal_stop);
}

coding_sequence cds(const char* id, const char* gene, size_t codons, bool canonical = false) {
    coding_sequence c;
    c.id = id;
    c.gene = gene;
    c.name = std::string(">") + id;
    c.sequence = "ATG" + std::string(3 * codons, 'C') + "TAA";
    c.canonical = canonical;
    return c;
}

std::vector<std::string> ids(const std::vector<coding_sequence>& all, const std::vector<size_t>& kept) {
    std::vector<std::string> out;
    for (size_t i : kept) out.push_back(all[i].id);
    return out;
}

// One per gene: the longest, the first of equal length, a canonical one
// before a longer one; a transcript without a gene stands alone; a gene
// whose every transcript fails the checks is gone; the order is the input's.
TEST(cds_choice, one_transcript_per_gene_in_input_order) {
    std::vector<coding_sequence> all = {cds("a1", "A", 5),       cds("b1", "B", 9),        cds("a2", "A", 7),
                                        cds("lone", "", 3),      cds("b2", "B", 9, true),  cds("c1", "C", 4),
                                        cds("a3", "A", 2, true), cds("lone2", "", 3)};
    all[5].sequence += "A";  // C's only transcript is no whole number of codons
    const codon_rules rules = genetic_code_rules(1);
    cds_selection_summary m;
    EXPECT_EQ(ids(all, select_coding_sequences(all, cds_check_mode::standard, transcript_choice::longest, rules, m)),
              (std::vector<std::string>{"b1", "a2", "lone", "lone2"}));
    EXPECT_EQ(m.transcripts, 8u);
    EXPECT_EQ(m.genes, 5u);  // A, B, C and the two alone
    EXPECT_EQ(m.kept, 4u);
    EXPECT_EQ(m.genes_kept, 4u);
    EXPECT_EQ(cds_summary_line(m),
              "coding sequences: 8 transcripts of 5 genes read, 4 kept (of 4 genes); dropped: 1 not a whole "
              "number of codons (c1); 3 another transcript of the gene chosen (a1, b2, a3)");
    EXPECT_EQ(ids(all, select_coding_sequences(all, cds_check_mode::standard, transcript_choice::canonical, rules, m)),
              (std::vector<std::string>{"lone", "b2", "a3", "lone2"}));
    EXPECT_EQ(ids(all, select_coding_sequences(all, cds_check_mode::none, transcript_choice::all, rules, m)).size(), 8u);
    EXPECT_EQ(cds_summary_line(m), "coding sequences: 8 transcripts of 5 genes read, 8 kept (of 5 genes); none dropped");
}

// The first names of a reason, then "...".
TEST(cds_choice, summary_names_the_first_three_of_a_reason) {
    std::vector<coding_sequence> all;
    for (const char* id : {"t1", "t2", "t3", "t4", "t5"}) {
        all.push_back(cds(id, "", 2));
        all.back().sequence = "ATGTAGTAA";
    }
    all.push_back(cds("ok", "", 2));
    cds_selection_summary m;
    select_coding_sequences(all, cds_check_mode::standard, transcript_choice::longest, genetic_code_rules(1), m);
    EXPECT_EQ(cds_summary_line(m),
              "coding sequences: 6 transcripts of 6 genes read, 1 kept (of 1 genes); dropped: 5 a stop codon "
              "before the end (t1, t2, t3, ...)");
}

TEST(reverse_complement, keeps_case_and_iupac_codes) {
    std::string s = "ACGTacgtNnRYKMBDHVSWu-";
    reverse_complement_in_place(s);
    EXPECT_EQ(s, "-aWSBDHVKMRYnNacgtACGT");
    std::string odd = "AAC";
    reverse_complement_in_place(odd);
    EXPECT_EQ(odd, "GTT");
}

}  // namespace
