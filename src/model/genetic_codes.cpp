// The groups of a built-in genetic code.
#include "model/genetic_codes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace oligotally {

const genetic_code* find_genetic_code(int64_t id) {
    for (const genetic_code& code : genetic_codes)
        if (code.id == id) return &code;
    return nullptr;
}

std::string genetic_code_numbers() {
    // Runs of consecutive numbers, as "1 to 6".
    std::vector<std::string> runs;
    // Each pass takes the longest run starting at i, so ids 1, 2, 3, 9 would give "1 to 3" and
    // "9"; this relies on the table being in ascending order.
    for (size_t i = 0; i < genetic_codes.size();) {
        size_t j = i;
        while (j + 1 < genetic_codes.size() && genetic_codes[j + 1].id == genetic_codes[j].id + 1)
            ++j;
        runs.push_back(j == i ? std::to_string(genetic_codes[i].id)
                              : std::to_string(genetic_codes[i].id) + " to " +
                                    std::to_string(genetic_codes[j].id));
        i = j + 1;
    }
    std::string text;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k > 0) text += k + 1 == runs.size() ? " and " : ", ";
        text += runs[k];
    }
    return text;
}

void genetic_code_groups(const genetic_code& code, codon_usage_table& table) {
    static constexpr char order[] = "ACDEFGHIKLMNPQRSTVWY*";
    static constexpr char ncbi_letters[] = "TCAG";  // NCBI's order: T slowest
    // Starts from an empty table, since the loops below write only the cells of codons that are
    // listed.
    table = codon_usage_table{};
    const std::string_view by_context = code.by_context;
    for (int g = 0; g < amino_acid_groups; ++g) {
        table.aa_letter[g] = order[g];
        std::vector<std::string> codons;
        for (int k = 0; k < 64; ++k) {
            if (code.amino_acids[k] != order[g]) continue;
            // The base-4 digits of k pick the letters, first letter slowest: k = 35 has digits 2,
            // 0, 3 and gives ATG.
            const std::string codon = {ncbi_letters[k / 16], ncbi_letters[k / 4 % 4],
                                       ncbi_letters[k % 4]};
            // The blanks between the listed codons keep a three-letter match from straddling two
            // of them.
            if (by_context.find(codon) != std::string_view::npos) continue;
            codons.push_back(codon);
        }
        std::sort(codons.begin(), codons.end());
        table.num_codons[g] = static_cast<int>(codons.size());
        for (size_t j = 0; j < codons.size(); ++j) {
            // Four bytes: the three letters and the terminating zero.
            std::memcpy(table.codon[g][j], codons[j].c_str(), 4);
            // Equal shares that sum to 1, so four codons get 0.25 each; a group left without
            // codons never reaches this division.
            table.freq[g][j] = 1.0 / static_cast<double>(codons.size());
        }
    }
}

}  // namespace oligotally
