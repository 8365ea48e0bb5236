// What the readers of result files share: a result file's name from its
// base, and the error that names a result file, its line and the reason.
#pragma once

#include <string>
#include <string_view>

namespace oligotally::result_reading {

// BASE_b_c.
std::string table_file(const std::string& base, int b, int c);

// Throws run_error (status 1): "result file PATH, line LINE: REASON", the
// line left out when it is 0.
[[noreturn]] void bad_file(const std::string& path, unsigned long long line, const std::string& reason);

inline bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace oligotally::result_reading
