// The registry of files being written, which a signal handler empties: every
// open file is in it however many are open, a closed one is not.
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
    // Well over one block of slots at once, half of them appended to.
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
        if (k % 2 == 1)
            EXPECT_EQ(dir.read(name), "kept\n") << name << " not cut back";
        else
            EXPECT_FALSE(dir.exists(name)) << name << " not removed";
    }
    // The objects of the discarded files let go of them (as the process
    // would end).
    for (int k = 2; k < files; ++k) open[static_cast<size_t>(k)]->discard(k % 2 == 1);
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
