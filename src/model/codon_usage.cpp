// The codon usage table's maps: group symbol to group, codon to group, the
// codons no group lists, and codon counting.
#include "model/codon_usage.h"

#include <cstring>

#include "model/word_codes.h"

namespace oligotally {

// Builds the same codon lookup that make_codon_group_map() gives its other callers and collects
// the codes it marks with a negative group.
std::vector<std::string> unlisted_codons(const codon_usage_table& table) {
    letter_map index_map{};
    fill_index_map(table, index_map);
    const codon_group_map groups = make_codon_group_map(table, index_map);
    std::vector<std::string> unlisted;
    for (int code = 0; code < 64; ++code) {
        if (groups[static_cast<size_t>(code)] >= 0) continue;
        char nt[4];
        num2str(code, 3, nt);
        unlisted.emplace_back(nt);
    }
    return unlisted;
}

void fill_index_map(const codon_usage_table& table, letter_map& index_map) {
    // Sets only the entries of the table's symbols; the others keep what the caller put there, so
    // the map should come in zeroed.
    for (int g = 0; g < amino_acid_groups; ++g)
        index_map[static_cast<unsigned char>(table.aa_letter[g])] = g;
}

codon_group_map make_codon_group_map(const codon_usage_table& table,
                                     const letter_map& index_map) {
    codon_group_map groups;
    for (int code = 0; code < 64; ++code) {
        char nt[4];
        num2str(code, 3, nt);
        char aa = '\0';
        bool listed = false;
        // The search does not stop at a match, which is what lets the last group listing a codon
        // win.
        for (int g = 0; g < amino_acid_groups; ++g)
            for (int j = 0; j < table.num_codons[g]; ++j)
                if (std::strncmp(nt, table.codon[g][j], 3) == 0) {
                    aa = table.aa_letter[g];
                    listed = true;
                }
        // The group goes through its symbol, not through g: if groups 4 and 9 share a symbol, a
        // codon listed in group 4 gets 9.
        groups[static_cast<size_t>(code)] =
            listed ? static_cast<int8_t>(index_map[static_cast<unsigned char>(aa)]) : -1;
    }
    return groups;
}

void count_codons(std::string_view sequence, codon_counts& counts) {
    // One or two letters left at the end are passed over: a length of 8 gives codons at 0 and 3.
    for (size_t o = 0; o + 3 <= sequence.size(); o += 3) {
        int code = 0;
        bool whole = true;
        for (size_t i = o; i < o + 3; ++i) {
            unsigned char c = static_cast<unsigned char>(sequence[i]);
            if (c == 'a' || c == 'c' || c == 'g' || c == 't')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            int d = nt_digit(c);
            if (d < 0) whole = false;
            // Reads the codon as a base 4 number: digits 0, 3, 2 give 14. Another letter adds 0
            // merely to keep the code in range, as whole then bars the codon from being counted.
            code = code * 4 + (d < 0 ? 0 : d);
        }
        if (whole) ++counts[static_cast<size_t>(code)];
    }
}

}  // namespace oligotally
