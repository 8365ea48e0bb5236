// The random source: one process-wide stream of uniform deviates in (0, 1),
// ran2 of Numerical Recipes (2nd edition): L'Ecuyer's combination of two
// multiplicative congruential generators with a Bays-Durham shuffle table of
// 32 entries, in 64-bit integer arithmetic, single-precision output.
#pragma once

#include <cstdint>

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

// The next deviate of the process-wide stream, widened to double.
double get_rand_double();
