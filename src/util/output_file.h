// Output files that appear whole or not at all.
//
// An output_file is written under a temporary name beside its final one
// (NAME.tmp), flushed and synced to the disk when it is closed, and only
// then renamed onto NAME: a reader, or a run killed at any moment, sees the
// previous file or the complete new one, never a part. The rename replaces
// whatever the name was (a symbolic link included: its target is never
// written). It remembers its first write error, so that a full disk or a
// failed close is reported instead of leaving a file that looks complete.
//
// While an output_batch is open, closed files wait for it: the batch renames
// them all when the run has succeeded, and removes them when it fails, so
// that a failed run leaves an earlier run's files as they were.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/paths.h"
#include "util/test_pause.h"

namespace oligotally {

// The temporary files that exist at this moment, so that a signal handler
// can remove them before the process ends (see output_file.cpp).
struct partial_file;

// Takes a slot holding a copy of path; never in a signal handler.
partial_file* register_partial(const std::string& path);

// Gives the slot back and sets it to nullptr; nullptr is ignored.
void unregister_partial(partial_file*& slot);

// Takes a slot for a file renamed already that a run ending by a signal
// puts back: cut back to `size` bytes (removed when size is -1), if the name
// still holds that file (device and inode). Never in a signal handler.
partial_file* register_cut_back(const std::string& path, off_t size, dev_t dev, ino_t ino);

// Removes every registered temporary file and puts back every registered
// renamed one; safe in a signal handler.
void discard_partial_files();

// A file the tool changes where it is (appends to, cuts back, locks): opened
// without following a symbolic link, and then only when it is a regular file
// that has no other name, so that nothing outside the output place is ever
// changed through a link. fd -1 when it is not open: `error` holds errno
// (ENOENT: there is no file) or `refusal` says why it is refused.
struct file_in_place {
    int fd = -1;
    int error = 0;
    const char* refusal = nullptr;  // "is a symbolic link", ...
    struct stat st {};
};

// Opens path so (flags as open(2) takes them; O_NOFOLLOW, O_NONBLOCK and
// O_CLOEXEC are added) and checks it. A file that is not regular is refused
// unless accept_other is set (then it is open, for the caller to look at).
file_in_place open_in_place(const std::string& path, int flags, mode_t mode = 0666,
                            bool accept_other = false);

// "-prg file g_1.fas is a symbolic link": the refusal as a message's end.
inline std::string in_place_reason(const file_in_place& f) {
    if (f.refusal != nullptr) return f.refusal;
    return std::strerror(f.error != 0 ? f.error : EIO);
}

// Puts back a file renamed onto path: cut back to size bytes (removed when
// size is -1), only if path still holds the file dev/ino. Safe in a signal
// handler.
void put_back_renamed(const char* path, off_t size, dev_t dev, ino_t ino);

// The temporary name a file is written under.
inline std::string temporary_name(const std::string& path) { return path + ".tmp"; }

// Syncs the directory holding path, so that a rename in it reaches the disk.
inline void sync_directory_of(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0) { /* some file systems cannot sync a directory */ }
    ::close(fd);
}

class output_batch;

// The batch closed files wait for, nullptr when each is renamed at its close.
inline std::atomic<output_batch*> open_output_batch{nullptr};

// A temporary file that is complete: renamed onto its name, or removed.
struct finished_file {
    std::string temporary, path;
    partial_file* slot = nullptr;
};

// A file renamed already that a failed run puts back: its earlier size (-1:
// it did not exist), the file renamed onto the name, and the slot that puts
// it back when a signal ends the run.
struct renamed_file {
    std::string path;
    off_t size = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    partial_file* slot = nullptr;
};

// The files a run finishes, renamed together when it succeeds. Also the
// randomised exon files it has already renamed, with the size each had
// before, so that a failed run can put them back.
class output_batch {
public:
    output_batch() { open_output_batch.store(this); }
    output_batch(const output_batch&) = delete;
    output_batch& operator=(const output_batch&) = delete;
    ~output_batch() {
        open_output_batch.store(nullptr);
        discard();
    }

