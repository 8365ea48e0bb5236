// Switch attempts worked out apart from being made: what an attempt will
// read and write, computed from the index without changing it, and then
// applied. The parallel chain is measured on this split: an attempt worked
// out against a state and applied to the same state gives exactly the switch
// the sequential shuffle makes.
#pragma once

#include <cstdint>
#include <vector>

#include "context_index.h"
#include "exon_store.h"
#include "random.h"
#include "shuffle.h"

namespace oligotally {

// One switch attempt, worked out against the index as it stood.
struct attempt_effect {
    uint64_t c = 0;          // A: the drawn codon slot
    uint32_t cls = 0;        // A's class (when drawable)
    uint32_t pB = 0;         // B's genome position (when drawable)
    bool drawable = false;   // A may move: the attempt takes a second deviate
    bool moves = false;      // the exchange is made
    int n = 0;               // neighbours whose classes change
    uint64_t key[4] = {};    // their codon indices, in the order they leave and rejoin
    uint32_t position[4] = {};
    uint32_t old_class[4] = {}, new_class[4] = {};
};

// The attempt that first deviate u1 (and, when A is drawable, u2) make on ix.
attempt_effect work_out_attempt(const context_index& ix, double codon_slots, double u1, double u2);

// Whether the slot drawn by u1 is drawable, that is whether the attempt takes
// a second deviate. Depends on no state that the shuffle changes.
inline bool takes_two_deviates(const context_index& ix, double codon_slots, double u1) {
    return ix.slot[pick_index(u1 * codon_slots)] & context_index::drawable_bit;
}

// Makes the switch of e (worked out against ix as it is now).
void apply_attempt(context_index& ix, const attempt_effect& e);

// What an attempt reads and writes: class lists by class number, codon
// slots by codon index (kept apart by a high bit). The drawable flag it reads
// never changes and is left out.
struct item_sets {
    static constexpr uint64_t slot_item = uint64_t{1} << 40;
    uint64_t read[16], write[10];
    int reads = 0, writes = 0;
};
item_sets items_of(const attempt_effect& e);

// The items written so far in a round: open addressing, every cell stamped
// with its round, so that a new round starts empty without clearing.
class written_items {
public:
    written_items() : cells_(room) {}
    bool holds(uint64_t item) const {
        for (uint32_t h = hash(item);; h = (h + 1) & (room - 1)) {
            if (cells_[h].round != round_) return false;
            if (cells_[h].item == item) return true;
        }
    }
    void add(uint64_t item) {
        for (uint32_t h = hash(item);; h = (h + 1) & (room - 1)) {
            if (cells_[h].round != round_) {
                cells_[h] = {round_, item};
                return;
            }
            if (cells_[h].item == item) return;
        }
    }
    // Whether s touches an item written so far.
    bool touched_by(const item_sets& s) const {
        for (int i = 0; i < s.reads; ++i)
            if (holds(s.read[i])) return true;
        for (int i = 0; i < s.writes; ++i)
            if (holds(s.write[i])) return true;
        return false;
    }
    void add_writes(const item_sets& s) {
        for (int i = 0; i < s.writes; ++i) add(s.write[i]);
    }
    void next_round() { ++round_; }

    // Items a round may write: well below a quarter of the cells.
    static constexpr uint32_t most_items = 1u << 12;

private:
    static constexpr uint32_t room = 1u << 14;
    struct cell {
        uint64_t round = 0, item = 0;
    };
    static uint32_t hash(uint64_t item) {
        return static_cast<uint32_t>((item * 0x9e3779b97f4a7c15ull) >> 50) & (room - 1);
    }
    std::vector<cell> cells_;
    uint64_t round_ = 1;
};

// Counts kept by the parallel chain, for the benchmark.
struct round_figures {
    uint64_t rounds = 0;         // rounds worked out
    uint64_t committed = 0;      // attempts committed by rounds
    uint64_t conflicts = 0;      // rounds cut short by a conflict
    uint64_t alone = 0;          // attempts made alone (the pool laid out afresh)
    // Seconds the driving thread spent: cutting the stream and working out its
    // share, waiting for the others to finish working out, scanning for the
    // prefix, committing its share, waiting for the others to finish committing.
    double working_out = 0, waiting_after_work = 0, scanning = 0, committing = 0,
           waiting_after_commit = 0;
};

// The chain of shuffle_genome(g, rounds, per_round, random, ix, store,
// genome_letters): the same switches in the same order, the same progress
// lines and the same deviates drawn, made by `threads` threads in rounds of `width`
// attempts: the attempts of a round are worked out side by side against the
// state at the round's start, the longest prefix in which no attempt touches
// what an earlier one of the round writes is applied side by side, and the
// next round starts at the first attempt left out.
void shuffle_genome_rounds(int g, int64_t rounds, uint64_t per_round, random_source& random,
                           context_index& ix, const exon_store& store,
                           std::vector<char>& genome_letters, int threads, uint32_t width,
                           round_figures* figures = nullptr);

}  // namespace oligotally
