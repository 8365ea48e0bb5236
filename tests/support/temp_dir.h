// A scratch directory for a test, removed with everything in it, and
// whole-file reads; shared by the unit and the end-to-end tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
public:
    temp_dir() {
        std::string tmpl = (fs::temp_directory_path() / "oligotally-test-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir() {
        std::error_code ec;
        // Read-only directories made by a test are opened up again first.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Writes content byte for byte (making the directories on the way) and
    // returns the file's path.
    std::string write(const std::string& name, const std::string& content) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream f(path_ / name, std::ios::binary);
        f << content;
        return (path_ / name).string();
    }
    void copy_in(const fs::path& from, const std::string& name) const {
        fs::copy_file(from, path_ / name, fs::copy_options::overwrite_existing);
    }
    std::string read(const std::string& name) const { return read_file(path_ / name); }
    bool exists(const std::string& name) const { return fs::exists(path_ / name); }

    // Names of the regular files directly in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read_file(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    fs::path path_;
};

// The bytes of a file (empty when it cannot be read).
inline std::string read_file(const std::string& path) { return temp_dir::read_file(path); }

}  // namespace support
