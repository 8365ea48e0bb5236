// The values of the options that take lists ("-s 2-4,6", "-rc 0,1").
#include "app/option_lists.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace oligotally {

namespace {

// Decimal digits and nothing else; a number beyond 64 bits is taken as the
// largest, which every range refuses.
bool read_digits(std::string_view text, int64_t& value) {
    // An empty item ("4,,6", or the end of "4,") must be refused here, as the loop below would
    // pass it.
    if (text.empty()) return false;
    // from_chars accepts a minus sign, so this loop is what refuses the second half of "4--6",
    // which is cut into "4" and "-6".
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched on overflow; the caller's 0 would then pass for a number
    // that was given.
    if (res.ec == std::errc::result_out_of_range) value = INT64_MAX;
    return true;
}

}  // namespace

bool is_list(std::string_view value) {
    return value.find(',') != std::string_view::npos ||
           (value.size() > 1 && value.find('-', 1) != std::string_view::npos);
}

std::string read_list(const option_row& row, std::string_view value, std::vector<int32_t>& values) {
    const std::string head = "Error: " + std::string(row.name) + " " + std::string(value) + ": ";
    const bool strands = std::strcmp(row.name, "-rc") == 0;
    const std::string takes =
        strands ? "; -rc takes a whole number, or the list 0,1"
                : "; " + std::string(row.name) + " takes a whole number from " + std::to_string(row.min) +
                      " to " + std::to_string(row.max) + ", or a list of them and ranges such as 4,6,8 or 2-8";
    values.clear();
    // The test is <= so that a comma at the end yields one last, empty item: "4," has size 2 and
    // start becomes 2.
    for (size_t start = 0; start <= value.size();) {
        size_t end = value.find(',', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view item = value.substr(start, end - start);
        start = end + 1;
        const size_t dash = item.size() > 1 ? item.find('-', 1) : std::string_view::npos;
        int64_t from = 0, to = 0;
        const std::string_view a = item.substr(0, dash);
        const std::string_view b = dash == std::string_view::npos ? a : item.substr(dash + 1);
        if (!read_digits(a, from) || !read_digits(b, to))
            return head + "\"" + std::string(item) + "\" is not a whole number or a range" + takes;
        // Both ends are checked before the range is expanded, which bounds the loop below and
        // keeps the cast to 32 bits exact.
        for (int64_t v : {from, to})
            if (v < row.min || v > row.max) return head + std::to_string(v) + " is out of range" + takes;
        if (from > to) return head + "the range " + std::string(item) + " runs backwards" + takes;
        for (int64_t v = from; v <= to; ++v) {
            // The row of -rc allows any 32-bit number, so "0-2" gets this far and is refused when
            // v reaches 2.
            if (strands && v != 0 && v != 1)
                return head + "a list of -rc values holds 0 (one strand) and 1 (both strands) only";
            // Ranges overlap unnoticed until here: "2-4,3" has stored 2, 3 and 4 when the second 3
            // is found.
            if (std::find(values.begin(), values.end(), v) != values.end())
                return head + std::to_string(v) + " is named twice";
            values.push_back(static_cast<int32_t>(v));
        }
    }
    return "";
}

}  // namespace oligotally
