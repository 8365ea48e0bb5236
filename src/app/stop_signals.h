// Stop signals: SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ, with
// checkpoints or without.
#pragma once

#include <atomic>

namespace oligotally {

// Set by a stop signal (its number) once stop handlers are in place; read by
// the shuffle at every attempt.
extern std::atomic<int> stop_signal;

// Installs handlers for the stop signals (SIGHUP, SIGPIPE and SIGXFSZ only
// when the process was not started with them ignored). With checkpoints the
// first signal only sets stop_signal, so that the run can finish its attempt
// and write a checkpoint; without, it removes the files being written (and
// cuts back the appended ones), removes the lock files, says so on standard
// error and ends the process as the signal would. A second SIGINT, SIGTERM
// or SIGHUP always ends the process at once; so does SIGABRT (an abort),
// after removing the files as above.
void install_stop_handlers(bool checkpoints);

// The exit status of a run stopped by signal sig: 128 + sig.
inline int stopped_status(int sig) { return 128 + sig; }

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", "SIGXFSZ".
const char* signal_name(int sig);

}  // namespace oligotally
