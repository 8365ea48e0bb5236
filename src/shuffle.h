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

// A progress line of the shuffle of genome g: "Processing Random Genome #g,
// <to_go> switches to go, <rounds_left> rounds left."
struct shuffle_mark {
    int32_t to_go;
    int32_t rounds_left;
};
void print_shuffle_mark(int g, const shuffle_mark& m);

// What the switch attempts of a shuffle did.
struct shuffle_tally {
    uint64_t attempts = 0;
    uint64_t exchanges = 0;  // attempts that exchanged two codons (maybe equal ones)
    uint64_t changed = 0;    // exchanges of two different codons

    shuffle_tally& operator+=(const shuffle_tally& o) {
        attempts += o.attempts;
        exchanges += o.exchanges;
        changed += o.changed;
        return *this;
    }
};

// Runs `rounds` rounds of `per_round` switch attempts on the index, drawing
// from `random`, then writes the exchanged codons back into genome_letters
// (laid out as store.genome). Every 1,000,000 attempts left (on an attempt
// that exchanged) it prints genome g's progress line, or, when marks is
// given, keeps it there to be printed later.
shuffle_tally shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& index, const exon_store& store,
                    std::vector<char>& genome_letters,
                    std::vector<shuffle_mark>* marks = nullptr);

}  // namespace oligotally
