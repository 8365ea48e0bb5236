// Every number of a checkpoint within what a run can have written.
#include "io/checkpoint_ranges.h"

#include <cstdint>
#include <string>

#include "engine/random.h"
#include "util/error.h"

namespace oligotally {

// Checks the -prg sizes first and then the chains in order, throwing at the first value out of
// range, so one error names one field. It only reads the data, and a return without an exception
// means that every test here passed.
void check_checkpoint_ranges(const std::string& path, const checkpoint_data& d) {
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path + " is damaged: " + why +
                                                 "; refusing to resume from it");
    };
    // The value -1 passes, since it stands for a genome without a -prg file.
    for (size_t k = 0; k < d.prg_sizes.size(); ++k)
        if (d.prg_sizes[k] < -1)
            refuse("it records " + std::to_string(d.prg_sizes[k]) + " bytes for -prg file " +
                   std::to_string(k));
    for (size_t i = 0; i < d.chains.size(); ++i) {
        const chain_checkpoint& c = d.chains[i];
        const std::string chain = "chain " + std::to_string(i);
        // The sign tests come first so that the subtraction cannot overflow, and the sum is never
        // formed in 32 bits: a first_genome of 2147483600 leaves room for 47 genomes.
        if (c.first_genome < 0 || c.genomes < 0 || c.genomes > INT32_MAX - c.first_genome)
            refuse(chain + " makes genomes " + std::to_string(c.first_genome) + " to " +
                   std::to_string(int64_t{c.first_genome} + c.genomes));
        // Equality is allowed: it is a chain that has finished.
        if (c.genomes_done < 0 || c.genomes_done > c.genomes)
            refuse(chain + " has finished " + std::to_string(c.genomes_done) + " of its " +
                   std::to_string(c.genomes) + " genomes");
        if (c.round < 0) refuse(chain + " is in round " + std::to_string(c.round));
        if (!random_source::reachable(c.random))
            refuse(chain + "'s random source holds a state its generator never reaches");
        for (const saved_mark& m : c.marks)
            if (m.mark.rounds_left < 0)
                refuse(chain + " holds a progress line with " +
                       std::to_string(m.mark.rounds_left) + " rounds left");
    }
}

}  // namespace oligotally
