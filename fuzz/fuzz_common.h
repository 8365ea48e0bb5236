// Helpers shared by the fuzz harnesses: a private scratch file per process,
// and standard output sent to /dev/null (the readers print progress lines).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void silence_stdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// A file name in a directory of this process's own, made on first use.
inline const std::string& scratch_path(const char* name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/oligotally-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        return std::string(tmpl);
    }();
    static std::string path = dir + "/" + name;
    return path;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

}  // namespace fuzz
