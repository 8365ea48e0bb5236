// The forms an exon file reaches users in, made from the same records: the
// two-line layout, FASTA wrapped at any width with blank lines, Windows line
// ends, gzip in one member or in several (as bgzip writes it).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace exon_forms {

struct record {
    std::string name;      // the name line, ">" included
    std::string sequence;
};

// Records from a two-line text (name line, sequence line).
inline std::vector<record> from_two_line(const std::string& text) {
    std::vector<record> out;
    std::vector<std::string> lines;
    std::string::size_type b = 0;
    while (b < text.size()) {
        std::string::size_type e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(b, e - b));
        b = e + 1;
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2) out.push_back({lines[i], lines[i + 1]});
    return out;
}

inline std::string two_line(const std::vector<record>& records) {
    std::string text;
    for (const record& r : records) text += r.name + "\n" + r.sequence + "\n";
    return text;
}

// FASTA with sequence lines of the given widths, used in turn; with
// blank_lines, an empty line after every third sequence line and after
// every record.
inline std::string wrapped(const std::vector<record>& records, const std::vector<size_t>& widths,
                           bool blank_lines = false) {
    std::string text;
    size_t turn = 0, lines = 0;
    for (const record& r : records) {
        text += r.name + "\n";
        for (size_t at = 0; at < r.sequence.size();) {
            const size_t w = widths[turn++ % widths.size()];
            text += r.sequence.substr(at, w) + "\n";
            at += w;
            if (blank_lines && ++lines % 3 == 0) text += "\n";
        }
        if (blank_lines) text += "\n";
    }
    return text;
}

// Every line feed preceded by a carriage return.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// One gzip member holding data.
inline std::string gzip_member(const std::string& data, int level = 6) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (ret != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// Gzip members of `piece` bytes each (cut anywhere, lines included), then
// an empty member, as bgzip ends its files.
inline std::string gzip_members(const std::string& data, size_t piece) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += piece) out += gzip_member(data.substr(at, piece));
    return out + gzip_member("");
}

}  // namespace exon_forms
