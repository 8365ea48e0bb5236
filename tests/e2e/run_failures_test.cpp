// Runs that cannot complete, and inputs at the edge of what a run accepts:
// exit statuses and messages, what is left on disk, exon files with other
// letters or Windows line ends, degenerate settings and long paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::nonzero_counts;
using e2e::result_names;
using e2e::run_dir;
using e2e::split;
using counts = std::map<std::string, int64_t>;

// The human table with one group's text replaced.
std::string human_with(const std::string& from, const std::string& to) {
    std::string table = e2e::human_codon_usage();
    const size_t at = table.find(from);
    // A pattern that is no longer in the table must stop the test. Otherwise the case would run on
    // an unchanged table and fail later for a reason that is hard to trace.
    if (at == std::string::npos) throw std::runtime_error("no " + from + " in human.cu");
    return table.replace(at, from.size(), to);
}

// Everything in a directory, recursively, with file contents.
std::map<std::string, std::string> snapshot(const e2e::fs::path& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : e2e::fs::recursive_directory_iterator(root)) {
        const std::string name = e2e::fs::relative(e.path(), root).string();
        // Whatever is not a regular file is only listed by name. This matters for the link to
        // /dev/full used below, because reading that device yields zeros without end.
        all[name] = e.is_regular_file() ? e2e::temp_dir::read_file(e.path()) : "<dir>";
    }
    return all;
}

// One failing run with all that is expected of it. The last two members have defaults, so a plain
// case can stop after out_start.
struct failure_case {
    const char* name;
    std::vector<std::string> args;  // in a directory holding exons.fa and codons.cu
    int status;
    std::string message;     // the start of the last line printed
    std::string out_start;   // what standard output begins with, when it matters
    bool leaves_dir_as_it_was = true;
    // Sets up further files before the run, such as a damaged table or a directory that stands in
    // the way of an output file.
    std::function<void(const e2e::temp_dir&)> prepare = nullptr;
};

// GoogleTest finds this function by its argument type and prints the case by name instead of
// dumping its bytes.
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class failures : public ::testing::TestWithParam<failure_case> {};

