// Locks on the names a run writes under: another process is refused while
// a lock is held, with the holder's process number; ranges of genomes of one
// base may be held side by side, the whole base excludes any range; a lock
// let go (or a process gone) frees the name and leaves no lock file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/run_locks.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace {

using oligotally::run_error;
using oligotally::run_locks;

struct lock_request {
    int64_t first = 0, count = 0;  // count 0: the whole name
};

// Whether a child process could take the lock while this process holds
// its own; 2 when refused with this process's number in the message.
int taken_in_a_child(const std::string& name, lock_request r) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fd[0]);
        int result = 0;
        try {
            run_locks locks;
            locks.take(name, "output base", r.first, r.count);
        } catch (const run_error& e) {
            const std::string want = "is in use by process " + std::to_string(getppid()) + " (lock file ";
            result = e.status == 2 && std::string(e.what()).find(want) != std::string::npos ? 2 : 3;
        }
        if (write(pipe_fd[1], &result, sizeof result) != sizeof result) _exit(4);
        _exit(0);
    }
    close(pipe_fd[1]);
    int result = -1;
    if (read(pipe_fd[0], &result, sizeof result) != sizeof result) result = -1;
    close(pipe_fd[0]);
    waitpid(child, nullptr, 0);
    return result;
}

struct overlap_case {
    const char* name;
    lock_request held, wanted;
    int outcome;  // 0 taken, 2 refused
};

class lock_overlaps : public ::testing::TestWithParam<overlap_case> {};

TEST_P(lock_overlaps, a_second_process_is_refused_where_they_overlap) {
    const overlap_case& c = GetParam();
    support::temp_dir dir;
    const std::string name = (dir / "rg").string();
    {
        run_locks locks;
        locks.take(name, "output base", c.held.first, c.held.count);
        EXPECT_TRUE(dir.exists("rg.lock"));
        EXPECT_EQ(taken_in_a_child(name, c.wanted), c.outcome);
        // A second name for the same file is this process's own lock.
        locks.take((dir / "." / "rg").string(), "output base");
    }
    EXPECT_FALSE(dir.exists("rg.lock"));
    EXPECT_EQ(taken_in_a_child(name, {}), 0);
}

INSTANTIATE_TEST_SUITE_P(
    table, lock_overlaps,
    ::testing::Values(overlap_case{"whole_and_whole", {}, {}, 2},
                      overlap_case{"whole_and_a_range", {}, {3, 2}, 2},
                      overlap_case{"a_range_and_the_whole", {0, 3}, {}, 2},
                      overlap_case{"overlapping_ranges", {0, 3}, {2, 3}, 2},
                      overlap_case{"ranges_side_by_side", {0, 3}, {3, 3}, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A run that holds a range leaves the lock file to the other run still
// holding one; the last one removes it.
TEST(run_locks, the_last_range_holder_removes_the_lock_file) {
    support::temp_dir dir;
    const std::string name = (dir / "rg").string();
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t child = fork();
    if (child == 0) {
        run_locks locks;
        locks.take(name, "-prg base", 0, 3);
        char c = 1;
        if (write(from_child[1], &c, 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(3);
        _exit(0);  // the lock goes with the process
    }
    char c = 0;
    ASSERT_EQ(read(from_child[0], &c, 1), 1);
    {
        run_locks locks;
        locks.take(name, "-prg base", 3, 3);
    }
    EXPECT_TRUE(dir.exists("rg.lock"));  // the child still holds genomes 0 to 2
    ASSERT_EQ(write(to_child[1], &c, 1), 1);
    waitpid(child, nullptr, 0);
    // Gone with the process that held it, not stale: the next run takes it.
    EXPECT_EQ(taken_in_a_child(name, {}), 0);
    EXPECT_FALSE(dir.exists("rg.lock"));
}

}  // namespace
