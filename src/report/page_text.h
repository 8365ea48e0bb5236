// Text for the report page: numbers as the page shows them, HTML escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

namespace oligotally::report_page {

std::string format(const char* f, double v);
inline std::string with_commas(uint64_t v) { return thousands(v); }

// A number for the page: not-a-number and infinities in words.
std::string shown(double v, const char* f);
std::string share_text(uint64_t part, uint64_t whole);
void escape_into(std::string& out, std::string_view s);
std::string escaped(std::string_view s);

// A file's relative path as a link's target: as it is, or after "./" when a
// browser would read its start as a scheme ("javascript:..."), so that a
// link always leads to the file and never runs a script.
std::string relative_link(std::string_view path);

// Writes the page text to path as a whole file. Throws run_error (status 1)
// naming path when it cannot be written.
void write_page(const std::string& path, const std::string& text);

}  // namespace oligotally::report_page
