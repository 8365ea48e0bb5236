// The codon context index: every inner codon slot of the genome filed under
// its context class.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/class_lists.h"
#include "model/codon_usage.h"
#include "model/exon_store.h"

namespace oligotally {

// Contexts per group: the word codes of the previous codon followed by the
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
// next). Slots are keyed by codon index = genome position / 3; the low byte
// of their 32-bit records holds the codon code, so the shuffle exchanges
// codes and reads classes without touching the letters, and flags that tell
// which slots may move, so no exon lookup is needed per attempt. The members
// of each class are kept in order in `lists`, which keep each filed slot's
// place in its class list in the record's upper bits: what an exchange reads
// and writes of a slot and its neighbours lies in one or two cache lines.
struct context_index {
    static constexpr uint8_t code_mask = 0x3f;     // codon code of the slot
    static constexpr uint8_t filed_bit = 0x40;     // filed in a class
    static constexpr uint8_t drawable_bit = 0x80;  // filed, position % 3 == 0
    static constexpr uint32_t class_count = amino_acid_groups * contexts_per_group;
    static_assert(class_lists::owner_bits == 0xff, "code and flags fill the record's low byte");

    uint64_t N = 0;                    // genome length
    // Per codon index: code and flags in the low byte, and the place of a
    // filed slot in its class list above them (kept by `lists`).
    class_lists::table<uint32_t> slot;
    class_lists lists;                 // class_count lists of genome positions
    codon_group_map group_of_codon{};
    // Per codon code: the first class of its group, class_id(group, 0)
    // (0 for codes of no group, which are never filed).
    std::array<uint32_t, 64> first_class{};

    // The class of the slot at codon index key from the codes around it.
    uint32_t class_of(uint64_t key) const {
        return first_class[slot[key] & code_mask] + ((slot[key - 1] & code_mask) << 6) +
               (slot[key + 1] & code_mask);
    }

    // Members of class (group, context) in list order, and their number.
    std::vector<uint64_t> members(int group, int context) const {
        return lists.members(class_id(static_cast<uint32_t>(group), static_cast<uint32_t>(context)));
    }
    uint32_t count(int group, int context) const {
        return lists[class_id(static_cast<uint32_t>(group), static_cast<uint32_t>(context))].size;
    }

    // Bytes the index holds.
    uint64_t bytes() const { return slot.size() * sizeof(slot[0]) + lists.bytes(); }
};

// Files every inner slot of the store, exon by exon and by offset.
void build_context_index(const exon_store& store, const codon_group_map& groups,
                         context_index& index);

// Writes the codes of every filed slot into letters (laid out as the store's
// genome): the letters of the genome the index now describes.
void write_codes_back(const context_index& index, const exon_store& store,
                      std::vector<char>& letters);

}  // namespace oligotally
