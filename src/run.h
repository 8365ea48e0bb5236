// A whole run of the tool.
#pragma once

namespace oligotally {

// One whole run on the argument vector; returns the exit status.
int run_oligotally(int argc, const char* const* argv);

// Prints "Counting rand exons in rand genome # g, currently on exon # k".
void print_rand_count_line(int g, int exon);

}  // namespace oligotally
