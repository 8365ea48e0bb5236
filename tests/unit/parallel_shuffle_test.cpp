// The chain made in rounds by several threads against the sequential shuffle
// on a genome large enough for progress lines: the same lines, the same
// letters, the same random stream after it. (The side-by-side model test
// compares the rounds with the model on many small genomes.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "oligotally.h"
#include "parallel_shuffle.h"
#include "random.h"
#include "utility_functions.h"

namespace oligotally {
namespace {

struct chain_state {
    exon_store store;
    context_index index;
};

// Genes over a few codons, so that classes are large. Exons of one or two
// letters put all genes but the 14th to 16th out of the frame of the draws:
// their slots are partners and neighbours but never drawn, so that most
// attempts end at once and a round of a million attempts is quick. The first
// attempt of the seed used below falls into the 14th gene.
void build_genome(chain_state& s) {
    const char* codons[] = {"GCT", "GCC", "GCA", "GCG", "AAA", "AAG", "CTG", "TTA"};
    const int group_of[] = {0, 0, 0, 0, 1, 1, 2, 2};
    codon_group_map groups;
    groups.fill(-1);
    auto code = [](const char* c) { return nt_digit(c[0]) * 16 + nt_digit(c[1]) * 4 + nt_digit(c[2]); };
    for (int k = 0; k < 8; ++k) groups[static_cast<size_t>(code(codons[k]))] = static_cast<int8_t>(group_of[k]);
    groups[static_cast<size_t>(code("ATG"))] = 3;
    groups[static_cast<size_t>(code("TAA"))] = 4;
    std::mt19937_64 rng(7);
    for (int e = 0; e < 20; ++e) {
        if (e == 0 || e == 16) s.store.add("shift", "A");
        if (e == 13) s.store.add("shift", "AA");
        std::string seq = "ATG";
        for (int k = 0; k < 100; ++k) seq += codons[rng() % 8];
        seq += "TAA";
        s.store.add("gene" + std::to_string(e), seq);
    }
    build_context_index(s.store, groups, s.index);
}

TEST(shuffle_in_rounds, prints_and_draws_what_the_sequential_shuffle_does) {
    chain_state seq;
    build_genome(seq);
    // A progress line comes at every 1,000,000 attempts left in a round: a
    // round of exactly that many prints one when its first attempt moves.
    const uint64_t per_round = 1000000;
    random_source seq_random(1700000000);
    testing::internal::CaptureStdout();
    shuffle_genome(4, 1, per_round, seq_random, seq.index, seq.store, seq.store.genome);
    const std::string want = testing::internal::GetCapturedStdout();
    const double want_next = seq_random.next();
    ASSERT_NE(want, "") << "the seed must give progress lines";

    for (int threads : {2}) {
        chain_state par;
        build_genome(par);
        random_source random(1700000000);
        testing::internal::CaptureStdout();
        shuffle_genome_rounds(4, 1, per_round, random, par.index, par.store, par.store.genome,
                              threads, 64);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << threads << " threads";
        EXPECT_EQ(random.next(), want_next) << threads << " threads";
        EXPECT_EQ(std::string(par.store.genome.begin(), par.store.genome.end()),
                  std::string(seq.store.genome.begin(), seq.store.genome.end()))
            << threads << " threads";
    }
}

}  // namespace
}  // namespace oligotally
