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

namespace oligotally {

// The temporary files that exist at this moment, so that a signal handler
// can remove them before the process ends (see output_file.cpp).
struct partial_file;

// Takes a slot holding a copy of path; never in a signal handler.
partial_file* register_partial(const std::string& path);

// Gives the slot back and sets it to nullptr; nullptr is ignored.
void unregister_partial(partial_file*& slot);

// Removes every registered temporary file; safe in a signal handler.
void discard_partial_files();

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
    // A file renamed already that is put back when the run fails: cut to
    // `size` bytes, or removed when it did not exist (size -1).
    void renamed(const std::string& path, off_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        renamed_.emplace_back(path, size);
    }
    // The run keeps what it renamed even when it fails (a checkpoint
    // records it).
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
        }
        if (!files_.empty()) sync_directory_of(files_.back().path);
        files_.clear();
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
        if (!keep_renamed_)
            for (const auto& [path, size] : renamed_) {
                if (size < 0) ::unlink(path.c_str());
                else if (::truncate(path.c_str(), size) != 0) { /* nothing more to do */ }
            }
        renamed_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<finished_file> files_;
    std::vector<std::pair<std::string, off_t>> renamed_;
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
    // False (reason()) on failure; a directory at path is refused here.
    bool open(const std::string& path, const char* mode) {
        path_ = path;
        temporary_ = temporary_name(path);
        error_ = 0;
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
        if (!rename_now()) return false;
        if (output_batch* batch = open_output_batch.load()) batch->renamed(path_, size_before_);
        return true;
    }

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

    std::string reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }
    const std::string& path() const { return path_; }

private:
    // Flushes, syncs and closes the temporary file; false (the temporary
    // file removed) when a write, the flush, the sync or the close failed.
    bool finish_temporary() {
        if (file_ == nullptr) return false;
        if (std::fflush(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        if (error_ == 0 && ::fsync(fileno(file_)) != 0) error_ = errno;
        if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        file_ = nullptr;
        if (error_ != 0) {
            discard();
            return false;
        }
        return true;
    }
    // The bytes path holds now, at the start of the temporary file. Only a
    // regular file has bytes to keep: a device or a pipe at the name (or
    // linked from it) is replaced, never read.
    bool copy_existing() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
        std::FILE* in = std::fopen(path_.c_str(), "rb");
        if (in == nullptr) {
            if (errno == ENOENT) return true;
            error_ = errno;
            return false;
        }
        char buf[1 << 16];
        size_t got;
        size_before_ = 0;
        while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
            write(buf, got);
            size_before_ += static_cast<off_t>(got);
        }
        if (std::ferror(in) && error_ == 0) error_ = errno != 0 ? errno : EIO;
        std::fclose(in);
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
        return true;
    }

    partial_file* slot_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_, temporary_;
    int error_ = 0;
    off_t size_before_ = -1;
};

}  // namespace oligotally
