/*
 * Splits paths by their text alone; the disk is consulted only to word the note about a missing
 * directory.
 */
#include "util/paths.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace oligotally {

std::string directory_of(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

std::string missing_directory_note(const std::string& path) {
    const std::string dir = directory_of(path);
    std::error_code ec;
    // A check that itself fails, as on a parent that may not be searched, proves nothing missing,
    // so no note is given.
    if (std::filesystem::exists(dir, ec) || ec) return {};
    return "; the directory " + dir + " is missing";
}

}  // namespace oligotally
