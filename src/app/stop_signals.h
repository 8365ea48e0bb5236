// Stop signals: SIGINT and SIGTERM, with checkpoints or without.
#pragma once

#include <atomic>

namespace oligotally {

// Set by SIGINT or SIGTERM (the signal's number) once stop handlers are in
// place; read by the shuffle at every attempt.
extern std::atomic<int> stop_signal;

// Installs handlers for SIGINT and SIGTERM. With checkpoints the first
// signal only sets stop_signal, so that the run can finish its attempt and
// write a checkpoint; without, it removes a result file being written (and
// cuts back an appended file) and ends the process as the signal would. A
// second signal always ends the process at once.
void install_stop_handlers(bool checkpoints);

// The exit status of a run stopped by signal sig: 128 + sig.
inline int stopped_status(int sig) { return 128 + sig; }

// "SIGINT", "SIGTERM".
const char* signal_name(int sig);

}  // namespace oligotally
