// Generated coding sequences for the benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/codon_usage.h"

namespace oligotally {

// Genes from start to stop codon, amino acids drawn evenly, codons by their
// frequency within the group.
inline std::string generate_exons(const codon_usage_table& t, uint64_t letters, uint32_t seed) {
    // The same table, letters and seed give the same text, but only under one standard library,
    // since the distributions' algorithms are left to the implementation.
    std::mt19937_64 rng(seed);
    int stop = -1;
    std::vector<int> sense;
    for (int g = 0; g < amino_acid_groups; ++g) {
        if (t.aa_letter[g] == '*') stop = g;
        else if (t.num_codons[g] > 0) sense.push_back(g);
    }
    // Indexed by group number, so groups without codons keep an unused place and pick needs no
    // second mapping.
    std::vector<std::discrete_distribution<int>> within(amino_acid_groups);
    for (int g = 0; g < amino_acid_groups; ++g)
        if (t.num_codons[g] > 0)
            within[static_cast<size_t>(g)] =
                std::discrete_distribution<int>(t.freq[g], t.freq[g] + t.num_codons[g]);
    auto pick = [&](int g) { return std::string(t.codon[g][within[static_cast<size_t>(g)](rng)]); };
    std::string out;
    uint64_t made = 0;
    // At least one sense group must have codons, or the upper bound falls below 0.
    std::uniform_int_distribution<int> length(100, 1500), aa(0, static_cast<int>(sense.size()) - 1);
    // Only sequence letters count, not headers, and the last gene is finished whole: with
    // three-letter codons, 100 drawn amino acids make 3 + 300 + 3 = 306 letters, so asking for 300
    // can return more.
    for (uint64_t gene = 0; made < letters; ++gene) {
        std::string seq = "ATG";
        for (int k = length(rng); k > 0; --k) seq += pick(sense[static_cast<size_t>(aa(rng))]);
        seq += stop >= 0 ? pick(stop) : "TAA";
        out += ">gene" + std::to_string(gene) + "\n" + seq + "\n";
        made += seq.size();
    }
    return out;
}

}  // namespace oligotally