TEST_P(failures, status_message_and_files) {
    const failure_case& c = GetParam();
    run_dir dir;
    if (c.prepare) c.prepare(dir);
    // Taken after prepare, so that the files a case adds for itself do not count as changes made
    // by the run.
    const auto before = snapshot(dir.path());
    e2e::run_result r = dir.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    // A run that was killed, for example by a crash, has a signal here, while a refusal has to end
    // through a normal exit.
    EXPECT_EQ(r.signal, 0);
    // Must be an ASSERT, because back() on an empty string in the next check is undefined.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    const std::vector<std::string> lines = lines_of(r.out);
    // The message has to begin the last line, so nothing may be printed after the failure. Only
    // its start is compared, as system error texts may follow.
    EXPECT_EQ(lines.back().substr(0, c.message.size()), c.message) << r.out;
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(r.out.find("finished everything"), std::string::npos);
    // The failure also on standard error, which is another file.
    EXPECT_EQ(r.err, e2e::messages_on_stderr(r));
    if (c.leaves_dir_as_it_was) {
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

const std::string header_3_18 = "numOfExons: 3\n maxExonLength: 18\n\n";
const std::string read_all_3 = header_3_18 +
                               "Reading in fasta file, Exon # 0\n"
                               "Reading in fasta file, Exon # 1\n"
                               "Reading in fasta file, Exon # 2\n";

// Runs on exons.fa and codons.cu with the given options added.
std::vector<std::string> run_with(std::vector<std::string> more) {
    // The defaults come first and the options of a case after them. A repeated option takes its
    // last value, so run_with({"-s", "16"}) passes -s 2 and then -s 16 and is judged by the 16.
    std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-s", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// All of these are settled from the command line alone and give status 2. A length of 15 is within
// the range and is stopped by the size of its tables, since 4^15 is already 1,073,741,824 words,
// while 16 and 20 fail the range check itself.
INSTANTIATE_TEST_SUITE_P(
    settings, failures,
    ::testing::Values(
        failure_case{"no_exon_file", {"-cuf", "codons.cu"}, 2, "Error: no exon file given", ""},
        failure_case{"no_codon_usage_file", {"-i", "exons.fa"}, 2,
                     "Error: no codon usage file given", ""},
        failure_case{"empirical_without_template", {"-i", "exons.fa", "-cec"}, 2,
                     "Error: no codon usage file given", ""},
        failure_case{"word_length_16", run_with({"-s", "16"}), 2, "Error: -s 16: out of range", ""},
        failure_case{"tables_too_large", run_with({"-s", "15", "-r", "100"}), 2,
                     "Error: the count and statistic tables for -s 15 and -r 100 need ", ""},
        failure_case{"word_length_20", run_with({"-s", "20", "-r", "1"}), 2,
                     "Error: -s 20: out of range", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    exon_file, failures,
    ::testing::Values(
        failure_case{"missing", {"-i", "none.fa", "-cuf", "codons.cu"}, 1,
                     "could not open fasta_filename: none.fa", ""},
        failure_case{"is_a_directory",
                     {"-i", "adir", "-cuf", "codons.cu"},
                     1,
                     "could not read fasta_filename: adir",
                     "",
                     true,
                     [](const e2e::temp_dir& d) { e2e::fs::create_directory(d / "adir"); }},
        failure_case{"fewer_records_than_numExons", run_with({"-numExons", "5"}), 1,
                     "Error: exons.fa holds 3 records, fewer than -numExons 5: record 3",
                     "numOfExons: 5\n maxExonLength: 18\n\n"},
        failure_case{"sequence_line_longer_than_maxExon", run_with({"-maxExon", "17"}), 1,
                     "Error: exons.fa, record 2 (line 6): the sequence line has 18 characters",
                     "numOfExons: 3\n maxExonLength: 17\n\n"},
        failure_case{"name_line_longer_than_maxExon", run_with({"-maxExon", "8"}), 1,
                     "Error: exons.fa, record 0 (line 1): the name line has 9 characters", ""},
        failure_case{"no_letters",
                     {"-i", "empty.fa", "-cuf", "codons.cu"},
                     1,
                     "Error: empty.fa: the exons hold no letters",
                     "numOfExons: 2\n maxExonLength: 2\n\n"
                     "Reading in fasta file, Exon # 0\nReading in fasta file, Exon # 1\nError",
                     true,
                     [](const e2e::temp_dir& d) { d.write("empty.fa", ">a\n\n>b\n\n"); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Groups and codons are counted from 1 in these messages. The cases with -cec read the same file
// as a template, and the unchanged directory shows that no _EMPIRICAL file is left when the
// template is refused.
INSTANTIATE_TEST_SUITE_P(
    codon_usage_file, failures,
    ::testing::Values(
        failure_case{"missing", {"-i", "exons.fa", "-cuf", "none.cu"}, 1,
                     "could not open codon_usage_filename: none.cu", ""},
        failure_case{"missing_template", {"-i", "exons.fa", "-cuf", "none.cu", "-cec"}, 1,
                     "could not open codon_usage_filename: none.cu", ""},
        failure_case{"nine_codons",
                     {"-i", "exons.fa", "-cuf", "bad.cu"},
                     1,
                     "Error: codon usage file bad.cu, group 19 ('W'): 9 codons, more than 8",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         // The header says 9 and nine lines follow whose shares add up to 8 * 0.1
                         // + 0.2 = 1, so the number of codons is the only thing wrong with this
                         // group.
                         d.write("bad.cu", human_with("W 1\nTGG\t1.000000\n",
                                                      "W 9\nTGG\t0.1\nTGG\t0.1\nTGG\t0.1\n"
                                                      "TGG\t0.1\nTGG\t0.1\nTGG\t0.1\nTGG\t0.1\n"
                                                      "TGG\t0.1\nTGG\t0.2\n"));
                     }},
        failure_case{"four_letter_codon",
                     {"-i", "exons.fa", "-cuf", "bad.cu"},
                     1,
                     "Error: codon usage file bad.cu, group 19 ('W'), codon 1: \"TGGA\"",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         d.write("bad.cu", human_with("TGG\t1.000000", "TGGA\t1.000000"));
                     }},
        failure_case{"two_letter_codon_in_the_template",
                     {"-i", "exons.fa", "-cuf", "bad.cu", "-cec"},
                     1,
                     "Error: codon usage file bad.cu, group 1 ('A'), codon 2: \"GC\"",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         // The share is part of the pattern so that the replacement hits the codon
                         // line of this group. Only one letter is removed, and the layout of the
                         // line stays valid.
                         d.write("bad.cu", human_with("GCC\t0.403327", "GC\t0.403327"));
                     }},
        failure_case{"symbol_not_7_bit",
                     {"-i", "exons.fa", "-cuf", "bad.cu"},
                     1,
                     "Error: codon usage file bad.cu, group 19: its symbol is byte 0xc3",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         // The first of the two bytes is 0xc3, above the 7-bit limit of 0x7f, and
                         // it is the one that the message reports.
                         d.write("bad.cu", human_with("W 1", "\xc3\xa9 1"));
                     }},
        failure_case{"leading_blank_line",
                     {"-i", "exons.fa", "-cuf", "bad.cu"},
                     1,
                     "Error: codon usage file bad.cu, group 1: its symbol is byte 0x0a",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         std::string text = e2e::human_codon_usage();
                         // The first byte of the file is taken as the symbol of the first group,
                         // so a newline in front becomes that symbol, 0x0a. Between later groups
                         // blank lines are accepted, as the lenient layout test at the end shows.
                         text.insert(0, 1, '\n');
                         d.write("bad.cu", text);
                     }},
        failure_case{"empirical_file_cannot_be_created",
                     run_with({"-cec"}),
                     1,
                     "could not open codons.cu_EMPIRICAL",
                     "",
                     true,
                     [](const e2e::temp_dir& d) {
                         // A directory of the same name blocks the file for every user. Taking
                         // away write permission would not stop a test that runs as root.
                         e2e::fs::create_directory(d / "codons.cu_EMPIRICAL");
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The first two cases point into a directory that does not exist, and the unchanged snapshot shows
// that the run does not create it. In the last case the exon reading lines must already be out, as
// the failure comes only when results are written.
INSTANTIATE_TEST_SUITE_P(
    output_files, failures,
    ::testing::Values(
        failure_case{"result_directory_missing", run_with({"-f", "nodir/out"}), 1,
                     "Could not open out_fid file nodir/out_RESULTS_2_RNA_CODE_0_0", ""},
        failure_case{"random_genome_directory_missing", run_with({"-prg", "nodir/rg"}), 1,
                     "Problem opening random_genome_fid nodir/rg 2", ""},
        // A full disk: the file is opened, its writes fail, and the partial
        // file is not left behind.
        failure_case{"result_file_write_fails",
                     run_with({"-f", "full"}),
                     1,
                     "Could not open out_fid file full_RESULTS_2_RNA_CODE_0_0",
                     read_all_3,
                     false,
                     [](const e2e::temp_dir& d) {
                         // The device can be opened for writing, but writes to it fail as on a
                         // full disk. The link carries the name of the first result file, so the
                         // run reaches it without special options.
                         e2e::fs::create_symlink("/dev/full", d / "full_RESULTS_2_RNA_CODE_0_0");
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A result file that cannot be created part-way: the files before it are
// complete, none after it is written.
TEST(result_files, stop_at_the_first_that_cannot_be_created) {
    // Two directories with equal input and the same seed. The first runs undisturbed and supplies
    // the contents that the files before the failure must have.
    run_dir reference, dir;
    const std::vector<std::string> args = run_with({"-rs", "2", "-f", "run", "-seed", "7"});
    ASSERT_EQ(reference.run(args).status, 0);
    // Table 1_2 is number 1 * 5 + 2 = 7 in the order of writing, which is the index that the loop
    // below divides at.
    e2e::fs::create_directory(dir / "run_RESULTS_2_RNA_CODE_1_2");
    e2e::run_result r = dir.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.out).back(),
              "Could not open out_fid file run_RESULTS_2_RNA_CODE_1_2: Is a directory");
    const std::vector<std::string> names = result_names("run_RESULTS_2_RNA_CODE");
    for (size_t i = 0; i < names.size(); ++i) {
        // Index 7 itself is left out of both branches, since the directory made above exists under
        // that name.
        if (i < 7) {
            EXPECT_EQ(dir.read(names[i]), reference.read(names[i])) << names[i];
        } else if (i > 7) {
            EXPECT_FALSE(dir.exists(names[i])) << names[i];
        }
    }
}

// -numExons and -maxExon not given: the number of records and the longest
// name or sequence line of the file.
TEST(exon_file_shape, taken_from_the_file_when_not_given) {
    // A name line of 30 characters, and no newline after the last line.
    run_dir dir(">" + std::string(29, 'n') + "\nATGAAATGA\n>b\nATGAAAAAATGA");
    e2e::run_result r = dir.run(run_with({"-rs", "0"}));
    ASSERT_EQ(r.status, 0) << r.out;
    // The name line is the longest at 1 + 29 = 30 characters, against 12 for the longest sequence.
    // The text goes on to Counting so that a third reading line would be noticed.
    const std::string both =
        "numOfExons: 2\n maxExonLength: 30\n\n"
        "Reading in fasta file, Exon # 0\n"
        "Reading in fasta file, Exon # 1\n"
        "Counting";
    EXPECT_EQ(r.out.substr(0, both.size()), both);
    // Only the first -numExons records are read when it is given.
    r = dir.run(run_with({"-rs", "0", "-numExons", "1", "-maxExon", "40"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string first =
        "numOfExons: 1\n maxExonLength: 40\n\n"
        "Reading in fasta file, Exon # 0\n"
        "Counting";
    EXPECT_EQ(r.out.substr(0, first.size()), first);
    // The counts of ATGAAATGA alone, whose 9 letters hold 8 overlapping words. AT begins at 0 and
    // 5, TG at 1 and 6, GA at 2 and 7, and AA at 3 and 4. Had the second record been counted, AA
    // would be higher.
    EXPECT_EQ(nonzero_counts(dir.read("_RESULTS_2_RNA_CODE_0_0"), 4),
              (counts{{"AT", 2}, {"TG", 2}, {"GA", 2}, {"AA", 2}}));
}

// Letters other than A, C, G, T: no word holding one is counted, on either
// strand, and one warning line follows the reading lines.
TEST(other_letters, words_holding_them_are_not_counted) {
    // AANAA: AA at 0 and 3 only. acgt folds to ACGT. AATT is valid.
    run_dir dir(">x\nAANAA\n>y\nacgt\n>z\nAATT\n");
    e2e::run_result r = dir.run(run_with({"-rs", "0", "-f", "fw"}));
    ASSERT_EQ(r.status, 0) << r.out;
    // The pattern spans the last reading line, the warning and the first counting line, which
    // fixes the place of the warning as well as its wording.
    EXPECT_NE(r.out.find("Reading in fasta file, Exon # 2\n"
                         "Warning: 1 of 3 exons in exons.fa hold letters other than A, C, G, T; "
                         "words and codons holding them are not counted\n"
                         "Counting real exons, currently on exon # 0\n"),
              std::string::npos)
        << r.out;
    // Splitting at a capital W gives two pieces only if the letter occurs exactly once in the
    // whole output.
    EXPECT_EQ(split(r.out, 'W').size(), 2u) << "one warning line";
    // AA comes twice from AANAA and once from AATT, AC, CG and GT from acgt, and AT and TT from
    // AATT. No word runs across the end of an exon.
    EXPECT_EQ(nonzero_counts(dir.read("fw_RESULTS_2_RNA_CODE_0_0"), 4),
              (counts{{"AA", 3}, {"AC", 1}, {"CG", 1}, {"GT", 1}, {"AT", 1}, {"TT", 1}}));

    ASSERT_EQ(dir.run(run_with({"-rs", "0", "-rc", "1", "-f", "both"})).status, 0);
    // With -rc 1 each word also counts as its reverse complement, and the file name says DNA
    // instead of RNA. AA has 3 of its own and 1 from TT, which makes 4 for both. AT and CG are
    // their own complements and so double from 1 to 2.
    EXPECT_EQ(nonzero_counts(dir.read("both_RESULTS_2_DNA_CODE_0_0"), 4),
              (counts{{"AA", 4}, {"TT", 4}, {"AC", 2}, {"GT", 2}, {"CG", 2}, {"AT", 2}}));
}

struct no_genome_case {
    // The value given to -r. The other two members are whole expected lines, so the number of
    // columns and the formatting are checked as well.
    const char* r;
    const char* at_line;  // AT, real count 4
    const char* cc_line;  // CC, real count 0
};

class no_random_genome : public ::testing::TestWithParam<no_genome_case> {};

TEST_P(no_random_genome, statistics_follow_the_formulas) {
    const no_genome_case& c = GetParam();
    // AT occurs twice in each of the two exons, which gives the real count of 4, and CC occurs in
    // neither.
    run_dir dir(">a\nATGAAATGA\n>b\nATGATG\n");
    // The long layout adds a column for each genome. With none there is nothing to add, so one
    // expected line serves both layouts.
    for (const char* lo : {"0", "1"}) {
        e2e::run_result r = dir.run(
            {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", c.r, "-lo", lo});
        ASSERT_EQ(r.status, 0) << r.out;
        // The last of the two exons is number 1 and the last of the 16 words number 15. Statistics
        // follow the real count directly, as no random genome is made in between.
        const std::string tail = "Counting real exons, currently on exon # 1\n"
                                 "iter: 15\n"
                                 "finished updating nmer counts, now on to statistics\n"
                                 "finished everything\n";
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        const std::string file = dir.read("_RESULTS_2_RNA_CODE_0_0");
        EXPECT_EQ(e2e::word_line(file, "AT"), c.at_line) << "-lo " << lo;
        EXPECT_EQ(e2e::word_line(file, "CC"), c.cc_line) << "-lo " << lo;
    }
}

// The minus sign is part of the expected text. On x86 a division of 0 by 0 gives a NaN with its
// sign bit set, which glibc prints as -nan, so another platform may need other strings here.
INSTANTIATE_TEST_SUITE_P(
    r, no_random_genome,
    ::testing::Values(
        // Sums over no genome divided by G: 0/0 everywhere.
        no_genome_case{"0", "AT\t4\t-nan\t-nan\t-nan\t-nan", "CC\t0\t-nan\t-nan\t-nan\t-nan"}));

class no_switch : public ::testing::TestWithParam<const char*> {};

TEST_P(no_switch, every_random_genome_is_the_real_one) {
    run_dir dir;
    // The long layout is needed because it shows the count of each genome separately. An average
    // could equal the real count even when single genomes differ.
    e2e::run_result r = dir.run(run_with({"-r", "3", "-rs", GetParam(), "-lo", "1", "-prg", "rg"}));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const std::string& name : result_names("_RESULTS_2_RNA_CODE")) {
        std::vector<std::string> lines = lines_of(dir.read(name));
        // Sixteen words after the 3 header lines of the long layout.
        ASSERT_EQ(lines.size(), 16u + 3u);
        for (size_t w = 3; w < lines.size(); ++w) {
            std::vector<std::string> f = split(lines[w], '\t');
            // The word, the real count, one column for each of the 3 genomes and 4 statistics.
            // Fields 2 to 4 are the genomes and each must repeat field 1.
            ASSERT_EQ(f.size(), 9u);
            EXPECT_EQ(f[2], f[1]);
            EXPECT_EQ(f[3], f[1]);
            EXPECT_EQ(f[4], f[1]);
        }
    }
    std::string unshuffled;
    for (const std::string& line : lines_of(e2e::three_exons))
        unshuffled += line[0] == '>' ? ">randomized exon:" + line + "\n" : line + "\n";
    // The last genome is compared in full, because word counts alone could agree for sequences
    // that differ.
    EXPECT_EQ(dir.read("rg_3.fas"), unshuffled);
}

INSTANTIATE_TEST_SUITE_P(rs, no_switch, ::testing::Values("0"));

// Paths of any length: exon file, codon usage file and its empirical copy,
// result and randomised exon files, all under a path of some 1200
// characters.
TEST(long_paths, over_a_thousand_characters) {
    e2e::temp_dir dir;
    std::string deep;
    // Five directories of 236 characters and a slash make 1,185, and exons.fa brings the path to
    // 1,193. Each name stays below the usual limit of 255 for one path component, so only the
    // total length is put to the test.
    for (int i = 0; i < 5; ++i) deep += std::string(236, static_cast<char>('a' + i)) + "/";
    dir.write(deep + "exons.fa", e2e::three_exons);
    dir.write(deep + "codons.cu", e2e::human_codon_usage());
    const std::string exons = deep + "exons.fa";
    // Guards the setup, so that a shorter path cannot turn this into an ordinary run without
    // notice.
    ASSERT_GT(exons.size(), 1000u);
    e2e::run_result r =
        e2e::run(dir.path(), {"-i", exons, "-cuf", deep + "codons.cu", "-cec", "-r", "2", "-s",
                              "2", "-f", deep + "out", "-prg", deep + "rg", "-seed", "3"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 300);
    EXPECT_TRUE(dir.exists(deep + "codons.cu_EMPIRICAL"));
    // Three exons with a name line and a sequence line each.
    EXPECT_EQ(lines_of(dir.read(deep + "rg_2.fas")).size(), 6u);
    for (const std::string& name : result_names(deep + "out_RESULTS_2_RNA_CODE"))
        EXPECT_TRUE(dir.exists(name)) << name.substr(deep.size());
    // The header must hold the path in full. at() throws if the file is empty, where an index
    // would read out of bounds.
    EXPECT_EQ(lines_of(dir.read(deep + "out_RESULTS_2_RNA_CODE_3_4")).at(0), "infile=" + exons);
}

// Codon usage files are read leniently: no blank in a header, blanks for
// the tab, blank lines between groups drive the same chain.
TEST(codon_usage_file, lenient_layout_reads_as_the_canonical_one) {
    std::string lenient;
    for (const std::string& line : lines_of(e2e::human_codon_usage())) {
        // Each line is split both ways because its kind is not known yet. Codon lines hold a tab
        // and give two fields, and all others are group headers with a blank between symbol and
        // count.
        std::vector<std::string> entry = split(line, '\t'), header = split(line, ' ');
        // For example, the entry TGG, tab, 1.000000 gets two blanks in front and three in the
        // middle, and the header W 1 becomes an empty line followed by W1.
        if (entry.size() == 2)
            lenient += "  " + entry[0] + "   " + entry[1] + "\n";
        else  // the first group's symbol must start the file
            lenient += (lenient.empty() ? "" : "\n") + header.at(0) + header.at(1) + "\n";
    }
    run_dir canonical, relaxed;
    // Replaces the table that run_dir has put there, while the other directory keeps the canonical
    // one. The two runs are otherwise the same, down to the seed.
    relaxed.write("codons.cu", lenient);
    const std::vector<std::string> args = run_with({"-r", "2", "-rs", "3", "-prg", "rg", "-seed", "11"});
    ASSERT_EQ(canonical.run(args).status, 0);
    e2e::run_result r = relaxed.run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    // The randomised exons depend on the codons and shares read from the table, so a value that
    // was misread would be likely to send the chain another way and show up here.
    EXPECT_EQ(relaxed.read("rg_2.fas"), canonical.read("rg_2.fas"));
    EXPECT_EQ(relaxed.read("_RESULTS_2_RNA_CODE_0_0"), canonical.read("_RESULTS_2_RNA_CODE_0_0"));
}

}  // namespace
