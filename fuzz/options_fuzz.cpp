// Fuzzes the option scan: the input, split at zero bytes, is the argument
// vector after the program name. The settings then go through the same steps
// a run takes before it allocates anything.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "oligotally.h"

using namespace oligotally;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"oligotally"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(cur);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    run_settings s;
    set_default_settings(s);
    process_input_args(static_cast<int>(words.size()), argv.data(), s);
    compose_output_base_name(s);
    try {
        check_settings(s);
        if (s.nmer_size > 15 || s.fasta_filename.empty() || s.codon_usage_filename.empty())
            __builtin_trap();
        // What the run sizes its tables by once the settings are accepted.
        volatile uint64_t cells = word_count(s.nmer_size) * cells_per_word;
        (void)cells;
    } catch (const run_error&) {
        // Refused settings: the expected outcome for most inputs.
    }
    return 0;
}
