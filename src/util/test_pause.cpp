// Places where the tests may hold a process still.
#include "util/test_pause.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace oligotally {

namespace {

// When to stop at places of one kind: the k set in the environment (0:
// never), and the places passed so far.
struct pause_count {
    long after;
    std::atomic<long> passed{0};
    explicit pause_count(const char* variable) {
        const char* v = std::getenv(variable);
        after = v == nullptr ? 0L : std::strtol(v, nullptr, 10);
    }
};

}  // namespace

void pause_point_for_tests(pause_place where) {
    static pause_count work("OLIGOTALLY_TEST_PAUSE_AFTER"), file("OLIGOTALLY_TEST_PAUSE_AT_FILE");
    pause_count& count = where == pause_place::work ? work : file;
    if (count.after > 0 && count.passed.fetch_add(1) + 1 == count.after) raise(SIGSTOP);
}

}  // namespace oligotally
