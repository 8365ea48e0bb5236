// The codon usage table: reading it, translating codons, the maps from a
// group symbol and from a codon to a group, and the empirical codon usage.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace oligotally {

// 21 groups of synonymous codons with their frequencies (room for 22).
struct codon_usage_table {
    char aa_letter[22];
    double freq[22][6];
    char codon[22][6][4];
    int num_codons[22];
};

constexpr int amino_acid_groups = 21;

// index_map: group symbol (a character code) -> group index 0..20.
using letter_map = std::array<int32_t, 1000>;

// Group index of each codon code 0..63 (A/C/G/T codons), -1 when no group
// lists the codon. Same result as nt2aa followed by index_map.
using codon_group_map = std::array<int8_t, 64>;

// Reads 21 groups from the codon usage file at path into table, as formatted
// fields: the group header "%c %d" (symbol, codon count) and per codon
// "%s %lf"; white space after each is skipped, unreadable fields keep the
// table's content. Throws run_error (status 1) when the file cannot be
// opened ("could not open codon_usage_filename"), or a group has more than 6
// codons, a codon is not exactly 3 characters, or a symbol is not a graphic
// 7-bit character.
void read_codon_usage(const std::string& path, codon_usage_table& table);

// Sets index_map[aa_letter[g]] = g for g = 0..20 in order: a symbol shared by
// two groups maps to the later one.
void fill_index_map(const codon_usage_table& table, letter_map& index_map);

// Translates every whole codon of nt (terminated) into aa[k]: the symbol of
// the last group listing it; an unlisted codon leaves aa[k] untouched.
void nt2aa(const codon_usage_table& table, const char* nt, char* aa);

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

// Reads the template codon usage file, replaces each codon's frequency by its
// share of the counted codons of its group (a group with no counted codon
// gets NaN), writes the result to template_path + "_EMPIRICAL" in the
// canonical layout ("%c %d\n", then "%s\t%lf\n" per codon) and leaves it in
// table. Throws run_error (status 1) on any file error; a partly written
// output file is removed.
void set_codon_usage(const codon_counts& counts,
                     const std::string& template_path, codon_usage_table& table);

}  // namespace oligotally
