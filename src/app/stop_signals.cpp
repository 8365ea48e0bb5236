// Stop signals: SIGINT, SIGTERM, SIGHUP (the terminal or the session gone),
// SIGPIPE (standard output's reader gone) and SIGXFSZ (the file size limit
// reached). A run with checkpoints stops between two attempts and writes one;
// a run without ends as the signal would, leaving no partial output file and
// no lock, its randomised exon files cut back.
#include "app/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "app/run_locks.h"
#include "util/output_file.h"

namespace oligotally {

std::atomic<int> stop_signal{0};

namespace {

bool checkpoints_on = false;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGABRT};

void say(const char* text) {
    const size_t n = std::strlen(text);
    if (::write(STDERR_FILENO, text, n) != static_cast<ssize_t>(n)) { /* nothing more to do */ }
}

[[noreturn]] void end_by(int sig) {
    discard_partial_files();
    remove_lock_files_now();
    // Standard error may be the pipe or the file that raised the signal:
    // the line is tried, its failure ignored.
    say("oligotally: Stopped by ");
    say(signal_name(sig));
    say(": the files of this run were removed (the earlier ones kept)\n");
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
    // An abort (an exception no one catches, a failed assertion) ends the
    // process at once, but without leaving its files behind.
    if (sig == SIGABRT) end_by(sig);
    if (!checkpoints_on || !stop_signal.compare_exchange_strong(expected, sig)) end_by(sig);
    // The run goes on to its checkpoint. A write to the pipe or past the
    // size limit would raise the signal again at once: from here on such
    // writes fail (EPIPE, EFBIG) instead.
    if (sig == SIGPIPE || sig == SIGXFSZ) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(sig, &ign, nullptr);
    }
}

}  // namespace

void install_stop_handlers(bool checkpoints) {
    checkpoints_on = checkpoints;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : stop_signals) {
        // A signal the process was started with ignored (nohup, or a caller
        // that takes EPIPE or EFBIG as the error) stays ignored; SIGINT and
        // SIGTERM always stop a run.
        struct sigaction now {};
        if (sig != SIGINT && sig != SIGTERM && sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGABRT: return "SIGABRT";
        default: return "a signal";
    }
}

}  // namespace oligotally
