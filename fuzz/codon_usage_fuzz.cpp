// Fuzzes the codon usage reader: the input is the codon usage file, in the
// tool's own layout or the GCG layout. A table that is read is then used as
// the run uses it: the letter map, the codon lookup, translation, the list
// of unlisted codons, and the empirical table written from it, which must
// read back to the same groups.
#include <array>
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "io/codon_usage_file.h"
#include "util/error.h"

using namespace oligotally;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::scratch_path("codons.cu");
    fuzz::write_file(path, data, size);

    codon_usage_table table{};
    try {
        read_codon_usage(path, table);
    } catch (const run_error&) {
        return 0;  // a refused file
    }
    // Whatever was read fits the table: at most 8 codons a group, codons of
    // 3 letters with U read as T (or never read), symbols graphic (or never
    // read).
    for (int g = 0; g < amino_acid_groups; ++g) {
        if (table.num_codons[g] > max_group_codons) __builtin_trap();
        const unsigned char sym = static_cast<unsigned char>(table.aa_letter[g]);
        if (sym != 0 && (sym < 0x21 || sym > 0x7e)) __builtin_trap();
        for (int j = 0; j < table.num_codons[g]; ++j) {
            const size_t len = strnlen(table.codon[g][j], 4);
            if (len != 3 && len != 0) __builtin_trap();
            if (std::strpbrk(table.codon[g][j], "Uu") != nullptr) __builtin_trap();
        }
    }
    letter_map index_map{};
    fill_index_map(table, index_map);
    codon_group_map groups = make_codon_group_map(table, index_map);
    size_t unlisted = 0;
    for (int8_t g : groups) {
        if (g < -1 || g >= amino_acid_groups) __builtin_trap();
        unlisted += g == -1;
    }
    if (unlisted_codons(table).size() != unlisted) __builtin_trap();

    // Some codons counted, some not, so that groups with no count occur.
    std::array<int64_t, 64> counts{};
    for (int c = 0; c < 64; ++c) counts[static_cast<size_t>(c)] = c % 3;
    codon_usage_table empirical{};
    try {
        read_codon_usage(path, empirical);
        write_empirical_codon_usage(counts, path + "_EMPIRICAL", empirical);
    } catch (const run_error&) {
        __builtin_trap();  // the template was just read, so writing must work
    }

    // A table of 21 groups written in the tool's layout reads back the same.
    bool all_groups = true;
    for (int g = 0; g < amino_acid_groups; ++g) all_groups &= empirical.aa_letter[g] != 0;
    if (all_groups) {
        codon_usage_table back{};
        try {
            read_codon_usage(path + "_EMPIRICAL", back);
        } catch (const run_error&) {
            __builtin_trap();
        }
        for (int g = 0; g < amino_acid_groups; ++g) {
            if (back.aa_letter[g] != empirical.aa_letter[g] ||
                back.num_codons[g] != empirical.num_codons[g])
                __builtin_trap();
            for (int j = 0; j < empirical.num_codons[g]; ++j)
                if (std::strcmp(back.codon[g][j], empirical.codon[g][j]) != 0) __builtin_trap();
        }
    }
    return 0;
}
