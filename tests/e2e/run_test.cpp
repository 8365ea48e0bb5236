// Whole runs of the built binary: what it prints, the result files in both
// layouts, word counting by strand, block and frame, the randomised exon
// files, the empirical codon usage, the usage text and the bundled example.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::nonzero_counts;
using e2e::real_counts;
using e2e::result_names;
using e2e::run_dir;
using e2e::split;
using e2e::word_line;
using counts = std::map<std::string, int64_t>;

const std::vector<std::string> three_exon_args = {"-i", "exons.fa", "-cuf", "codons.cu", "-r",
                                                  "2", "-rs", "2", "-s", "2", "-f", "run",
                                                  "-seed", "1700000000"};

TEST(standard_output, three_exons_two_genomes_every_line_in_order) {
    run_dir dir;
    e2e::run_result r = dir.run(three_exon_args);
    ASSERT_EQ(r.status, 0) << r.out;
    // 45 letters give 171 attempts a round, far below the progress line's
    // million, so the shuffle prints nothing.
    EXPECT_EQ(r.out,
              "numOfExons: 3\n maxExonLength: 18\n\n"
              "Reading in fasta file, Exon # 0\n"
              "Reading in fasta file, Exon # 1\n"
              "Reading in fasta file, Exon # 2\n"
              "Counting real exons, currently on exon # 0\n"
              "Counting real exons, currently on exon # 1\n"
              "Counting real exons, currently on exon # 2\n"
              "iter: 45\n"
              "Counting rand exons in rand genome # 0, currently on exon # 0\n"
              "Counting rand exons in rand genome # 0, currently on exon # 1\n"
              "Counting rand exons in rand genome # 0, currently on exon # 2\n"
              "Counting rand exons in rand genome # 1, currently on exon # 0\n"
              "Counting rand exons in rand genome # 1, currently on exon # 1\n"
              "Counting rand exons in rand genome # 1, currently on exon # 2\n"
              "finished updating nmer counts, now on to statistics\n"
              "finished everything\n");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected = result_names("run_RESULTS_2_RNA_CODE");
    expected.push_back("codons.cu");
    expected.push_back("exons.fa");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.files(), expected);
}

TEST(standard_output, progress_line_every_million_attempts) {
    // 90000 letters give 90000 x ln 90000 = 1026730 attempts a round: the
    // countdown passes 1000000 once per round, on a completed attempt.
    // Sixteen codons of four amino acids in a fixed pseudo-random order:
    // context classes of some thirty members, so that nearly every attempt
    // completes and each removal moves few members.
    std::string sequence = "ATG";
    const char* codons[] = {"GCT", "GCC", "GCA", "GCG", "GGA", "GGC", "GGG", "GGT",
                            "GTA", "GTC", "GTG", "GTT", "ACA", "ACC", "ACG", "ACT"};
    uint32_t x = 12345;
    while (sequence.size() < 89997) {
        x = x * 1103515245u + 12345u;
        sequence += codons[(x >> 16) & 15];
    }
    sequence += "TAA";
    run_dir dir(e2e::fasta({{">long", sequence}}));
    e2e::run_result r = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "2", "-rs", "1",
                                 "-s", "1", "-seed", "1700000000"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("iter: 90000\n"
                         "Processing Random Genome #0, 1000000 switches to go, 1 rounds left.\n"
                         "Counting rand exons in rand genome # 0, currently on exon # 0\n"
                         "Processing Random Genome #1, 1000000 switches to go, 1 rounds left.\n"
                         "Counting rand exons in rand genome # 1, currently on exon # 0\n"
                         "finished updating"),
              std::string::npos)
        << r.out;
}

TEST(seed, same_seed_same_files) {
    run_dir first, second;
    std::vector<std::string> args = three_exon_args;
    args.insert(args.end(), {"-prg", "rg"});
    ASSERT_EQ(first.run(args).status, 0);
    ASSERT_EQ(second.run(args).status, 0);
    ASSERT_EQ(first.files(), second.files());
    for (const std::string& name : first.files())
        EXPECT_EQ(first.read(name), second.read(name)) << name;
}

// Two exons whose dinucleotides are easily counted by hand (n = 2):
//   ATGAAATGA: AT TG GA AA AA AT TG GA at starts 0..7
//   ATGATG:    AT TG GA AT TG          at starts 0..4
const std::string two_small_exons = ">a\nATGAAATGA\n>b\nATGATG\n";

