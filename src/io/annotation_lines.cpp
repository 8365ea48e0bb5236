// The lines of an annotation file: read through zlib, cut at line ends.
#include "io/annotation_lines.h"

#include <cerrno>
#include <cstring>

#include "util/error.h"

namespace oligotally {

line_source::line_source(const std::string& path) : path_(path) {
    file_ = gzopen(path.c_str(), "rb");
    if (file_ == nullptr)
        throw run_error(status_file_error, "Error: could not open the annotation " + path + ": " +
                                               std::strerror(errno != 0 ? errno : ENOENT));
    // zlib takes a new buffer size only before the first read, so this must stay right after the
    // opening.
    gzbuffer(file_, 1 << 18);
}

line_source::~line_source() {
    if (file_ != nullptr) gzclose(file_);
}

// The view handed out points into buffer_, which the next call may shift or reallocate, so a
// caller that keeps a line must copy it.
bool line_source::next(std::string_view& line) {
    for (;;) {
        const size_t end = buffer_.find('\n', pos_);
        if (end != std::string::npos) {
            line = take(end, end + 1);
            return true;
        }
        if (at_end_) {
            // A file whose last byte is a line end has nothing left here and gives no extra empty
            // line; a last line without a line end is still handed out.
            if (pos_ >= buffer_.size()) return false;
            line = take(buffer_.size(), buffer_.size());
            return true;
        }
        // Drops the lines already handed out and moves the unfinished one to the front, so that a
        // line cut by one read is completed by the next.
        buffer_.erase(0, pos_);
        pos_ = 0;
        const size_t had = buffer_.size();
        buffer_.resize(had + chunk);
        const int got = gzread(file_, buffer_.data() + had, chunk);
        if (got < 0) fail();
        buffer_.resize(had + static_cast<size_t>(got));
        // A gzip file cut short can also end in a read of 0 bytes; gzerror tells that from the
        // true end.
        if (got == 0) {
            int err = Z_OK;
            gzerror(file_, &err);
            if (err != Z_OK && err != Z_STREAM_END) fail();
            at_end_ = true;
        }
    }
}

std::string_view line_source::take(size_t end, size_t next) {
    std::string_view line(buffer_.data() + pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = next;
    ++number_;
    return line;
}

void line_source::fail() {
    int err = Z_OK;
    const char* text = gzerror(file_, &err);
    throw run_error(status_file_error, "Error: could not read the annotation " + path_ + ": " +
                                           (err == Z_ERRNO ? std::strerror(errno) : text) +
                                           " (after line " + std::to_string(number_) + ")");
}

}  // namespace oligotally
