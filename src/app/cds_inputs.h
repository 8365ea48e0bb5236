// The run's coding sequences when they are chosen before the run takes
// them: from -genome and -annotation, or from -i with -one-per-gene or
// -cds-check; their checks, the choice of one transcript per gene, the
// summary line and -write-cds.
#pragma once

#include "io/exon_reader.h"
#include "model/codon_usage.h"
#include "model/coding_sequences.h"
#include "model/exon_store.h"
#include "model/settings.h"

namespace oligotally {

// Refuses (run_error, status 2) what the coding-sequence options cannot be
// given with: -genome without -annotation or with -i, -transcripts or
// -cds-check of an unknown value, -transcripts or -one-per-gene with the
// other input, -numExons and -maxExon with a choice of sequences.
void check_cds_settings(const run_settings& s);

// The check -cds-check names (its default: standard with -genome, none
// with -i) and the choice -transcripts names (longest by default).
cds_check_mode cds_check_of(const run_settings& s);
transcript_choice transcript_choice_of(const run_settings& s);

// Reads the coding sequences, checks and chooses them, adds those taken to
// the store (in their order), counts their codons into counts when it is
// given, writes the summary line to standard error and, with -write-cds,
// the CDS file. The reading is what report_exon_file prints. Throws
// run_error (status 1) when the inputs cannot be used or no sequence is
// left.
exon_file_reading take_coding_sequences(const run_settings& s, const codon_usage_table& table,
                                        exon_store& store, codon_counts* counts,
                                        cds_selection_summary& summary);

}  // namespace oligotally