TEST(result_layout, short_layout_header_and_word_lines) {
    run_dir dir(two_small_exons);
    e2e::run_result r = dir.run(
        {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "2", "-rs", "0", "-s", "2", "-f", "t"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string file = dir.read("t_RESULTS_2_RNA_CODE_0_0");
    std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 16u + 4u);
    EXPECT_EQ(lines[0], "infile=exons.fa");
    EXPECT_EQ(lines[1], "num_random_genomes=2\trandom_switch_coefficient=0");
    EXPECT_EQ(lines[2], "position_frame=0_0");
    EXPECT_EQ(lines[3], "nmer\tNreal\tpval\tNrand\tstd\tZscore");
    // Words in code order A T G C, first letter most significant.
    const char* order[] = {"AA", "AT", "AG", "AC", "TA", "TT", "TG", "TC",
                           "GA", "GT", "GG", "GC", "CA", "CT", "CG", "CC"};
    for (size_t w = 0; w < 16; ++w) EXPECT_EQ(split(lines[4 + w], '\t')[0], order[w]);
    // With no switch both random genomes are the real one: mean = real,
    // std 0, every random count >= real, and (real - mean) / 0 is 0/0.
    EXPECT_EQ(lines[4], "AA\t2\t1.0000\t2.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[5], "AT\t4\t1.0000\t4.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[6], "AG\t0\t1.0000\t0.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[10], "TG\t4\t1.0000\t4.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[12], "GA\t3\t1.0000\t3.0000\t0.0000\t-nan");

    const std::vector<std::string> frame3 = lines_of(dir.read("t_RESULTS_2_RNA_CODE_0_3"));
    EXPECT_EQ(frame3[2], "position_frame=0_3");
    EXPECT_EQ(word_line(dir.read("t_RESULTS_2_RNA_CODE_0_3"), "GA"),
              "GA\t2\t1.0000\t2.0000\t0.0000\t-nan");
}

TEST(result_layout, long_layout_header_and_word_lines) {
    run_dir dir(two_small_exons);
    e2e::run_result r = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "2", "-rs", "0",
                                 "-s", "2", "-rc", "0", "-lo", "1", "-f", "t"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = lines_of(dir.read("t_RESULTS_2_RNA_CODE_0_1"));
    ASSERT_EQ(lines.size(), 16u + 3u);
    EXPECT_EQ(lines[0], "infile=exons.fa");
    EXPECT_EQ(lines[1], "num_random_genomes=2");
    EXPECT_EQ(lines[2], "use_reverse_complement=0");
    // Frame class 1 (starts 0, 3, 6): AT AA TG and AT AT.
    EXPECT_EQ(lines[3], "AA\t1\t1\t1\t1.0000\t1.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[4], "AT\t3\t3\t3\t1.0000\t3.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[5], "AG\t0\t0\t0\t1.0000\t0.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[9], "TG\t1\t1\t1\t1.0000\t1.0000\t0.0000\t-nan");
    EXPECT_EQ(lines[18], "CC\t0\t0\t0\t1.0000\t0.0000\t0.0000\t-nan");
}

// The long layout carries every randomised genome's count; its statistics
// must be those of the short layout of the same chain, and follow from the
// listed counts.
TEST(result_layout, long_and_short_layouts_of_one_chain_agree) {
    run_dir short_dir, long_dir;
    std::vector<std::string> args = three_exon_args;
    args[5] = "3";  // -r 3
    ASSERT_EQ(short_dir.run(args).status, 0);
    args.insert(args.end(), {"-lo", "1"});
    ASSERT_EQ(long_dir.run(args).status, 0);
    const std::vector<std::string> names = result_names("run_RESULTS_2_RNA_CODE");
    for (const std::string& name : {names[0], names[2], names[4]}) {
        std::vector<std::string> s = lines_of(short_dir.read(name));
        std::vector<std::string> l = lines_of(long_dir.read(name));
        ASSERT_EQ(s.size(), l.size() + 1) << name;
        for (size_t w = 0; w < 16; ++w) {
            std::vector<std::string> sf = split(s[4 + w], '\t'), lf = split(l[3 + w], '\t');
            ASSERT_EQ(sf.size(), 6u);
            ASSERT_EQ(lf.size(), 9u) << l[3 + w];
            EXPECT_EQ(lf[0], sf[0]);
            EXPECT_EQ(lf[1], sf[1]);
            EXPECT_EQ(std::vector<std::string>(lf.begin() + 5, lf.end()),
                      std::vector<std::string>(sf.begin() + 2, sf.end()))
                << name << ": " << sf[0];
            const int real = std::stoi(lf[1]);
            const int r0 = std::stoi(lf[2]), r1 = std::stoi(lf[3]), r2 = std::stoi(lf[4]);
            char mean[32], pval[32];
            std::snprintf(mean, sizeof mean, "%.4f", (r0 + r1 + r2) / 3.0);
            std::snprintf(pval, sizeof pval, "%.4f",
                          ((r0 >= real) + (r1 >= real) + (r2 >= real)) / 3.0);
            EXPECT_EQ(lf[5], pval) << name << ": " << l[3 + w];
            EXPECT_EQ(lf[6], mean) << name << ": " << l[3 + w];
        }
    }
}

// "-lo" inverts: 0 keeps the short layout, any other number selects the
// long one.
class lo_value : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(lo_value, selects_the_layout) {
    const auto [value, long_layout] = GetParam();
    run_dir dir(two_small_exons);
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", "1",
                       "-lo", value})
                  .status,
              0);
    std::vector<std::string> lines = lines_of(dir.read("_RESULTS_1_RNA_CODE_2_4"));
    EXPECT_EQ(lines.size(), long_layout ? 7u : 8u);
    EXPECT_EQ(lines.at(1), long_layout ? "num_random_genomes=1"
                                       : "num_random_genomes=1\trandom_switch_coefficient=0");
}

