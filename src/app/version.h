// What "--version" prints.
#pragma once

namespace oligotally {

// "oligotally VERSION (commit HASH)": the version of CMake's project() and
// the commit the binary was built from. Defined in a source file the build
// writes (cmake/version_info.cmake).
const char* version_line();

}  // namespace oligotally
