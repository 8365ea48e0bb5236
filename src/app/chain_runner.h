// The chains of randomised genomes of a run: one chain, or several on
// threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/chains.h"
#include "app/run.h"

namespace oligotally {

// Runs one chain over genomes first .. end - 1: shuffles the chain's letters
// into each genome in turn, writes its randomised exon file when asked, and
// counts it into tables (genome first's table first, one table of d.cells
// after the other). Prints each genome's lines, or with a printer leaves
// them to it; stops before the next genome once *stop is set.
void run_chain(const run_data& d, chain_state& chain, int first, int end, int32_t* tables,
               run_observer* observer = nullptr, genome_printer* printer = nullptr,
               const std::atomic<bool>* stop = nullptr);

// The randomised genomes, each counted into its own table of
// d.random_counts: the run's one chain, or several on threads (each from the
// real letters with its own seed; the main thread prints every genome's
// lines in genome order). A run of one chain of several ("-chain") holds the
// tables of its genomes only.
void make_random_genomes(run_data& d, run_observer* observer);

}  // namespace oligotally
