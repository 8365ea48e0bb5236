// The report's own false-discovery check. With two chains or more, a few
// genomes of each chain play the real genome, one at a time, against the
// randomised genomes of the other chains: the null model is true for such a
// pretend genome by construction, so every word it gets with q below 0.05 is
// a false discovery, and the Benjamini-Hochberg procedure allows a table
// with any in at most 5% of such null tables. Each pretend table goes
// through the report's own statistics (analyse_table), so the check tests
// the q-values the page gives, the z-based ones above all: they rest on the
// normal approximation, which the run's own genomes can show to be wrong.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace oligotally {

// Pretend genomes taken in all (spread evenly over the chains, and within
// each chain evenly over its genomes).
constexpr int false_discovery_genomes = 40;
// The share of null tables with a discovery that the q-values allow.
constexpr double false_discovery_allowed = 0.05;

// One block/class table's null tables: a pretend genome's table counts
// where it can show a discovery at all. Each q-value column is its own
// Benjamini-Hochberg procedure, allowed a discovery in 5% of null tables;
// either of two columns together may have one in up to 10%.
struct false_discovery_table {
    uint64_t pretend = 0;   // pretend genomes whose table has a ranked word (empirical q)
    uint64_t upper = 0;     // of them with a q below 0.05
    uint64_t lower = 0;     // with a q_lower below 0.05
    uint64_t empirical = 0; // with either
    uint64_t z_tested = 0;  // pretend genomes whose table has a word of z-based q
    uint64_t z_upper = 0;   // of them with a q_z_upper below 0.05
    uint64_t z_lower = 0;   // with a q_z_lower below 0.05
    uint64_t z_based = 0;   // with either
};

struct false_discovery_check {
    bool measured = false;          // false: fewer than two chains, or too few genomes
    uint64_t pretend_genomes = 0;
    int chains = 0;
    int reference_min = 0, reference_max = 0;  // genomes of the other chains, fewest and most
    std::array<false_discovery_table, 20> tables{};  // block * 5 + class

    // The figures summed over the twenty tables.
    false_discovery_table all() const;
    // The z-based q held its 5%: in each tail at most that share of the
    // null tables with a word of z-based q got a discovery.
    bool z_trusted() const;
};

// The check on a run's randomised genomes held in memory: rand holds the
// genomes' count tables one after the other (cells_per_word cells per word,
// `words` words), the chains' genomes one chain after the other, lengths as
// given. Spreads the work over `threads` threads; the result does not depend
// on their number. Memory: two counters and two figures per cell, and one
// table's analysis per thread.
false_discovery_check check_false_discoveries(const int32_t* rand, uint64_t words,
                                              const std::vector<int32_t>& chain_lengths, int threads);

}  // namespace oligotally
