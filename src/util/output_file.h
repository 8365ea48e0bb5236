// A buffered output file that remembers its first write error, so that a
// full disk or a failed close is reported instead of leaving a file that
// looks complete.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace oligotally {

// The files being written at this moment, so that a signal handler can
// remove one that is not complete (or cut an appended one back) before the
// process ends. A file is registered while it is open; every open file gets
// a slot (see output_file.cpp).
struct partial_file;

// Takes a slot for the file at path (its size when opened, whether it was
// opened to append); path must stay valid until the slot is given back.
partial_file* register_partial_file(const char* path, off_t size_at_open, bool appended);

// Gives the slot back; nullptr is ignored.
void unregister_partial_file(partial_file* slot);

// Removes or cuts back every registered file; safe in a signal handler.
void discard_partial_files();

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() {
        unregister();
        if (file_ != nullptr) std::fclose(file_);
    }

    // Opens path with an fopen mode ("w" or "a"); false (reason()) on failure.
    bool open(const std::string& path, const char* mode) {
        path_ = path;
        error_ = 0;
        file_ = std::fopen(path.c_str(), mode);
        if (file_ == nullptr) {
            error_ = errno;
            return false;
        }
        struct stat st {};
        size_at_open_ = fstat(fileno(file_), &st) == 0 ? st.st_size : 0;
        register_partial(mode[0] == 'a');
        return true;
    }

    void write(const char* data, size_t size) {
        if (error_ == 0 && size > 0 && std::fwrite(data, 1, size, file_) != size)
            error_ = errno != 0 ? errno : EIO;
    }
    void write(const std::string& s) { write(s.data(), s.size()); }

    // Flushes and closes; true when every write and the close succeeded.
    bool close() {
        if (file_ == nullptr) return error_ == 0;
        if (std::fflush(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        file_ = nullptr;
        unregister();
        return error_ == 0;
    }

    // After a failed write: removes a file this object created ("w"), or cuts
    // an appended file back to the size it had when it was opened ("a").
    void discard(bool appended) {
        unregister();
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
        if (appended) {
            if (::truncate(path_.c_str(), size_at_open_) != 0) { /* nothing more to do */ }
        } else {
            std::remove(path_.c_str());
        }
    }

    std::string reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }
    const std::string& path() const { return path_; }

private:
    void register_partial(bool appended) {
        registered_ = register_partial_file(path_.c_str(), size_at_open_, appended);
    }
    void unregister() {
        unregister_partial_file(registered_);
        registered_ = nullptr;
    }

    partial_file* registered_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_;
    int error_ = 0;
    off_t size_at_open_ = 0;
};

// Removes a file opened with "w" when it goes before kept() was called: a
// file that failed half way (an error, or no memory for a buffer) does not
// stay to look complete.
class remove_unless_kept {
public:
    explicit remove_unless_kept(output_file& f) : f_(f) {}
    remove_unless_kept(const remove_unless_kept&) = delete;
    remove_unless_kept& operator=(const remove_unless_kept&) = delete;
    ~remove_unless_kept() {
        if (!kept_) f_.discard(false);
    }
    void kept() { kept_ = true; }

private:
    output_file& f_;
    bool kept_ = false;
};

}  // namespace oligotally
