// The command line as a user types it: one table of argument vectors, each
// with the exit status, the start of the last line printed, and what the
// directory holds afterwards. A command line the tool refuses prints that
// one line and nothing else, and leaves no file; -h prints the usage text
// and --version the version line, and each ends; the command lines that ran
// before run exactly as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::result_names;
using e2e::run_dir;

// Selects the branch of the switch in the test body, and so what output and which files a row
// expects. The exit status and standard error are compared before that switch, whatever the kind.
enum class ends {
    // Covers both failing statuses of the table: 2 where the arguments themselves are refused, 1
    // where a file or directory they name cannot be opened or a codon table cannot be parsed.
    refused,
    usage,    // the classic usage text
    version,  // the version line
    text,     // another text that ends the run (--help, --man): it starts with the message
    // The last line must be "finished everything", and the directory must hold the earlier files
    // plus `written`, no more and no fewer.
    runs,
};

// Rows fill this aggregate by position, so a new field belongs at the end with a default value;
// put in the middle, it would shift the values of the existing rows. The defaults from `how` on
// let a refused row stop after its message.
struct command_line {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // letters, digits and underscores alone.
    const char* name;
    std::vector<std::string> args;  // in a directory holding exons.fa and codons.cu
    int status;
    // Compared as a prefix, so a row may leave out the tail of a long line. A message that ends in
    // a newline pins the complete line: "Error: unknown option -man\n" fails if a suggestion
    // follows. Rows of kind `text` use it too, against the start of the whole output; usage,
    // version and running rows leave it empty because their branches do not read it.
    std::string message;  // the start of the last line printed (refused runs)
    // A row that gives a status and a message and stops there is checked as a refusal. A row
    // expecting success has to name its kind, or its output is held to the single line of a
    // refusal.
    ends how = ends::refused;
    // Files the run must have written (runs), beside the inputs.
    std::vector<std::string> written = {};
    // Called before the directory is first listed, so the files it makes count as inputs and not
    // as something the run left behind.
    std::function<void(const e2e::temp_dir&)> prepare = nullptr;
    // Root may write into a directory of mode 0555, so the "Permission denied" these rows wait for
    // would not come.
    bool needs_permission_checks = false;  // meaningless as root
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it, it would fall back to dumping the bytes of the struct.
void PrintTo(const command_line& c, std::ostream* os) { *os << c.name; }

// The files of a run with these settings on the three-exon fixture.
const std::vector<std::string> base = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2",
                                       "-r", "2",        "-rs",  "1",         "-seed", "5"};

