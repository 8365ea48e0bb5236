/*
 * Derives one distinct seed per chain by mixing the run's seed with the chain number. Seeds are
 * settled in chain order, so asking for more chains leaves the earlier ones' seeds unchanged.
 */
#include "engine/seed_mixer.h"

#include <cstddef>
#include <unordered_set>

namespace oligotally {

std::vector<int64_t> chain_seeds(int64_t run_seed, int32_t chains) {
    std::vector<int64_t> seeds;
    if (chains <= 0) return seeds;
    // Mixed seeds lie in -1 .. -(first modulus - 1): each starts both
    // generators at a state of its own.
    constexpr uint64_t range = 2147483562;
    // Holds the run's seed as the generator will see it: -2147483649 becomes -1, which a mixed
    // seed could equal.
    std::unordered_set<int64_t> taken = {run_seed | (int64_t{1} << 31)};
    seeds.reserve(static_cast<std::size_t>(chains));
    seeds.push_back(run_seed);
    for (int32_t c = 1; c < chains; ++c) {
        uint64_t z = splitmix64_mix(static_cast<uint64_t>(run_seed) +
                                    static_cast<uint64_t>(c) * splitmix64_gamma);
        for (;;) {
            const int64_t seed = -1 - static_cast<int64_t>(z % range);
            if (taken.insert(seed).second) {
                seeds.push_back(seed);
                break;
            }
            z = splitmix64_mix(z + splitmix64_gamma);
        }
    }
    return seeds;
}

}  // namespace oligotally
