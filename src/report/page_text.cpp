// Text for the report page.
#include "report/page_text.h"

#include "util/error.h"
#include "util/output_file.h"

#include <cmath>
#include <cstdio>

namespace oligotally::report_page {

// Turns numbers and strings into HTML text for the report and writes the finished page. Finite
// numbers in shown and share_text pass through format, whose pattern must take exactly one double
// and whose result is cut at 63 characters. escape_into appends to the caller's string, and
// escaped wraps it to return a new one.
std::string format(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// A number for the page: not-a-number and infinities in words.
std::string shown(double v, const char* f) {
    if (std::isnan(v)) return "n/a";
    if (std::isinf(v)) return v > 0 ? "+\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";
    return format(f, v);
}

std::string share_text(uint64_t part, uint64_t whole) {
    // A whole of 0 would mean dividing by zero; otherwise 1 of 8 gives 12.50%.
    if (whole == 0) return "n/a";
    return format("%.2f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

void escape_into(std::string& out, std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
}

std::string escaped(std::string_view s) {
    std::string out;
    escape_into(out, s);
    return out;
}

std::string relative_link(std::string_view path) {
    // A scheme ends at the first ':' before any '/', '?' or '#'; a browser
    // also drops leading spaces and control characters first.
    const size_t colon = path.find(':');
    if (colon == std::string_view::npos || path.substr(0, colon).find_first_of("/?#") != std::string_view::npos)
        return std::string(path);
    return "./" + std::string(path);
}

void write_page(const std::string& path, const std::string& text) {
    output_file html;
    if (!html.open(path, "w"))
        throw run_error(status_file_error, "Could not write report file " + path + ": " + html.reason());
    html.write(text);
    // Closing is checked as opening is, so a failure it reports also ends in run_error.
    if (!html.close())
        throw run_error(status_file_error, "Could not write report file " + path + ": " + html.reason());
}

}  // namespace oligotally::report_page
