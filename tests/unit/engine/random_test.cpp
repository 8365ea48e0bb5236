#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/random.h"

using namespace oligotally;

namespace {

std::string first_twelve(int64_t clock) {
    random_source random(clock);
    std::string s;
    char buf[32];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", random.next());
        s += buf;
    }
    return s;
}

TEST(random_source, known_streams_for_two_clock_readings) {
    EXPECT_EQ(first_twelve(1700000000),
              "0.655416369 0.200995192 0.893622398 0.281886548 0.525000393 0.31412679 "
              "0.444615692 0.299474448 0.701858342 0.591367543 0.925875008 0.704419017");
    EXPECT_EQ(first_twelve(1234567890),
              "0.655416369 0.200995192 0.893622398 0.281886548 0.525000393 0.31412679 "
              "0.444615692 0.299474448 0.0237328093 0.261245519 0.925875008 0.704419017");
}

// The stream of `draws` deviates, peeking ahead (up to the queue's room)
// before most of them, as the shuffle does.
std::vector<double> stream_with_peeks(int64_t clock, int draws) {
    random_source random(clock);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(draws));
    for (int i = 0; i < draws; ++i) {
        random.peek(static_cast<uint32_t>(i * 7 % random_source::room));
        out.push_back(random.next());
    }
    return out;
}

TEST(random_source, peeking_ahead_leaves_the_stream_as_it_is) {
    random_source plain(42);
    const std::vector<double> peeked = stream_with_peeks(42, 5000);
    for (size_t i = 0; i < peeked.size(); ++i) ASSERT_EQ(peeked[i], plain.next()) << "deviate " << i;
    random_source counted(42);
    counted.peek(10);
    for (uint32_t i = 0; i < 5; ++i) counted.next();
    EXPECT_EQ(counted.position(), 5u);
}

TEST(random_source, two_sources_seeded_alike_give_one_stream_from_two_threads) {
    constexpr int draws = 1 << 20;
    const std::vector<double> reference = stream_with_peeks(1700000000, draws);
    std::vector<double> a, b;
    std::latch start(2);
    auto draw = [&](std::vector<double>& out) {
        start.arrive_and_wait();
        out = stream_with_peeks(1700000000, draws);
    };
    std::thread ta(draw, std::ref(a)), tb(draw, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_TRUE(a == reference);
    EXPECT_TRUE(b == reference);
}

TEST(random_source, deviates_stay_inside_the_open_interval) {
    random_source random(1600000000);
    for (int i = 0; i < 1000000; ++i) {
        double u = random.next();
        ASSERT_GT(u, 0.0);
        ASSERT_LE(u, 0.99999988079071044921875);
    }
}

}  // namespace
