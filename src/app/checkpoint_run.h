// The chains of a run with checkpoints: the steps a single chain, or each of
// several on threads, takes to save its state and to go on from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/chains.h"
#include "app/run.h"
#include "engine/shuffle.h"

namespace oligotally {

// The single chain of a run with checkpoints (d.checkpoints), in three
// steps that run_chain takes. Before the chain: with -resume, puts the
// saved state into chain and the count tables and prints the "Resuming from
// checkpoint" line; otherwise writes a first checkpoint. Returns the genome
// to go on with.
int start_checkpointed_chain(const chain_context& d, chain_state& chain);

// Several chains on threads with checkpoints. Before the threads: with
// -resume, verifies every saved chain against the real genome's index (real_index),
// cuts the -prg files back, puts the finished genomes' tables in place,
// gives the printer the finished genomes' lines from the resume point on
// and prints the "Resuming from checkpoint" line; otherwise writes a first
// checkpoint.
void start_checkpointed_chains(const chain_context& d, const context_index& real_index,
                               genome_printer& printer);

// In chain i's thread, chain built over the real genome: puts chain i's
// saved state into it (when it had started) and returns the genome to go
// on with (the chain's end when it had finished).
int resume_chain(const chain_context& d, size_t i, chain_state& chain);

// After a stop signal, once every thread has ended: the run's status and
// the one line that says so.
[[noreturn]] void stop_chains(const chain_context& d);

// Thrown in a chain's thread once its checkpoint after a stop signal is
// written.
struct chain_stopped {};

// Genome g's shuffle (from the resumed place for the first one), with a
// checkpoint every d.settings.checkpoint_every seconds. marks: where the
// genome's progress lines are kept (several chains).
void shuffle_with_checkpoints(const chain_context& d, chain_state& chain, int g,
                              std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress,
                              bool kept_marks = false);

// After genome g is written and counted: its checkpoint. kept_marks: its
// progress lines, kept to be printed later (several chains).
void checkpoint_genome(const chain_context& d, chain_state& chain, int g,
                       const std::vector<shuffle_mark>* kept_marks = nullptr);

// After a stop signal the single chain's steps write its checkpoint and
// throw run_error with status 128 + the signal's number and the one line that
// says so; a chain of several writes its slot and throws chain_stopped.

}  // namespace oligotally
