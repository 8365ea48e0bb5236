// Lock files beside a run's outputs.
#include "app/run_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/result_files.h"
#include "model/settings.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/paths.h"

namespace oligotally {

namespace {

// The lock files held now, for a signal handler: a slot's path is filled
// before its descriptor is published, and withdrawn before it is let go.
struct lock_slot {
    char path[4096];
    std::atomic<int> fd{-1};
};
lock_slot lock_slots[64];

void publish(const std::string& path, int fd) {
    if (path.size() >= sizeof lock_slots[0].path) return;
    for (lock_slot& slot : lock_slots) {
        if (slot.fd.load() >= 0) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.fd.store(fd);
        return;
    }
}

void withdraw(int fd) {
    for (lock_slot& slot : lock_slots)
        if (slot.fd.load() == fd) slot.fd.store(-1);
}

// Locks bytes first .. first + count - 1 of fd for writing (count 0: the
// whole file, however long); false when another process holds any of them.
bool try_lock(int fd, int64_t first, int64_t count) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(first);
    fl.l_len = static_cast<off_t>(count);
    while (::fcntl(fd, F_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        return false;
    }
    return true;
}

// The process holding a lock over those bytes, 0 when none is known.
pid_t holder(int fd, int64_t first, int64_t count) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(first);
    fl.l_len = static_cast<off_t>(count);
    if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return 0;
    return fl.l_pid;
}

// Removes the lock file when no other process holds any of it (taking the
// whole of it first, so that no one takes it between the test and the
// removal), then closes it.
void let_go(const char* path, int fd) {
    if (try_lock(fd, 0, 0)) ::unlink(path);
    ::close(fd);
}

}  // namespace

void run_locks::take(const std::string& name, const char* what, int64_t first, int64_t count) {
    const std::string path = name + ".lock";
    auto fail = [&](const std::string& why) {
        throw run_error(status_file_error,
                        "Error: cannot make lock file " + path + " for " + what + " " + name + ": " + why);
    };
    // A lock file removed by the run that held it between our open and our
    // lock is no longer the lock: open the name again.
    for (int attempt = 0;; ++attempt) {
        // Written to (the process number), so only a regular file with one
        // name: never through a link, never a file that has another name.
        const file_in_place lock_file = open_in_place(path, O_RDWR | O_CREAT);
        if (lock_file.fd < 0)
            fail(lock_file.refusal != nullptr ? std::string("it ") + lock_file.refusal +
                                                    "; remove it and run again"
                                              : std::string(std::strerror(lock_file.error)));
        const int fd = lock_file.fd;
        const struct stat& st = lock_file.st;
        for (const held& h : held_)
            if (h.dev == st.st_dev && h.ino == st.st_ino) {
                // Already ours under another name. Closing this descriptor
                // would let go of the process's lock on the file, so it is
                // kept open until the first one is let go.
                held_.push_back({path, fd, st.st_dev, st.st_ino, true});
                return;
            }
        if (!try_lock(fd, first, count)) {
            const pid_t pid = holder(fd, first, count);
            ::close(fd);
            throw run_error(status_bad_settings,
                            "Error: " + std::string(what) + " " + name + " is in use by " +
                                (pid > 0 ? "process " + std::to_string(pid)
                                         : std::string("another process")) +
                                " (lock file " + path +
                                "): refusing to write beside it; wait for that run to end");
        }
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            if (attempt < 100) continue;
            fail(std::strerror(EAGAIN));
        }
        if (count == 0) {
            // The process holding the whole name, for whoever looks.
            char pid[32];
            const int n = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid, static_cast<size_t>(n), 0) != n) {
                /* the lock holds without the note */
            }
        }
        held_.push_back({path, fd, st.st_dev, st.st_ino, false});
        publish(held_.back().path, fd);
        return;
    }
}

void run_locks::take_where_writable(const std::string& name, const char* what) {
    const std::string dir = directory_of(name);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(dir.c_str(), W_OK | X_OK) != 0)
        return;
    take(name, what);
}

void run_locks::release() {
    // In the order taken: a name's first descriptor goes before any second
    // one, so that the lock lasts until its file is removed.
    for (held& h : held_) {
        if (h.second) {
            ::close(h.fd);
            continue;
        }
        withdraw(h.fd);
        let_go(h.path.c_str(), h.fd);
    }
    held_.clear();
}

void remove_lock_files_now() {
    for (lock_slot& slot : lock_slots) {
        const int fd = slot.fd.load();
        if (fd >= 0 && try_lock(fd, 0, 0)) ::unlink(slot.path);
    }
}

void lock_run_outputs(const run_settings& s, int64_t first_genome, int64_t genomes, run_locks& locks) {
    locks.take(s.out_filename, "output base");
    if (!s.checkpoint_filename.empty()) locks.take(s.checkpoint_filename, "checkpoint");
    // The measured codon usage table: the chains of one run started as
    // separate jobs write it alike, each locking its own chain's number.
    if (s.create_empirical_codon_usage) {
        if (s.chain_given)
            locks.take(empirical_file_name(s), "-cec table", s.chain, 1);
        else
            locks.take(empirical_file_name(s), "-cec table");
    }
    // The page locks its TSV with it.
    if (!s.report_filename.empty()) locks.take(s.report_filename, "report");
    if (s.print_random_genomes) {
        // One chain of several writes its own genomes' files only.
        if (!s.chain_given)
            locks.take(s.random_genome_filename, "-prg base");
        else if (genomes > 0)
            locks.take(s.random_genome_filename, "-prg base", first_genome, genomes);
    }
    if (!s.write_cds_filename.empty()) locks.take(s.write_cds_filename, "-write-cds file");
}

}  // namespace oligotally
