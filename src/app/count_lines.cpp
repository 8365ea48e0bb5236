// The "Counting ..." lines, many per genome, formatted by hand into the
// stdout buffer.
#include "app/count_lines.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace oligotally {

namespace {

// "Counting ... exon # %d" lines, many per genome: formatted by hand into
// the stdout buffer.
void print_count_line(const char* prefix, size_t prefix_len, int a, bool two, int b) {
    static constexpr char mid[] = ", currently on exon # ";
    char line[128];
    // The first number ends early enough for the middle, the second number
    // (at most 11 characters) and the line feed to fit.
    char* const first_end = line + sizeof line - (sizeof mid - 1) - 12;
    std::memcpy(line, prefix, prefix_len);
    char* p = line + prefix_len;
    p = std::to_chars(p, first_end, a).ptr;
    if (two) {
        std::memcpy(p, mid, sizeof mid - 1);
        p += sizeof mid - 1;
        p = std::to_chars(p, line + sizeof line - 1, b).ptr;
    }
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

}  // namespace

void print_real_count_line(int exon) {
    static constexpr char line[] = "Counting real exons, currently on exon # ";
    print_count_line(line, sizeof line - 1, exon, false, 0);
}

void print_rand_count_line(int g, int exon) {
    static constexpr char line[] = "Counting rand exons in rand genome # ";
    print_count_line(line, sizeof line - 1, g, true, exon);
}

}  // namespace oligotally