INSTANTIATE_TEST_SUITE_P(values, lo_value,
                         ::testing::Values(std::pair{"0", false}, std::pair{"1", true},
                                           std::pair{"5", true}, std::pair{"-1", true}));

TEST(result_layout, one_letter_words_file_is_eight_lines) {
    run_dir dir(">a\nAAAATTTGGC\n");
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", "1"})
                  .status,
              0);
    EXPECT_EQ(dir.read("_RESULTS_1_RNA_CODE_0_0"),
              "infile=exons.fa\n"
              "num_random_genomes=1\trandom_switch_coefficient=0\n"
              "position_frame=0_0\n"
              "nmer\tNreal\tpval\tNrand\tstd\tZscore\n"
              "A\t4\t1.0000\t4.0000\t0.0000\t-nan\n"
              "T\t3\t1.0000\t3.0000\t0.0000\t-nan\n"
              "G\t2\t1.0000\t2.0000\t0.0000\t-nan\n"
              "C\t1\t1.0000\t1.0000\t0.0000\t-nan\n");
}

// Both strands: every word also counts its reverse complement, at the
// forward word's start. AATT: AA AT TT (AT is its own reverse complement);
// AC: AC, whose reverse complement is GT.
struct strand_case {
    const char* rc;
    const char* suffix;
    counts frame0, frame1, frame2, frame3;
};

void PrintTo(const strand_case& c, std::ostream* os) { *os << "-rc " << c.rc; }

class strands : public ::testing::TestWithParam<strand_case> {};

TEST_P(strands, counts_and_file_names) {
    const strand_case& c = GetParam();
    run_dir dir(">x\nAATT\n>y\nAC\n");
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", "2",
                       "-rc", c.rc, "-f", "s"})
                  .status,
              0);
    const std::string base = std::string("s_RESULTS_2_") + c.suffix;
    EXPECT_EQ(nonzero_counts(dir.read(base + "_0_0"), 4), c.frame0);
    EXPECT_EQ(nonzero_counts(dir.read(base + "_0_1"), 4), c.frame1);
    EXPECT_EQ(nonzero_counts(dir.read(base + "_0_2"), 4), c.frame2);
    EXPECT_EQ(nonzero_counts(dir.read(base + "_0_3"), 4), c.frame3);
    EXPECT_EQ(dir.files().size(), 20u + 2u);
}

INSTANTIATE_TEST_SUITE_P(
    rc, strands,
    ::testing::Values(
        strand_case{"0", "RNA_CODE", {{"AA", 1}, {"AT", 1}, {"TT", 1}, {"AC", 1}},
                    {{"AA", 1}, {"AC", 1}}, {{"AT", 1}}, {{"TT", 1}}},
        strand_case{"1", "DNA_CODE",
                    {{"AA", 2}, {"AT", 2}, {"TT", 2}, {"AC", 1}, {"GT", 1}},
                    {{"AA", 1}, {"TT", 1}, {"AC", 1}, {"GT", 1}}, {{"AT", 2}},
                    {{"TT", 1}, {"AA", 1}}},
        // Any other non-zero value counts both strands too, under the
        // single-strand suffix.
        strand_case{"2", "RNA_CODE",
                    {{"AA", 2}, {"AT", 2}, {"TT", 2}, {"AC", 1}, {"GT", 1}},
                    {{"AA", 1}, {"TT", 1}, {"AC", 1}, {"GT", 1}}, {{"AT", 2}},
                    {{"TT", 1}, {"AA", 1}}}),
    [](const auto& param_info) { return std::string("rc_") + param_info.param.rc; });

