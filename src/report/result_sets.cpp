// Finding the result files a base given to -from or -compare stands for:
// the base itself, or the sets a run given "-f BASE" wrote.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "report/result_file_names.h"
#include "report/result_sets.h"
#include "util/error.h"

namespace oligotally {

namespace {

using result_reading::bad_file;
using result_reading::starts_with;
using result_reading::table_file;

// The text between a result base's -f value and its _0_0 when it is one a
// run names, _RESULTS_<n>_<RNA|DNA>_CODE, for a file name ending in _0_0.
bool is_run_set_suffix(std::string_view s) {
    if (!starts_with(s, "_RESULTS_")) return false;
    s.remove_prefix(9);
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0) return false;
    s.remove_prefix(digits);
    return s == "_RNA_CODE" || s == "_DNA_CODE";
}

// "a, b, c" of at most `most` names, then how many more.
std::string name_list(const std::vector<std::string>& names, size_t most) {
    std::string out;
    for (size_t k = 0; k < names.size() && k < most; ++k) out += (k > 0 ? ", " : "") + names[k];
    if (names.size() > most) out += " and " + std::to_string(names.size() - most) + " more";
    return out;
}

}  // namespace

std::string find_result_base(const std::string& given, const char* option) {
    const std::vector<std::string> sets = find_result_bases(given, option);
    if (sets.size() == 1) return sets.front();
    throw run_error(status_bad_settings,
                    std::string("Error: ") + option + " " + given + ": there is no " +
                        table_file(given, 0, 0) + ", and runs with -f " + given + " wrote " +
                        std::to_string(sets.size()) + " sets of result files: " +
                        name_list(sets, sets.size()) + "; give " + option + " one of them");
}

std::vector<std::string> find_result_bases(const std::string& given, const char* option) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string first = table_file(given, 0, 0);
    if (fs::exists(first, ec) || (ec && ec != std::errc::no_such_file_or_directory))
        return {given};
    // The directory as the user spelled it (empty for the current one), and
    // the part of the name after it.
    const size_t slash = given.find_last_of('/');
    const std::string dir_prefix = slash == std::string::npos ? "" : given.substr(0, slash + 1);
    const std::string name = given.substr(dir_prefix.size());
    const std::string dir = dir_prefix.empty() ? "." : dir_prefix;
    std::vector<std::string> sets, others;
    fs::directory_iterator it(dir, ec);
    if (ec)
        bad_file(first, 0,
                 std::string("cannot be opened: No such file or directory; ") +
                     (ec == std::errc::no_such_file_or_directory
                          ? "the directory " + dir + " is missing"
                          : "the directory " + dir + " cannot be read: " + ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string file = it->path().filename().string();
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, "_0_0") != 0) continue;
        const std::string base = file.substr(0, file.size() - 4);
        if (starts_with(base, name) && is_run_set_suffix(std::string_view(base).substr(name.size())))
            sets.push_back(dir_prefix + base);
        else
            others.push_back(dir_prefix + base);
    }
    // In the order of a run's analyses: word length, then forward strand
    // before both.
    auto order = [&](const std::string& base) {
        const std::string_view tail = std::string_view(base).substr(dir_prefix.size() + name.size() + 9);
        return std::make_pair(std::stoi(std::string(tail)), tail.substr(tail.size() - 8) == "DNA_CODE");
    };
    std::sort(sets.begin(), sets.end(),
              [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    if (!sets.empty()) return sets;
    (void)option;
    std::sort(others.begin(), others.end());
    bad_file(first, 0,
             "cannot be opened: No such file or directory; nor is there a set " + given +
                 "_RESULTS_<n>_<RNA|DNA>_CODE_0_0 of a run with -f " + given +
                 (others.empty() ? "; " + dir + " holds no result files (NAME_0_0)"
                                 : "; result files in " + dir + ": " + name_list(others, 10)));
}

}  // namespace oligotally
