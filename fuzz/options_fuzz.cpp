// Fuzzes the option scan: the input, split at zero bytes, is the argument
// vector after the program name. The same vector then goes through the
// run's own start-up, which must not let a refused command line (or one
// that asked for the usage text) go on to the run, and must hand the run
// only settings inside every option's range.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "app/options.h"
#include "app/run.h"
#include "engine/word_counts.h"
#include "util/error.h"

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
    const int argc = static_cast<int>(words.size());

    // The scan alone.
    bool refused = false, usage = false;
    {
        run_settings s;
        set_default_settings(s);
        try {
            usage = process_input_args(argc, argv.data(), s) == scan_outcome::usage;
        } catch (const run_error& e) {
            if (e.status != status_bad_settings) __builtin_trap();
            refused = true;
        }
        if (usage && !(s.usage_requested || s.help_requested || s.man_requested))
            __builtin_trap();
    }

    // The run's start-up on the same vector.
    run_settings s;
    bool goes_on = false;
    try {
        goes_on = start_run(argc, argv.data(), s);
    } catch (const run_error&) {
        // Refused settings or an output place that cannot be written.
    }
    if (!goes_on) return 0;
    if (refused || usage) __builtin_trap();
    if (s.merge) return 0;  // the merge takes its settings from the part files
    if (s.nmer_size < 1 || s.nmer_size > 15 || s.num_random_genomes < 0 ||
        s.random_switches < 0 || s.random_switches > INT32_MAX ||
        (s.numOfExons_given && (s.numOfExons < 1 || s.numOfExons > INT32_MAX)) ||
        (s.maxExonLength_given && (s.maxExonLength < 1 || s.maxExonLength > INT32_MAX)) ||
        s.fasta_filename.empty() || s.codon_usage_filename.empty())
        __builtin_trap();
    // What the run sizes its tables by once the settings are accepted.
    volatile uint64_t cells = word_count(s.nmer_size) * cells_per_word;
    (void)cells;
    return 0;
}
