// Helpers shared by the fuzz harnesses: a private scratch file per process,
// and standard output sent to /dev/null (the readers print progress lines).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline void silence_stdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// A directory of this process's own, made on first use and removed with
// what it holds when the harness ends (libFuzzer ends a run that found
// nothing through exit(); one that crashed leaves it, beside its input).
struct scratch_dir {
    std::string path;
    scratch_dir() {
        char tmpl[] = "/tmp/oligotally-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        path = tmpl;
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

// A file name in that directory.
inline const std::string& scratch_path(const char* name) {
    static scratch_dir dir;
    static std::string path = dir.path + "/" + name;
    return path;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

}  // namespace fuzz
