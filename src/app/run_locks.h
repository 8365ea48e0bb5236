// Locks a run holds on the names it writes under, so that two processes
// never write the same files at once.
//
// Each name has a lock file beside it (NAME.lock) holding a POSIX record
// lock (fcntl): the whole file for a name the run writes alone, or a range
// of genome numbers for the randomised exon files of one chain of several,
// so that the chains of one run may write under one base side by side. The
// lock goes with the process: a killed run leaves no lock that stops the
// next one (only, at worst, the empty lock file). A run that ends removes
// its lock files, unless another process still holds a range in one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace oligotally {

struct run_settings;

class run_locks {
public:
    run_locks() = default;
    run_locks(const run_locks&) = delete;
    run_locks& operator=(const run_locks&) = delete;
    ~run_locks() { release(); }

    // Locks name (its lock file is name + ".lock"): the whole of it, or with
    // count > 0 the genome numbers first .. first + count - 1 only. `what`
    // says in the refusal what the name is ("output base"). Throws run_error
    // with status 2, naming the lock file and the process that holds it,
    // when another process holds an overlapping lock; status 1 when the
    // lock file cannot be made. A name this run has locked already is
    // passed over.
    void take(const std::string& name, const char* what, int64_t first = 0, int64_t count = 0);

    // As take(), but a lock file that cannot be made because its directory
    // is missing or cannot be written is passed over: the write itself then
    // fails, with its own message.
    void take_where_writable(const std::string& name, const char* what);

    // Removes the lock files this run may remove and lets go of the locks.
    void release();

private:
    struct held {
        std::string path;
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
        bool second = false;  // a second name of a file held already
    };
    std::vector<held> held_;
};

// The locks of a run with these settings: the output base, the checkpoint,
// the measured codon usage table (-cec), the report (its page and TSV), the
// randomised exon files' base (a -merge locks its output base and report
// once it has read the parts' headers; -report -from and -compare lock their
// report).
void lock_run_outputs(const run_settings& s, int64_t first_genome, int64_t genomes, run_locks& locks);

// Removes every lock file of the process's runs; safe in a signal handler.
void remove_lock_files_now();

}  // namespace oligotally
