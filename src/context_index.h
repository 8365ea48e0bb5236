// The codon context index: every inner codon slot of the genome filed under
// its context class.
#pragma once

#include <cstdint>
#include <vector>

#include "class_lists.h"
#include "codon_usage.h"
#include "exon_store.h"
#include "huge_pages.h"

namespace oligotally {

// Contexts per group: the word code of the previous codon followed by the
// next (6 letters).
constexpr uint32_t contexts_per_group = 4096;

// Context class of a codon of group `group` between two codons whose
// six-letter word code is `context`.
constexpr uint32_t class_id(uint32_t group, uint32_t context) {
    return group * contexts_per_group + context;
}

// Every inner codon slot (offset o >= 3 in its exon, next codon whole, all
// nine letters A/C/G/T, codon listed by the table) is filed under its context
// class: class_id(group, word code of the previous codon followed by the
// next). Slots are keyed by codon index = genome position / 3; their one-byte
// records hold the codon codes, so the shuffle exchanges codes and reads
// classes without touching the letters, and the flags tell which slots may
// move, so no exon lookup is needed per attempt.
//
// A class list keeps its order (the partner of a switch is picked by its
// place in it): a member leaves by clearing its bit in `live`, and joins at
// the end of its block; the partner is found by counting set bits. A block
// whose holes fill it is laid out again, so every operation costs about the
// same however long the list (long runs of one codon make lists of
// thousands).
struct context_index {
    static constexpr uint8_t code_mask = 0x3f;  // codon code of the slot
    static constexpr uint8_t filed_bit = 0x40;  // filed in a class
    static constexpr uint8_t drawable_bit = 0x80;  // filed, position % 3 == 0
    static constexpr uint32_t class_count = amino_acid_groups * contexts_per_group;

    using class_list = oligotally::class_list;

    uint64_t N = 0;                 // genome length
    template <class T>
    using table = std::vector<T, huge_page_allocator<T>>;
    table<uint8_t> slot;            // per codon index: code and flags
    table<uint32_t> place;          // per codon index: a filed slot's place in its block
    table<class_list> classes;      // class_count lists
    table<uint32_t> pool;           // member genome positions, block by block
    table<uint64_t> live;           // one bit per pool place: a member is there
    static constexpr int span_bits = 9;  // live_count counts spans of 512 places
    table<uint16_t> live_count;     // members in each span of the pool
    uint64_t pool_used = 0;
    codon_group_map group_of_codon{};

    // Pool place of member j (0-based, j < size) of list cl.
    uint64_t place_of_member(const class_list& cl, uint32_t j) const;

    uint32_t class_of(uint64_t key) const {
        return class_id(static_cast<uint32_t>(group_of_codon[slot[key] & code_mask]),
                        (static_cast<uint32_t>(slot[key - 1] & code_mask) << 6) +
                            (slot[key + 1] & code_mask));
    }
    // Members of class (group, context) in list order.
    std::vector<uint64_t> members(int group, int context) const;
    uint32_t count(int group, int context) const {
        return classes[class_id(static_cast<uint32_t>(group), static_cast<uint32_t>(context))]
            .size;
    }
};

// Classifies the slot at offset (>= 3) of exon `exon` from its letters:
// context = str2num over the previous and the next codon (six letters,
// fewer at the exon's end), group = index_map of the codon's translation (a
// zero cell when no group lists it).
void getContextNmerAndAA(int32_t& context, int32_t& group, const exon_store& store,
                         uint64_t exon, uint64_t offset,
                         const codon_usage_table& table, const letter_map& index_map);

// Files every inner slot of the store, exon by exon and by offset.
void build_context_index(const exon_store& store, const codon_group_map& groups,
                         context_index& index);

// Takes member position q out of class cls, keeping the order of the others.
void remove_from_class(context_index& index, uint32_t cls, uint32_t q);

// Makes room for one more member at the end of list cls.
void make_room(context_index& ix, uint32_t cls);

// The list operations of the shuffle's inner loop, inline.
inline void set_live(context_index& ix, uint64_t p) {
    ix.live[p >> 6] |= uint64_t{1} << (p & 63);
    ++ix.live_count[p >> context_index::span_bits];
}
inline void clear_live(context_index& ix, uint64_t p) {
    ix.live[p >> 6] &= ~(uint64_t{1} << (p & 63));
    --ix.live_count[p >> context_index::span_bits];
}

// Takes the member at pool place p out of cl.
inline void leave_place(context_index& ix, context_index::class_list& cl, uint64_t p) {
    clear_live(ix, p);
    --cl.size;
    ++cl.version;
}

// Appends member position q at the end of class cls.
inline void append_to_class(context_index& ix, uint32_t cls, uint32_t q) {
    if (ix.classes[cls].len == ix.classes[cls].cap) make_room(ix, cls);
    context_index::class_list& cl = ix.classes[cls];
    const uint64_t p = uint64_t{cl.begin} + cl.len;
    ix.pool[p] = q;
    set_live(ix, p);
    ix.place[q / 3] = cl.len++;
    ++cl.size;
    ++cl.version;
}

}  // namespace oligotally
