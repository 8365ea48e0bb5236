// The exon store: every exon's letters, laid end to end, and its name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace oligotally {

// All exons laid end to end in file order: exon k holds the genome positions
// start(k) .. cum(k) - 1. Sequences are folded to upper case (a, c, g, t only).
struct exon_store {
    std::vector<char> genome;                          // N letters
    std::vector<uint64_t> real_exon_lengths_cumulative;  // cum(k)
    std::vector<char> names;                           // name lines, end to end
    std::vector<uint64_t> name_ends;                   // end of name k in names
    uint64_t exons_with_other_letters = 0;  // exons holding a non-ACGT byte
    uint64_t exons_of_partial_codons = 0;   // exons whose length is no multiple of 3
    uint64_t first_of_partial_codons = 0;   // the first of them

    uint64_t count() const { return real_exon_lengths_cumulative.size(); }
    // N: the letters of all exons (the layout's, also once genome was handed on).
    uint64_t length() const {
        return real_exon_lengths_cumulative.empty() ? 0 : real_exon_lengths_cumulative.back();
    }
    uint64_t start(uint64_t k) const {
        return k == 0 ? 0 : real_exon_lengths_cumulative[k - 1];
    }
    uint64_t size(uint64_t k) const { return real_exon_lengths_cumulative[k] - start(k); }
    std::string_view sequence(uint64_t k) const { return sequence_in(genome, k); }
    // Exon k in letters laid out as genome is (a randomised genome's).
    std::string_view sequence_in(const std::vector<char>& letters, uint64_t k) const {
        return {letters.data() + start(k), size(k)};
    }
    std::string_view name(uint64_t k) const {
        uint64_t b = k == 0 ? 0 : name_ends[k - 1];
        return {names.data() + b, name_ends[k] - b};
    }
    // Appends one record; the sequence is folded and scanned for other letters.
    void add(std::string_view name_line, std::string_view sequence_line);
};

}  // namespace oligotally
