// What the shuffle did to each randomised genome: the codon positions that
// differ from the real genome and from the chain's previous genome.
#pragma once

#include <cstdint>
#include <vector>

namespace oligotally {

// Per randomised genome, the codon positions (of those the shuffle may move)
// that differ from the real genome and from the previous genome of its chain
// (the real genome for a chain's first).
struct genome_diagnostics {
    int chain = 0;
    uint64_t differ_real = 0;
    uint64_t differ_previous = 0;
};

struct chain_diagnostics {
    uint64_t positions = 0;  // movable codon positions compared
    std::vector<genome_diagnostics> genomes;  // in genome number order
};

}  // namespace oligotally
