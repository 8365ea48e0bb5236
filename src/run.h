// A whole run of the tool.
#pragma once

namespace oligotally {

// One whole run on the argument vector; returns the exit status.
int run_oligotally(int argc, const char* const* argv);

}  // namespace oligotally
