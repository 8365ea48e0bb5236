// The context-preserving codon shuffle.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <vector>

#include "engine/context_index.h"
#include "model/exon_store.h"
#include "engine/random.h"
#include "engine/shuffle_marks.h"

namespace oligotally {

// ---- the parts of a switch attempt, shared by every way of making them.
//
// An attempt draws A, a codon slot of the genome, uniformly, and B, a member
// of A's class, by its place in the class list; when B is neither A nor next
// to it, the two codes are exchanged and the filed neighbours of A and B,
// whose contexts change, leave their classes and rejoin the classes of
// their new contexts at the end.

// ceil(x) - 1 for 0 < x < 2^63, in integer arithmetic: the index that a
// deviate u picks among n candidates, for x = u * n.
// (Converted as signed, which the processor does in one instruction each way.)
inline uint64_t pick_index(double x) {
    const int64_t t = static_cast<int64_t>(x);
    return static_cast<uint64_t>(static_cast<double>(t) < x ? t : t - 1);
}

// B (codon index b) is A (codon index c) or a slot next to it: nothing is
// exchanged.
inline bool same_or_next(uint64_t b, uint64_t c) { return b + 1 >= c && b <= c + 1; }

// The slots whose classes the exchange of the codes of A and B changes: the
// filed neighbours of A, then those of B, in the order they leave and rejoin
// their classes (a slot between A and B is listed once), each with its
// genome position and its class before and after the exchange.
struct exchange_neighbours {
    int n = 0;
    uint32_t key[4];       // codon index
    uint32_t position[4];  // genome position: the member kept in the lists
    uint32_t from[4];      // class now
    uint32_t to[4];        // class once the codes are exchanged
};

// The neighbours of the exchange of A (codon index c) with B (the member at
// genome position pB), before it is made. A's neighbours lie 3 letters from
// 3c, B's 3 letters from pB (B's position need not be a multiple of 3). Once
// the codes are exchanged, A's neighbours see B's code on A's side and B's
// see A's; the far side of A's neighbour is B itself when B is two slots from
// A (the slot between them is then listed as A's neighbour only), and is
// never A for B's neighbours. found(i, record, from, to) is called on
// neighbour i as it is listed, with its slot record.
struct ignore_neighbour {
    void operator()(int, uint32_t, uint32_t, uint32_t) const {}
};
template <class Found = ignore_neighbour>
[[gnu::always_inline]] inline void find_neighbours(const context_index& ix, uint64_t c,
                                                   uint32_t pB, exchange_neighbours& nb,
                                                   Found&& found = {}) {
    constexpr uint32_t mask = context_index::code_mask, filed = context_index::filed_bit;
    const uint32_t* slot = ix.slot.data();
    const uint32_t* first = ix.first_class.data();
    const uint64_t b = pB / 3;
    // A and B are filed, so each has a codon on either side (a filed slot
    // has a previous and a whole next codon in its exon): the reads at c + 1
    // and b + 1 stay within the table, and those two slots away are made
    // only for a filed neighbour, which has its own codon beyond.
    assert((slot[c] & filed) && (slot[b] & filed) && c >= 1 && b >= 1 &&
           c + 1 < ix.slot.size() && b + 1 < ix.slot.size());
    const uint32_t pA = static_cast<uint32_t>(3 * c);
    const uint32_t code_a = slot[c] & mask, code_b = slot[b] & mask;
    int n = 0;
    auto add = [&](uint32_t record, uint64_t key, uint32_t position, uint32_t from, uint32_t to) {
        // A filed neighbour is in the list of the class its codes give now.
        assert(key >= 1 && key + 1 < ix.slot.size() && from == ix.class_of(key) &&
               position / 3 == key);
        nb.key[n] = static_cast<uint32_t>(key);
        nb.position[n] = position;
        nb.from[n] = from;
        nb.to[n] = to;
        found(n, record, from, to);
        ++n;
    };
    // A's neighbours: the code on A's side goes from A's to B's.
    if (const uint32_t r = slot[c - 1]; r & filed) {
        const uint32_t left = slot[c - 2] & mask, g = first[r & mask];
        add(r, c - 1, pA - 3, g + (left << 6) + code_a,
            g + ((b + 2 == c ? code_a : left) << 6) + code_b);
    }
    if (const uint32_t r = slot[c + 1]; r & filed) {
        const uint32_t right = slot[c + 2] & mask, g = first[r & mask];
        add(r, c + 1, pA + 3, g + (code_a << 6) + right,
            g + (code_b << 6) + (b == c + 2 ? code_a : right));
    }
    // B's neighbours: the code on B's side goes from B's to A's.
    if (const uint32_t r = slot[b - 1]; (r & filed) && b - 1 != c + 1) {
        const uint32_t left = slot[b - 2] & mask, g = first[r & mask];
        add(r, b - 1, pB - 3, g + (left << 6) + code_b, g + (left << 6) + code_a);
    }
    if (const uint32_t r = slot[b + 1]; (r & filed) && b + 1 != c - 1) {
        const uint32_t right = slot[b + 2] & mask, g = first[r & mask];
        add(r, b + 1, pB + 3, g + (code_b << 6) + right, g + (code_a << 6) + right);
    }
    nb.n = n;
}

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
// given, keeps it there to be printed later. When progress is given, the
// attempts made are added to it as they go (at those points and at the end).
shuffle_tally shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& index, const exon_store& store,
                    std::vector<char>& genome_letters,
                    std::vector<shuffle_mark>* marks = nullptr,
                    std::atomic<uint64_t>* progress = nullptr);

// How the shuffle selects the j-th set bit of a word of live bits: portably
// (a few halvings by popcount and a byte table), or by the processor's pdep
// instruction. Either gives the same chain; pdep is one instruction where
// it is fast.
enum class bit_select { portable, pdep };
// pdep where this processor runs it fast, else portable.
bit_select fast_bit_select();
// The selection the shuffles of this process use from now on (at first
// fast_bit_select()); tests run the chain both ways.
void use_bit_select(bit_select how);

// Where a genome's rounds stand: the round under way and the attempts left
// in it (the countdown of the next attempt).
struct shuffle_position {
    int64_t round = 0;
    uint64_t countdown = 0;
};

// When a pausable shuffle pauses: once *stop is non-zero, or once the
// monotonic clock passes deadline (seconds; 0: never). Both are looked at
// every 4,096 attempts.
struct shuffle_pause {
    const std::atomic<int>* stop = nullptr;
    double deadline = 0;
};

// The same, from pos on (pos.countdown attempts left in round pos.round),
// pausing as pause says: a due pause takes effect at the first attempt
// boundary after which nothing is drawn ahead of the stream (at most a few
// dozen attempts later), so that the random source can be saved; the genome
// also ends with nothing drawn ahead. Returns true when the rounds are
// complete (the letters are then written back); false when it paused, with
// pos at the next attempt. The attempts are those of the plain shuffle; what
// they did is added to tally.
bool shuffle_genome(int g, int64_t rounds, uint64_t per_round, random_source& random,
                    context_index& index, const exon_store& store,
                    std::vector<char>& genome_letters, std::vector<shuffle_mark>* marks,
                    std::atomic<uint64_t>* progress, shuffle_position& pos,
                    const shuffle_pause& pause, shuffle_tally& tally);

}  // namespace oligotally
