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

// Appending never goes through a link: a symbolic or hard link at the name
// is refused and the file it leads to keeps its bytes; a regular file's
// permissions pass to the file that replaces it.
TEST(output_files, appending_through_a_link_is_refused) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        support::temp_dir dir;
        const std::string victim = dir.write("victim", "kept\n");
        if (hard)
            std::filesystem::create_hard_link(victim, dir / "g1.fas");
        else
            std::filesystem::create_symlink(victim, dir / "g1.fas");
        output_file f;
        EXPECT_FALSE(f.open((dir / "g1.fas").string(), "a"));
        EXPECT_EQ(f.reason(), hard ? "is a hard link (the file has other names)" : "is a symbolic link");
        EXPECT_EQ(dir.read("victim"), "kept\n");
        EXPECT_FALSE(dir.exists("g1.fas.tmp"));
    }
    support::temp_dir dir;
    const std::string own = dir.write("g2.fas", "kept\n");
    std::filesystem::permissions(own, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    output_file f;
    ASSERT_TRUE(f.open(own, "a"));
    f.write("more\n");
    ASSERT_TRUE(f.close());
    EXPECT_EQ(dir.read("g2.fas"), "kept\nmore\n");
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A renamed file is put back (cut back, or removed when it is new) when the
// batch goes uncommitted and when a signal handler empties the registry;
// but only the file the run renamed: whatever took its name since (a link
// to a file elsewhere) is left as it is.
TEST(output_batches, renamed_files_are_put_back_only_while_they_are_the_runs) {
    enum class end { dropped, signalled };
    for (const end how : {end::dropped, end::signalled})
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(how == end::dropped ? "dropped" : "signalled") +
                         (replaced ? ", name replaced by a link" : ""));
            support::temp_dir dir;
            dir.write("g1.fas", "earlier genome\n");
            const std::string victim = dir.write("victim", "the user's own file, longer than a genome\n");
            {
                oligotally::output_batch batch;
                for (const char* name : {"g1.fas", "g2.fas"}) {
                    output_file g;
                    ASSERT_TRUE(g.open((dir / name).string(), "a"));
                    g.write("this genome\n");
                    ASSERT_TRUE(g.close_and_rename());
                }
                if (replaced)
                    for (const char* name : {"g1.fas", "g2.fas"}) {
                        std::filesystem::remove(dir / name);
                        std::filesystem::create_symlink(victim, dir / name);
                    }
                if (how == end::signalled) discard_partial_files();
                if (how == end::signalled && !replaced) {
                    EXPECT_EQ(dir.read("g1.fas"), "earlier genome\n");
                    EXPECT_FALSE(dir.exists("g2.fas"));
                }
            }
            EXPECT_EQ(dir.read("victim"), "the user's own file, longer than a genome\n");
            if (replaced) {
                EXPECT_TRUE(std::filesystem::is_symlink(dir / "g1.fas"));
                EXPECT_TRUE(std::filesystem::is_symlink(dir / "g2.fas"));
            } else {
                EXPECT_EQ(dir.read("g1.fas"), "earlier genome\n");
                EXPECT_FALSE(dir.exists("g2.fas"));
            }
        }
}

}  // namespace
