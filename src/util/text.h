// Numbers as text for people to read.
#pragma once

#include <cstdint>
#include <string>

namespace oligotally {

// A count with thousands separators: 1,234,567.
std::string thousands(uint64_t v);

// A size in bytes as "%.1f MiB" or "%.1f GiB".
std::string human_bytes(double bytes);

}  // namespace oligotally
