// Fuzzes the exon file reader. The first byte selects whether "-numExons"
// and "-maxExon" are given, whether both strands are counted and the word
// length; the next two bytes are the two values (signed); the rest is the
// exon file. Every exon read is then counted, as the run counts the real
// genome.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "oligotally.h"

using namespace oligotally;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t control = data[0];
    const std::string& path = fuzz::scratch_path("exons.fa");
    fuzz::write_file(path, data + 3, size - 3);

    run_settings s;
    set_default_settings(s);
    s.fasta_filename = path;
    if (control & 1) {
        s.numOfExons = static_cast<int8_t>(data[1]);
        s.numOfExons_given = true;
    }
    if (control & 2) {
        s.maxExonLength = static_cast<int8_t>(data[2]);
        s.maxExonLength_given = true;
    }
    s.reverse_complement = (control >> 2) & 1;
    s.nmer_size = (control >> 3) & 3;  // 0..3: the empty word included

    exon_store store;
    try {
        read_exon_file(s, store);
    } catch (const run_error&) {
        return 0;  // a refused file
    }
    // What the rest of the run relies on: exactly numOfExons records, no line
    // beyond maxExonLength, lengths adding up, sequences folded.
    if (store.count() != static_cast<uint64_t>(s.numOfExons) || store.length() == 0)
        __builtin_trap();
    uint64_t total = 0;
    for (uint64_t k = 0; k < store.count(); ++k) {
        const std::string_view seq = store.sequence(k);
        if (seq.size() > static_cast<uint64_t>(s.maxExonLength) ||
            store.name(k).size() > static_cast<uint64_t>(s.maxExonLength))
            __builtin_trap();
        for (char c : seq)
            if (c == 'a' || c == 'c' || c == 'g' || c == 't') __builtin_trap();
        total += seq.size();
    }
    if (total != store.length()) __builtin_trap();
    warn_other_letters(s, store);
    std::vector<int32_t> table(word_count(s.nmer_size) * cells_per_word);
    for (uint64_t k = 0; k < store.count(); ++k)
        update_nmer_count(store.sequence(k), table.data(), s);
    return 0;
}
