// Checks a run makes before it allocates anything or reads any input.
#pragma once

#include <string>

#include "model/settings.h"

namespace oligotally {

// Bytes the count and statistic tables of these settings need.
double table_bytes_needed(const run_settings& s);

// Refuses settings a run cannot use (throws run_error, status 2): no exon
// file, no codon usage file, n above 15, tables beyond this machine's memory.
void check_settings(const run_settings& s);

// Memory a run may use: the physical memory, or less under a limit on the
// address space or the data segment.
double usable_memory();

// Refuses (run_error, status 2) a run whose count and statistic tables need
// more memory than this machine lets the run use.
void check_table_memory(const run_settings& s);

// Checks, before any input is read, that the directories the run will
// write into exist and can be written: the result files', the randomised
// exon files' (-prg) and the empirical codon usage file's (-cec). Throws
// run_error (status 1) with the message the failed open would give.
// Creates nothing.
void check_output_places(const run_settings& s);

}  // namespace oligotally
