// The chains' genome ranges and seeds, and the part file's writer and reader.
#include <gtest/gtest.h>

#include <functional>

#include <set>

#include "io/part_file.h"
#include "engine/random.h"
#include "engine/seed_mixer.h"
#include "unit_helpers.h"
#include "util/error.h"

namespace {

using oligotally::chain_range;
using oligotally::chain_seeds;
using oligotally::random_source;
using oligotally::run_error;

// Each chain gets G / K genomes, and the first G % K chains get one more: 7 genomes on 3 chains
// give 3, 2 and 2. A chain's first genome is the sum of the counts before it, which is what next
// keeps track of.
TEST(chain_range, first_chains_take_the_remainder_and_ranges_tile_the_genomes) {
    struct row {
        // G may be zero or negative, and K may be larger than G; the chains left over then get no
        // genomes.
        int32_t G, K;
        std::vector<int32_t> sizes;
    };
    for (const row& r : {row{7, 2, {4, 3}}, row{7, 3, {3, 2, 2}}, row{7, 7, {1, 1, 1, 1, 1, 1, 1}},
                         row{2, 4, {1, 1, 0, 0}}, row{0, 3, {0, 0, 0}}, row{-5, 2, {0, 0}},
                         row{1000, 1, {1000}}}) {
        int32_t next = 0;
        for (int32_t c = 0; c < r.K; ++c) {
            const auto [first, count] = chain_range(r.G, r.K, c);
            EXPECT_EQ(count, r.sizes[static_cast<size_t>(c)]) << r.G << " / " << r.K << ", chain " << c;
            // The start of an empty range is left open: with 2 genomes on 4 chains, chains 2 and 3
            // have count 0 and their first is not compared.
            if (count > 0) {
                EXPECT_EQ(first, next) << r.G << " / " << r.K << ", chain " << c;
            }
            next += count;
        }
        EXPECT_EQ(next, std::max(r.G, 0));
    }
}

TEST(chain_seeds, chain_zero_keeps_the_run_seed_the_others_are_mixed) {
    // splitmix64's published first output for state 0.
    EXPECT_EQ(oligotally::splitmix64_mix(0 + oligotally::splitmix64_gamma), 0xe220a8397b1dcdafu);
    const std::vector<int64_t> seeds = chain_seeds(1700000000, 4);
    ASSERT_EQ(seeds.size(), 4u);
    EXPECT_EQ(seeds[0], 1700000000);
    for (int c = 1; c < 4; ++c) {
        // The mixer's input is the run seed plus c steps of gamma, in unsigned 64-bit arithmetic
        // that wraps around. The remainder lies in 0 to 2147483561, so the seed lies in -1 to
        // -2147483562 and is negative for each chain but the first.
        const uint64_t z = oligotally::splitmix64_mix(
            1700000000u + static_cast<uint64_t>(c) * oligotally::splitmix64_gamma);
        EXPECT_EQ(seeds[static_cast<size_t>(c)], -1 - static_cast<int64_t>(z % 2147483562));
    }
    // A run with more chains has the same first chains.
    const std::vector<int64_t> more = chain_seeds(1700000000, 9);
    // Holds because a chain's seed depends on the run seed and its own number, not on how many
    // chains there are. A change that brought the number of chains into the mix would break it.
    EXPECT_TRUE(std::equal(seeds.begin(), seeds.end(), more.begin()));
}

// The first twelve deviates a seed gives, as text.
std::string first_deviates(int64_t seed) {
    // A new source for each call, so that the text depends on the seed alone and not on deviates
    // drawn earlier.
    random_source random(seed);
    std::string s;
    for (int i = 0; i < 12; ++i) s += std::to_string(random.next()) + " ";
    return s;
}

TEST(chain_seeds, start_streams_that_differ_from_the_first_deviate_on) {
    for (int64_t run = 0; run < 100; ++run) {
        const std::vector<int64_t> seeds = chain_seeds(run * 7919 + 1600000000, 200);
        std::set<int64_t> distinct(seeds.begin(), seeds.end());
        EXPECT_EQ(distinct.size(), seeds.size());
        // Starts at 1 because chain 0 keeps the run seed, which is positive here and outside the
        // range of the mixed ones.
        for (size_t c = 1; c < seeds.size(); ++c) {
            ASSERT_LE(seeds[c], -1);
            ASSERT_GE(seeds[c], -2147483562);
        }
    }
    std::set<double> firsts;
    std::set<std::string> prefixes;
    for (int64_t seed : chain_seeds(1700000000, 50)) {
        prefixes.insert(first_deviates(seed));
        if (seed < 0) {
            firsts.insert(random_source(seed).next());
        }
    }
    // Of the 50 seeds, chain 0's 1700000000 is not negative and is left out of firsts, hence 49;
    // prefixes takes in all 50.
    EXPECT_EQ(firsts.size(), 49u);
    EXPECT_EQ(prefixes.size(), 50u);
}

// ---------------------------------------------------------------- part files

oligotally::part_header small_header() {
    // The fields have to agree with each other, since the reader checks them. Five genomes on two
    // chains split into 3 and 2, so chain 1 starts at genome 3, counted from 0, and has 2 genomes.
    // Words of length 2 give 4^2 = 16 words with 20 cells each, 320 cells in all.
    oligotally::part_header h;
    h.exon_file_bytes = 1234;
    h.exon_file_crc = 0xdeadbeef;
    h.codon_file_bytes = 99;
    h.codon_file_crc = 7;
    h.nmer_size = 2;
    h.num_random_genomes = 5;
    h.random_switches = 3;
    h.reverse_complement = 1;
    h.exons = 12;
    h.letters = 3600;
    h.run_seed = -42;
    h.chains = 2;
    h.chain = 1;
    h.chain_seed = 77;
    h.first_genome = 3;
    h.genomes = 2;
    h.cells = 16 * 20;
    h.exon_file_name = "dir/exons with blanks.fa";
    return h;
}

TEST(part_file, what_is_written_is_read_back) {
    support::temp_dir dir;
    const oligotally::part_header h = small_header();
    // The genomes' tables lie one after the other in one array, here 2 * 320 = 640 counts for the
    // two genomes of this chain.
    std::vector<int32_t> real(h.cells), genomes(2 * h.cells);
    // The two fillings differ, so swapped or shifted tables would show. The largest values, 957
    // and 4474, stay below twice the 3600 letters, the bound that the real counts are held to
    // further down.
    for (size_t i = 0; i < real.size(); ++i) real[i] = static_cast<int32_t>(i * 3);
    for (size_t i = 0; i < genomes.size(); ++i) genomes[i] = static_cast<int32_t>(i * 7 + 1);
    oligotally::write_part_file(dir / "a.part", h, real.data(), genomes.data());
    EXPECT_EQ(support::read_file(dir / "a.part").size(), h.file_bytes());

    const oligotally::part_header r = oligotally::read_part_header(dir / "a.part");
    EXPECT_EQ(r.run_fields(), h.run_fields());
    EXPECT_EQ(r.chain, 1);
    EXPECT_EQ(r.chain_seed, 77);
    EXPECT_EQ(r.first_genome, 3);
    EXPECT_EQ(r.genomes, 2);
    std::vector<int32_t> real2(h.cells), genomes2(2 * h.cells);
    // The reader gets bare pointers without a size, so the caller has to make both arrays large
    // enough from the header first: cells for the real counts, cells times genomes for the others.
    oligotally::read_part_counts(dir / "a.part", r, real2.data(), genomes2.data());
    EXPECT_EQ(real2, real);
    EXPECT_EQ(genomes2, genomes);
}

// Version 2 carries the analyses, the burn-in and the attempts; a
// version 1 part (one analysis, neither of the others) reads as before.
TEST(part_file, both_versions_are_read_back_with_their_analyses) {
    support::temp_dir dir;
    oligotally::part_header h = small_header();
    h.analyses = {{2, 1}, {3, 0}, {3, 1}};
    // One table for each analysis: 4^2 words for the first, 4^3 for each of the other two, which
    // differ in their second value alone.
    h.cells = (16 + 64 + 64) * 20;
    h.burnin = 4;
    h.attempts = 12345;
    std::vector<int32_t> real(h.cells, 3), genomes(2 * h.cells, 8);
    oligotally::write_part_file(dir / "two.part", h, real.data(), genomes.data());
    EXPECT_EQ(support::read_file(dir / "two.part").size(), h.file_bytes());
    const oligotally::part_header r = oligotally::read_part_header(dir / "two.part");
    EXPECT_EQ(r.version, 2u);
    EXPECT_EQ(r.analyses, h.analyses);
    EXPECT_EQ(r.burnin, 4);
    EXPECT_EQ(r.attempts, 12345);
    EXPECT_EQ(r.run_fields(), h.run_fields());

    oligotally::part_header one = small_header();
    one.version = 1;
    std::vector<int32_t> real1(one.cells, 1), genomes1(2 * one.cells, 2);
    oligotally::write_part_file(dir / "one.part", one, real1.data(), genomes1.data());
    // The size is spelled out instead of taken from file_bytes(), so a change of the version 1
    // layout shows even if the writer and file_bytes() change together.
    EXPECT_EQ(support::read_file(dir / "one.part").size(), 132 + one.exon_file_name.size() + one.count_bytes() + 4);
    const oligotally::part_header r1 = oligotally::read_part_header(dir / "one.part");
    EXPECT_EQ(r1.version, 1u);
    // No analyses were set in this header; the single one matches its nmer_size of 2 and
    // reverse_complement of 1.
    EXPECT_EQ(r1.part_analyses(), (std::vector<oligotally::analysis>{{2, 1}}));
    EXPECT_EQ(r1.burnin, 0);
    // A version 2 part of the same run has the same run fields: parts of
    // both versions merge.
    oligotally::part_header same = small_header();
    same.analyses = {{2, 1}};
    EXPECT_EQ(same.run_fields(), r1.run_fields());
}

class part_file_damage : public ::testing::TestWithParam<uint32_t> {};

TEST_P(part_file_damage, every_damaged_byte_is_noticed) {
    // Flipping any single bit anywhere in a part (header or counts) is
    // refused by one of the two checksums or the checks of the fields.
    support::temp_dir dir;
    // The smaller tables keep the file short, as the loop below writes and reads it anew for each
    // of its bytes. The header still has to be consistent, or the reader would refuse the
    // undamaged part as well and the test would prove nothing.
    oligotally::part_header h = small_header();
    h.version = GetParam();
    h.genomes = 1;
    h.num_random_genomes = 3;  // chain 1 of 2 makes genome 3 alone
    h.first_genome = 2;
    h.cells = 4 * 20;
    h.nmer_size = 1;
    if (h.version == 2) {
        h.analyses = {{1, 1}, {1, 0}};
        h.cells = 2 * 4 * 20;
        h.burnin = 1;
    }
    std::vector<int32_t> real(h.cells, 5), genome(h.cells, 9);
    oligotally::write_part_file(dir / "a.part", h, real.data(), genome.data());
    const std::string good = support::read_file(dir / "a.part");
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // One bit is flipped in each byte, and its place moves along with the offset: bit 0 in
        // byte 0, bit 1 in byte 9.
        bad[at] = static_cast<char>(bad[at] ^ (1 << (at % 8)));
        dir.write("bad.part", bad);
        bool refused = false;
        try {
            const oligotally::part_header r = oligotally::read_part_header(dir / "bad.part");
            // The sizes come from the header just read, so a damaged cell or genome count has to
            // be refused before it gets here.
            std::vector<int32_t> a(r.cells), b(r.cells * static_cast<uint64_t>(r.genomes));
            oligotally::read_part_counts(dir / "bad.part", r, a.data(), b.data());
        } catch (const run_error& e) {
            // An error counts as a refusal if it names the file; an exception of another type is
            // not caught and fails the test.
            refused = std::string(e.what()).find("bad.part") != std::string::npos;
        }
        EXPECT_TRUE(refused) << "a flipped bit at byte " << at << " went unnoticed";
    }
}

