// The exon store.
#include "model/exon_store.h"

namespace oligotally {

void exon_store::add(std::string_view name_line, std::string_view sequence_line) {
    // A zero byte ends a stored line, as it ends the string it is kept in.
    bool other = false;
    size_t nul = sequence_line.find('\0');
    if (nul != std::string_view::npos) {
        sequence_line = sequence_line.substr(0, nul);
        other = true;
    }
    name_line = name_line.substr(0, name_line.find('\0'));

    names.insert(names.end(), name_line.begin(), name_line.end());
    name_ends.push_back(names.size());

    for (char c : sequence_line) {
        switch (c) {
            case 'a': c = 'A'; break;
            case 'c': c = 'C'; break;
            case 'g': c = 'G'; break;
            case 't': c = 'T'; break;
            case 'A': case 'C': case 'G': case 'T': break;
            default: other = true; break;
        }
        genome.push_back(c);
    }
    real_exon_lengths_cumulative.push_back(genome.size());
    if (other) ++exons_with_other_letters;
    if (sequence_line.size() % 3 != 0 && exons_of_partial_codons++ == 0)
        first_of_partial_codons = count() - 1;
}

}  // namespace oligotally
