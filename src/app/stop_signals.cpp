// SIGINT and SIGTERM: a run with checkpoints stops between two attempts and
// writes one; a run without ends as the signal would, leaving no partial
// output file.
#include "app/stop_signals.h"

#include <signal.h>

#include "util/output_file.h"

namespace oligotally {

std::atomic<int> stop_signal{0};

namespace {

bool checkpoints_on = false;

[[noreturn]] void end_by(int sig) {
    discard_partial_files();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(stopped_status(sig));
}

void on_stop_signal(int sig) {
    int expected = 0;
    if (!checkpoints_on || !stop_signal.compare_exchange_strong(expected, sig)) end_by(sig);
}

}  // namespace

void install_stop_handlers(bool checkpoints) {
    checkpoints_on = checkpoints;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

}  // namespace oligotally