TEST(strands, long_layout_names_the_rc_value) {
    run_dir dir(">x\nAATT\n");
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", "2",
                       "-rc", "2", "-lo", "1"})
                  .status,
              0);
    EXPECT_EQ(lines_of(dir.read("_RESULTS_2_RNA_CODE_0_0")).at(2), "use_reverse_complement=2");
}

// Position blocks. Each exon is all A but for marker letters just inside
// and just outside the block bounds; with one-letter words the count of a
// letter in a block file is the number of its markers in that block.
// Counts are {A, T, G, C} for blocks 0..3, frame class 0.
struct block_case {
    int length;
    std::map<int, char> markers;
    std::array<std::array<int64_t, 4>, 4> letters;
    std::array<int64_t, 4> six_letter_starts;  // word starts per block for n = 6
};

void PrintTo(const block_case& c, std::ostream* os) { *os << "exon of " << c.length; }

class blocks : public ::testing::TestWithParam<block_case> {};

TEST_P(blocks, word_starts_fall_into_the_right_blocks) {
    const block_case& c = GetParam();
    std::string exon(static_cast<size_t>(c.length), 'A');
    for (const auto& [pos, letter] : c.markers) exon[static_cast<size_t>(pos)] = letter;
    run_dir dir(">e\n" + exon + "\n");
    for (const char* n : {"1", "6"})
        ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", n})
                      .status,
                  0);
    for (int b = 0; b < 4; ++b) {
        const std::string block = "_" + std::to_string(b) + "_0";
        counts got = real_counts(dir.read("_RESULTS_1_RNA_CODE" + block), 4);
        EXPECT_EQ((std::array<int64_t, 4>{got["A"], got["T"], got["G"], got["C"]}), c.letters[b])
            << "block " << b;
        EXPECT_EQ(e2e::total_count(dir.read("_RESULTS_6_RNA_CODE" + block), 4),
                  c.six_letter_starts[b])
            << "block " << b << ", n = 6";
    }
}

