// File paths.
#pragma once

#include <string>

namespace oligotally {

// The directory a file of this path is in (or would be created in): "." for
// a bare file name.
std::string directory_of(const std::string& path);

}  // namespace oligotally
