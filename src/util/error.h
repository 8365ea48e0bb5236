// The error a run ends with, and the exit statuses.
#pragma once

#include <stdexcept>
#include <string>

namespace oligotally {

// A run that cannot go on. The message is printed on standard output as one
// line; status is the exit status: 1 for a file that cannot be opened, read
// or written, 2 for unusable settings.
struct run_error : std::runtime_error {
    int status;
    run_error(int exit_status, const std::string& message)
        : std::runtime_error(message), status(exit_status) {}
};

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_file_error = 1;
constexpr int status_bad_settings = 2;

}  // namespace oligotally
