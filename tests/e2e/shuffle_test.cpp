// The randomised exons that "-prg" writes for the example exons: what a chain
// of exchanges between synonymous codons with the same flanking codons must
// keep, that the genomes of one run form one chain, and that "-seed" makes a
// run repeatable.
#include <gtest/gtest.h>

#include <map>

#include "e2e.h"

namespace {

struct record {
    std::string name, sequence;
    bool operator==(const record&) const = default;
};

std::vector<record> read_records(const std::string& text) {
    std::vector<record> out;
    std::istringstream in(text);
    for (std::string name, sequence; std::getline(in, name) && std::getline(in, sequence);)
        out.push_back({name, sequence});
    return out;
}

// Codon -> symbol of the last group of the codon usage file listing it.
std::map<std::string, char> read_code(const std::string& path) {
    std::map<std::string, char> code;
    std::istringstream in(e2e::temp_dir::read_file(path));
    char symbol;
    int codons;
    while (in >> symbol >> codons)
        for (std::string codon, freq; codons > 0 && in >> codon >> freq; --codons)
            code[codon] = symbol;
    return code;
}

// One symbol per whole codon; a codon the table does not list stands for
// itself, so it must stay where it is.
std::string protein(const std::string& s, const std::map<std::string, char>& code) {
    std::string p;
    for (size_t o = 0; o + 3 <= s.size(); o += 3) {
        auto it = code.find(s.substr(o, 3));
        if (it != code.end()) {
            p += it->second;
        } else {
            p += '[';
            p.append(s, o, 3);
            p += ']';
        }
    }
    return p;
}

std::map<std::string, int> codon_multiset(const std::vector<record>& exons, size_t codons) {
    std::map<std::string, int> m;
    for (const record& e : exons)
        for (size_t o = 0; o + 3 * codons <= e.sequence.size(); o += 3)
            ++m[e.sequence.substr(o, 3 * codons)];
    return m;
}

// Checks what every randomised genome keeps from the real one; returns the
// number of codons that differ.
size_t expect_kept(const std::vector<record>& real, const std::vector<record>& shuffled,
                   const std::map<std::string, char>& code, const std::string& label) {
    EXPECT_EQ(shuffled.size(), real.size()) << label;
    size_t changed = 0;
    for (size_t k = 0; k < std::min(real.size(), shuffled.size()); ++k) {
        const std::string &r = real[k].sequence, &s = shuffled[k].sequence;
        EXPECT_EQ(shuffled[k].name, ">randomized exon:" + real[k].name) << label << ", exon " << k;
        EXPECT_EQ(s.size(), r.size()) << label << ", exon " << k;
        if (s.size() != r.size()) continue;
        EXPECT_EQ(protein(s, code), protein(r, code)) << label << ", exon " << k;
        if (r.size() >= 6) {  // the first and the last codon never move
            EXPECT_EQ(s.substr(0, 3), r.substr(0, 3)) << label << ", exon " << k;
            EXPECT_EQ(s.substr(r.size() / 3 * 3 - 3, 3), r.substr(r.size() / 3 * 3 - 3, 3))
                << label << ", exon " << k;
        }
        for (size_t o = 0; o + 3 <= r.size(); o += 3) changed += r.compare(o, 3, s, o, 3) != 0;
    }
    EXPECT_EQ(codon_multiset(shuffled, 1), codon_multiset(real, 1)) << label << ": codons";
    EXPECT_EQ(codon_multiset(shuffled, 2), codon_multiset(real, 2))
        << label << ": adjacent codon pairs";
    return changed;
}

struct run_files {
    std::string out;
    std::map<std::string, std::string> files;  // every file the run wrote
};

run_files run_on_examples(const std::vector<std::string>& options) {
    e2e::temp_dir dir;
    std::vector<std::string> args = {"-i",   e2e::examples_path("example_exons.fa"),
                                     "-cuf", e2e::examples_path("human.cu"),
                                     "-s",   "2",
                                     "-prg", "rg",
                                     "-f",   "out"};
    args.insert(args.end(), options.begin(), options.end());
    e2e::run_result r = e2e::run(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    run_files f{r.out, {}};
    for (const std::string& name : dir.files()) f.files[name] = dir.read(name);
    return f;
}

// The runs from one seed, each made once, when a test first needs it: two
// genomes of one round each, the same run again, and one genome of two
// rounds.
const run_files& two_genomes() {
    static const run_files f = run_on_examples({"-r", "2", "-rs", "1", "-seed", "1700000000"});
    return f;
}
const run_files& repeated() {
    static const run_files f = run_on_examples({"-r", "2", "-rs", "1", "-seed", "1700000000"});
    return f;
}
const run_files& two_rounds() {
    static const run_files f = run_on_examples({"-r", "1", "-rs", "2", "-seed", "1700000000"});
    return f;
}

std::vector<record> genome(const run_files& f, int g) {
    auto it = f.files.find("rg_" + std::to_string(g) + ".fas");
    if (it == f.files.end()) {
        ADD_FAILURE() << "rg_" << g << ".fas was not written";
        return {};
    }
    return read_records(it->second);
}

TEST(randomised_genomes, keep_the_proteins_the_codons_and_the_codon_pairs) {
    const std::vector<record> real =
        read_records(e2e::example_exons());
    const auto code = read_code(e2e::examples_path("human.cu"));
    ASSERT_EQ(real.size(), 126u);
    size_t codons = 0;
    for (const record& e : real) codons += e.sequence.size() / 3;

    for (int g = 1; g <= 2; ++g) {
        const size_t changed =
            expect_kept(real, genome(two_genomes(), g), code, "genome " + std::to_string(g));
        // A round of N ln N attempts moves a good share of the codons.
        EXPECT_GT(changed, codons / 10)
            << "genome " << g << " changed " << changed << " of " << codons;
    }
    EXPECT_EQ(two_genomes().out.find("less than 0"), std::string::npos);
}

TEST(randomised_genomes, form_one_chain) {
    const std::vector<record> first = genome(two_genomes(), 1), second = genome(two_genomes(), 2);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(second, first);
    // Genome 2 is genome 1 shuffled one round further with the draws that
    // follow: the state a single genome of two rounds ends in.
    ASSERT_EQ(two_rounds().files.count("rg_2.fas"), 0u);
    EXPECT_EQ(second, genome(two_rounds(), 1));
}

TEST(randomised_genomes, repeat_byte_for_byte_from_the_same_seed) {
    EXPECT_EQ(repeated().out, two_genomes().out);
    ASSERT_EQ(repeated().files.size(), 22u);  // 20 result files and 2 randomised genomes
    EXPECT_TRUE(repeated().files == two_genomes().files) << "the files of the two runs differ";

    const run_files other = run_on_examples({"-r", "1", "-rs", "1", "-seed", "1700000001"});
    EXPECT_NE(genome(other, 1), genome(two_genomes(), 1)) << "another seed must give another chain";
}

// "-chains": chain c starts again from the real genome with a seed of its
// own, makes its own range of the global genome numbers, and is the chain a
// single run seeded with that seed makes.
TEST(randomised_genomes, several_chains_each_start_from_the_real_genome) {
    const run_files chains =
        run_on_examples({"-r", "5", "-rs", "1", "-seed", "1700000000", "-chains", "3"});
    const std::vector<record> real =
        read_records(e2e::example_exons());
    const auto code = read_code(e2e::examples_path("human.cu"));
    for (int g = 1; g <= 5; ++g)
        expect_kept(real, genome(chains, g), code, "genome " + std::to_string(g) + " of 3 chains");
    EXPECT_EQ(chains.files.count("rg_6.fas"), 0u);

    // Chains 0 and 1 make genomes 1-2 and 3-4, chain 2 genome 5; chain 0 is
    // the run's seed's own chain.
    EXPECT_EQ(genome(chains, 1), genome(two_genomes(), 1));
    EXPECT_EQ(genome(chains, 2), genome(two_genomes(), 2));
    const std::string line = "chain 1 of 3: seed ";
    const size_t at = chains.out.find(line);
    ASSERT_NE(at, std::string::npos) << chains.out;
    const std::string seed = chains.out.substr(at + line.size(),
                                               chains.out.find(',', at) - at - line.size());
    EXPECT_NE(chains.out.find("chain 1 of 3: seed " + seed + ", randomised genomes 3 to 4\n"),
              std::string::npos);
    EXPECT_NE(chains.out.find("chain 2 of 3: seed "), std::string::npos);
    const run_files alone = run_on_examples({"-r", "2", "-rs", "1", "-seed", seed});
    EXPECT_EQ(genome(chains, 3), genome(alone, 1));
    EXPECT_EQ(genome(chains, 4), genome(alone, 2));
    EXPECT_NE(genome(chains, 3), genome(chains, 1)) << "chains 0 and 1 drew the same stream";
    EXPECT_NE(genome(chains, 5), genome(chains, 3)) << "chains 1 and 2 drew the same stream";
}

}  // namespace
