// The values of the options that take a list of values besides a single
// one: "-s 4,6,8", "-s 2-8", "-s 2-4,6", "-rc 0,1".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace oligotally {

// A value that is a list: a comma, or a dash after its first character
// ("-rc -1" is one negative number).
bool is_list(std::string_view value);

// Reads a list of whole numbers and ranges ("4,6,8", "2-8", "2-4,6") into
// values, in the order given, or returns why it cannot (the refusal line):
// an item that is not a number or a range, a number out of the row's range,
// a range that runs backwards, a number named twice; for -rc, a value other
// than 0 and 1 (a list means forward only and both strands: -rc 0 and 2
// would share their result names). Returns "" when the list is read.
std::string read_list(const option_row& row, std::string_view value, std::vector<int32_t>& values);

}  // namespace oligotally
