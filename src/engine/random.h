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

    // Seconds since the epoch now: the clock reading a run is seeded with
    // when no seed is given.
    static int64_t clock_now();

    // The next deviate of the stream, widened to double.
    double next() {
        if (count_ > 0) {
            --count_;
            return ahead_[head_++ % room];
        }
        ++head_;
        return static_cast<double>(ran2());
    }

    // The deviate that the (k + 1)-th next call of next() will return, for
    // k < room, without consuming it.
    double peek(uint32_t k) {
        while (count_ <= k) {
            ahead_[(head_ + count_) % room] = static_cast<double>(ran2());
            ++count_;
        }
        return ahead_[(head_ + k) % room];
    }

    // Takes the next n deviates unread; they must have been peeked at
    // (n <= k + 1 for a peek(k) since the last next()).
    void skip(uint32_t n) {
        count_ -= n;
        head_ += n;
    }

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
    bool nothing_ahead() const { return count_ == 0; }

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
    // One step of the generator: never 0, at most 1 - 2^-23.
    float ran2();

    int64_t idum_;               // first generator
    int64_t idum2_ = 123456789;  // second generator
    int64_t iy_ = 0;             // last output
    int64_t iv_[32] = {};        // shuffle table
    double ahead_[room];         // deviates drawn ahead, from place head_ % room
    uint64_t head_ = 0;          // deviates next() has returned
    uint32_t count_ = 0;
};

}  // namespace oligotally
