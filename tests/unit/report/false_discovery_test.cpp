// The false-discovery check on hand-made genome tables: counts that cannot
// deviate give no discovery, counts of heavy tails are caught, and where the
// check cannot be made it says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/word_counts.h"
#include "report/false_discovery.h"

namespace {

using namespace oligotally;

// G genomes' tables of `words` words: every cell's count drawn by draw(rng).
template <typename Draw>
std::vector<int32_t> genomes(uint64_t words, int G, uint32_t seed, Draw draw) {
    std::mt19937_64 rng(seed);
    std::vector<int32_t> t(static_cast<size_t>(G) * words * cells_per_word);
    for (int32_t& v : t) v = draw(rng);
    return t;
}

TEST(false_discovery, counts_that_cannot_deviate_find_nothing_and_heavy_tails_are_caught) {
    const uint64_t words = 64;
    const std::vector<int32_t> lengths = {100, 100, 100};
    // Counts spread evenly over 1,000 to 1,002: no count is further than
    // 0.6 std from the mean, so no null table can get a discovery.
    const std::vector<int32_t> even = genomes(words, 300, 7, [](std::mt19937_64& r) {
        return 1000 + static_cast<int32_t>(r() % 3);
    });
    const false_discovery_check fine = check_false_discoveries(even.data(), words, lengths, 2);
    ASSERT_TRUE(fine.measured);
    EXPECT_EQ(fine.chains, 3);
    EXPECT_EQ(fine.pretend_genomes, 39u) << "13 of each chain";
    EXPECT_EQ(fine.reference_min, 200);
    EXPECT_EQ(fine.reference_max, 200);
    const false_discovery_table all = fine.all();
    EXPECT_EQ(all.pretend, 39u * 20);
    EXPECT_EQ(all.z_tested, 39u * 20);
    EXPECT_EQ(all.z_upper + all.z_lower + all.upper + all.lower, 0u);
    EXPECT_TRUE(fine.z_trusted());
    // Counts of 10 mostly, now and then far more: the normal tail is far
    // too thin, and the check says so.
    const std::vector<int32_t> heavy = genomes(words, 300, 8, [](std::mt19937_64& r) {
        return std::uniform_int_distribution<int>(0, 99)(r) == 0 ? 60 : 10 + static_cast<int32_t>(r() % 3);
    });
    const false_discovery_check bad = check_false_discoveries(heavy.data(), words, lengths, 3);
    ASSERT_TRUE(bad.measured);
    EXPECT_FALSE(bad.z_trusted());
    EXPECT_GT(bad.all().z_upper, bad.all().z_tested / 4);
    // The figures do not depend on the threads.
    const false_discovery_check one = check_false_discoveries(heavy.data(), words, lengths, 1);
    for (size_t t = 0; t < 20; ++t) {
        EXPECT_EQ(one.tables[t].z_upper, bad.tables[t].z_upper);
        EXPECT_EQ(one.tables[t].z_lower, bad.tables[t].z_lower);
        EXPECT_EQ(one.tables[t].upper, bad.tables[t].upper);
        EXPECT_EQ(one.tables[t].lower, bad.tables[t].lower);
    }
}

TEST(false_discovery, needs_two_chains_and_words_it_can_test) {
    const uint64_t words = 16;
    const std::vector<int32_t> t = genomes(words, 40, 9, [](std::mt19937_64& r) {
        return std::poisson_distribution<int32_t>(50)(r);
    });
    EXPECT_FALSE(check_false_discoveries(t.data(), words, {40}, 2).measured) << "one chain";
    // Two chains of one genome each: one genome against the other leaves no
    // spread to measure.
    EXPECT_FALSE(check_false_discoveries(t.data(), words, {1, 1}, 2).measured);
    // Chains of unequal length: every chain gives its pretend genomes,
    // against the others' genomes.
    const false_discovery_check uneven = check_false_discoveries(t.data(), words, {30, 10}, 2);
    ASSERT_TRUE(uneven.measured);
    EXPECT_EQ(uneven.pretend_genomes, 30u);
    EXPECT_EQ(uneven.reference_min, 10);
    EXPECT_EQ(uneven.reference_max, 30);
    // Means below 10: no word of z-based q, so no null table for it and no
    // verdict of trust.
    const std::vector<int32_t> low = genomes(words, 40, 10, [](std::mt19937_64& r) {
        return std::poisson_distribution<int32_t>(3)(r);
    });
    const false_discovery_check none = check_false_discoveries(low.data(), words, {20, 20}, 2);
    ASSERT_TRUE(none.measured);
    EXPECT_EQ(none.all().z_tested, 0u);
    EXPECT_GT(none.all().pretend, 0u);
    EXPECT_FALSE(none.z_trusted());
    // Counts the null model never moves: nothing ranked, no null table.
    const std::vector<int32_t> fixed(static_cast<size_t>(40) * words * cells_per_word, 5);
    const false_discovery_check still = check_false_discoveries(fixed.data(), words, {20, 20}, 2);
    EXPECT_EQ(still.all().pretend, 0u);
    EXPECT_EQ(still.all().z_tested, 0u);
}

}  // namespace
