// The codon context index: its build, and the letters it describes.
#include "engine/context_index.h"

#include "model/word_codes.h"

namespace oligotally {

// Works in two walks, because a class's block can be sized only once its members are counted: the
// first writes codes and flags and counts, the second appends. Both go exon by exon and by offset,
// so the sizes match what is appended and each list starts in that order.
void build_context_index(const exon_store& store, const codon_group_map& groups,
                         context_index& ix) {
    ix.N = store.length();
    ix.group_of_codon = groups;
    for (size_t code = 0; code < ix.first_class.size(); ++code)
        ix.first_class[code] =
            groups[code] < 0 ? 0 : class_id(static_cast<uint32_t>(groups[code]), 0);
    ix.slot.assign(ix.N / 3 + 1, 0);
    const char* g = store.genome.data();
    std::vector<uint32_t> sizes(context_index::class_count, 0);

    // Codes of every whole A/C/G/T codon slot, then the filed (inner) ones
    // and the sizes of their classes.
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.size(e);
        for (uint64_t o = 0; o + 3 <= L; o += 3) {
            const int code = str2num(g + s + o, 3);
            if (code >= 0) ix.slot[(s + o) / 3] = static_cast<uint32_t>(code);
        }
        // Runs after the loop above has written all codes of the exon, since class_of also reads
        // the codon after the slot. An exon of 12 letters files offsets 3 and 6; offsets 0 and 9
        // serve only as neighbours.
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            const int prev = str2num(g + p - 3, 3), cur = str2num(g + p, 3),
                      next = str2num(g + p + 3, 3);
            if (prev < 0 || cur < 0 || next < 0 || groups[static_cast<size_t>(cur)] < 0) continue;
            uint32_t& rec = ix.slot[p / 3];
            rec |= context_index::filed_bit;
            // An exon that starts at 7 has its inner codons at 10, 13 and so on, so none of its
            // filed slots gets this bit, though they are listed all the same.
            if (p % 3 == 0) rec |= context_index::drawable_bit;
            ++sizes[ix.class_of(p / 3)];
        }
    }
    ix.lists.lay_out_empty(sizes, ix.N / 3 + 1);

    // Second walk in the same order: members in filing order.
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.size(e);
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            if (!(ix.slot[p / 3] & context_index::filed_bit)) continue;
            ix.lists.append(ix.class_of(p / 3), static_cast<uint32_t>(p), ix.slot.data());
        }
    }
}

void write_codes_back(const context_index& ix, const exon_store& store,
                      std::vector<char>& letters) {
    const uint32_t* slot = ix.slot.data();
    char* genome = letters.data();
    for (uint64_t e = 0; e < store.count(); ++e) {
        const uint64_t s = store.start(e), L = store.size(e);
        for (uint64_t o = 3; o + 6 <= L; o += 3) {
            const uint64_t p = s + o;
            const uint32_t rec = slot[p / 3];
            // Unfiled slots keep the letters already there: a codon with a letter other than
            // A/C/G/T has code 0 as well, and writing that would replace the letter.
            if (!(rec & context_index::filed_bit)) continue;
            const int code = rec & context_index::code_mask;
            genome[p] = digit_nt(code >> 4);
            genome[p + 1] = digit_nt(code >> 2);
            genome[p + 2] = digit_nt(code);
        }
    }
}

}  // namespace oligotally
