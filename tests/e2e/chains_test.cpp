// Runs with several chains ("-chains", "-threads"), part files ("-chain")
// and their merge ("-merge"): threads never change a byte, the merge of the
// parts gives the one-machine run's result files whatever the order of the
// parts, and parts that do not make up one run are refused with nothing
// written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include <algorithm>
#include <map>

#include "fixtures.h"

namespace {

using file_map = std::map<std::string, std::string>;

// A directory holding the first 30 exons of the bundled example (about 40,000
// letters) and the human codon usage table.
struct chain_dir : e2e::temp_dir {
    chain_dir() {
        copy_in(e2e::examples_path("example_exons.fa"), "exons.fa");
        copy_in(e2e::examples_path("human.cu"), "codons.cu");
    }
    // A run on the 30 exons; the codon groups from codons.cu unless the
    // arguments name a genetic code.
    e2e::run_result run(std::vector<std::string> args) const {
        std::vector<std::string> run_args = {"-i", "exons.fa", "-numExons", "30",
                                             "-s", "3",        "-rs",       "1"};
        // A run takes either a codon usage file or a genetic code. Options such as {"-gc", "1"}
        // therefore leave -cuf out, and the rest get the copied table.
        if (std::find(args.begin(), args.end(), "-gc") == args.end())
            run_args.insert(run_args.end(), {"-cuf", "codons.cu"});
        // The defaults go in front of the caller's options. A setting given twice takes its later
        // value, so {"-s", "2"} turns the default word length 3 into 2, and "-i -" replaces
        // exons.fa. Appending the defaults instead would silently undo such cases.
        args.insert(args.begin(), run_args.begin(), run_args.end());
        return e2e::run(path(), args);
    }
    // Every file but the inputs, by name.
    file_map outputs() const {
        file_map f;
        // Each test starts from a fresh directory, so whatever is left after skipping the two
        // inputs was written by the runs. An input file added in the constructor must be skipped
        // here too, or the refusal tests would take it for output.
        for (const std::string& name : temp_dir::files())
            if (name != "exons.fa" && name != "codons.cu") f[name] = read(name);
        return f;
    }
};

// The map iterates in key order, so two of these lists can be compared element by element. A
// failed comparison then shows which file name is missing or extra, without printing file
// contents.
std::vector<std::string> names(const file_map& f) {
    std::vector<std::string> n;
    for (const auto& [name, content] : f) n.push_back(name);
    return n;
}

struct chain_case {
    // The instantiation turns this into the last part of the test name, so it must be unique among
    // the rows and made of letters, digits and underscores only.
    const char* name;
    int chains;
    std::vector<std::string> options;  // besides -r 7 -seed -chains
};

// GoogleTest finds this overload by argument lookup and prints the row's name; without it a
// failing test would show the struct as raw bytes.
void PrintTo(const chain_case& c, std::ostream* os) { *os << c.name; }

class chains_test : public ::testing::TestWithParam<chain_case> {};

// One run of the case on `threads` threads: what it prints and writes.
std::pair<std::string, file_map> one_machine(const chain_case& c, int threads) {
    chain_dir dir;
    // The base name is "run" whatever the thread count, so file names and any text that mentions
    // them can be compared between two calls. Each call works in a directory of its own and cannot
    // pick up the files of another.
    std::vector<std::string> args = {"-r", "7", "-seed", "1700000000", "-chains",
                                     std::to_string(c.chains), "-threads", std::to_string(threads),
                                     "-f", "run"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    e2e::run_result r = dir.run(args);
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one. A failed run still hands back its output for the caller's
    // comparisons.
    EXPECT_EQ(r.status, 0) << r.out;
    return {r.out, dir.outputs()};
}

TEST_P(chains_test, threads_change_no_byte_and_merged_parts_are_the_one_machine_run) {
    const chain_case& c = GetParam();
    const auto [out1, files1] = one_machine(c, 1);
    const auto [out4, files4] = one_machine(c, 4);
    EXPECT_EQ(out4, out1) << "standard output depends on the threads";
    EXPECT_EQ(names(files4), names(files1));
    // The maps are compared inside EXPECT_TRUE so that a difference does not print every file in
    // full; the name check just before already tells of missing or extra files.
    EXPECT_TRUE(files4 == files1) << "a file depends on the threads";
    // Two empty maps would compare equal, so this lower bound makes sure that the runs really
    // wrote their files before equality counts for anything.
    ASSERT_GE(files1.size(), 20u);

    // Every genome is counted once, in global order: the lines of genome g
    // come before those of g + 1.
    for (int g = 0; g + 1 < 7; ++g) {
        const std::string line = "Counting rand exons in rand genome # ";
        // The last mention of genome g must come before the first mention of g + 1. If genome g is
        // not mentioned at all, rfind gives npos, the largest value, and the comparison fails.
        EXPECT_LT(out1.rfind(line + std::to_string(g) + ","), out1.find(line + std::to_string(g + 1) + ","))
            << "genome " << g;
    }
    // Chains are numbered from 0, so with three chains this looks for "chain 2 of 3: seed ", the
    // line of the last one.
    EXPECT_NE(out1.find("chain " + std::to_string(c.chains - 1) + " of " +
                        std::to_string(c.chains) + ": seed "),
              std::string::npos);

    // Each chain alone writes its part; the merge, given the parts in
    // reverse order, writes the one-machine run's result files.
    chain_dir dir;
    std::vector<std::string> merge = {"-merge"};
    for (int k = c.chains - 1; k >= 0; --k) {
        // Genome count, seed, chain count and the case's options repeat those of one_machine; only
        // -chain and the base name differ. Any other difference would make parts of another run,
        // and the merged files could not be expected to match.
        std::vector<std::string> args = {"-r", "7", "-seed", "1700000000", "-chains",
                                         std::to_string(c.chains), "-chain", std::to_string(k),
                                         "-f", "part" + std::to_string(k)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        e2e::run_result r = dir.run(args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("wrote part file part" + std::to_string(k) + ".part\n"),
                  std::string::npos)
            << r.out;
        merge.push_back("part" + std::to_string(k) + ".part");
    }
    merge.insert(merge.end(), {"-f", "run"});
    // Of the case's options only the layout is repeated for the merge; -rc, -prg, -cec and -gc are
    // given to the chain runs alone. The value 1 is fixed here, so a row with another -lo value
    // needs this line changed as well.
    if (std::find(c.options.begin(), c.options.end(), "-lo") != c.options.end())
        merge.insert(merge.end(), {"-lo", "1"});
    // This calls e2e::run directly because chain_dir::run would add the exon file, the codon table
    // and the counting options, while the merge is given only part files, the base name and the
    // layout.
    e2e::run_result m = e2e::run(dir.path(), merge);
    ASSERT_EQ(m.status, 0) << m.out;
    for (const auto& [name, content] : files1) {
        // Only the files with "_RESULTS_" in their names are promised to come out of a merge; the
        // other files of the one-machine run are passed over.
        if (name.find("_RESULTS_") == std::string::npos) continue;
        ASSERT_TRUE(dir.exists(name)) << name;
        EXPECT_TRUE(dir.read(name) == content) << name << " differs after the merge";
    }
}

// Seven genomes do not divide evenly among two or three chains, so those rows cover parts of
// unequal size, while seven chains leave one genome for each.
INSTANTIATE_TEST_SUITE_P(
    rows, chains_test,
    ::testing::Values(chain_case{"two_chains", 2, {}},
                      chain_case{"three_chains_long_layout", 3, {"-lo", "1"}},
                      chain_case{"seven_chains_both_strands_randomised_exons", 7,
                                 {"-rc", "1", "-prg", "rand"}},
                      chain_case{"three_chains_empirical_codon_usage", 3, {"-cec"}},
                      chain_case{"two_chains_of_a_genetic_code", 2, {"-gc", "1"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(chains, one_chain_is_the_single_chain_run) {
    // All three runs use the base name "run", so each needs its own directory to keep its files
    // from overwriting those of the others.
    chain_dir plain, one, threads;
    const std::vector<std::string> args = {"-r", "3", "-seed", "1700000000", "-f", "run",
                                           "-prg", "rand"};
    e2e::run_result a = plain.run(args);
    std::vector<std::string> more = args;
    more.insert(more.end(), {"-chains", "1"});
    e2e::run_result b = one.run(more);
    // The options add up: the third run has both -chains 1 and -threads 8, which shows that spare
    // threads change nothing when there is a single chain.
    more.insert(more.end(), {"-threads", "8"});
    e2e::run_result c = threads.run(more);
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(c.out, a.out);
    EXPECT_TRUE(one.outputs() == plain.outputs());
    EXPECT_TRUE(threads.outputs() == plain.outputs());
}

TEST(chains, more_chains_than_genomes_leave_the_last_chains_empty) {
    chain_dir dir;
    e2e::run_result r = dir.run({"-r", "2", "-seed", "5", "-chains", "4", "-f", "run"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Chain 0 keeps the run's own seed, here 5. This line numbers the genomes from 1, whereas the
    // "rand genome #" lines number them from 0.
    EXPECT_NE(r.out.find("chain 0 of 4: seed 5, randomised genome 1\n"), std::string::npos);
    EXPECT_NE(r.out.find(", no randomised genome\n"), std::string::npos) << r.out;
    // Two genomes are counted as # 0 and # 1, so a # 2 would mean that one of the surplus chains
    // had counted a genome of its own.
    EXPECT_EQ(r.out.find("rand genome # 2,"), std::string::npos);
}

// Each running chain holds its own letters and index: where four do not fit
// in the memory the run may use, fewer run at a time, with the same bytes;
// where not even one does, the run is refused.
TEST(chains, run_fewer_at_a_time_when_memory_is_short) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#else
    // 2,000 exons of 1,000 codons: 6 million letters.
    std::string exons;
    // None of these is a stop codon, so each exon reads through from its ATG to the closing TAA: 3
    // + 3,000 + 3 = 3,006 letters, and 6,012,000 for all 2,000.
    const char* codons[] = {"GCT", "GCC", "GCA", "GCG", "GGA", "GGC", "GGG", "GGT",
                            "CTG", "CTC", "TTA", "AAA", "AAG", "GAA", "GAG"};
    uint32_t x = 1;
    for (int e = 0; e < 2000; ++e) {
        exons += ">e" + std::to_string(e) + "\nATG";
        for (int k = 0; k < 1000; ++k) {
            // A small generator with a fixed start gives the same exons on every run and platform;
            // the unsigned product simply wraps at 32 bits. The index comes from the upper half
            // because the low bits repeat after short periods. The first step gives 1103527590,
            // whose upper half is 16838, and 16838 % 15 = 8 picks "CTG".
            x = x * 1103515245u + 12345u;
            exons += codons[(x >> 16) % 15];
        }
        exons += "TAA\n";
    }
    e2e::run_dir one(exons), lowered(exons), refused(exons);
    const std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r",
                                           "4", "-rs", "0", "-seed", "1", "-chains", "4", "-f",
                                           "run"};
    // Returns a copy of the common arguments with only the thread count added, so the limited run
    // and the reference run differ in nothing else on the command line.
    auto with = [&](const char* threads) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-threads", threads});
        return a;
    };
    e2e::run_result a = e2e::run(one.path(), with("1"));
    ASSERT_EQ(a.status, 0) << a.out;
    e2e::run_options opt;
    // Each chain counts about 64 MiB of data and 72 MiB for its thread
    // (stack and malloc arena): 300 MiB hold two.
    opt.address_space_limit = rlim_t{300} << 20;
    e2e::run_result b = e2e::run(lowered.path(), with("4"), opt);
    ASSERT_EQ(b.status, 0) << b.out;
    // By the estimate above one chain takes 136 MiB, two take 272 and three take 408, so two is
    // the most that fits in 300. If the memory needed per chain changes, the limit has to be
    // chosen anew for this line to hold.
    EXPECT_NE(b.out.find("Running 2 chains at a time, not 4: each needs "), std::string::npos)
        << b.out;
    // Only the result files are compared here: the standard output of the limited run has the
    // extra line about running fewer chains, so it cannot equal that of the first run.
    for (const std::string& name : e2e::result_names("run_RESULTS_2_RNA_CODE"))
        EXPECT_TRUE(lowered.read(name) == one.read(name)) << name;

    // 60 MiB is less than the data of a single chain, so lowering the number of chains at a time
    // cannot help and the run has to stop with status 2.
    opt.address_space_limit = rlim_t{60} << 20;
    e2e::run_result c = e2e::run(refused.path(), with("4"), opt);
    EXPECT_EQ(c.status, 2) << c.out;
    EXPECT_NE(c.out.find("Error: one chain of this run needs "), std::string::npos) << c.out;
    EXPECT_FALSE(refused.exists("run_RESULTS_2_RNA_CODE_0_0"));
#endif
}

// Settings a chain run cannot use: refused before anything is written.
struct refusal {
    const char* name;
    std::vector<std::string> options;
    // Looked for anywhere in the output, so a row may give just the telling part of a longer
    // message.
    const char* message;
};

void PrintTo(const refusal& c, std::ostream* os) { *os << c.name; }

class chain_refusals : public ::testing::TestWithParam<refusal> {};

TEST_P(chain_refusals, exit_2_and_write_nothing) {
    chain_dir dir;
    e2e::run_result r = dir.run(GetParam().options);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
    // The rows use different base names or none, so the check is that the directory holds nothing
    // but its inputs, not that one particular file is absent.
    EXPECT_TRUE(dir.outputs().empty()) << "files were written";
}

INSTANTIATE_TEST_SUITE_P(
    rows, chain_refusals,
    ::testing::Values(
        refusal{"no_chains", {"-chains", "0", "-f", "x"}, "Error: -chains 0: out of range; -chains takes a whole number from 1 to 2147483647"},
        refusal{"chain_out_of_range",
                {"-chains", "3", "-chain", "3", "-seed", "1", "-f", "x"},
                "Error: -chain 3 is not a chain of -chains 3 (chains are numbered 0 to 2)"},
        refusal{"chain_without_seed", {"-chains", "3", "-chain", "1", "-f", "x"},
                "Error: -chain needs -seed T"},
        refusal{"chain_without_base", {"-chains", "3", "-chain", "1", "-seed", "1"},
                "Error: -chain needs -f BASE"},
        refusal{"chain_from_standard_input",
                {"-chains", "3", "-chain", "1", "-seed", "1", "-f", "x", "-i", "-"},
                "Error: -chain needs the exon file by name, not -i - (standard input)"},
        refusal{"no_threads", {"-chains", "2", "-threads", "0", "-f", "x"},
                "Error: -threads 0: out of range; -threads takes a whole number from 1 to 2147483647"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- merge refusals

// The three parts of a run of three chains, and parts of other runs.
struct parts {
    chain_dir dir;
    parts() {
        for (const char* k : {"0", "1", "2"}) make(std::string("p") + k, {"-chain", k});
        // Each of these differs from p2 in one setting and is also chain 2, so that together with
        // p0 and p1 no chain number is missing or doubled and the merge has to notice the setting
        // itself. They rely on later options overriding those that make() and chain_dir::run put
        // first.
        make("other_n", {"-chain", "2", "-s", "2"});
        make("other_k", {"-chain", "2", "-chains", "4"});
        make("other_seed", {"-chain", "2", "-seed", "1700000001"});
        make("other_code", {"-chain", "2", "-gc", "1"});
        // The same name, another content: one letter of the first exon changed.
        std::string exons = dir.read("exons.fa");
        // The first letter follows the newline, so + 5 is the fifth letter of the first exon. An A
        // becomes C and anything else becomes A, so the letter is sure to change while the length
        // of the file stays the same.
        exons[exons.find('\n') + 5] = exons[exons.find('\n') + 5] == 'A' ? 'C' : 'A';
        dir.write("other/exons.fa", exons);
        dir.copy_in(e2e::examples_path("human.cu"), "other/codons.cu");
        // Run inside "other" so that the input files go by the same names as in the other parts
        // and only their content tells them apart. The options are spelled out by hand and must
        // follow those of chain_dir::run and make(); otherwise the merge could refuse this part
        // for another reason. The "../" puts the part beside the rest.
        e2e::run_result r =
            e2e::run(dir.path() / "other",
                     {"-i", "exons.fa", "-cuf", "codons.cu", "-numExons", "30", "-s", "3", "-rs",
                      "1", "-r", "7", "-seed", "1700000000", "-chains", "3", "-chain", "2", "-f",
                      "../other_input"});
        EXPECT_EQ(r.status, 0) << r.out;
    }
    void make(const std::string& base, std::vector<std::string> options) {
        std::vector<std::string> args = {"-r", "7", "-seed", "1700000000", "-chains", "3"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-f", base});
        e2e::run_result r = dir.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
    }
};

const parts& shared_parts() {
    // Built on the first call and kept until the program ends, so its eight runs are paid for once
    // per test process. Tests get it as const and copy the parts into their own directories, which
    // keeps damage done by one test from reaching the next.
    static const parts p;
    return p;
}

struct merge_refusal {
    const char* name;
    std::vector<std::string> parts;
    // 2 where the parts or options given do not make up one run, 1 where a file cannot be opened
    // or read as a sound part.
    int status;
    const char* message;
    // Damage done to a copy of p1.part (named "damaged.part"): cut off this
    // many bytes (negative: keep only the first -cut bytes), and flip a bit
    // of the byte at this offset from the start (negative: from the end).
    int64_t cut = 0;
    // Zero means no flip, so the very first byte cannot be chosen. Neither cut nor flip has an
    // effect unless damage is set, since damaged.part is only made then.
    int64_t flip = 0;
    bool damage = false;
};

void PrintTo(const merge_refusal& c, std::ostream* os) { *os << c.name; }

class merge_refusals : public ::testing::TestWithParam<merge_refusal> {};

TEST_P(merge_refusals, name_the_part_and_write_nothing) {
    const merge_refusal& c = GetParam();
    const parts& p = shared_parts();
    e2e::temp_dir dir;
    for (const char* name :
         {"p0", "p1", "p2", "other_n", "other_k", "other_seed", "other_code", "other_input"})
        dir.copy_in(p.dir / (std::string(name) + ".part"), std::string(name) + ".part");
    // Not an input of the merge; the row not_a_part hands it over in place of a part file.
    dir.copy_in(p.dir / "exons.fa", "exons.fa");
    if (c.damage) {
        std::string bytes = dir.read("p1.part");
        // The cut comes before the flip, so a negative flip offset counts from the end of the
        // shortened bytes. A cut of 1000 drops the last 1,000 bytes; a cut of -60 keeps the first
        // 60, which end inside the header.
        if (c.cut > 0) bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
        if (c.cut < 0) bytes.resize(static_cast<size_t>(-c.cut));
        if (c.flip != 0) {
            const size_t at = c.flip > 0 ? static_cast<size_t>(c.flip)
                                         : bytes.size() - static_cast<size_t>(-c.flip);
            // Exclusive or with a one-bit mask changes the byte whatever its value was, so the
            // checksum over it cannot match any more.
            bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        }
        dir.write("damaged.part", bytes);
    }
    std::vector<std::string> args = {"-merge"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    args.insert(args.end(), {"-f", "merged"});
    e2e::run_result r = e2e::run(dir.path(), args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    for (const std::string& name : dir.files())
        EXPECT_EQ(name.find("merged"), std::string::npos) << name << " was written";
}

// The first part on the command line is the reference: messages give the differing part's value
// first and that of the first part after "there". This is why another_seed, which puts
// other_seed.part first, expects p0.part to be named as the one that does not belong.
INSTANTIATE_TEST_SUITE_P(
    rows, merge_refusals,
    ::testing::Values(
        merge_refusal{"a_part_missing", {"p0.part", "p2.part"}, 2,
                      "Error: no part file of chain 1 (of 3) was given"},
        merge_refusal{"two_parts_missing", {"p1.part"}, 2,
                      "Error: no part file of chains 0, 2 (of 3) was given"},
        merge_refusal{"a_part_twice", {"p0.part", "p1.part", "p1.part", "p2.part"}, 2,
                      "Error: part files p1.part and p1.part are both chain 1 of 3"},
        merge_refusal{"another_input", {"p0.part", "p1.part", "other_input.part"}, 2,
                      "Error: part file other_input.part does not belong to the run of part "
                      "file p0.part: its exon file CRC-32 is"},
        merge_refusal{"another_word_length", {"p0.part", "p1.part", "other_n.part"}, 2,
                      "Error: part file other_n.part does not belong to the run of part file "
                      "p0.part: its -s (word length) is 2, there 3"},
        merge_refusal{"another_chain_count", {"p0.part", "p1.part", "other_k.part"}, 2,
                      "its -chains is 4, there 3"},
        merge_refusal{"another_genetic_code", {"p0.part", "p1.part", "other_code.part"}, 2,
                      "Error: part file other_code.part does not belong to the run of part file "
                      "p0.part: its -gc (genetic code) is 1, there 0"},
        merge_refusal{"another_seed", {"other_seed.part", "p0.part", "p1.part"}, 2,
                      "Error: part file p0.part does not belong to the run of part file "
                      "other_seed.part: its run seed is 1700000000, there 1700000001"},
        merge_refusal{"truncated", {"p0.part", "damaged.part", "p2.part"}, 1,
                      "Error: part file damaged.part is truncated", 1000, 0, true},
        merge_refusal{"truncated_in_the_header", {"p0.part", "damaged.part", "p2.part"}, 1,
                      "Error: part file damaged.part is truncated", -60, 0, true},
        merge_refusal{"corrupted_counts", {"p0.part", "damaged.part", "p2.part"}, 1,
                      "Error: part file damaged.part is corrupted: the checksum of its counts "
                      "does not match",
                      0, -5000, true},
        merge_refusal{"corrupted_header", {"p0.part", "damaged.part", "p2.part"}, 1,
                      "Error: part file damaged.part is corrupted: its header checksum does not "
                      "match",
                      0, 50, true},
        merge_refusal{"not_a_part", {"p0.part", "exons.fa", "p2.part"}, 1,
                      "Error: part file exons.fa is not a part file of oligotally"},
        merge_refusal{"no_such_part", {"p0.part", "p9.part", "p2.part"}, 1,
                      "Could not open part file p9.part: No such file or directory"},
        merge_refusal{"no_parts", {}, 2, "Error: -merge needs the part files to merge"},
        merge_refusal{"report_over_a_part", {"p0.part", "p1.part", "p2.part", "-report", "p1.part"}, 2,
                      "Error: the report p1.part is the part file p1.part, an input of this run: refusing"}),
    [](const auto& row) { return std::string(row.param.name); });

// Parts whose checksums match but whose values no run writes: each is
// refused before anything of their size is made, under a limit on the
// address space far below what they announce.
TEST(merge_refusals_of_values, a_part_of_half_a_billion_chains_or_a_negative_count_is_refused) {
    const parts& p = shared_parts();
    e2e::temp_dir dir;
    for (const char* name : {"p0", "p1", "p2"}) dir.copy_in(p.dir / (std::string(name) + ".part"), std::string(name) + ".part");
    const std::string good = dir.read("p1.part");
    uint32_t header_bytes;
    // The header stores its own length as four bytes at offset 12. It is copied out with memcpy
    // because a pointer into a string need not be aligned for a uint32_t; the bytes are taken in
    // the machine's order, as put32 writes them.
    std::memcpy(&header_bytes, good.data() + 12, 4);
    auto put32 = [](std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // CRC-32 of the bytes from `from` up to but not including `to`, the same sum the part file
    // keeps for its header and for its counts.
    auto crc = [](const std::string& b, size_t from, size_t to) {
        return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data() + from), static_cast<uInt>(to - from)));
    };
    // Chain 1 of 2^29 chains (its one genome the second), its header's
    // checksum made again.
    std::string chains = good;
    // Seven genomes spread over 2^29 chains leave chain 1 with the second genome alone, so both of
    // the following fields become 1 to agree with the new chain count.
    put32(chains, 92, uint32_t{1} << 29);
    put32(chains, 108, 1);
    put32(chains, 112, 1);
    // The last four bytes of the header are the checksum of all the header bytes before them, so
    // this must come after the other changes to the header.
    put32(chains, header_bytes - 4, crc(chains, 0, header_bytes - 4));
    dir.write("chains.part", chains);
    // A genome's count of -7777, the counts' checksum made again.
    std::string count = good;
    uint64_t cells;
    std::memcpy(&cells, good.data() + 116, 8);
    // Counts take four bytes each. Skipping the header and one block of `cells` counts leads to
    // the second block, and 8 bytes further lies its cell 2, which the expected message places in
    // genome 4. The cast stores -7777 as 4294959519, the same 32 bits.
    put32(count, header_bytes + cells * 4 + 8, static_cast<uint32_t>(-7777));
    // The counts end with a checksum over everything from the end of the header up to it. The
    // header is unchanged here, so its own checksum still matches and the merge gets as far as the
    // value.
    put32(count, count.size() - 4, crc(count, header_bytes, count.size() - 4));
    dir.write("count.part", count);
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"-merge", "chains.part", "-f", "merged"},
         "Error: no part file of chains 0, 2, 3, 4, 5, "},
        {{"-merge", "p0.part", "count.part", "p2.part", "-f", "merged"},
         "Error: part file count.part is corrupted: the counts of its genome 4 hold -7777 in cell 2, out of range"}};
    e2e::run_options limited;
#ifndef UNDER_ADDRESS_SANITIZER
    // Even one byte for each of the 2^29 chains would come to 512 MiB, so a merge that made a
    // table of the announced size would run out of memory instead of printing the expected
    // message.
    limited.address_space_limit = rlim_t{400} << 20;
#endif
    for (const auto& [args, message] : rows) {
        const e2e::run_result r = e2e::run(dir.path(), args, limited);
        // The number of arguments tells the rows apart: four for the lone part with missing chains
        // (status 2), six for the corrupted count (status 1). A new row needs its length checked
        // against this rule.
        EXPECT_EQ(r.status, args.size() == 4 ? 2 : 1) << r.out;
        // Searching backwards from position 0 can only match at the start, so the error must be
        // the first thing printed.
        EXPECT_EQ(r.out.rfind(message, 0), 0u) << r.out;
        for (const std::string& name : dir.files()) EXPECT_EQ(name.find("merged"), std::string::npos) << name;
    }
    // All chains but chain 1 are missing: 536870912 - 1 = 536870911. The list breaks off after a
    // hundred numbers, and as 1 is not among them the hundredth is 100.
    EXPECT_NE(e2e::run(dir.path(), rows[0].first).out.find(", 99, 100, ... (536870911 in all) (of 536870912) was given"),
              std::string::npos);
}

}  // namespace
