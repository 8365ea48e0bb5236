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
// With backwards, the genomes are made from end - 1 down to first (each
// still counted into its own table): the part of a "-serial" chain before the
// real genome.
void run_chain(const chain_context& d, chain_state& chain, int first, int end, int32_t* tables,
               run_observer* observer = nullptr, genome_printer* printer = nullptr,
               const std::atomic<bool>* stop = nullptr, bool backwards = false);

// "-serial", Besag and Clifford's serial construction (1989): the real
// genome sits at a place of its chain drawn uniformly from the chain's
// genomes + 1 places, before = 0 .. genomes genomes before it. Those are made
// by running the chain from the real genome as well, with a stream of their
// own (back_seed), the one next to the real genome first; the genomes after
// it are the chain's own from the real genome, as without -serial. Both are
// taken from the chain's seed, so a run is reproducible.
struct serial_split {
    int32_t before = 0;
    int64_t back_seed = 0;
};
serial_split serial_split_of(const chain_plan& c);

// Chain c of a "-serial" run: its part before the real genome, then its part
// after it, into the chain's tables (genome c.first_genome's first). chain
// holds the real letters and their index; the part before runs on a copy.
void run_serial_chain(const chain_context& d, const chain_plan& c, chain_state& chain, int32_t* tables,
                      run_observer* observer = nullptr, genome_printer* printer = nullptr,
                      const std::atomic<bool>* stop = nullptr);

// The randomised genomes, each counted into its own table of
// d.random_counts: the run's one chain, or several on threads (each from the
// real letters with its own seed; the main thread prints every genome's
// lines in genome order). A run of one chain of several ("-chain") holds the
// tables of its genomes only.
void make_random_genomes(run_data& d, run_observer* observer);

}  // namespace oligotally
