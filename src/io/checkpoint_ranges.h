// The checks of a checkpoint's fields that need no run to compare with.
#pragma once

#include <string>

#include "io/checkpoint_file.h"

namespace oligotally {

// The checks of read_checkpoint that need no run to compare with: every
// number within what a run can have written (genome ranges, genomes done,
// the round, -prg sizes, the random sources' states, progress lines).
// Throws run_error (status 2, naming the file and the field).
void check_checkpoint_ranges(const std::string& path, const checkpoint_data& d);

}  // namespace oligotally
