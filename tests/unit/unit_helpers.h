// Small helpers shared by the unit tests, beside the scratch directory and
// file reads of tests/support/temp_dir.h.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace unit {

// The lines of a text, without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type b = 0;
    while (b < text.size()) {
        auto e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(b, e - b));
        b = e + 1;
    }
    return lines;
}

}  // namespace unit
