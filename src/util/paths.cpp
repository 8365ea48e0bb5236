/*
 * Splits the path as text alone; the file system is never consulted.
 */
#include "util/paths.h"

#include <filesystem>

namespace oligotally {

std::string directory_of(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

}  // namespace oligotally
