/*
 * Pins the random stream that a clock reading seeds: known values for two readings, equal draws
 * after reseeding, and the range of a million draws. The generator's state outlives a single test,
 * so each test seeds before it draws.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "random.h"

using namespace oligotally;

namespace {

std::string first_twelve(int64_t clock) {
    seed_random_source(clock);
    std::string s;
    char buf[32];
    for (int i = 0; i < 12; ++i) {
        // Nine significant digits are enough to tell any two floats apart.
        std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", static_cast<double>(ran2(&Rand_seed)));
        s += buf;
    }
    return s;
}

// The two streams differ only in their ninth and tenth values, so a prefix of eight would not tell
// the readings apart.
TEST(random_source, known_streams_for_two_clock_readings) {
    EXPECT_EQ(first_twelve(1700000000),
              "0.655416369 0.200995192 0.893622398 0.281886548 0.525000393 0.31412679 "
              "0.444615692 0.299474448 0.701858342 0.591367543 0.925875008 0.704419017");
    EXPECT_EQ(first_twelve(1234567890),
              "0.655416369 0.200995192 0.893622398 0.281886548 0.525000393 0.31412679 "
              "0.444615692 0.299474448 0.0237328093 0.261245519 0.925875008 0.704419017");
}

TEST(random_source, reseeding_repeats_the_stream) {
    seed_random_source(42);
    double a = get_rand_double(), b = get_rand_double();
    seed_random_source(42);
    EXPECT_EQ(a, get_rand_double());
    EXPECT_EQ(b, get_rand_double());
}

TEST(random_source, deviates_stay_inside_the_open_interval) {
    seed_random_source(1600000000);
    for (int i = 0; i < 1000000; ++i) {
        double u = get_rand_double();
        ASSERT_GT(u, 0.0);
        // The upper bound is exactly 1 - 2^-23.
        ASSERT_LE(u, 0.99999988079071044921875);
    }
}

}  // namespace
