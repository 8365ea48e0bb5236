#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <stdexcept>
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

namespace {

// ran2 as the textbook writes it, step by step, kept here as the reference
// the source's stream must equal deviate for deviate.
struct reference_ran2 {
    int64_t idum, idum2 = 123456789, iy = 0, iv[32] = {};

    explicit reference_ran2(int64_t clock) : idum(clock | (int64_t{1} << 31)) {}
    explicit reference_ran2(const random_source::state& st)
        : idum(st.idum), idum2(st.idum2), iy(st.iy) {
        for (int j = 0; j < 32; ++j) iv[j] = st.iv[j];
    }

    double next() {
        constexpr int64_t IM1 = 2147483563, IM2 = 2147483399, IA1 = 40014, IA2 = 40692,
                          IQ1 = 53668, IQ2 = 52774, IR1 = 12211, IR2 = 3791,
                          NDIV = 1 + (IM1 - 1) / 32;
        constexpr double AM = 1.0 / IM1, RNMX = 1.0 - 1.2e-7;
        if (idum <= 0) {
            idum = idum == 0 ? 1 : -idum;
            idum2 = idum;
            for (int j = 32 + 7; j >= 0; --j) {
                const int64_t k = idum / IQ1;
                idum = IA1 * (idum - k * IQ1) - k * IR1;
                if (idum < 0) idum += IM1;
                if (j < 32) iv[j] = idum;
            }
            iy = iv[0];
        }
        int64_t k = idum / IQ1;
        idum = IA1 * (idum - k * IQ1) - k * IR1;
        if (idum < 0) idum += IM1;
        k = idum2 / IQ2;
        idum2 = IA2 * (idum2 - k * IQ2) - k * IR2;
        if (idum2 < 0) idum2 += IM2;
        const int64_t j = iy / NDIV;
        iy = iv[j] - idum2;
        iv[j] = idum;
        if (iy < 1) iy += IM1 - 1;
        const float temp = static_cast<float>(AM * static_cast<double>(iy));
        if (static_cast<double>(temp) > RNMX) return static_cast<double>(static_cast<float>(RNMX));
        return static_cast<double>(temp);
    }

    bool holds(const random_source::state& st) const {
        if (st.idum != idum || st.idum2 != idum2 || st.iy != iy) return false;
        for (int j = 0; j < 32; ++j)
            if (st.iv[j] != iv[j]) return false;
        return true;
    }
};

// Draws `draws` deviates from `random` as a shuffle would and in odd
// patterns besides (runs of next() alone, peeks far and near, peeks after
// nothing is ahead), now and then saving the state where nothing is ahead
// and going on in a fresh source restored from it; each deviate against
// the reference. Fails at the first difference.
void follow_reference(random_source random, reference_ran2 ref, uint64_t draws) {
    uint64_t position = random.saved().position;
    uint64_t pattern = 88172645463325252ull ^ position ^ static_cast<uint64_t>(ref.idum);
    constexpr uint32_t room = random_source::room;
    double ahead[room];  // the reference's deviates from `position` on
    uint32_t known = 0;  // how many of them
    auto expected = [&](uint32_t k) {
        while (known <= k) ahead[(position + known++) % room] = ref.next();
        return ahead[(position + k) % room];
    };
    uint64_t taken = 0;
    while (taken < draws) {
        pattern ^= pattern << 13;
        pattern ^= pattern >> 7;
        pattern ^= pattern << 17;
        switch (pattern % 8) {
        case 0: {  // a peek anywhere ahead
            const uint32_t k = static_cast<uint32_t>(pattern >> 8) % room;
            if (random.peek(k) != expected(k)) FAIL() << "peek " << k << " at " << position;
            break;
        }
        case 1: {  // save and go on in another source, when nothing is ahead
            if (!random.nothing_ahead()) {
                EXPECT_THROW(random.saved(), std::logic_error);
                break;
            }
            ASSERT_EQ(known, 0u);
            const random_source::state st = random.saved();
            ASSERT_TRUE(ref.holds(st)) << "state at " << position;
            ASSERT_EQ(st.position, position);
            random_source other(12345);
            other.peek(30);
            other.restore(st);
            random = other;
            break;
        }
        case 2:  // a run of next() alone, beyond what is drawn ahead
            for (int i = 0; i < 80 && taken < draws; ++i, ++taken, ++position) {
                if (random.next() != expected(0)) FAIL() << "deviate " << position;
                --known;
            }
            break;
        default:  // an attempt: peeks as the lookahead makes them, two deviates
            // (the first one drawing as far ahead as there is room for, when
            // it draws at all)
            if (24 >= known) {
                if (random.peek_far(24) != expected(24)) FAIL() << "far peek at " << position;
                expected(room - 1);
            }
            for (const uint32_t k : {24u, 4u, 17u, 9u, 12u})
                if (random.peek(k) != expected(k)) FAIL() << "peek " << k << " at " << position;
            for (int i = 0; i < 2; ++i, ++taken, ++position) {
                if (random.next() != expected(0)) FAIL() << "deviate " << position;
                --known;
            }
        }
        if (random.position() != static_cast<uint32_t>(position) ||
            random.nothing_ahead() != (known == 0))
            FAIL() << "position " << random.position() << " for " << position;
    }
}

TEST(random_source, streams_equal_the_textbook_generator) {
    // The tool's extreme seeds, 0 and -1, a seed whose first generator
    // starts at its modulus (all its table zero, the table set up again at
    // the second deviate), one whose first step brings it to 0, and common
    // clock readings.
    const int64_t seeds[] = {-4294967296, 4294967295, 0,          -1,        1,
                             -2147483563, 4294967126, 1700000000, 1234567890, -987654321};
    for (const int64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        follow_reference(random_source(seed), reference_ran2(seed), 1000000);
    }
}

TEST(random_source, restored_states_go_on_as_the_textbook_generator) {
    // States that pass reachable() though a run never saves them: the
    // first generator 0, negative (the table is set up from it) or beyond
    // its modulus, the second one beyond its modulus; and the second
    // generator at 0 with the first table entry near the first modulus,
    // so that the first deviate is the largest one (ran2 lowers the outputs
    // 1 and 1 - 2^-24 to it). Each at a small position and at one whose
    // count wraps past 2^64.
    random_source seeded(1700000000);
    for (int i = 0; i < 1000; ++i) seeded.next();
    const random_source::state base = seeded.saved();
    struct variant {
        int64_t idum, idum2, iv0;
    };
    const int64_t iv0 = base.iv[0];
    const variant variants[] = {{0, base.idum2, iv0},
                                {-5, base.idum2, iv0},
                                {-2147483648, 7, iv0},
                                {4294967295, base.idum2, iv0},
                                {base.idum, 3000000000, iv0},
                                {2147483562, 0, iv0},
                                {9000000000, 9000000000, iv0},
                                {base.idum, 0, 2147483562},
                                {base.idum, 0, 2147483463},
                                {base.idum, base.idum2, iv0}};
    for (const variant& v : variants)
        for (const uint64_t position : {base.position, ~uint64_t{0} - 7, ~uint64_t{0} - 20000}) {
            SCOPED_TRACE("idum " + std::to_string(v.idum) + ", idum2 " + std::to_string(v.idum2) +
                         ", iv[0] " + std::to_string(v.iv0) + ", position " +
                         std::to_string(position));
            random_source::state st = base;
            st.position = position;
            st.idum = v.idum;
            st.idum2 = v.idum2;
            st.iy = 0;
            st.iv[0] = v.iv0;
            ASSERT_TRUE(random_source::reachable(st));
            random_source random(0);
            random.restore(st);
            follow_reference(random, reference_ran2(st), 60000);
        }
}

}  // namespace

