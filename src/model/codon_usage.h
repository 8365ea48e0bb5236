// The codon usage table: groups of synonymous codons with their
// frequencies, the maps from a group symbol and from a codon to a group, and
// the codon counters of the empirical codon usage.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oligotally {

// The largest group of synonymous codons: 6 in the standard code, 8 in
// some NCBI codes (Thr in yeast mitochondria: ACN and CTN).
constexpr int max_group_codons = 8;

// 21 groups of synonymous codons with their frequencies (room for 22).
struct codon_usage_table {
    char aa_letter[22];
    double freq[22][max_group_codons];
    char codon[22][max_group_codons][4];
    int num_codons[22];
};

constexpr int amino_acid_groups = 21;

// index_map: group symbol (a character code) -> group index 0..20.
using letter_map = std::array<int32_t, 1000>;

// Group index of each codon code 0..63 (A/C/G/T codons), -1 when no group
// lists the codon; a codon listed by several groups belongs to the last.
using codon_group_map = std::array<int8_t, 64>;

// The codons of A, C, G, T that no group lists, in code order.
std::vector<std::string> unlisted_codons(const codon_usage_table& table);

// Sets index_map[aa_letter[g]] = g for g = 0..20 in order: a symbol shared by
// two groups maps to the later one.
void fill_index_map(const codon_usage_table& table, letter_map& index_map);

// The codon -> group lookup used by the index and the shuffle.
codon_group_map make_codon_group_map(const codon_usage_table& table,
                                     const letter_map& index_map);

// Codon counters of the empirical codon usage, by codon code 0..63.
using codon_counts = std::array<int64_t, 64>;

// Adds every whole codon of one sequence to counts (the codon at offset o
// when o + 3 <= length; a, c, g, t folded; codons holding other letters than
// A, C, G, T are not counted). The exon reader calls it for every record of
// the file when -cec is given.
void count_codons(std::string_view sequence, codon_counts& counts);

}  // namespace oligotally
