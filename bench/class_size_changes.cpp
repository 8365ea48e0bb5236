// How often a switch attempt's exchange changes the size of the class its
// partner was drawn from: the measure of how far the shuffle's proposal is
// from symmetric.
//
// An attempt draws A, a drawable slot, uniformly, and B uniformly from A's
// class of n members. The reverse move (B drawn, then A, or A then B) has the
// probability of the forward one only if the class still has n members once
// the codes are exchanged. It does not when a neighbour of A or of B whose
// context changes leaves A's class or joins it: a neighbour in the same
// class, as in a run of one amino acid between the same codons. Where that
// never happens the proposal is symmetric, the chain is reversible with the
// uniform distribution over the genomes it reaches as its stationary
// distribution, and Besag and Clifford's serial construction makes the real
// genome and the randomised ones exchangeable.
//
// For the real genome and for the genomes after 1, 2, ... rounds of the
// shuffle, every drawable A and every member B of its class are taken with
// the attempt's probability 1 / (drawable slots x n) and the attempts counted
// that exchange two different codons, and of them those whose exchange
// changes the size of A's class. Prints both shares.
//
//   build/bench/oligotally_class_size_changes -i examples/example_exons.fa -cuf examples/human.cu -rounds 3
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/context_index.h"
#include "engine/random.h"
#include "engine/shuffle.h"
#include "io/codon_usage_file.h"
#include "io/exon_reader.h"
#include "model/codon_usage.h"
#include "model/settings.h"
#include "util/error.h"

using namespace oligotally;

namespace {

struct shares {
    double changed = 0;      // probability of an attempt that exchanges two different codons
    double resized = 0;      // ... and changes the size of A's class
    uint64_t pairs = 0;      // (A, B) pairs looked at
    uint64_t resized_pairs = 0;
};

shares measure(const context_index& ix) {
    shares out;
    constexpr uint32_t mask = context_index::code_mask;
    uint64_t drawable = 0;
    for (size_t c = 1; c + 1 < ix.slot.size(); ++c) drawable += (ix.slot[c] & context_index::drawable_bit) != 0;
    std::vector<std::vector<uint64_t>> members(ix.lists.count());
    for (uint32_t k = 0; k < ix.lists.count(); ++k)
        if (ix.lists[k].size > 0) members[k] = ix.lists.members(k);
    for (size_t c = 1; c + 1 < ix.slot.size(); ++c) {
        if (!(ix.slot[c] & context_index::drawable_bit)) continue;
        const uint32_t cls = ix.class_of(c);
        const std::vector<uint64_t>& list = members[cls];
        const double weight = 1.0 / (static_cast<double>(drawable) * static_cast<double>(list.size()));
        for (uint64_t pB : list) {
            const uint64_t b = pB / 3;
            if (same_or_next(b, c)) continue;
            if ((ix.slot[b] & mask) == (ix.slot[c] & mask)) continue;  // the same codon: nothing changes
            exchange_neighbours nb;
            find_neighbours(ix, c, static_cast<uint32_t>(pB), nb);
            bool resized = false;
            for (int i = 0; i < nb.n; ++i)
                resized = resized || (nb.from[i] != nb.to[i] && (nb.from[i] == cls || nb.to[i] == cls));
            out.changed += weight;
            ++out.pairs;
            if (resized) {
                out.resized += weight;
                ++out.resized_pairs;
            }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fasta, cuf;
    int rounds = 3;
    int64_t seed = 1700000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "-i") fasta = argv[i + 1];
        else if (a == "-cuf") cuf = argv[i + 1];
        else if (a == "-rounds") rounds = std::atoi(argv[i + 1]);
        else if (a == "-seed") seed = std::atoll(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (fasta.empty() || cuf.empty()) {
        std::fprintf(stderr, "usage: %s -i EXONS -cuf CODON_USAGE [-rounds R] [-seed T]\n", argv[0]);
        return 2;
    }
    try {
        run_settings s;
        set_default_settings(s);
        s.fasta_filename = fasta;
        s.codon_usage_filename = cuf;
        s.quiet = true;
        codon_usage_table table{};
        read_codon_usage(cuf, table);
        exon_store store;
        std::FILE* progress = std::freopen("/dev/null", "w", stdout);  // the reader's lines
        (void)progress;
        read_exon_file(s, store);
        letter_map index_map{};
        fill_index_map(table, index_map);
        context_index ix;
        build_context_index(store, make_codon_group_map(table, index_map), ix);
        random_source random(seed);
        std::vector<char> letters = store.genome;
        const uint64_t per_round = switches_per_round(store.length());
        std::fprintf(stderr, "%s: %llu letters, a round of %llu attempts\n", fasta.c_str(),
                     static_cast<unsigned long long>(store.length()), static_cast<unsigned long long>(per_round));
        std::fprintf(stderr, "genome\texchanging attempts\tof them changing the size of A's class\t(A, B) pairs\tchanging\n");
        for (int r = 0; r <= rounds; ++r) {
            if (r > 0) shuffle_genome(r, 1, per_round, random, ix, store, letters);
            const shares sh = measure(ix);
            std::fprintf(stderr, "%s\t%.4f\t%.4f%%\t%llu\t%llu\n", r == 0 ? "real" : ("after " + std::to_string(r) + " rounds").c_str(),
                         sh.changed, 100 * sh.resized / sh.changed, static_cast<unsigned long long>(sh.pairs),
                         static_cast<unsigned long long>(sh.resized_pairs));
        }
    } catch (const run_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return e.status;
    }
    return 0;
}
