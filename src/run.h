// A whole run of the tool.
#pragma once

#include "settings.h"

namespace oligotally {

// The start of a run, before any input is read: the defaults, the command
// line, the output base name, the checks of the settings and of the output
// places, and the seed. Returns false when the run ends here with status 0
// (the usage text was printed); throws run_error when it ends with an error.
bool start_run(int argc, const char* const* argv, run_settings& s);

// One whole run on the argument vector; returns the exit status.
int run_oligotally(int argc, const char* const* argv);

// Prints "Counting rand exons in rand genome # g, currently on exon # k".
void print_rand_count_line(int g, int exon);

}  // namespace oligotally
