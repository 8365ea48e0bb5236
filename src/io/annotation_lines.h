// The lines of an annotation file, plain or gzip, numbered from 1: what the
// GFF3 and GTF reader (io/annotation_file) parses.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace oligotally {

// Lines of a plain or gzip file (zlib reads both), numbered from 1.
class line_source {
public:
    explicit line_source(const std::string& path);
    ~line_source();
    line_source(const line_source&) = delete;
    line_source& operator=(const line_source&) = delete;

    // The next line without its line end (a carriage return before it
    // dropped); false at the end of the file.
    bool next(std::string_view& line);
    uint64_t number() const { return number_; }

private:
    static constexpr unsigned chunk = 1 << 20;
    std::string_view take(size_t end, size_t next);
    [[noreturn]] void fail();
    std::string path_;
    gzFile file_ = nullptr;
    std::string buffer_;
    size_t pos_ = 0;
    bool at_end_ = false;
    uint64_t number_ = 0;
};

}  // namespace oligotally