INSTANTIATE_TEST_SUITE_P(
    lengths, blocks,
    ::testing::Values(
        // Below 150 letters every start is in block 0 only.
        block_case{149, {{49, 'T'}, {50, 'G'}, {99, 'G'}, {100, 'T'}},
                   {{{145, 2, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
                   {144, 0, 0, 0}},
        // 150: start 0..49, middle 50..99, end 100..149, no gaps.
        block_case{150, {{49, 'T'}, {50, 'G'}, {99, 'G'}, {100, 'T'}},
                   {{{146, 2, 2, 0}, {49, 1, 0, 0}, {48, 0, 2, 0}, {49, 1, 0, 0}}},
                   {145, 50, 50, 45}},
        // 151: start 50 falls between the blocks; middle 51..100, end 101..150.
        block_case{151, {{49, 'T'}, {50, 'C'}, {51, 'G'}, {100, 'G'}, {101, 'T'}},
                   {{{146, 2, 2, 1}, {49, 1, 0, 0}, {48, 0, 2, 0}, {49, 1, 0, 0}}},
                   {146, 50, 50, 45}},
        // 200: middle 75..124; 50..74 and 125..149 are in block 0 only.
        block_case{200,
                   {{49, 'T'}, {50, 'C'}, {74, 'C'}, {75, 'G'}, {124, 'G'}, {125, 'C'},
                    {149, 'C'}, {150, 'T'}},
                   {{{192, 2, 2, 4}, {49, 1, 0, 0}, {48, 0, 2, 0}, {49, 1, 0, 0}}},
                   {195, 50, 50, 45}}),
    [](const auto& param_info) { return "length_" + std::to_string(param_info.param.length); });

TEST(frames, frame_classes_by_start_offset) {
    // One-letter words of ATGCATGCA: starts 0 3 6 (class 1) are A C G,
    // 1 4 7 (class 2) T A C, 2 5 8 (class 3) G T A; class 4 is 2 and 3.
    run_dir dir(">f\nATGCATGCA\n");
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-rs", "0", "-s", "1"})
                  .status,
              0);
    const std::string base = "_RESULTS_1_RNA_CODE_0_";
    EXPECT_EQ(nonzero_counts(dir.read(base + "0"), 4),
              (counts{{"A", 3}, {"T", 2}, {"G", 2}, {"C", 2}}));
    EXPECT_EQ(nonzero_counts(dir.read(base + "1"), 4), (counts{{"A", 1}, {"C", 1}, {"G", 1}}));
    EXPECT_EQ(nonzero_counts(dir.read(base + "2"), 4), (counts{{"T", 1}, {"A", 1}, {"C", 1}}));
    EXPECT_EQ(nonzero_counts(dir.read(base + "3"), 4), (counts{{"G", 1}, {"T", 1}, {"A", 1}}));
    EXPECT_EQ(nonzero_counts(dir.read(base + "4"), 4),
              (counts{{"T", 2}, {"A", 2}, {"C", 1}, {"G", 1}}));
}

// Randomised exon files are appended to: a second identical run leaves
// the first run's records as they were and adds its own, which with the
// same seed are the same records again.
TEST(random_genome_files, second_run_appends) {
    run_dir dir;
    std::vector<std::string> args = three_exon_args;
    args.insert(args.end(), {"-prg", "rg"});
    ASSERT_EQ(dir.run(args).status, 0);
    const std::string first_1 = dir.read("rg_1.fas"), first_2 = dir.read("rg_2.fas");
    for (const std::string& file : {first_1, first_2}) {
        std::vector<std::string> lines = lines_of(file);
        ASSERT_EQ(lines.size(), 6u) << file;
        EXPECT_EQ(lines[0], ">randomized exon:>exon_one");
        EXPECT_EQ(lines[2], ">randomized exon:>exon_two");
        EXPECT_EQ(lines[4], ">randomized exon:>exon_three");
        // A shuffle exchanges codons: lengths, start and stop codons stay.
        EXPECT_EQ(lines[1].size(), 15u);
        EXPECT_EQ(lines[3].size(), 12u);
        EXPECT_EQ(lines[5].size(), 18u);
        EXPECT_EQ(lines[1].substr(0, 3), "ATG");
        EXPECT_EQ(lines[5].substr(15), "TAG");
    }
    EXPECT_FALSE(dir.exists("rg_3.fas"));

    const std::string results = dir.read("run_RESULTS_2_RNA_CODE_0_0");
    ASSERT_EQ(dir.run(args).status, 0);
    EXPECT_EQ(dir.read("rg_1.fas"), first_1 + first_1);
    EXPECT_EQ(dir.read("rg_2.fas"), first_2 + first_2);
    // Result files are replaced, not appended to.
    EXPECT_EQ(dir.read("run_RESULTS_2_RNA_CODE_0_0"), results);
}

// Expected empirical file: the template's groups and codons with the given
// frequencies; codons not named belong to groups with no counted codon.
std::string empirical_table(const std::map<std::string, std::string>& freq) {
    std::string out;
    for (const std::string& line : lines_of(e2e::human_codon_usage())) {
        std::vector<std::string> f = split(line, '\t');
        if (f.size() == 1) {
            out += line + "\n";
        } else {
            auto it = freq.find(f[0]);
            out += f[0] + "\t" + (it == freq.end() ? "-nan" : it->second) + "\n";
        }
    }
    return out;
}

TEST(empirical_codon_usage, written_next_to_the_template_and_read_back) {
    // Whole codons: ATG AAA TGA, atg aag aaa (folded), and the 2-letter
    // tail TA counts nothing.
    run_dir dir(">a\nATGAAATGA\n>b\natgaagaaaTA\n");
    std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-cec", "-r",
                                     "2", "-rs", "2", "-s", "2", "-seed", "42"};
    ASSERT_EQ(dir.run(args).status, 0);
    const std::string expected =
        empirical_table({{"ATG", "1.000000"}, {"AAA", "0.666667"}, {"AAG", "0.333333"},
                         {"TAA", "0.000000"}, {"TAG", "0.000000"}, {"TGA", "1.000000"}});
    EXPECT_EQ(dir.read("codons.cu_EMPIRICAL"), expected);

    // Read back as a template: the same groups and codons, so the same
    // frequencies again, NaN lines included.
    args[3] = "codons.cu_EMPIRICAL";
    e2e::run_result again = dir.run(args);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(dir.read("codons.cu_EMPIRICAL_EMPIRICAL"), expected);

    // And as the codon usage of a run: the same groups drive the same chain
    // as the human table does.
    args.erase(args.begin() + 4);  // -cec
    ASSERT_EQ(dir.run(args).status, 0) << "-cuf codons.cu_EMPIRICAL";
    args[3] = "codons.cu";
    args.insert(args.end(), {"-f", "h"});
    ASSERT_EQ(dir.run(args).status, 0);
    for (const char* name : {"_0_0", "_0_4"})
        EXPECT_EQ(dir.read(std::string("_RESULTS_2_RNA_CODE") + name),
                  dir.read(std::string("h_RESULTS_2_RNA_CODE") + name));
}

// A run without -f says where its result files go on standard error
// alone; with standard error sent into standard output's file (2>&1) it
// says nothing there, and the file holds standard output alone.
TEST(unnamed_results, the_note_goes_to_standard_error_alone) {
    run_dir dir;
    const std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2",
                                           "-r", "1", "-seed", "5"};
    const e2e::run_result apart = dir.run(args);
    ASSERT_EQ(apart.status, 0) << apart.out;
    EXPECT_EQ(apart.err, "oligotally: " + e2e::unnamed_results_note("_RESULTS_2_RNA_CODE") + "\n");
    std::string command = std::string(OLIGOTALLY_BIN);
    for (const std::string& a : args) command += " " + a;
    command = "cd " + dir.path().string() + " && " + command + " > both.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(dir.read("both.txt"), apart.out);
    // Named, the run says nothing on standard error.
    EXPECT_EQ(dir.run(e2e::with(args, {"-f", "named"})).err, "");
}