    void add(finished_file f) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.push_back(std::move(f));
    }
    // A file renamed already (the file dev/ino now at path) that is put
    // back when the run fails or a signal ends it: cut to `size` bytes, or
    // removed when it did not exist (size -1).
    void renamed(const std::string& path, off_t size, dev_t dev, ino_t ino) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keep_renamed_) return;
        renamed_.push_back({path, size, dev, ino, register_cut_back(path, size, dev, ino)});
    }
    // The run keeps what it renamed even when it fails (a checkpoint
    // records it); called before anything is renamed.
    void keep_renamed() { keep_renamed_ = true; }

    // Renames every waiting file onto its name, in the order closed; false
    // with the reason and the name of the first that could not be renamed.
    bool commit(std::string& failed_path, int& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t k = 0; k < files_.size(); ++k) {
            finished_file& f = files_[k];
            if (::rename(f.temporary.c_str(), f.path.c_str()) != 0) {
                error = errno;
                failed_path = f.path;
                files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(k));
                return false;
            }
            unregister_partial(f.slot);
            pause_point_for_tests(pause_place::file);
        }
        if (!files_.empty()) sync_directory_of(files_.back().path);
        files_.clear();
        for (renamed_file& r : renamed_) unregister_partial(r.slot);
        renamed_.clear();
        return true;
    }

    // commit(), or run_error (status 1) naming the file that could not be
    // renamed onto its name; the files not renamed are then removed.
    void commit_or_throw() {
        std::string path;
        int error = 0;
        if (!commit(path, error))
            throw run_error(status_file_error, "Error: could not rename " + temporary_name(path) +
                                                   " onto " + path + ": " + std::strerror(error));
    }

    // Removes every waiting file, and puts back the renamed ones.
    void discard() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (finished_file& f : files_) {
            ::unlink(f.temporary.c_str());
            unregister_partial(f.slot);
        }
        files_.clear();
        for (renamed_file& r : renamed_) {
            put_back_renamed(r.path.c_str(), r.size, r.dev, r.ino);
            unregister_partial(r.slot);
        }
        renamed_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<finished_file> files_;
    std::vector<renamed_file> renamed_;
    bool keep_renamed_ = false;
};

// Renames the files waiting for the open batch, if one is open; run_error
// as commit_or_throw.
inline void commit_open_outputs() {
    if (output_batch* batch = open_output_batch.load()) batch->commit_or_throw();
}

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    // Opens a temporary file for path with an fopen mode: "w" starts it
    // empty, "a" with the bytes path holds now (its new bytes follow them).
    // False (reason()) on failure; a directory at path is refused here. The
    // temporary file is path + ".tmp" unless another name is given (for a
    // file that several processes of one run write alike).
    bool open(const std::string& path, const char* mode, const std::string& temporary = {}) {
        path_ = path;
        temporary_ = temporary.empty() ? temporary_name(path) : temporary;
        error_ = 0;
        refusal_ = nullptr;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error_ = EISDIR;
            return false;
        }
        // A temporary file an earlier, killed run left behind (or anything
        // else of that name) goes first: the file is made afresh, never
        // written through a link.
        ::unlink(temporary_.c_str());
        // The slot is taken before the file is made, so that a signal ending
        // the run at any moment after the file exists finds it there (a
        // signal sent while the file is being made arrives just after).
        slot_ = register_partial(temporary_);
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error_ = errno;
            unregister_partial(slot_);
            return false;
        }
        file_ = ::fdopen(fd, "w");
        if (file_ == nullptr) {
            error_ = errno;
            ::close(fd);
            discard();
            return false;
        }
        size_before_ = -1;
        if (mode[0] == 'a' && !copy_existing()) {
            discard();
            return false;
        }
        return true;
    }

    void write(const char* data, size_t size) {
        if (error_ == 0 && size > 0 && std::fwrite(data, 1, size, file_) != size)
            error_ = errno != 0 ? errno : EIO;
    }
    void write(const std::string& s) { write(s.data(), s.size()); }

    // Flushes, syncs and closes the temporary file; true when every write
    // and the close succeeded. The file then waits for the open batch, or
    // without one is renamed onto its name at once. On failure the
    // temporary file is removed and path is untouched.
    bool close() {
        if (!finish_temporary()) return false;
        output_batch* batch = open_output_batch.load();
        if (batch != nullptr) {
            batch->add({temporary_, path_, slot_});
            slot_ = nullptr;
            temporary_.clear();
            return true;
        }
        return rename_now();
    }

    // Closes as close() does, but renames the file at once even while a
    // batch is open (a batch puts it back to its earlier size when the run
    // fails).
    bool close_and_rename() {
        if (!finish_temporary()) return false;
        // Recorded before the rename, so that a signal at any moment after
        // it finds the file to put back (before it, the name does not hold
        // this file yet, and nothing is put back).
        if (output_batch* batch = open_output_batch.load())
            batch->renamed(path_, size_before_, dev_, ino_);
        return rename_now();
    }

    // For a file that is renamed on its own, whatever batch is open (a
    // checkpoint): finish() flushes, syncs and closes the temporary file
    // (false, the temporary file removed, when a write or the close
    // failed); rename_alone() then renames it onto path (false, the
    // temporary file removed, when the rename failed).
    bool finish() { return finish_temporary(); }
    bool rename_alone() { return rename_now(); }
    const std::string& temporary() const { return temporary_; }

    // Removes the temporary file (path is untouched); nothing after close().
    void discard() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        unregister_partial(slot_);
    }

    std::string reason() const {
        if (refusal_ != nullptr) return refusal_;
        return std::strerror(error_ != 0 ? error_ : EIO);
    }
    const std::string& path() const { return path_; }

