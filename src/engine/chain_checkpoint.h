// The saved state of one chain of randomised genomes, and its class lists
// copied out of and put back into a context index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/context_index.h"
#include "engine/diagnostics.h"
#include "engine/random.h"
#include "engine/shuffle.h"
#include "model/exon_store.h"

namespace oligotally {

// A shuffle progress line of (global) genome `genome`.
struct saved_mark {
    int32_t genome = 0;
    shuffle_mark mark{};
};

// The saved state of one chain of randomised genomes.
struct chain_checkpoint {
    int32_t chain = 0;           // chain number
    int32_t first_genome = 0;    // global number (0-based) of its first genome
    int32_t genomes = 0;         // genomes it makes
    int32_t genomes_done = 0;    // finished: shuffled, written and counted
    int64_t round = 0;           // round of the genome in progress
    uint64_t countdown = 0;      // attempts left in that round
    random_source::state random;
    std::vector<uint8_t> codes;  // codon code of every codon slot (codon index order)
    // Class lists, one entry per non-empty class in increasing class number:
    // the class number and its member count; members, list after list.
    std::vector<std::pair<uint32_t, uint32_t>> lists;
    std::vector<uint32_t> members;
    std::vector<int32_t> counts;  // genomes_done count tables, one after the other
    // For the report: what the chain's shuffles did, and with -report the
    // diagnostics of its finished genomes and the codes of its last one.
    shuffle_tally tally;
    std::vector<genome_diagnostics> diagnostics;
    std::vector<uint8_t> previous_codes;
    // With several chains in one run: the shuffle progress lines of its
    // finished genomes and of the genome in progress so far.
    std::vector<saved_mark> marks;

    // A chain of several that had not started: it starts from the real genome.
    bool started() const { return !codes.empty(); }
};

// Copies every slot's code and every class list's members, in list order.
void save_class_lists(const context_index& index, chain_checkpoint& state);

// Puts codes and class lists into an index built over the real exons: the
// codes replace the slots' codes, every list is laid out again with its
// members in the saved order, and letters (the real genome, laid out as
// store.genome) are set from the codes. Throws run_error (status 2, naming path) unless the saved state
// fits the index: the same slots, every filed slot in exactly one list, the
// list of its class under the saved codes, each code of the slot's own
// amino-acid group, slots that never move unchanged.
void restore_class_lists(const std::string& path, const chain_checkpoint& state,
                         context_index& index, const exon_store& store,
                         std::vector<char>& letters);

}  // namespace oligotally