TEST(usage, h_alone_prints_the_usage_text_and_ends) {
    e2e::temp_dir dir;
    e2e::run_result r = e2e::run(dir.path(), {"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::usage_text);
    EXPECT_EQ(r.err, "");  // no terminal: no pointer to --help
    EXPECT_TRUE(dir.files().empty());
}

// -h wins over everything else on the command line: both files named, a
// value the run would refuse, an unknown option.
TEST(usage, h_prints_the_usage_text_and_no_run_follows) {
    run_dir dir(">a\nATGAAATGA\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-s", "1",
                                   "-h", "-s", "3"},
          std::vector<std::string>{"-i", "exons.fa", "-cuf", "codons.cu", "-s", "20", "-h"},
          std::vector<std::string>{"-i", "exons.fa", "-cuf", "codons.cu", "-help", "-S"}}) {
        e2e::run_result r = dir.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, e2e::usage_text);
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa"}));
    }
}

TEST(quick_start, bundled_example_with_the_defaults) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "a whole run with the defaults, twenty genomes of three rounds, is the plain "
                    "build's test; under the sanitizers the shorter runs of the other tests go "
                    "through the same code";
#else
    e2e::temp_dir dir;
    const std::string exons = e2e::examples_path("example_exons.fa");
    e2e::run_result r =
        e2e::run(dir.path(), {"-i", exons, "-cuf", e2e::examples_path("human.cu")});
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_EQ(dir.files(), result_names("_RESULTS_6_RNA_CODE"));
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.back(), "finished everything");
    EXPECT_NE(r.out.find("Counting rand exons in rand genome # 19, currently on exon # 125\n"),
              std::string::npos);

    // Every word of every exon lands in block 0, class 0 once.
    int64_t words = 0;
    std::vector<std::string> fa = lines_of(e2e::temp_dir::read_file(exons));
    for (size_t i = 1; i < fa.size(); i += 2)
        if (fa[i].size() >= 6) words += static_cast<int64_t>(fa[i].size()) - 5;
    const std::string first = dir.read("_RESULTS_6_RNA_CODE_0_0");
    EXPECT_EQ(e2e::total_count(first, 4), words);
    std::vector<std::string> lines = lines_of(first);
    ASSERT_EQ(lines.size(), 4096u + 4u);
    EXPECT_EQ(lines[0], "infile=" + exons);
    EXPECT_EQ(lines[1], "num_random_genomes=20\trandom_switch_coefficient=3");
    EXPECT_EQ(split(lines[4], '\t')[0], "AAAAAA");
    EXPECT_EQ(split(lines.back(), '\t')[0], "CCCCCC");
#endif
}

}  // namespace
