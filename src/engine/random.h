// The random source: a stream of uniform deviates in (0, 1) from ran2 of
// Numerical Recipes (2nd edition): L'Ecuyer's combination of two
// multiplicative congruential generators with a Bays-Durham shuffle table of
// 32 entries, in 64-bit integer arithmetic, single-precision output.
//
// A random_source holds the whole generator state and the deviates it has
// drawn ahead, and nothing else: two sources never share state, so each
// thread may have its own, and two sources seeded alike give the same stream.
#pragma once

#include <cstdint>

namespace oligotally {

class random_source {
public:
    // Deviates that can be drawn ahead of their use.
    static constexpr uint32_t room = 64;

    // The stream of a run started at second `clock_seconds` of the clock: the
    // first generator's state is clock_seconds with bit 31 set, the rest of
    // the generator starts from its fixed initial state (second generator
    // 123456789, shuffle table and last output zero).
    explicit random_source(int64_t clock_seconds);

    // True when the first generator step from clock_seconds leaves the
    // generators in their ranges (the first one in 0 .. IM1 - 1, the second
    // one in 0 .. IM2 - 1). A seed of a non-negative first generator takes
    // that step at its first deviate, a negative one at the first step of
    // setting up the table, from its negation, which also starts the second
    // generator. From such a state every later step keeps the generators in
    // range. From any other one the first generator goes negative past its
    // modulus and ran2's table index can leave the table: such a seed is
    // refused before a run starts.
    static bool seed_in_range(int64_t clock_seconds);

    // Every seed from the first to the second is in range; the next seed on
    // either side is not. The first one beyond is 2^33 + 45856, whose first
    // generator starts at 200072 * IQ1 and steps to IM1 - 200072 * IR1 < 0;
    // beyond these bounds seeds in range and out of it alternate.
    static constexpr int64_t lowest_seed_of_the_span = -9438322819;
    static constexpr int64_t highest_seed_of_the_span = 8589980447;

    // Seconds since the epoch now: the clock reading a run is seeded with
    // when no seed is given.
    static int64_t clock_now();

    // The next deviate of the stream, widened to double.
    double next() {
        const uint64_t at = head_;
        head_ = at + 1;
        if (at == end_) [[unlikely]] {
            end_ = at + 1;
            return draw_one();
        }
        return ahead_[at % room];
    }

    // The deviate that the (k + 1)-th next call of next() will return, for
    // k < room, without consuming it.
    double peek(uint32_t k) {
        const uint64_t at = head_ + k;
        if (at >= end_) draw_through(at);
        return ahead_[at % room];
    }

    // The same, but when the deviate is not drawn yet, drawing as far
    // ahead as there is room for: the generator then runs in long stretches,
    // which costs less per deviate than a step now and then.
    double peek_far(uint32_t k) {
        const uint64_t at = head_ + k;
        if (at >= end_) draw_through(head_ + room - 1);
        return ahead_[at % room];
    }

    // The same, for a deviate drawn ahead already (a peek of k or more
    // since the last next()).
    double peek_drawn(uint32_t k) const { return ahead_[(head_ + k) % room]; }

    // Takes the next n deviates unread; they must have been peeked at
    // (n <= k + 1 for a peek(k) since the last next()).
    void skip(uint32_t n) { head_ += n; }

    // Deviates taken by next() so far, modulo 2^32: the number the next one
    // will have.
    uint32_t position() const { return static_cast<uint32_t>(head_); }

    // The whole generator state at a place of its stream.
    struct state {
        int64_t idum = 0;
        int64_t idum2 = 0;
        int64_t iy = 0;
        int64_t iv[32] = {};
        uint64_t position = 0;  // deviates next() has returned since seeding
    };

    // True when no deviate is drawn ahead: the generator's state is then the
    // stream's state at position().
    bool nothing_ahead() const { return end_ == head_; }

    // The state, when nothing is drawn ahead (the deviates drawn ahead are a
    // cache of the stream, not part of its state). Throws std::logic_error
    // when some are.
    state saved() const;

    // Puts the source into state st, with nothing drawn ahead.
    void restore(const state& st);

    // True when st is a state the generator can be in: the shuffle table and
    // the last output within the first generator's range (the last output
    // picks the table entry next used), the second generator not negative,
    // the first one not the one value it cannot negate. A state read from
    // outside is checked so before it is restored.
    static bool reachable(const state& st);

private:
    // ran2's constants: the two generators' moduli and multipliers, the
    // textbook's Schrage decomposition of them (m = a q + r), the table size
    // and the span of last outputs that picks each entry.
    static constexpr int64_t IM1 = 2147483563, IA1 = 40014, IQ1 = 53668, IR1 = 12211;
    static constexpr int64_t IM2 = 2147483399, IA2 = 40692, IQ2 = 52774, IR2 = 3791;
    static constexpr int NTAB = 32;
    static constexpr int64_t NDIV = 1 + (IM1 - 1) / NTAB;
    static constexpr double AM = 1.0 / static_cast<double>(IM1);
    static constexpr double RNMX = 1.0 - 1.2e-7;
    // The largest deviate: ran2 returns RNMX rounded to float for every
    // output above RNMX, and no float lies between RNMX and this one, so
    // the output is the smaller of the two.
    static constexpr float top = static_cast<float>(RNMX);
    static_assert(static_cast<double>(top) > RNMX);

