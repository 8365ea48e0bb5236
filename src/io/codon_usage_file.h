// Codon usage files: reading either layout, writing the empirical table,
// and the run's codon groups.
#pragma once

#include <string>

#include "model/codon_usage.h"
#include "model/settings.h"

namespace oligotally {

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

// Replaces each codon's frequency in table by its share of the counted
// codons of its group (a group with no counted codon gets NaN) and writes
// the table to out_path in the canonical layout ("%c %d\n", then
// "%s\t%lf\n" per codon). Throws run_error (status 1) on any file error; a
// partly written output file is removed.
// The file is written under `temporary` when it is given (else
// out_path + ".tmp").
void write_empirical_codon_usage(const codon_counts& counts, const std::string& out_path,
                                 codon_usage_table& table, const std::string& temporary = {});

// The run's groups: NCBI genetic code -gc N, or the -cuf file.
void load_codon_groups(const run_settings& s, codon_usage_table& table);

// What the groups came from, for messages: "codon usage file NAME" or
// "genetic code N".
std::string codon_groups_source(const run_settings& s);

// Prints one warning line naming the codons no group lists (they are never
// exchanged); nothing when the table lists all 64.
void warn_unlisted_codons(const std::string& source, const codon_usage_table& table);

}  // namespace oligotally
