// "-serial", Besag and Clifford's serial construction, as a user meets it:
// each chain's genomes after the real genome are the chain a run without
// -serial makes, those before it the chain of the seed the report names,
// reversed; the run without -serial is untouched; what it cannot be given
// with is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::result_names;
using e2e::run_dir;
using e2e::split;

// Per word line of a long-layout result file, the counts of genomes
// first .. first + count - 1.
std::vector<std::vector<std::string>> genome_counts(const std::string& file, size_t first, size_t count) {
    std::vector<std::vector<std::string>> out;
    const std::vector<std::string> lines = lines_of(file);
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], '\t');
        out.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(2 + first),
                         f.begin() + static_cast<std::ptrdiff_t>(2 + first + count));
    }
    return out;
}

TEST(serial, genomes_after_the_real_one_are_the_chains_own_and_those_before_it_a_chain_reversed) {
    run_dir dir(e2e::example_exons());
    const std::vector<std::string> common = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "3", "-rs", "1",
                                             "-lo", "1", "-quiet", "-numExons", "40"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = common;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Two chains of 8: chain 0 from seed 6, chain 1 from the seed its line names.
    const e2e::run_result plain = dir.run(with({"-seed", "6", "-r", "16", "-chains", "2", "-f", "plain"}));
    ASSERT_EQ(plain.status, 0) << plain.out;
    const e2e::run_result serial =
        dir.run(with({"-seed", "6", "-r", "16", "-chains", "2", "-f", "serial", "-serial", "-report", "s.html"}));
    ASSERT_EQ(serial.status, 0) << serial.out;
    // Standard output is the plain run's, line for line, but for the
    // genome lines' order within a chain (here -quiet leaves none).
    EXPECT_EQ(serial.out, plain.out);
    const std::string page = dir.read("s.html");
    const std::regex place(R"(chain (\d): (?:before genome \d+|after its last genome, \d+) \((\d+) of its 8 genomes made backwards from it, seed (-\d+)\))");
    std::vector<std::pair<size_t, std::string>> chains;  // genomes before the real one, their seed
    for (auto m = std::sregex_iterator(page.begin(), page.end(), place); m != std::sregex_iterator(); ++m)
        chains.emplace_back(std::stoul((*m)[2]), (*m)[3]);
    ASSERT_EQ(chains.size(), 2u) << "the report names where the real genome sits in each chain";
    bool some_before = false;
    for (size_t c = 0; c < 2; ++c) {
        const size_t before = chains[c].first, first = 8 * c;
        some_before = some_before || before > 0;
        // The part before the real genome: the chain of its seed, the genome
        // next to the real one first.
        const std::string back = "back" + std::to_string(c);
        if (before > 0) {
            ASSERT_EQ(dir.run(with({"-seed", chains[c].second, "-r", std::to_string(before), "-f", back})).status, 0);
        }
        const std::vector<std::string> names = result_names("serial_RESULTS_3_RNA_CODE");
        for (size_t t = 0; t < names.size(); ++t) {
            const std::string s = dir.read(names[t]);
            const auto after = genome_counts(s, first + before, 8 - before);
            const auto own = genome_counts(dir.read(result_names("plain_RESULTS_3_RNA_CODE")[t]), first, 8 - before);
            ASSERT_EQ(after, own) << names[t] << ": chain " << c << " after the real genome";
            if (before == 0) continue;
            auto made_back = genome_counts(dir.read(result_names(back + "_RESULTS_3_RNA_CODE")[t]), 0, before);
            for (auto& row : made_back) std::reverse(row.begin(), row.end());
            ASSERT_EQ(genome_counts(s, first, before), made_back) << names[t] << ": chain " << c << " before it";
        }
    }
    EXPECT_TRUE(some_before) << "seed 6 puts genomes before the real one in a chain: the test sees both parts";
}

TEST(serial, is_refused_where_its_second_part_would_be_lost) {
    run_dir dir;
    const std::vector<std::string> base = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "4", "-f", "x", "-serial"};
    struct refusal {
        std::vector<std::string> args;
        const char* says;
    };
    const refusal rows[] = {
        {{"-chains", "2", "-chain", "1", "-seed", "3"}, "Error: -serial cannot be given with -chain"},
        {{"-checkpoint", "x.ckpt"}, "Error: -serial cannot be given with -checkpoint"},
        {{"-burnin", "2"}, "Error: -serial cannot be given with -burnin"},
    };
    for (const refusal& r : rows) {
        std::vector<std::string> args = base;
        args.insert(args.end(), r.args.begin(), r.args.end());
        const e2e::run_result run = dir.run(args);
        EXPECT_EQ(run.status, 2) << r.says;
        EXPECT_NE((run.out + run.err).find(r.says), std::string::npos) << run.out << run.err;
        EXPECT_FALSE(dir.exists("x_RESULTS_2_RNA_CODE_0_0")) << r.says;
    }
}

}  // namespace
