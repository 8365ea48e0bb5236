// The bytes of an input: read from its file descriptor, inflated when they
// start with gzip's magic number.
#include "io/byte_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oligotally {

namespace {

constexpr size_t raw_buffer_size = size_t{1} << 17;
constexpr size_t text_buffer_size = size_t{1} << 18;

}  // namespace

// gzip_ is set only after inflateInit2 has succeeded, so inflateEnd never sees a stream that was
// not set up.
byte_source::~byte_source() {
    if (gzip_) inflateEnd(&z_);
    if (owns_fd_) ::close(fd_);
}

bool byte_source::open(const std::string& path) {
    if (path == "-") {
        fd_ = 0;
        return true;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return fail_errno(errno), false;
    owns_fd_ = true;
    return true;
}

// The text handed out lies in raw_ or text_ and holds only until the next call, which may
// overwrite it. Once failed_ is set, each later call gives -1 again.
long byte_source::fill(const char*& text) {
    if (failed_) return -1;
    if (!started_ && !start()) return -1;
    if (!gzip_) {
        // start() has already read the first bytes of plain input to look for the magic number, so
        // the first call hands those out and only later calls read more.
        if (handed_raw_) {
            raw_len_ = 0;
            if (raw_eof_) return 0;
            if (!read_raw()) return -1;
        }
        handed_raw_ = true;
        text = reinterpret_cast<const char*>(raw_.data());
        return static_cast<long>(raw_len_);
    }
    for (;;) {
        // The refill must come before the member check below: past this point, avail_in of 0 means
        // that the input has ended.
        if (z_.avail_in == 0 && !raw_eof_) {
            raw_len_ = 0;
            if (!read_raw()) return -1;
            z_.next_in = raw_.data();
            z_.avail_in = static_cast<uInt>(raw_len_);
            continue;
        }
        if (member_done_) {
            if (z_.avail_in == 0) return 0;  // the last member ended with the input
            // Only another member may follow.
            if (z_.next_in[0] != 0x1f)
                return fail_text("data after the end of the gzip stream that is no gzip "
                                 "member"), -1;
            // The reset keeps next_in and avail_in, so the next member is inflated from the bytes
            // already read.
            if (inflateReset(&z_) != Z_OK) return fail_text("corrupt gzip data"), -1;
            member_done_ = false;
        }
        z_.next_out = reinterpret_cast<Bytef*>(text_.data());
        z_.avail_out = static_cast<uInt>(text_.size());
        const int ret = inflate(&z_, Z_NO_FLUSH);
        const size_t produced = text_.size() - z_.avail_out;
        if (ret == Z_STREAM_END) {
            member_done_ = true;
        } else if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) {
            return fail_text(std::string("corrupt gzip data (") +
                             (z_.msg != nullptr ? z_.msg : "invalid data") + ")"), -1;
        } else if (ret == Z_MEM_ERROR) {
            return fail_text(std::strerror(ENOMEM)), -1;
        } else if (produced == 0 && z_.avail_in == 0 && raw_eof_) {
            return fail_text("gzip data ends early (truncated file)"), -1;
        }
        // A call may take in header bytes and produce nothing. Returning 0 would tell the caller
        // that the input is over, so the loop goes on instead.
        if (produced > 0) {
            text = text_.data();
            return static_cast<long>(produced);
        }
    }
}

bool byte_source::start() {
    started_ = true;
    raw_.resize(raw_buffer_size);
    // A pipe may deliver a single byte, and the test below needs two; input shorter than that
    // leaves the loop through raw_eof_.
    while (raw_len_ < 2 && !raw_eof_)
        if (!read_raw()) return false;
    if (raw_len_ >= 2 && raw_[0] == 0x1f && raw_[1] == 0x8b) {
        z_ = z_stream{};
        if (inflateInit2(&z_, 15 + 16) != Z_OK) return fail_errno(ENOMEM), false;
        gzip_ = true;
        z_.next_in = raw_.data();
        z_.avail_in = static_cast<uInt>(raw_len_);
        text_.resize(text_buffer_size);
    }
    return true;
}

// Callers must leave room behind raw_len_, since a read into no space gives 0 and would pass for
// the end of the input.
bool byte_source::read_raw() {
    for (;;) {
        const ssize_t got = ::read(fd_, raw_.data() + raw_len_, raw_.size() - raw_len_);
        if (got > 0) {
            raw_len_ += static_cast<size_t>(got);
            return true;
        }
        if (got == 0) {
            raw_eof_ = true;
            return true;
        }
        if (errno != EINTR) return fail_errno(errno), false;
    }
}

}  // namespace oligotally