private:
    // Flushes, syncs and closes the temporary file; false (the temporary
    // file removed) when a write, the flush, the sync or the close failed.
    bool finish_temporary() {
        if (file_ == nullptr) return false;
        if (std::fflush(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        if (error_ == 0 && ::fsync(fileno(file_)) != 0) error_ = errno;
        struct stat st {};
        if (::fstat(fileno(file_), &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        file_ = nullptr;
        if (error_ != 0) {
            discard();
            return false;
        }
        pause_point_for_tests(pause_place::file);
        return true;
    }
    // The bytes path holds now, at the start of the temporary file, which
    // takes the file's permissions too. Only a regular file has bytes to
    // keep: a device or a pipe at the name is replaced, never read. A link
    // at the name is refused: a symbolic link would copy its target (which
    // may be anyone's file) into the output place, a hard link would leave
    // the file's other names behind.
    bool copy_existing() {
        const file_in_place existing = open_in_place(path_, O_RDONLY, 0, true);
        if (existing.fd < 0) {
            if (existing.error == ENOENT) return true;
            error_ = existing.error != 0 ? existing.error : EPERM;
            refusal_ = existing.refusal;
            return false;
        }
        if (!S_ISREG(existing.st.st_mode)) {
            ::close(existing.fd);
            return true;
        }
        if (::fchmod(fileno(file_), existing.st.st_mode & 07777) != 0) { /* the umask's mode stays */ }
        char buf[1 << 16];
        ssize_t got;
        size_before_ = 0;
        while ((got = ::read(existing.fd, buf, sizeof buf)) != 0) {
            if (got < 0) {
                if (errno == EINTR) continue;
                if (error_ == 0) error_ = errno;
                break;
            }
            write(buf, static_cast<size_t>(got));
            size_before_ += static_cast<off_t>(got);
        }
        ::close(existing.fd);
        return error_ == 0;
    }

    bool rename_now() {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error_ = errno;
            discard();
            return false;
        }
        temporary_.clear();
        unregister_partial(slot_);
        sync_directory_of(path_);
        pause_point_for_tests(pause_place::file);
        return true;
    }

    partial_file* slot_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_, temporary_;
    int error_ = 0;
    const char* refusal_ = nullptr;
    off_t size_before_ = -1;
    dev_t dev_ = 0;  // the file closed, as renamed onto path
    ino_t ino_ = 0;
};

}  // namespace oligotally
