// The context-preserving codon shuffle.
#pragma once

#include <cstdint>
#include <vector>

#include "context_index.h"
#include "exon_store.h"
#include "random.h"

namespace oligotally {

// N x ln N truncated; 0 when N is 0.
uint64_t switches_per_round(uint64_t N);

// Runs `rounds` rounds of `per_round` switch attempts on the index, drawing
// from `random`, then writes the exchanged codons back into genome_letters
// (laid out as store.genome). Prints the progress line for genome g every
// 1,000,000 attempts left.
void shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& index, const exon_store& store,
                    std::vector<char>& genome_letters);

}  // namespace oligotally
