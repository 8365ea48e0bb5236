// The exon store and the exon file reader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "settings.h"

namespace oligotally {

// All exons laid end to end in file order: exon k holds the genome positions
// start(k) .. cum(k) - 1. Sequences are folded to upper case (a, c, g, t only).
struct exon_store {
    std::vector<char> genome;                          // N letters
    std::vector<uint64_t> real_exon_lengths_cumulative;  // cum(k)
    std::vector<char> names;                           // name lines, end to end
    std::vector<uint64_t> name_ends;                   // end of name k in names
    uint64_t exons_with_other_letters = 0;  // exons holding a non-ACGT byte
    uint64_t exons_with_carriage_returns = 0;

    uint64_t count() const { return real_exon_lengths_cumulative.size(); }
    uint64_t length() const { return genome.size(); }  // N
    uint64_t start(uint64_t k) const {
        return k == 0 ? 0 : real_exon_lengths_cumulative[k - 1];
    }
    std::string_view sequence(uint64_t k) const {
        return {genome.data() + start(k), real_exon_lengths_cumulative[k] - start(k)};
    }
    std::string_view name(uint64_t k) const {
        uint64_t b = k == 0 ? 0 : name_ends[k - 1];
        return {names.data() + b, name_ends[k] - b};
    }
    // Appends one record; the sequence is folded and scanned for other letters.
    void add(std::string_view name_line, std::string_view sequence_line);
};

// Reads the exon file named by fasta_filename into store, printing the
// header line and one "Reading in fasta file" line per record. Where
// "-numExons" or "-maxExon" was not given, the value is taken from the file
// first and written into s. Throws run_error (status 1) when the file cannot
// be opened or read, holds fewer records than numOfExons, has a name line
// without a sequence line or a line longer than maxExonLength, or gives no
// letters at all.
void read_exon_file(run_settings& s, exon_store& store);

// Prints the one warning line for exons holding letters other than A, C, G,
// T (nothing for valid input).
void warn_other_letters(const run_settings& s, const exon_store& store);

}  // namespace oligotally
