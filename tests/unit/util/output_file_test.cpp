// The registry of files being written, which a signal handler empties: every
// open file is in it however many are open, a closed one is not; and the
// batches that make a run's files appear together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/output_file.h"

namespace {

using oligotally::discard_partial_files;
using oligotally::output_file;

// "f7": built by appending (GCC 12 misreads "f" + std::to_string(k) with
// -Wrestrict).
std::string numbered(char letter, int k) {
    std::string name(1, letter);
    name += std::to_string(k);
    return name;
}

TEST(partial_files, every_open_file_is_discarded_and_no_closed_one) {
    // Well over one block of slots at once, half of them appended to. An
    // open file is written under a temporary name: its own name holds what
    // it held before until the file is closed.
    support::temp_dir dir;
    constexpr int files = 40;
    std::vector<std::unique_ptr<output_file>> open;
    for (int k = 0; k < files; ++k) {
        const std::string name = numbered('f', k);
        const bool appended = k % 2 == 1;
        if (appended) dir.write(name, "kept\n");
        auto f = std::make_unique<output_file>();
        ASSERT_TRUE(f->open((dir / name).string(), appended ? "a" : "w")) << name;
        f->write("partial line");
        open.push_back(std::move(f));
    }
    // Two files written to the end: no longer partial.
    for (int k : {0, 1}) ASSERT_TRUE(open[static_cast<size_t>(k)]->close());

    discard_partial_files();
    EXPECT_EQ(dir.read("f0"), "partial line");
    EXPECT_EQ(dir.read("f1"), "kept\npartial line");
    for (int k = 2; k < files; ++k) {
        const std::string name = numbered('f', k);
        EXPECT_FALSE(dir.exists(name + ".tmp")) << name << ".tmp not removed";
        if (k % 2 == 1)
            EXPECT_EQ(dir.read(name), "kept\n") << name << " changed";
        else
            EXPECT_FALSE(dir.exists(name)) << name << " appeared";
    }
    // The objects of the discarded files let go of them (as the process
    // would end).
    for (int k = 2; k < files; ++k) open[static_cast<size_t>(k)]->discard();
}

// While a batch is open, closed files wait for it: all appear when it
// commits; when it goes without committing they never appear, and a file
// renamed at once (a randomised exon file) is cut back to what it held.
TEST(output_batches, files_appear_together_or_not_at_all) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        support::temp_dir dir;
        dir.write("r1", "earlier run\n");
        dir.write("g1.fas", "earlier genome\n");
        {
            oligotally::output_batch batch;
            for (const char* name : {"r0", "r1"}) {
                output_file f;
                ASSERT_TRUE(f.open((dir / name).string(), "w"));
                f.write("this run\n");
                ASSERT_TRUE(f.close());
            }
            output_file g;
            ASSERT_TRUE(g.open((dir / "g1.fas").string(), "a"));
            g.write("this genome\n");
            ASSERT_TRUE(g.close_and_rename());
            EXPECT_EQ(dir.read("g1.fas"), "earlier genome\nthis genome\n");
            EXPECT_FALSE(dir.exists("r0"));
            EXPECT_EQ(dir.read("r1"), "earlier run\n");
            if (commit) batch.commit_or_throw();
        }
        EXPECT_EQ(dir.exists("r0"), commit);
        EXPECT_EQ(dir.read("r1"), commit ? "this run\n" : "earlier run\n");
        EXPECT_EQ(dir.read("g1.fas"), commit ? "earlier genome\nthis genome\n" : "earlier genome\n");
        for (const char* name : {"r0.tmp", "r1.tmp", "g1.fas.tmp"}) EXPECT_FALSE(dir.exists(name));
    }
}

TEST(partial_files, slots_given_back_are_taken_again) {
    support::temp_dir dir;
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 30; ++k) {
            output_file f;
            ASSERT_TRUE(f.open((dir / numbered('g', k)).string(), "w"));
            f.write("done");
            ASSERT_TRUE(f.close());
        }
    discard_partial_files();  // nothing is open: every file stays
    for (int k = 0; k < 30; ++k) EXPECT_EQ(dir.read(numbered('g', k)), "done");
}

}  // namespace