// The tests are numbered by position, so the one ending in /0 is version 1 and the one in /1 is
// version 2.
INSTANTIATE_TEST_SUITE_P(versions, part_file_damage, ::testing::Values(1u, 2u));

// A part whose checksums match but whose header or counts hold a value no
// run writes is refused, naming the field or the table: nothing is made of
// it (no merge of a count of -7777, no table of 4^-1 words).
struct out_of_range_case {
    const char* name;
    // Runs before the part is written, so the checksums are computed over the bad value and match;
    // the checks of the values have to catch it.
    std::function<void(oligotally::part_header&, std::vector<int32_t>& real, std::vector<int32_t>& genomes)> damage;
    // A part of the expected message, looked for anywhere in the text of the error.
    std::string message;
};

class part_values : public ::testing::TestWithParam<out_of_range_case> {};

TEST_P(part_values, out_of_range_is_refused_naming_the_field) {
    const out_of_range_case& c = GetParam();
    support::temp_dir dir;
    oligotally::part_header h = small_header();
    h.analyses = {{2, 1}};
    std::vector<int32_t> real(h.cells, 3), genomes(2 * h.cells, 8);
    c.damage(h, real, genomes);
    oligotally::write_part_file(dir / "a.part", h, real.data(), genomes.data());
    try {
        const oligotally::part_header r = oligotally::read_part_header(dir / "a.part");
        std::vector<int32_t> a(r.cells), b(r.cells * static_cast<uint64_t>(r.genomes));
        oligotally::read_part_counts(dir / "a.part", r, a.data(), b.data());
        // Unlike FAIL, this records the failure without returning.
        ADD_FAILURE() << "read without a word";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, oligotally::status_file_error);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// Each row spoils one thing and keeps the rest in agreement: for word length 0 the analyses and
// the cells follow, 4^0 * 20 = 20, so that the length itself is what gets refused. The bad genome
// count is in cell 5 of this chain's first genome, number 3 from 0, which the message counts from
// 1 as genome 4. The last row goes one past the bound of 2 * 3600 = 7200.
INSTANTIATE_TEST_SUITE_P(
    table, part_values,
    ::testing::Values(
        out_of_range_case{"word_length_0", [](auto& h, auto&, auto&) { h.nmer_size = 0; h.analyses = {{0, 1}}; h.cells = 20; },
                          "its header's word length n is 0, out of range"},
        out_of_range_case{"rounds", [](auto& h, auto&, auto&) { h.random_switches = -5; },
                          "its header's -rs is -5, out of range"},
        out_of_range_case{"genetic_code", [](auto& h, auto&, auto&) { h.genetic_code = 40; },
                          "its header's -gc is 40, out of range"},
        out_of_range_case{"empirical_flag", [](auto& h, auto&, auto&) { h.empirical_codon_usage = 2; },
                          "its header's -cec is 2, out of range"},
        out_of_range_case{"exon_count", [](auto& h, auto&, auto&) { h.exons = -1; },
                          "its header's exon count is -1, out of range"},
        out_of_range_case{"letters", [](auto& h, auto&, auto&) { h.letters = uint64_t{1} << 32; },
                          "its header's letter count is 4294967296, out of range"},
        out_of_range_case{"negative_genome_count", [](auto&, auto&, auto& g) { g[5] = -7777; },
                          "the counts of its genome 4 hold -7777 in cell 5, out of range"},
        out_of_range_case{"real_count_beyond_the_letters", [](auto& h, auto& real, auto&) { real[0] = static_cast<int32_t>(2 * h.letters + 1); },
                          "its real counts hold 7201 in cell 0, out of range"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
