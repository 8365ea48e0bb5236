// The codon usage table: reading it, translating codons, the maps from a
// group symbol and from a codon to a group, and the empirical codon usage.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oligotally {

struct run_settings;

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
// lists the codon. Same result as nt2aa followed by index_map.
using codon_group_map = std::array<int8_t, 64>;

// Reads the codon usage file at path into table. Two layouts, told apart by
// the file's first line that holds more than blanks:
// - the tool's own: 21 groups (fewer when the file ends first), each a
//   header "<symbol> <number of codons>" followed by that many entries
//   "<codon> <frequency>", separated by any blanks, tabs and line ends; the
//   file begins with the first group's symbol; nothing after group 21 is
//   read;
// - the GCG layout of EMBOSS cusp and CUTG (.cut files): lines beginning
//   with '#' are comments, every other line is "<codon> <amino acid>
//   <fraction> [<frequency> <number>]"; the groups are the amino acids in
//   the order they first appear, with the fractions as frequencies, and a
//   codon listed twice belongs to its later amino acid.
// U is read as T in codons; a carriage return is a blank. Frequencies are
// numbers as strtod reads them (nan and -nan included). Throws run_error
// (status 1) when the file cannot be opened or read ("could not open
// codon_usage_filename"), and for a header whose count is not a whole
// number, a codon without a frequency, a group cut off by the end of the
// file, a group of more than 8 codons, a codon that is not exactly 3
// characters or a symbol that is not a printable 7-bit character.
void read_codon_usage(const std::string& path, codon_usage_table& table);

// The run's groups: NCBI genetic code -gc N, or the -cuf file.
void load_codon_groups(const run_settings& s, codon_usage_table& table);

// What the groups came from, for messages: "codon usage file NAME" or
// "genetic code N".
std::string codon_groups_source(const run_settings& s);

// The codons of A, C, G, T that no group lists, in code order.
std::vector<std::string> unlisted_codons(const codon_usage_table& table);

// Prints one warning line naming the codons no group lists (they are never
// exchanged); nothing when the table lists all 64.
void warn_unlisted_codons(const std::string& source, const codon_usage_table& table);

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

// Reads the template codon usage file and writes the empirical table from
// it to template_path + "_EMPIRICAL" (write_empirical_codon_usage).
void set_codon_usage(const codon_counts& counts, const std::string& template_path,
                     codon_usage_table& table);

// Replaces each codon's frequency in table by its share of the counted
// codons of its group (a group with no counted codon gets NaN) and writes
// the table to out_path in the canonical layout ("%c %d\n", then
// "%s\t%lf\n" per codon). Throws run_error (status 1) on any file error; a
// partly written output file is removed.
void write_empirical_codon_usage(const codon_counts& counts, const std::string& out_path,
                                 codon_usage_table& table);

}  // namespace oligotally
