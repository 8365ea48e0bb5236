// Run settings: the defaults and the names derived from the settings.
#include "model/settings.h"

#include <string>

namespace oligotally {

void set_default_settings(run_settings& s) {
    s.nmer_size = 6;
    s.num_random_genomes = 20;
    s.random_switches = 3;
}

// Appends in place, so a second call would add the suffix twice; out_base keeps the bare name.
void compose_output_base_name(run_settings& s) {
    s.out_filename += "_RESULTS_";
    s.out_filename += std::to_string(s.nmer_size);
    s.out_filename += s.reverse_complement == 1 ? "_DNA_CODE" : "_RNA_CODE";
}

uint64_t word_count(int n) {
    if (n < 0) return 0;
    // Two bits per letter: n = 6 gives 1 << 12 = 4096. n must stay below 32, the shift being
    // undefined from 64 on.
    return uint64_t{1} << (2 * n);
}

std::string empirical_file_name(const run_settings& s) {
    if (s.genetic_code != 0)
        return s.out_base + "_gc" + std::to_string(s.genetic_code) + "_EMPIRICAL";
    return s.codon_usage_filename + "_EMPIRICAL";
}

}  // namespace oligotally
