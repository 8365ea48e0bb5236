// The random source: one process-wide stream of uniform deviates in (0, 1),
// ran2 of Numerical Recipes (2nd edition): L'Ecuyer's combination of two
// multiplicative congruential generators with a Bays-Durham shuffle table of
// 32 entries, in 64-bit integer arithmetic, single-precision output.
#pragma once

#include <cstdint>

namespace oligotally {

// State of the first generator; ran2 receives its address.
extern int64_t Rand_seed;

// Seeds the stream from the clock: Rand_seed = seconds since the epoch with
// bit 31 set. The rest of the generator keeps its program-start state.
void init_random_seed();

// Seeds the stream as if the clock read clock_seconds, and puts the rest of
// the generator back into its program-start state (second generator
// 123456789, shuffle table and last output zero), so that a run seeded with T
// draws exactly what a run started at second T draws.
void seed_random_source(int64_t clock_seconds);

// Next deviate of the generator whose first state is *state (always
// &Rand_seed): never 0, at most 1 - 2^-23.
float ran2(int64_t* state);

// Deviates drawn ahead of their use, so that a caller can look at the next
// few without changing what get_rand_double returns.
struct deviate_queue {
    static constexpr uint32_t room = 64;
    double value[room];
    uint32_t head = 0;   // place of the next deviate
    uint32_t count = 0;  // deviates drawn ahead
};
extern deviate_queue rand_ahead;

// The next deviate of the process-wide stream, widened to double.
inline double get_rand_double() {
    if (rand_ahead.count > 0) {
        --rand_ahead.count;
        return rand_ahead.value[rand_ahead.head++ % deviate_queue::room];
    }
    return static_cast<double>(ran2(&Rand_seed));
}

// The deviate that the (k + 1)-th next call of get_rand_double will return,
// for k < 64, without consuming it.
inline double peek_rand_double(uint32_t k) {
    while (rand_ahead.count <= k) {
        rand_ahead.value[(rand_ahead.head + rand_ahead.count) % deviate_queue::room] =
            static_cast<double>(ran2(&Rand_seed));
        ++rand_ahead.count;
    }
    return rand_ahead.value[(rand_ahead.head + k) % deviate_queue::room];
}

}  // namespace oligotally
