// What the readers of result files share: a result file's name from its
// base, and the error that names a result file.
#include "report/result_file_names.h"

#include "util/error.h"

namespace oligotally::result_reading {

std::string table_file(const std::string& base, int b, int c) {
    return base + "_" + std::to_string(b) + "_" + std::to_string(c);
}

[[noreturn]] void bad_file(const std::string& path, unsigned long long line,
                           const std::string& reason) {
    std::string where = path;
    if (line > 0) where += ", line " + std::to_string(line);
    throw run_error(status_file_error, "Error: result file " + where + ": " + reason);
}

}  // namespace oligotally::result_reading
