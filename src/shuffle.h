// The context-preserving codon shuffle.
#pragma once

#include <cstdint>

#include "context_index.h"
#include "exon_store.h"

namespace oligotally {

// N x ln N truncated; 0 when N is 0.
uint64_t switches_per_round(uint64_t N);

// Runs `rounds` rounds of `per_round` switch attempts on the index, drawing
// from the process-wide random stream, then writes the exchanged codons back
// into store.genome. Prints the progress line for genome g every 1,000,000
// attempts left.
void shuffle_genome(int g, int64_t rounds, uint64_t per_round,
                    context_index& index, exon_store& store);

}  // namespace oligotally
