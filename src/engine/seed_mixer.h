// Seeds of the chains of one run (random module). Chain 0 draws from the
// run's own seed; every other chain from a seed mixed from the run's seed and
// the chain's number, so that the chains of a run draw unrelated streams and
// each chain can be run again alone with "-seed".
#pragma once

#include <cstdint>
#include <vector>

namespace oligotally {

// splitmix64's output function (Steele, Lea and Flood, 2014): a bijection of
// 64-bit words whose outputs for successive inputs look independent.
constexpr uint64_t splitmix64_mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

// splitmix64's increment, the odd integer nearest 2^64 / golden ratio.
constexpr uint64_t splitmix64_gamma = 0x9e3779b97f4a7c15u;

// The seeds (as "-seed" takes them) of chains 0 .. K-1 of a run seeded with
// run_seed. Chain 0's is run_seed itself. Chain c > 0 takes
//
//   seed = -(1 + z mod 2147483562),  z = splitmix64_mix(run_seed + c * gamma),
//
// z being the c-th output of a splitmix64 generator started at run_seed. A
// negative seed is the one ran2 is meant to be started with: it sets both of
// its generators from the seed and fills the shuffle table, so that streams
// of different seeds differ from the first deviate on (a clock reading, as
// chain 0 may have, leaves the table empty and the second generator at its
// fixed start, and the first few deviates of any two such streams agree).
// A seed already taken by an earlier chain of the run (or equal to the run's
// own, once the generator has set its bit 31) is replaced by the one the
// next mix gives, z = splitmix64_mix(z + gamma), until it is new.
std::vector<int64_t> chain_seeds(int64_t run_seed, int32_t chains);

}  // namespace oligotally
