// Places where the tests may hold a process still, so that a test that
// signals a run in the middle of its work waits for a state instead of
// guessing a moment.
#pragma once

namespace oligotally {

// The kinds of place, each counted on its own and set by a variable of the
// environment of its own to k: the process stops itself (SIGSTOP, as
// Ctrl-Z would) when it passes a place of that kind for the k-th time,
// once. Unset, nothing happens.
enum class pause_place {
    // OLIGOTALLY_TEST_PAUSE_AFTER: after each randomised genome a chain has
    // finished (counted, checkpointed), and after a merge has read its part
    // files.
    work,
    // OLIGOTALLY_TEST_PAUSE_AT_FILE: after each output file is finished
    // (its temporary file complete), and after each is renamed onto its name.
    file,
};

void pause_point_for_tests(pause_place where = pause_place::work);

}  // namespace oligotally
