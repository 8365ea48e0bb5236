// File paths.
#pragma once

#include <string>

namespace oligotally {

// The directory a file of this path is in (or would be created in): "." for
// a bare file name.
std::string directory_of(const std::string& path);

// "; the directory D is missing" when the directory of path (as
// directory_of gives it) does not exist, else empty: what a message about a
// file that cannot be created there adds.
std::string missing_directory_note(const std::string& path);

}  // namespace oligotally
