// Reads a text file line by line, lines of any length. A line is the bytes
// up to a newline (not stored) or up to the end of the file; a file ending
// in a newline has no empty line after it. Carriage returns are kept.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace oligotally {

class line_reader {
public:
    line_reader() = default;
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;
    ~line_reader() {
        close();
        std::free(buf_);
    }

    // Opens path for reading; false (errno set) when it cannot be opened.
    bool open(const std::string& path) {
        close();
        file_ = std::fopen(path.c_str(), "r");
        return file_ != nullptr;
    }

    // The next line, valid until the next call; false at the end of the
    // file or on a read error (then error() is non-zero).
    bool next(std::string_view& line) {
        if (file_ == nullptr) return false;
        errno = 0;
        ssize_t got = ::getline(&buf_, &cap_, file_);
        if (got < 0) {
            // getline fails without setting the error flag when it cannot
            // get memory for a long line: that is no end of the file either.
            if (std::ferror(file_) || !std::feof(file_)) error_ = errno != 0 ? errno : EIO;
            return false;
        }
        size_t size = static_cast<size_t>(got);
        if (size > 0 && buf_[size - 1] == '\n') --size;
        line = std::string_view(buf_, size);
        ++line_number_;
        return true;
    }

    int error() const { return error_; }
    unsigned long long line_number() const { return line_number_; }

    void close() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_ = nullptr;
    char* buf_ = nullptr;
    size_t cap_ = 0;
    int error_ = 0;
    unsigned long long line_number_ = 0;
};

}  // namespace oligotally
