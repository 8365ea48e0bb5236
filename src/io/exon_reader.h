// The exon file reader: the one pass over the exon file that fills the exon
// store (built on record_reader.h), and the lines that report it.
#pragma once

#include <cstdint>
#include <optional>

#include "model/codon_usage.h"
#include "model/exon_store.h"
#include "model/settings.h"
#include "util/error.h"

namespace oligotally {

// What one pass over the exon file found, for report_exon_file.
struct exon_file_reading {
    uint64_t records = 0;  // records in the stretch read (trailing blank ones left out)
    uint64_t longest = 0;  // the longest name line or sequence among them
    std::optional<run_error> stop;  // what ends the run, once the lines are printed
    uint64_t records_started = 0;   // "Reading in fasta file" lines before stop
};

// The one pass over the exon file named by fasta_filename ("-": standard
// input; plain or gzip, either layout, see record_reader.h). Stores the
// first numOfExons records (all when "-numExons" was not given) and, with
// counts, counts the codons of every record of the file (count_codons).
// Throws run_error (status 1) when the file cannot be opened, or cannot be
// read where the defaults or the counts need it; what else stops the run is
// left in the result for report_exon_file, which prints the lines before it.
exon_file_reading read_exon_records(const run_settings& s, exon_store& store,
                                    codon_counts* counts);

// Takes "-numExons" and "-maxExon" from the file where they were not given
// (written into s), prints the header line and one "Reading in fasta file"
// line per record, then throws run_error for a file that cannot be used:
// fewer records than numOfExons, a name line without a sequence line, a
// name or sequence longer than maxExonLength, no letters at all, a read
// error after the records before it (status 1); more letters than a run can
// index (status 2).
void report_exon_file(run_settings& s, const exon_store& store, const exon_file_reading& r);

// Both of the above.
void read_exon_file(run_settings& s, exon_store& store, codon_counts* counts = nullptr);

// Prints the one warning line for exons holding letters other than A, C, G,
// T (nothing for valid input).
void warn_other_letters(const run_settings& s, const exon_store& store);

// Writes one warning line to standard error alone (terminal.h) for exons
// whose length is no multiple of 3: how many, and the first one's record
// number and name (nothing when every length is).
void warn_partial_codons(const run_settings& s, const exon_store& store);

}  // namespace oligotally
