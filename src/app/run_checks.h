// Checks a run makes before it allocates anything or reads any input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Memory the run may still take: under a limit on the address space or the
// data segment, the limit less what the process holds now; the physical
// memory less what it holds in it.
double memory_left();

// Whether a limit on the address space or the data segment is in force
// (ulimit -v or -d, as batch systems set them).
bool address_space_limited();

// Bytes a run with these settings allocates once its exons are read and its
// first chain's index is built: the tables of `genomes` randomised genomes,
// the statistics, the report's share (`codon_slots`: slots of the index) and
// the buffers of the files it writes.
double bytes_after_the_index(const run_settings& s, uint64_t genomes, uint64_t codon_slots);

// Refuses (run_error, status 2) a run that would not have that much memory
// left, before any randomised genome is made: a run that passes goes on to
// its end without running out.
void check_memory_left(const run_settings& s, uint64_t genomes, uint64_t codon_slots);

// Refuses (run_error, status 2) a run whose count and statistic tables need
// more memory than this machine lets the run use.
void check_table_memory(const run_settings& s);

// Checks, before any input is read, that the directories the run will
// write into exist and can be written: the result files', the randomised
// exon files' (-prg) and the empirical codon usage file's (-cec). Throws
// run_error (status 1) with the message the failed open would give.
// Creates nothing.
void check_output_places(const run_settings& s);

// Refuses (run_error, status 2) a name given on the command line that holds
// a control character (a line feed, a tab, ...): such names would break the
// lines and rows they are written into (the result files' infile=, the
// TSVs, the report).
void check_names(const run_settings& s);

// An input or an output of a run: what it is ("exon file", "report") and
// its name.
struct named_file {
    std::string what, path;
};

// The twenty result file names of a result base, with what they are.
void add_result_files(std::vector<named_file>& files, const std::string& base, const std::string& what);

// Refuses (run_error, status 2) when an output would replace or append to an
// input: the same name, or a name of the same file (a hard link, or the file
// a symbolic link leads to). Reads and writes nothing.
void check_outputs_spare_inputs(const std::vector<named_file>& inputs, const std::vector<named_file>& outputs);

// The inputs and outputs of a run (not a merge, a report or a study) with
// these settings; `analyses` the settings of each of its analyses (their
// result bases), empty for one.
void check_run_spares_inputs(const run_settings& s, const std::vector<run_settings>& analyses);

// When no -f names the result files (out_base empty), one note on standard
// error saying where they go: the current directory, under the names the
// run gives them (each analysis's, in order). Nothing on standard output,
// and nothing when standard error is standard output's file or pipe (2>&1)
// and no terminal. A run gives it once its inputs are read and checked,
// before its first randomised genome; a merge once its parts are.
void note_unnamed_results(const std::vector<run_settings>& analyses);

}  // namespace oligotally