// The additions go after the base arguments, and rows rely on the last value of a repeated option
// counting: with({"-s", "5", "-s", "3"}) passes -s 2, then 5, then 3, and expects files named
// RESULTS_3. In the same way a row's own -cuf replaces codons.cu.
std::vector<std::string> with(std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Joins argument lists and lists of expected files alike. It neither sorts nor drops duplicates;
// the test sorts the expected files before comparing them.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The base arguments have no -f, so the names start with the underscore that would otherwise
// follow the base name. Like `base` and `s_range`, this must be defined above `lines`, which
// copies it while the file's globals are initialised in order.
const std::vector<std::string> results_2 = result_names("_RESULTS_2_RNA_CODE");

// Prepares the rows that write into ro/. The directory must hold exactly one entry, because the
// refused branch counts them to show that the run added nothing.
void make_read_only_dir(const e2e::temp_dir& d) {
    e2e::fs::create_directory(d / "ro");
    // Written before the mode changes: afterwards an ordinary user could no longer create a file
    // here.
    d.write("ro/codons.cu", e2e::human_codon_usage());
    // Read and search stay allowed, so the tool can still open ro/codons.cu and fails at creating
    // its output beside it.
    chmod((d / "ro").c_str(), 0555);
}

// The ending shared by three refusals of -s: no value, a value that is no number, and a number out
// of range. It is a std::string so that a literal can be joined to it with +.
const std::string s_range = "-s takes a whole number from 1 to 15";

// Numeric rows sit at the edges of a range. -maxExon 4294967297 is 2^32 + 1, which cut to 32 bits
// would be 1 and pass for a valid value; -rc 2147483648 is one more than the largest 32-bit int.
// The seed span is tried at both ends, which run, and one step outside each, which is refused.
const command_line lines[] = {
    // ------------------------------------------------------------ unknown arguments
    {"other_case", with({"-S", "4"}), 2, "Error: unknown option -S: did you mean -s?"},
    {"long_form", with({"--size", "4"}), 2, "Error: unknown option --size: did you mean -s?"},
    {"near_miss", with({"-numexons", "2"}), 2,
     "Error: unknown option -numexons: did you mean -numExons?"},
    {"nothing_close", with({"-x", "5"}), 2, "Error: unknown option -x"},
    {"stray_word", with({"extra"}), 2,
     "Error: stray argument \"extra\": it is no option and no option's value"},
    {"second_word_after_cec", with({"-cec", "1", "2"}), 2, "Error: stray argument \"2\""},
    // ------------------------------------------------------------ -h
    {"h", {"-h"}, 0, "", ends::usage},
    {"help", {"-help"}, 0, "", ends::usage},
    {"h_with_both_files", with({"-h"}), 0, "", ends::usage},
    {"h_before_a_refused_value", with({"-h", "-s", "99"}), 0, "", ends::usage},
    {"h_after_an_unknown_option", with({"-S", "4", "-h"}), 0, "", ends::usage},
    {"h_and_double_dash_help", with({"--help", "-help"}), 0, "", ends::usage},
    // ------------------------------------------------------------ --help, --man
    {"double_dash_help", {"--help"}, 0, "oligotally: count the nucleotide words", ends::text},
    {"double_dash_help_after_an_unknown_option", with({"-S", "4", "--help"}), 0,
     "oligotally: count the nucleotide words", ends::text},
    {"double_dash_help_wins_over_version", with({"--version", "--help"}), 0,
     "oligotally: count the nucleotide words", ends::text},
    {"manual_page", {"--man", "-s", "99"}, 0, ".TH OLIGOTALLY 1 ", ends::text},
    {"mistyped_man_offers_nothing", with({"-man"}), 2, "Error: unknown option -man\n"},
    // ------------------------------------------------------------ --version
    {"version", {"--version"}, 0, "", ends::version},
    {"version_with_both_files", with({"--version"}), 0, "", ends::version},
    {"version_before_a_refused_value", with({"--version", "-s", "99"}), 0, "", ends::version},
    {"h_wins_over_version", with({"--version", "-h"}), 0, "", ends::usage},
    // A mistyped option gets the line it got before --version was known
    // (the whole line: no suggestion).
    {"mistyped_version_offers_nothing", with({"-versio"}), 2, "Error: unknown option -versio\n"},
    // ------------------------------------------------------------ values
    {"s_not_a_number", with({"-s", "four"}), 2, "Error: -s four: not a whole number; " + s_range},
    {"s_trailing_characters", with({"-s", "7x"}), 2, "Error: -s 7x: not a whole number"},
    {"s_followed_by_an_option", with({"-s", "-h"}), 2,
     "Error :need to correct -s <num> flag: -s is followed by -h, not by its value"},
    {"r_followed_by_an_option", with({"-r", "-rs", "1"}), 2,
     "Error :need to correct -r <num> flag: -r is followed by -rs"},
    {"s_last", with({"-s"}), 2, "Error :need to correct -s <num> flag: " + s_range},
    {"i_last", {"-cuf", "codons.cu", "-i"}, 2, "Error :need to correct -i <num> flag"},
    {"f_last", with({"-f"}), 2, "Error :need to correct -f <output file name> flag"},
    // The file options of checkpoints, reports and merges take no empty
    // value and no option as their value.
    {"checkpoint_followed_by_an_option", with({"-checkpoint", "-resume"}), 2,
     "Error :need to correct -checkpoint <file> flag: -checkpoint is followed by -resume, not by "
     "its value"},
    {"report_followed_by_an_option", with({"-report", "-f", "x"}), 2,
     "Error :need to correct -report <file.html> flag: -report is followed by -f, not by its value"},
    {"from_followed_by_an_option", {"-report", "r.html", "-from", "-f", "x"}, 2,
     "Error :need to correct -from <result base name> flag: -from is followed by -f"},
    {"checkpoint_empty", with({"-checkpoint", ""}), 2,
     "Error :need to correct -checkpoint <file> flag: -checkpoint takes a file name, not an empty "
     "value"},
    {"report_empty", with({"-report", ""}), 2,
     "Error :need to correct -report <file.html> flag: -report takes a file name"},
    {"from_empty", {"-report", "r.html", "-from", ""}, 2,
     "Error :need to correct -from <result base name> flag: -from takes a file name"},
    {"merge_part_empty", {"-merge", "a.part", "", "-f", "out"}, 2,
     "Error :need to correct -merge <part files> flag: -merge takes file names, not an empty value"},
    // The original command line's file options take what follows them.
    {"f_named_like_an_option", with({"-f", "-prg"}), 0, "", ends::runs,
     result_names("-prg_RESULTS_2_RNA_CODE")},
    {"s_0", with({"-s", "0"}), 2, "Error: -s 0: out of range; " + s_range},
    {"s_16", with({"-s", "16"}), 2, "Error: -s 16: out of range; " + s_range},
    {"r_negative", with({"-r", "-1"}), 2,
     "Error: -r -1: out of range; -r takes a whole number from 0 to 2147483647"},
    {"rs_negative", with({"-rs", "-2"}), 2, "Error: -rs -2: out of range"},
    {"numExons_0", with({"-numExons", "0"}), 2,
     "Error: -numExons 0: out of range; -numExons takes a whole number from 1 to 2147483647"},
    {"maxExon_beyond_32_bits", with({"-maxExon", "4294967297"}), 2,
     "Error: -maxExon 4294967297: out of range"},
    {"seed_beyond_64_bits", with({"-seed", "18446744073709551616"}), 2,
     "Error: -seed 18446744073709551616: out of range"},
    // A seed whose first generator step would leave the random source out
    // of its range (its table index could leave the table: a crash) is
    // refused before any work, with the span of seeds all in range; the
    // seeds at the span's ends and one beyond it in range run.
    {"seed_beyond_the_span", with({"-seed", "8589980448"}), 2,
     "Error: -seed 8589980448: out of range; -seed takes a whole number from -9438322819 to "
     "8589980447 (beyond them, only one whose first step keeps the random source in its range, "
     "which this one leaves)\n"},
    {"seed_below_the_span", with({"-seed", "-9438322820"}), 2,
     "Error: -seed -9438322820: out of range; -seed takes a whole number from -9438322819"},
    {"seed_in_a_window_beyond_the_span", with({"-seed", "8600445708"}), 2,
     "Error: -seed 8600445708: out of range"},
    {"seed_beyond_40_bits", with({"-seed", "1099511627776"}), 2,
     "Error: -seed 1099511627776: out of range"},
    {"seed_highest_of_the_span", with({"-seed", "8589980447"}), 0, "", ends::runs, results_2},
    {"seed_lowest_of_the_span", with({"-seed", "-9438322819"}), 0, "", ends::runs, results_2},
    {"seed_of_33_bits", with({"-seed", "5909801663"}), 0, "", ends::runs, results_2},
    {"seed_in_range_beyond_the_span", with({"-seed", "8600445707"}), 0, "", ends::runs,
     results_2},
    {"seed_lowest_64_bit", with({"-seed", "-9223372036854775808"}), 2,
     "Error: -seed -9223372036854775808: out of range"},
    {"lo_not_a_number", with({"-lo", "x"}), 2, "Error: -lo x: not a whole number"},
    {"rc_beyond_32_bits", with({"-rc", "2147483648"}), 2, "Error: -rc 2147483648: out of range"},
    // ------------------------------------------------------------ output places
    // A missing directory is named as missing, after the fixed leading text.
    {"result_directory_missing", with({"-f", "nodir/out"}), 1,
     "Could not open out_fid file nodir/out_RESULTS_2_RNA_CODE_0_0: No such file or directory; "
     "the directory nodir is missing\n"},
    {"result_directory_of_a_missing_directory", with({"-f", "nodir/sub/out"}), 1,
     "Could not open out_fid file nodir/sub/out_RESULTS_2_RNA_CODE_0_0: No such file or "
     "directory; the directory nodir/sub is missing\n"},
    {"result_directory_is_a_file", with({"-f", "exons.fa/out"}), 1,
     "Could not open out_fid file exons.fa/out_RESULTS_2_RNA_CODE_0_0: Not a directory"},
    {"result_directory_read_only", with({"-f", "ro/out"}), 1,
     "Could not open out_fid file ro/out_RESULTS_2_RNA_CODE_0_0: Permission denied", ends::refused,
     {}, make_read_only_dir, true},
    {"random_exon_directory_missing", with({"-prg", "nodir/rg"}), 1,
     "Problem opening random_genome_fid nodir/rg 2: nodir/rg_1.fas: No such file or directory; "
     "the directory nodir is missing\n"},
    {"empirical_directory_read_only", plus(with({"-cec"}), {"-cuf", "ro/codons.cu"}), 1,
     "could not open ro/codons.cu_EMPIRICAL: Permission denied", ends::refused, {},
     make_read_only_dir, true},
    // ------------------------------------------------------------ codon groups
    {"gc_and_cuf", with({"-gc", "1"}), 2,
     "Error: -gc 1 and -cuf codons.cu both give the codon groups: name one of them"},
    {"gc_unknown", {"-i", "exons.fa", "-gc", "7"}, 2,
     "Error: -gc 7: no such NCBI genetic code; the codes are 1 to 6, 9 to 16 and 21 to 33"},
    {"gc_out_of_range", {"-i", "exons.fa", "-gc", "0"}, 2,
     "Error: -gc 0: out of range; -gc takes a whole number from 1 to 33"},
    {"gc_measured_table_directory_missing",
     {"-i", "exons.fa", "-gc", "11", "-cec", "-f", "nodir/run"}, 1,
     "Could not open out_fid file nodir/run_RESULTS_6_RNA_CODE_0_0"},
    {"two_column_table", with({"-cuf", "two.cu"}), 1,
     "Error: codon usage file two.cu, line 1: expected the header of group 1, \"<symbol> <number "
     "of codons>\" (as \"A 4\"), found \"TTT F\"",
     ends::refused, {}, [](const e2e::temp_dir& d) { d.write("two.cu", "TTT F\nTTC F\nTTA L\n"); }},
    {"header_count_not_a_number", with({"-cuf", "bad.cu"}), 1,
     "Error: codon usage file bad.cu, line 1: expected the header of group 1, \"<symbol> <number "
     "of codons>\" (as \"A 4\"), found \"A four\"",
     ends::refused, {},
     [](const e2e::temp_dir& d) { d.write("bad.cu", "A four\n" + e2e::human_codon_usage().substr(4)); }},
    {"codon_without_frequency", with({"-cuf", "bad.cu"}), 1,
     "Error: codon usage file bad.cu, line 3: expected the frequency of codon GCC (group 1 ('A'), "
     "codon 2), found \"GCG\t0.107345\" on line 4",
     ends::refused, {},
     [](const e2e::temp_dir& d) {
         // A private copy of the table to damage, so the codon table of other rows stays whole.
         std::string t = e2e::human_codon_usage();
         d.write("bad.cu", t.replace(t.find("GCC\t0.403327"), 12, "GCC"));
     }},
    {"gc_with_cec", {"-i", "exons.fa", "-gc", "2", "-cec", "-s", "2", "-r", "1", "-f", "m"}, 0, "",
     ends::runs, plus(result_names("m_RESULTS_2_RNA_CODE"), {"m_gc2_EMPIRICAL"})},
    // ------------------------------------------------------------ unchanged
    {"plain", base, 0, "", ends::runs, results_2},
    {"cec_then_1", with({"-cec", "1"}), 0, "", ends::runs,
     plus(results_2, {"codons.cu_EMPIRICAL"})},
    {"every_option",
     with({"-f", "run", "-rc", "1", "-lo", "1", "-prg", "rg", "-numExons", "3", "-maxExon", "20",
           "-cec"}),
     0, "", ends::runs,
     plus(result_names("run_RESULTS_2_DNA_CODE"), {"codons.cu_EMPIRICAL", "rg_1.fas", "rg_2.fas"})},
    {"range_ends", with({"-s", "1", "-r", "0", "-rs", "0", "-rc", "-7", "-lo", "0"}), 0, "",
     ends::runs, result_names("_RESULTS_1_RNA_CODE")},
    {"later_value_wins", with({"-s", "5", "-s", "3"}), 0, "", ends::runs,
     result_names("_RESULTS_3_RNA_CODE")},
    {"signed_values", with({"-r", "+1", "-seed", "-12"}), 0, "", ends::runs, results_2},
    {"file_value_that_looks_like_an_option", with({"-f", "-x"}), 0, "", ends::runs,
     result_names("-x_RESULTS_2_RNA_CODE")},
};

// Holds no shared state: what a row needs is built in the test body, so rows can run alone or in
// another order.
class command_lines : public ::testing::TestWithParam<command_line> {};

// Runs one row: build the directory, prepare it, list it, run the tool, then compare status,
// standard error, output and the new listing. The first listing has to come between the
// preparation and the run, since the later comparisons start from it.
TEST_P(command_lines, status_message_and_files) {
    const command_line& c = GetParam();
    // Asks for the effective user, the one file permissions are checked against, and skips before
    // any directory is made.
    if (c.needs_permission_checks && geteuid() == 0)
        GTEST_SKIP() << "run as root: permissions are not checked";
    run_dir dir;
    // An empty std::function tests as false; calling it would throw.
    if (c.prepare) c.prepare(dir);
    const std::vector<std::string> before = dir.files();
    const e2e::run_result r = dir.run(c.args);
    // Ends the row at once: after a crash, the comparisons of status and output below would only
    // add noise.
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.out;
    // A refusal also on standard error, which is another file; a run that
    // no -f names says there where its result files go.
    std::vector<std::string> notes;
    // Expects one note per set of result files, by picking the name that ends in _0_0 and cutting
    // those four characters: _RESULTS_2_RNA_CODE_0_0 gives _RESULTS_2_RNA_CODE. Other written
    // files, such as codons.cu_EMPIRICAL, add none. The length test comes first because size() - 4
    // would wrap round for a shorter name. Usage and version rows also get here, but their
    // `written` is empty.
    if (r.status == 0 && std::find(c.args.begin(), c.args.end(), "-f") == c.args.end())
        for (const std::string& name : c.written)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, "_0_0") == 0)
                notes.push_back(e2e::unnamed_results_note(name.substr(0, name.size() - 4)));
    // Compared whole, so an unexpected extra line on standard error fails the row even when its
    // status and standard output are right.
    EXPECT_EQ(r.err, e2e::messages_on_stderr(r, notes));
    switch (c.how) {
        case ends::refused: {
            // One line, before any work.
            ASSERT_EQ(lines_of(r.out).size(), 1u) << r.out;
            // With a start of 0, substr() accepts output shorter than the message, and the row
            // then fails with the text shown instead of throwing.
            EXPECT_EQ(r.out.substr(0, c.message.size()), c.message) << r.out;
            // The prefix check says nothing about the end of the line unless the message itself
            // includes the newline.
            EXPECT_EQ(r.out.back(), '\n');
            EXPECT_EQ(dir.files(), before);
            if (dir.exists("ro")) {
                // The single entry is the codons.cu put there by make_read_only_dir; a result or
                // _EMPIRICAL file would make it two. The default-constructed iterator is the end
                // of the range.
                EXPECT_EQ(std::distance(e2e::fs::directory_iterator(dir / "ro"),
                                        e2e::fs::directory_iterator()),
                          1);
            }
            break;
        }
        case ends::usage:
            // Equality, not a prefix: in a row such as -S 4 -h, an error line printed before or
            // after the usage text would fail.
            EXPECT_EQ(r.out, e2e::usage_text);
            EXPECT_EQ(dir.files(), before);
            break;
        case ends::text:
            // rfind() from position 0 can match at the very start or not at all, so it tests for a
            // prefix without searching the rest of a long text.
            EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
            EXPECT_EQ(r.out.back(), '\n');
            EXPECT_EQ(dir.files(), before);
            break;
        // Dots in the version are escaped, or they would match any character. regex_match must
        // cover the whole output, so nothing may stand before the version line or after its
        // newline. The commit is twelve hexadecimal digits, with -dirty allowed after them, or the
        // word unknown.
        case ends::version:
            // The version of CMake's project() and the commit built from.
            EXPECT_TRUE(std::regex_match(
                r.out, std::regex("oligotally " + std::regex_replace(std::string(OLIGOTALLY_VERSION),
                                                                     std::regex("\\."), "\\.") +
                                  " \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\n")))
                << r.out;
            EXPECT_EQ(dir.files(), before);
            break;
        case ends::runs: {
            EXPECT_EQ(lines_of(r.out).back(), "finished everything");
            // Starting from the earlier listing also requires that the run leaves its input files
            // in place.
            std::vector<std::string> want = plus(before, c.written);
            // Vectors compare element by element, and the added names were appended after the
            // inputs, so the order has to be settled first.
            std::sort(want.begin(), want.end());
            // Compares names alone; the contents of the result files are not looked at here.
            EXPECT_EQ(dir.files(), want);
            break;
        }
    }
}

// Makes one test per row, so a single row can be chosen by filter, for example
// table/command_lines.status_message_and_files/s_0. Without the naming function the rows would be
// numbered, and inserting one would rename those after it.
INSTANTIATE_TEST_SUITE_P(table, command_lines, ::testing::ValuesIn(lines),
                         [](const ::testing::TestParamInfo<command_line>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
