// A run's identity: every setting and input that decides what a run writes,
// as name/value pairs, so that a checkpoint is resumed only by the run that
// made it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/settings.h"

namespace oligotally {

// What identifies a run: name/value pairs in a fixed order.
using run_identity = std::vector<std::pair<std::string, std::string>>;

// The identity of a run with these settings on these inputs. `seed` is the
// seed the first chain starts from (the clock reading form); the checksums
// are those of the exon file and the codon usage file. Throws run_error
// (status 1) when an input file cannot be read.
run_identity make_run_identity(const run_settings& s, int64_t seed);

// Compares a checkpoint's identity with this run's; throws run_error
// (status 2) naming the file and the first setting or input that differs.
// A run without -seed takes the checkpoint's seed: "seed" is compared only
// when the run was given one.
void check_identity(const std::string& path, const run_identity& saved,
                    const run_identity& now, bool seed_given);

// The seed recorded in an identity.
int64_t identity_seed(const run_identity& id);

}  // namespace oligotally
