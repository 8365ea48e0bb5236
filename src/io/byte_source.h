// The bytes of an input file or of standard input, inflated when they are
// gzip data (one member or several): what the exon record reader cuts into
// lines.
#pragma once

#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace oligotally {

// The bytes of the input: the file as it is, or inflated. fill() hands out
// the next piece of text; 0 at the end, -1 on an error (error_text says why).
class byte_source {
public:
    byte_source() = default;
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;
    ~byte_source();

    bool open(const std::string& path);

    // Points text at the next piece of the input.
    long fill(const char*& text);

    const std::string& error_text() const { return error_; }
    bool inflated() const { return gzip_; }

private:
    // Reads enough bytes to see the magic number (or the whole input) and
    // sets up inflating when it is gzip's.
    bool start();

    // Appends what one read gives to raw_; false on an error.
    bool read_raw();
    void fail_errno(int err) { fail_text(std::strerror(err != 0 ? err : EIO)); }
    void fail_text(const std::string& why) {
        failed_ = true;
        error_ = why;
    }

    int fd_ = -1;
    bool owns_fd_ = false;
    bool started_ = false;
    std::vector<unsigned char> raw_;
    size_t raw_len_ = 0;
    bool raw_eof_ = false;
    bool handed_raw_ = false;  // raw_ has been handed out as text
    bool gzip_ = false;
    bool member_done_ = false;
    z_stream z_{};
    std::vector<char> text_;
    bool failed_ = false;
    std::string error_;
};

}  // namespace oligotally