namespace {

TEST(random_source, seeds_in_range_at_the_edges_of_the_span_and_beyond) {
    // The span's ends and the seeds just past them; seeds of 33 bits that
    // ran before the span was known (5000000000, 5909801663); beyond the
    // span, the edges of the first windows refused and let through (the
    // first generator at 200072 and 200267 times its IQ1, 7388 past that);
    // a first step to exactly 0 (in range: ran2 sets up its table from 1);
    // the 64-bit extremes.
    struct seed_case {
        int64_t seed;
        bool in_range;
    };
    const seed_case cases[] = {{random_source::highest_seed_of_the_span, true},
                               {random_source::highest_seed_of_the_span + 1, false},
                               {random_source::lowest_seed_of_the_span, true},
                               {random_source::lowest_seed_of_the_span - 1, false},
                               {5000000000, true},
                               {5909801663, true},
                               {4294967295, true},
                               {-4294967296, true},
                               {2147483478, true},
                               {8589987835, false},
                               {8589987836, true},
                               {8600445707, true},
                               {8600445708, false},
                               {1099511627776, false},
                               {INT64_MAX, false},
                               {INT64_MIN, false},
                               {0, true},
                               {-1, true}};
    for (const seed_case& c : cases)
        EXPECT_EQ(random_source::seed_in_range(c.seed), c.in_range) << "seed " << c.seed;
    EXPECT_EQ(random_source::highest_seed_of_the_span, (int64_t{1} << 33) + 45855);
}

TEST(random_source, seeds_in_range_follow_the_textbook_and_leave_it_in_range) {
    // A seed in range gives ran2's own stream from the first deviate on, and
    // its state after that deviate is one the textbook keeps in range: both
    // generators and every table entry below the first modulus, the last
    // output too. A seed out of range leaves the reference's first
    // generator negative.
    constexpr int64_t IM1 = 2147483563;
    const int64_t seeds[] = {random_source::highest_seed_of_the_span,
                             random_source::lowest_seed_of_the_span,
                             5000000000,
                             5909801663,
                             8589987836,
                             8600445707,
                             -8589934591};
    for (const int64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(random_source::seed_in_range(seed));
        follow_reference(random_source(seed), reference_ran2(seed), 100000);
        reference_ran2 ref(seed);
        ref.next();
        EXPECT_GE(ref.idum, 0);
        EXPECT_LT(ref.idum, IM1);
        EXPECT_GE(ref.idum2, 0);
        EXPECT_GE(ref.iy, 0);
        EXPECT_LT(ref.iy, IM1);
        for (const int64_t v : ref.iv) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, IM1);
        }
    }
    for (const int64_t seed : {random_source::highest_seed_of_the_span + 1, int64_t{8600445708}}) {
        reference_ran2 ref(seed);
        ref.next();
        EXPECT_LT(ref.idum, 0) << "seed " << seed;
    }
}

}  // namespace
