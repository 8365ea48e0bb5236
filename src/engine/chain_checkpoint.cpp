// A chain's saved state: its class lists and codes copied out of the index
// and put back into an index built over the real exons.
#include "engine/chain_checkpoint.h"

#include <algorithm>
#include <string>

#include "util/error.h"

namespace oligotally {

// Saves a chain's codon codes and the ordered members of its class lists, and puts them back into
// an index built over the same exons. The lists are flattened into pairs of class and size, in
// ascending class order, and one array of members cut up by those sizes. Restoring checks the
// codes first, then the lists against those codes, and rebuilds the lists only when everything
// fits.
void save_class_lists(const context_index& ix, chain_checkpoint& state) {
    state.codes.resize(ix.slot.size());
    for (size_t k = 0; k < ix.slot.size(); ++k)
        state.codes[k] = ix.slot[k] & context_index::code_mask;
    state.lists.clear();
    state.members.clear();
    for (uint32_t c = 0; c < ix.lists.count(); ++c) {
        const class_lists::list& l = ix.lists[c];
        if (l.size == 0) continue;
        state.lists.emplace_back(c, l.size);
        for (const uint64_t q : ix.lists.members(c)) state.members.push_back(static_cast<uint32_t>(q));
    }
}

void restore_class_lists(const std::string& path, const chain_checkpoint& state, context_index& ix,
                         const exon_store& store, std::vector<char>& letters) {
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " does not fit these exons (" + why +
                                                 "); refusing to resume from it");
    };
    constexpr uint8_t mask = context_index::code_mask;
    if (state.codes.size() != ix.slot.size())
        refuse(std::to_string(state.codes.size()) + " codon slots saved, " +
               std::to_string(ix.slot.size()) + " here");
    uint64_t filed = 0;
    for (size_t k = 0; k < ix.slot.size(); ++k) {
        const uint32_t rec = ix.slot[k];
        const uint8_t code = state.codes[k];
        // Checked first because code indexes the 64 entries of group_of_codon below.
        if (code > mask) refuse("codon slot " + std::to_string(k) + " holds no codon code");
        if (!(rec & context_index::filed_bit)) {
            if (code != (rec & mask))
                refuse("codon slot " + std::to_string(k) + " changed, but it never moves");
            continue;
        }
        ++filed;
        if (ix.group_of_codon[code] != ix.group_of_codon[rec & mask])
            refuse("codon slot " + std::to_string(k) + " holds a codon of another amino acid");
    }
    // The flags stay and only the code bits change. All codes must be in place before members are
    // checked, since class_of also reads the slots on both sides of a key.
    for (size_t k = 0; k < ix.slot.size(); ++k)
        ix.slot[k] = (ix.slot[k] & ~uint32_t{mask}) | state.codes[k];

    // Every filed slot in exactly one list, the list of its class.
    uint64_t total = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < state.lists.size(); ++i) {
        const auto [cls, size] = state.lists[i];
        // Classes must rise strictly, which also rules out a class listed twice. The first entry
        // is exempt because previous starts at 0, itself a valid class.
        if (cls >= context_index::class_count || (i > 0 && cls <= previous) || size == 0)
            refuse("class list " + std::to_string(i) + " is out of order");
        previous = cls;
        total += size;
    }
    // The first equality keeps m inside members below. The second, with repeats refused, means no
    // filed slot is left out.
    if (total != state.members.size() || total != filed)
        refuse(std::to_string(state.members.size()) + " list members saved for " +
               std::to_string(filed) + " movable codons");
    std::vector<uint64_t> seen(ix.slot.size() / 64 + 1, 0);
    const std::vector<uint64_t>& cum = store.real_exon_lengths_cumulative;
    size_t m = 0;
    for (const auto& [cls, size] : state.lists) {
        for (uint32_t j = 0; j < size; ++j, ++m) {
            const uint32_t q = state.members[m];
            const uint64_t key = q / 3;
            bool ok = q < store.length() && (ix.slot[key] & context_index::filed_bit) &&
                      !((seen[key >> 6] >> (key & 63)) & 1);
            if (ok) {
                // cum holds exon ends, so the number of ends at or below q is its exon: with ends
                // 300 and 500, q = 300 gives exon 1. Three positions share a key, and the
                // remainder test accepts only the one that starts a codon.
                const uint64_t e = static_cast<uint64_t>(
                    std::upper_bound(cum.begin(), cum.end(), uint64_t{q}) - cum.begin());
                ok = e < store.count() && (q - store.start(e)) % 3 == 0;
            }
            if (!ok) refuse("list member " + std::to_string(q) + " is no movable codon, or twice");
            seen[key >> 6] |= uint64_t{1} << (key & 63);
            if (ix.class_of(key) != cls)
                refuse("list member " + std::to_string(q) + " is in another class's list");
        }
    }
    // Every list laid out afresh, its members appended in the saved order.
    std::vector<uint32_t> sizes(context_index::class_count, 0);
    for (const auto& [cls, size] : state.lists) sizes[cls] = size;
    ix.lists.lay_out_empty(sizes, ix.N / 3 + 1);
    m = 0;
    // Append order becomes list order, and a switch picks its partner by place in the list, so
    // another order would change how the chain goes on.
    for (const auto& [cls, size] : state.lists)
        for (uint32_t j = 0; j < size; ++j) ix.lists.append(cls, state.members[m++], ix.slot.data());
    write_codes_back(ix, store, letters);
}

}  // namespace oligotally