    __extension__ using wide = unsigned __int128;

    // x mod m for x < 2^47 (a generator's state times its multiplier): the
    // quotient is the high half of x times 2^78 / m rounded up, shifted by
    // 14, exact while that rounding times 2^47 stays below 2^78.
    template <int64_t m>
    [[gnu::always_inline]] static uint64_t mod(uint64_t x) {
        constexpr uint64_t um = static_cast<uint64_t>(m);
        constexpr uint64_t reciprocal = static_cast<uint64_t>((wide{1} << 78) / um + 1);
        static_assert(wide{reciprocal} * um - (wide{1} << 78) < (wide{1} << 31));
        const uint64_t q = static_cast<uint64_t>((wide{x} * reciprocal) >> 64) >> 14;
        return x - q * um;
    }

    // One step of the generator from a settled state (see settled()),
    // leaving it settled: the deviate, never 0, at most 1 - 2^-23. In a
    // settled state both generators are below their moduli, so each step is
    // their product with the multiplier (below 2^47) modulo the modulus,
    // which is what Schrage's decomposition computes. The last output y is
    // below IM1 < 2^31, and the table entry it picks, y / NDIV, is
    // (y / 2) / (2^25 - 1): (y / 2) times 2^55 / (2^25 - 1) rounded up
    // (2^30 + 33), shifted right by 55, exact below 2^30.
    [[gnu::always_inline]] static double step(uint64_t& s, uint64_t& s2, uint64_t& y,
                                              int64_t* iv) {
        s = mod<IM1>(s * IA1);
        s2 = mod<IM2>(s2 * IA2);
        const uint64_t j = ((y >> 1) * ((uint64_t{1} << 30) + 33)) >> 55;
        int64_t t = iv[j] - static_cast<int64_t>(s2);
        iv[j] = static_cast<int64_t>(s);
        if (t < 1) t += IM1 - 1;
        y = static_cast<uint64_t>(t);
        const float u = static_cast<float>(AM * static_cast<double>(t));
        return static_cast<double>(u < top ? u : top);
    }

    // Draws the deviates from end_ on up to place `at`.
    void draw_through(uint64_t at) {
        uint64_t e = end_;
        if (!settled_) [[unlikely]] {
            e = draw_unsettled(at);
            if (e > at) return;
        }
        uint64_t s = static_cast<uint64_t>(idum_), s2 = static_cast<uint64_t>(idum2_),
                 y = static_cast<uint64_t>(iy_);
        do ahead_[e % room] = step(s, s2, y, iv_);
        while (++e <= at);
        idum_ = static_cast<int64_t>(s);
        idum2_ = static_cast<int64_t>(s2);
        iy_ = static_cast<int64_t>(y);
        end_ = e;
    }

    // The next deviate, with nothing drawn ahead.
    double draw_one();

    // Draws deviates from end_ on, by the textbook's steps, while the state
    // is unsettled and up to place `at`; end_ then.
    uint64_t draw_unsettled(uint64_t at);

    // ran2 as the textbook writes it: the first call's setting up of the
    // table (the first generator not positive) and Schrage's decomposition
    // of the products, for any state.
    float textbook_ran2();

    // The state is one the generator keeps from every step on: the first
    // generator in 1 .. IM1 - 1, the second one in 0 .. IM2 - 1, the last
    // output and the table in 0 .. IM1 - 1. A seed and a restored state
    // may be outside it until a textbook step brings them in.
    bool settled() const;

    int64_t idum_;               // first generator
    int64_t idum2_ = 123456789;  // second generator
    int64_t iy_ = 0;             // last output
    int64_t iv_[NTAB] = {};      // shuffle table
    // The deviates drawn ahead are places head_ to end_ - 1 of the stream,
    // each at its place modulo room in ahead_. Places count from epoch_, the
    // last multiple of 2^32 at or below the position the source was
    // restored at, so that a count of places wraps only after 2^64 - 2^32
    // deviates and its low 32 bits are the position's.
    double ahead_[room];
    uint64_t head_ = 0;     // the place of the deviate next() returns next
    uint64_t end_ = 0;      // the place of the first deviate not drawn
    uint64_t epoch_ = 0;    // the position of place 0
    bool settled_ = false;  // settled() holds
};

}  // namespace oligotally
