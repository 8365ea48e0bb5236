/*
 * Pins down how a command line turns into run settings, from the raw arguments to the checks made
 * before a run. The scan helper feeds arguments to process_input_args over fresh defaults,
 * captures standard output and keeps a thrown run_error as text, so accepted, usage and refused
 * lines can be compared alike. Tables of cases drive the tests of accepted options, refusals and
 * unusable settings. Later tests take the scanned settings on to output names, check_settings and
 * the memory estimate, and hold the help text and the manual page to the option table. The last
 * ones cover -s and -rc given as lists, which make several analyses.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/version.h"
#include "app/options.h"
#include "app/run_checks.h"
#include "support/usage_text.h"
#include "util/error.h"

using namespace oligotally;

namespace {

// Every setting on one line, so that a case compares all of them at once.
std::string describe(const run_settings& s) {
    // A field takes part in the option_scan comparison only when it is streamed here, so a new
    // setting has to be added to this line before a case can catch a wrong value in it.
    std::ostringstream o;
    o << "s=" << s.nmer_size << " r=" << s.num_random_genomes << " rs=" << s.random_switches
      << " numExons=" << s.numOfExons << (s.numOfExons_given ? "(given)" : "")
      << " maxExon=" << s.maxExonLength << (s.maxExonLength_given ? "(given)" : "")
      << " rc=" << s.reverse_complement << " short=" << s.short_output
      << " cec=" << s.create_empirical_codon_usage << " prg=" << s.print_random_genomes
      << " pb=" << s.positionblock << " i='" << s.fasta_filename << "' cuf='"
      << s.codon_usage_filename << "' f='" << s.out_filename << "' prgname='"
      << s.random_genome_filename << "' seed=" << s.seed << (s.seed_given ? "(given)" : "")
      << " usage=" << s.usage_requested;
    return o.str();
}

// Both sides of a comparison start from this: scan() lets the command line change one copy, and
// the test applies the case's expected changes to another. The default values themselves are
// therefore not checked by option_scan.
run_settings defaults() {
    run_settings s;
    set_default_settings(s);
    return s;
}

// What one scan left behind. A refused line has a non-empty refusal and usage false; a usage
// request has usage true and its text in out; an accepted line leaves both texts empty.
struct scan_result {
    run_settings settings;
    std::string out;
    bool usage = false;
    std::string refusal;  // the message of a refused command line
};

// Runs the scan on the invocation name followed by args.
scan_result scan(const std::vector<std::string>& args) {
    // The scan gets the argument vector as main would, with the program's name at index 0. The
    // other entries point into the strings of args, so args must stay alive and unchanged until
    // process_input_args returns.
    std::vector<const char*> argv{"oligotally"};
    for (const auto& a : args) argv.push_back(a.c_str());
    scan_result r{defaults(), "", false, ""};
    // From here to GetCapturedStdout nothing may leave the function, or the capture stays open for
    // the next test. A run_error is caught below for that reason as much as for its message; other
    // exceptions are not expected from the scan.
    testing::internal::CaptureStdout();
    try {
        r.usage = process_input_args(static_cast<int>(argv.size()), argv.data(), r.settings) ==
                  scan_outcome::usage;
    } catch (const run_error& e) {
        // Checked here, so each test that goes through scan() also holds a refusal to the
        // bad-settings status without saying so itself.
        EXPECT_EQ(e.status, status_bad_settings);
        r.refusal = e.what();
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

const std::string& usage = support::usage_text;

// ------------------------------------------------------------ accepted

struct scan_case {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores, as googletest requires.
    const char* label;
    std::vector<std::string> args;
    // Edits a copy of the defaults, so a case states just what its arguments change. A plain
    // function pointer is enough because the lambdas capture nothing; one with a capture would not
    // convert.
    void (*expect)(run_settings&);  // applied to the defaults
};

// Lets googletest print the label when a case fails, in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const scan_case& c) { return os << c.label; }

// An empty fixture that only carries the parameter. Its tests run under the name
// cases/option_scan, so the plain TEST(option_scan, ...) further down forms a suite of its own and
// does not use this class.
class option_scan : public testing::TestWithParam<scan_case> {};

TEST_P(option_scan, sets_what_the_command_line_says_and_prints_nothing) {
    const scan_case& c = GetParam();
    scan_result r = scan(c.args);
    // The expectation is built from untouched defaults, so a setting the scan changes without
    // being asked shows up as a difference in the two described lines.
    run_settings want = defaults();
    c.expect(want);
    EXPECT_EQ(r.refusal, "");
    EXPECT_FALSE(r.usage);
    EXPECT_EQ(describe(r.settings), describe(want));
    EXPECT_EQ(r.out, "");
}

const scan_case scan_cases[] = {
    {"no_arguments", {}, [](run_settings&) {}},
    {"every_option",
     {"-i", "x.fa", "-s", "8", "-r", "5", "-rs", "7", "-numExons", "3", "-maxExon", "90", "-cuf",
      "h.cu", "-f", "run1", "-rc", "1", "-lo", "1", "-cec", "-prg", "rg", "-seed", "12"},
     [](run_settings& s) {
         s.fasta_filename = "x.fa";
         s.nmer_size = 8;
         s.num_random_genomes = 5;
         s.random_switches = 7;
         s.numOfExons = 3;
         // The given flag tells a value from the command line apart from a default. It must be set
         // even when the number is the lowest allowed, as -numExons 1 shows in range_ends.
         s.numOfExons_given = true;
         s.maxExonLength = 90;
         s.maxExonLength_given = true;
         s.codon_usage_filename = "h.cu";
         s.out_filename = "run1";
         s.reverse_complement = 1;
         // The option and the field run in opposite directions: -lo 1 asks for the full output and
         // so clears short_output. The cases below show that -lo -5 clears it too, and that a
         // later -lo 0 brings the default back.
         s.short_output = 0;
         // The argument after -cec is the option -prg here, so no word is passed over and -prg
         // still gets its own value.
         s.create_empirical_codon_usage = 1;
         s.random_genome_filename = "rg";
         // Giving a name with -prg is also what switches the writing of genomes on; the command
         // line has no separate switch in this case.
         s.print_random_genomes = 1;
         s.seed = 12;
         s.seed_given = true;
     }},
    {"rc_any_int", {"-rc", "-2147483648"},
     [](run_settings& s) { s.reverse_complement = INT32_MIN; }},
    {"lo_inverted_1", {"-lo", "1"}, [](run_settings& s) { s.short_output = 0; }},
    {"lo_inverted_negative", {"-lo", "-5"}, [](run_settings& s) { s.short_output = 0; }},
    {"lo_0_after_1", {"-lo", "1", "-lo", "0"}, [](run_settings&) {}},
    {"s_twice_later_wins", {"-s", "5", "-s", "7"}, [](run_settings& s) { s.nmer_size = 7; }},
    {"i_twice_later_wins", {"-i", "a", "-i", "b"}, [](run_settings& s) { s.fasta_filename = "b"; }},
    {"range_ends", {"-s", "15", "-r", "0", "-rs", "2147483647", "-numExons", "1", "-maxExon",
                    "2147483647"},
     [](run_settings& s) {
         // Takes the upper end for -s, -rs and -maxExon and the lower end for -r and -numExons, so
         // an off-by-one limit at any of these ends turns into a refusal.
         s.nmer_size = 15;
         s.num_random_genomes = 0;
         s.random_switches = INT32_MAX;
         s.numOfExons = 1;
         s.numOfExons_given = true;
         s.maxExonLength = INT32_MAX;
         s.maxExonLength_given = true;
     }},
    {"sign_and_leading_zeros", {"-s", "+07", "-r", "-0"},
     [](run_settings& s) {
         // A plus sign and leading zeros are accepted and read as decimal, so "+07" is 7. "-0" is
         // the number 0, which is within the range of -r although it starts with a dash.
         s.nmer_size = 7;
         s.num_random_genomes = 0;
     }},
    {"seed_64_bit", {"-seed", "-9223372036854775808"},
     [](run_settings& s) {
         // The seed is held in 64 bits, and its lowest value has no positive counterpart, so a
         // reader that parsed the digits first and negated afterwards would overflow on it.
         s.seed = INT64_MIN;
         s.seed_given = true;
     }},
    // A word right after -cec is passed over, as existing command lines
    // write "-cec 1".
    {"cec_then_a_word", {"-cec", "1", "-s", "4"},
     [](run_settings& s) {
         // Just one word is passed over: -s 4 after it is still read, while a second word, as in
         // "-cec 1 2", is refused as a stray argument in the table of refusals.
         s.create_empirical_codon_usage = 1;
         s.nmer_size = 4;
     }},
    // File name values are taken whatever they hold.
    {"prg_value_h_is_a_name", {"-prg", "-h"},
     [](run_settings& s) {
         // A name option takes the next argument even when it spells an option, so this -h prints
         // no usage text. Number options differ: "-s -h" is refused in the table below as a
         // missing value.
         s.random_genome_filename = "-h";
         s.print_random_genomes = 1;
     }},
    {"f_value_s_is_a_name", {"-f", "-s"}, [](run_settings& s) { s.out_filename = "-s"; }},
    {"i_value_dash", {"-i", "-"}, [](run_settings& s) { s.fasta_filename = "-"; }},
};

INSTANTIATE_TEST_SUITE_P(cases, option_scan, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<scan_case>& p) {
                             return std::string(p.param.label);
                         });

// ------------------------------------------------------------ usage

// -h and -help print the usage text and win over everything else, errors
// included, wherever an option may stand; --help, --man and --version do
// the same with their own texts, after -h.
TEST(option_scan, h_prints_the_usage_text_whatever_else_is_there) {
    // Each entry pairs arguments with the one text they must print. The order of precedence shows
    // in the mixed lines: -h wins over an earlier --help, and both --help and --man win over an
    // earlier --version. An unknown option, a number out of range, a stray word or a missing value
    // on the same line raises no refusal.
    const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
        {{"-h"}, usage},
        {{"-help"}, usage},
        {{"-i", "e.fa", "-cuf", "h.cu", "-h"}, usage},
        {{"-h", "-i", "e.fa", "-cuf", "h.cu"}, usage},
        {{"-S", "4", "-h"}, usage},
        {{"-s", "99", "-help", "stray"}, usage},
        {{"-h", "-s"}, usage},
        {{"--help", "-h"}, usage},
        {{"--help"}, help_text()},
        {{"-s", "99", "--help", "stray"}, help_text()},
        {{"--version", "--help", "-S"}, help_text()},
        {{"--man", "-i"}, man_page()},
        {{"--version", "--man"}, man_page()},
    };
    for (const auto& [args, text] : lines) {
        scan_result r = scan(args);
        EXPECT_TRUE(r.usage) << args.front();
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.out, text) << args.front();
    }
}

// ------------------------------------------------------------ refused

struct refusal_case {
    const char* label;
    std::vector<std::string> args;
    // Compared in full with the text of the exception, so any change of wording, blanks or
    // punctuation has to be made here as well.
    std::string message;  // the whole line
};

std::ostream& operator<<(std::ostream& os, const refusal_case& c) { return os << c.label; }

class option_refusals : public testing::TestWithParam<refusal_case> {};

// The problem travels only in the exception: the scan itself must write nothing to standard
// output. Standard error is not captured, so the check does not cover it.
TEST_P(option_refusals, throw_one_line_with_status_2_and_print_nothing) {
    const refusal_case& c = GetParam();
    scan_result r = scan(c.args);
    EXPECT_FALSE(r.usage);
    EXPECT_EQ(r.refusal, c.message);
    EXPECT_EQ(r.out, "");
}

// These two strings must stay above refusal_cases. Objects at namespace scope are initialised in
// the order they are defined, and the table joins them into its messages while it is being built.
const std::string s_range = "-s takes a whole number from 1 to 15";
const std::string r_range = "-r takes a whole number from 0 to 2147483647";

// Values are quoted as typed, so " 7" leaves two blanks after -s and an empty value leaves none
// before the colon's own. A number too long for 64 bits counts as out of range, not as malformed.
// 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so the limit has to be tested
// before narrowing. A dash followed by digits is a value after -s, hence "-s -3" is out of range
// while "-s -h" lacks its value.
const refusal_case refusal_cases[] = {
    // Unknown options, with the closest known one when there is one.
    {"other_case", {"-S", "4"}, "Error: unknown option -S: did you mean -s?"},
    {"long_form", {"--size", "4"}, "Error: unknown option --size: did you mean -s?"},
    {"near_miss", {"-seeed", "4"}, "Error: unknown option -seeed: did you mean -seed?"},
    {"swapped_letters", {"-cfu", "h.cu"}, "Error: unknown option -cfu: did you mean -cuf?"},
    {"case_of_a_long_name", {"-numexons", "4"},
     "Error: unknown option -numexons: did you mean -numExons?"},
    {"value_glued_on", {"-s8"}, "Error: unknown option -s8: did you mean -s?"},
    {"value_with_equals", {"-s=8"}, "Error: unknown option -s=8: did you mean -s?"},
    {"nothing_close", {"-x", "5"}, "Error: unknown option -x"},
    {"negative_number_alone", {"-5"}, "Error: unknown option -5"},
    {"dash_alone", {"-"}, "Error: unknown option -"},
    // Words that are no option's value.
    {"stray_word", {"-s", "4", "extra"},
     "Error: stray argument \"extra\": it is no option and no option's value"},
    {"stray_after_a_file_value", {"-f", "-s", "3"},
     "Error: stray argument \"3\": it is no option and no option's value"},
    {"second_word_after_cec", {"-cec", "1", "2"},
     "Error: stray argument \"2\": it is no option and no option's value"},
    // Values.
    {"s_not_a_number", {"-s", "four"}, "Error: -s four: not a whole number; " + s_range},
    {"s_trailing_characters", {"-s", "7x"}, "Error: -s 7x: not a whole number; " + s_range},
    {"s_leading_blank", {"-s", " 7"}, "Error: -s  7: not a whole number; " + s_range},
    {"s_empty", {"-s", ""}, "Error: -s : not a whole number; " + s_range},
    {"s_decimal", {"-s", "6.0"}, "Error: -s 6.0: not a whole number; " + s_range},
    {"s_0", {"-s", "0"}, "Error: -s 0: out of range; " + s_range},
    {"s_16", {"-s", "16"}, "Error: -s 16: out of range; " + s_range},
    {"s_negative", {"-s", "-3"}, "Error: -s -3: out of range; " + s_range},
    {"s_beyond_64_bits", {"-s", "99999999999999999999"},
     "Error: -s 99999999999999999999: out of range; " + s_range},
    {"r_negative", {"-r", "-1"}, "Error: -r -1: out of range; " + r_range},
    {"r_beyond_32_bits", {"-r", "4294967297"}, "Error: -r 4294967297: out of range; " + r_range},
    {"rs_negative", {"-rs", "-1"},
     "Error: -rs -1: out of range; -rs takes a whole number from 0 to 2147483647"},
    {"numExons_0", {"-numExons", "0"},
     "Error: -numExons 0: out of range; -numExons takes a whole number from 1 to 2147483647"},
    {"maxExon_0", {"-maxExon", "0"},
     "Error: -maxExon 0: out of range; -maxExon takes a whole number from 1 to 2147483647"},
    {"rc_beyond_32_bits", {"-rc", "2147483648"},
     "Error: -rc 2147483648: out of range; -rc takes a whole number from -2147483648 to "
     "2147483647"},
    {"lo_not_a_number", {"-lo", "x"},
     "Error: -lo x: not a whole number; -lo takes a whole number from -2147483648 to "
     "2147483647"},
    {"seed_beyond_64_bits", {"-seed", "9223372036854775808"},
     "Error: -seed 9223372036854775808: out of range; -seed takes a whole number from "
     "-9223372036854775808 to 9223372036854775807"},
    // A value that is an option: the value is missing.
    {"s_then_h", {"-s", "-h"},
     "Error :need to correct -s <num> flag: -s is followed by -h, not by its value; " + s_range},
    {"r_then_rs", {"-r", "-rs", "1"},
     "Error :need to correct -r <num> flag: -r is followed by -rs, not by its value; " +
         r_range},
    {"s_then_numExons", {"-s", "-numExons", "40"},
     "Error :need to correct -s <num> flag: -s is followed by -numExons, not by its value; " +
         s_range},
    // The last argument: the old lines start the message.
    {"missing_s", {"-s"}, "Error :need to correct -s <num> flag: " + s_range},
    {"missing_r", {"-i", "e.fa", "-r"}, "Error :need to correct -r <num> flag: " + r_range},
    {"missing_i", {"-s", "4", "-i"}, "Error :need to correct -i <num> flag: -i takes a value"},
    {"missing_cuf", {"-cuf"},
     "Error :need to correct -cuf <codon usage file> flag: -cuf takes a value"},
    {"missing_f", {"-f"}, "Error :need to correct -f <output file name> flag: -f takes a value"},
    {"missing_prg", {"-prg"}, "Error :need to correct -prg <num> flag: -prg takes a value"},
    {"missing_seed", {"-seed"},
     "Error :need to correct -seed <num> flag: -seed takes a whole number from "
     "-9223372036854775808 to 9223372036854775807"},
    // The first problem is the one named.
    {"first_problem_named", {"-s", "99", "-S", "4", "-r"},
     "Error: -s 99: out of range; " + s_range},
};

INSTANTIATE_TEST_SUITE_P(cases, option_refusals, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case>& p) {
                             return std::string(p.param.label);
                         });

// Every option of the table is found by its name, and every number option's
// range ends are accepted and the numbers beyond them refused.
TEST(option_table, every_row_is_found_and_keeps_its_range) {
    for (const option_row& row : option_table()) {
        // Compares addresses, not names: find_option must return the very row of the table. Two
        // rows sharing a name would fail as well, since one lookup cannot return both.
        EXPECT_EQ(find_option(row.name), &row) << row.name;
        if (row.kind != option_row::number) continue;
        for (int64_t v : {row.min, row.max}) {
            // One option alone is enough, because the scan does not ask for the required files;
            // that is left to check_settings.
            scan_result r = scan({row.name, std::to_string(v)});
            EXPECT_EQ(r.refusal, "") << row.name << " " << v;
        }
        // The guard keeps min - 1 from overflowing. For -s it lets 0 be tried; for -seed, whose
        // range is all of int64_t, there is no number below to try. The guard on max works the
        // same way at the other end.
        if (row.min > INT64_MIN) {
            EXPECT_NE(scan({row.name, std::to_string(row.min - 1)}).refusal, "") << row.name;
        }
        if (row.max < INT64_MAX) {
            EXPECT_NE(scan({row.name, std::to_string(row.max + 1)}).refusal, "") << row.name;
        }
    }
}

// --help and the manual page are made from the table: an option added
// without its help fails here, and each option shows up in both texts.
TEST(option_table, every_row_has_its_help) {
    const std::string help = help_text(), man = man_page();
    // Each option on one line, its continuation lines joined to it.
    std::string joined = help;
    // A wrapped help line continues after 24 blanks. Turning the line feed and that indent into
    // one blank puts an option's whole entry on one line, so notes that were wrapped can still be
    // found.
    const std::string continuation = "\n" + std::string(24, ' ');
    // Ends because the replacement holds no line feed: each pass removes one, and searching again
    // from the start cannot meet the same break twice.
    for (size_t at; (at = joined.find(continuation)) != std::string::npos;)
        joined.replace(at, continuation.size(), " ");
    for (const option_row& row : option_table()) {
        const std::string name = row.name;
        // Must be an ASSERT, as must the next one: the lines below read through these pointers,
        // and a null one would crash the test program instead of failing the row.
        ASSERT_TRUE(row.help != nullptr && *row.help != '\0') << name << " has no help line";
        ASSERT_TRUE(row.value != nullptr && row.range != nullptr && row.default_text != nullptr) << name;
        // A value is named exactly when the option takes one.
        EXPECT_EQ(std::strlen(row.value) > 0, row.kind != option_row::flag) << name;
        EXPECT_NE(std::string(task_group_name(row.task)), "") << name;
        // The line feed and two blanks tie the match to the start of an entry, and the blank after
        // the name keeps -r from matching the entry of -rs. An option without a value gets just
        // its name and that blank.
        std::string shown = "\n  " + name + (*row.value != '\0' ? " " + std::string(row.value) : "") + " ";
        EXPECT_NE(help.find(shown), std::string::npos) << name << " not in --help";
        std::string roff_name;
        // The manual page writes a dash as a backslash and a dash, so the name must be escaped the
        // same way before it is searched for.
        for (char c : name) roff_name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(".TP\n\\fB" + roff_name + "\\fR"), std::string::npos) << name << " not in the manual page";
        // The + 1 steps over the line feed that shown begins with; without it the cut at the next
        // line feed would give an empty line. If shown is absent, npos + 1 wraps to 0 and the
        // first line of the text is looked at, with the failure already recorded above.
        const std::string line = joined.substr(joined.find(shown) + 1);
        const std::string notes = option_notes(row);
        // Holds in both directions: notes must stand in brackets on the option's line, and an
        // option without notes must not show an empty pair of brackets.
        EXPECT_EQ(line.substr(0, line.find('\n')).find(" [" + notes + "]") != std::string::npos, !notes.empty())
            << name;
    }
    // Ranges come from the table's limits where no text is given.
    EXPECT_EQ(option_notes(*find_option("-s")), "1 to 15, or a list: 4,6,8, 2-8, 2-4,6; default 6");
    EXPECT_EQ(option_notes(*find_option("-i")), "required");
    // An option that is neither required nor has a range or default to tell gives an empty string,
    // the case for which the loop above wants no brackets.
    EXPECT_EQ(option_notes(*find_option("-from")), "");
    // Lines keep to 100 columns; the manual page's lines hold no roff
    // request but those it makes.
    std::istringstream lines(help);
    for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 100u) << l;
    std::istringstream man_lines(man);
    for (std::string l; std::getline(man_lines, l);) {
        // Roff reads a line that starts with a dot as a request, so help text that happened to
        // begin with one would be lost from the page. Such a line shows up here as an unknown
        // request.
        if (l.empty() || l[0] != '.') continue;
        // A request without arguments has no blank; find then returns npos and substr takes the
        // whole line, as for ".PP".
        const std::string request = l.substr(0, l.find(' '));
        EXPECT_TRUE(request == ".TH" || request == ".SH" || request == ".SS" || request == ".TP" ||
                    request == ".B" || request == ".br" || request == ".PP" || request == ".RS" ||
                    request == ".RE" || request == ".nf" || request == ".fi")
            << l;
    }
    // The sections a manual page has, in their order.
    size_t at = 0;
    for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
                                ".SH \"EXIT STATUS\"\n", ".SH FILES\n", ".SH EXAMPLES\n", ".SH NOTES\n",
                                ".SH \"SEE ALSO\"\n"}) {
        // The search goes on from the previous heading, so a section that exists but stands too
        // early counts as not found.
        const size_t found = man.find(section, at);
        EXPECT_NE(found, std::string::npos) << section;
        // After a miss the old position is kept, so one absent section is reported once and does
        // not make each later one fail too.
        if (found != std::string::npos) at = found;
    }
}

TEST(usage_text, has_nine_lines_and_no_final_newline) {
    // Neither the nine lines nor the missing line feed is counted here; both follow from equality
    // with the shared copy of the text.
    EXPECT_EQ(std::string(usage_text), usage);
}

TEST(compose_output_base_name, appends_results_n_and_the_code_suffix) {
    // Only strand value 1 gives DNA_CODE; 0, 2 and -1 give RNA_CODE. Without -f the name starts at
    // the underscore, and a directory in the name is kept.
    struct { std::vector<std::string> args; const char* base; } cases[] = {
        {{}, "_RESULTS_6_RNA_CODE"},
        {{"-f", "run1", "-s", "8", "-rc", "1"}, "run1_RESULTS_8_DNA_CODE"},
        {{"-f", "run1", "-rc", "2"}, "run1_RESULTS_6_RNA_CODE"},
        {{"-f", "d/x", "-rc", "-1", "-s", "3"}, "d/x_RESULTS_3_RNA_CODE"},
    };
    for (const auto& c : cases) {
        run_settings s = scan(c.args).settings;
        compose_output_base_name(s);
        EXPECT_EQ(s.out_filename, c.base);
    }
}

struct settings_case {
    const char* label;
    std::vector<std::string> args;
    // Only a part of the message, usually the option at fault, so the rest of the wording can
    // change without touching these cases.
    const char* message_part;  // nullptr: accepted
};

std::ostream& operator<<(std::ostream& os, const settings_case& c) { return os << c.label; }

class check_settings_cases : public testing::TestWithParam<settings_case> {};

TEST_P(check_settings_cases, refuses_unusable_settings_with_status_2) {
    const settings_case& c = GetParam();
    run_settings s = scan(c.args).settings;
    if (c.message_part == nullptr) {
        EXPECT_NO_THROW(check_settings(s));
        return;
    }
    try {
        check_settings(s);
        // Reached only when check_settings returns without throwing. ADD_FAILURE records and goes
        // on, so it cannot be caught by the handler below.
        ADD_FAILURE() << "accepted";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_bad_settings);
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
}

// -cec does not replace the codon usage file: without -cuf it is still refused. The oversized case
// has 4^15 = 2^30 words; by the sizes in the table_bytes_needed test, each takes 20 cells of 21 x
// 4 + 4 x 8 = 116 bytes and a string of 16 bytes, so 2336 bytes a word or 2336 GiB in all.
INSTANTIATE_TEST_SUITE_P(
    cases, check_settings_cases,
    testing::Values(
        settings_case{"usable", {"-i", "e.fa", "-cuf", "h.cu"}, nullptr},
        settings_case{"n_1_no_genome", {"-i", "e.fa", "-cuf", "h.cu", "-s", "1", "-r", "0"},
                      nullptr},
        settings_case{"no_exon_file", {"-cuf", "h.cu"}, "-i"},
        settings_case{"no_codon_usage_file", {"-i", "e.fa"}, "-cuf"},
        settings_case{"no_codon_usage_file_with_cec", {"-i", "e.fa", "-cec"}, "-cuf"},
        settings_case{"nothing_given", {}, "-i"},
        settings_case{"tables_too_large", {"-i", "e.fa", "-cuf", "h.cu", "-s", "15", "-r", "20"},
                      "GiB"}),
    [](const testing::TestParamInfo<settings_case>& p) {
        return std::string(p.param.label);
    });

// Settings made in code, not by the scan, are still held to 15 letters.
TEST(check_settings, refuses_words_beyond_15_letters) {
    run_settings s = scan({"-i", "e.fa", "-cuf", "h.cu"}).settings;
    // Written straight into the field because the scan would already refuse "-s 16". The list of
    // analyses made by the scan still holds length 6, so the refusal comes from nmer_size.
    s.nmer_size = 16;
    try {
        check_settings(s);
        ADD_FAILURE() << "accepted";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_bad_settings);
        EXPECT_EQ(std::string(e.what()), "Error: -s 16 is too long: word codes hold at most 15 letters");
    }
}

TEST(table_bytes_needed, counts_real_random_and_statistic_tables) {
    run_settings s = defaults();
    s.nmer_size = 1;
    s.num_random_genomes = 2;
    // 4 words x 20 cells: 3 count tables of 4 bytes, 4 statistic tables of 8
    // bytes, and 4 word strings of 2 bytes.
    EXPECT_DOUBLE_EQ(table_bytes_needed(s), 80.0 * 4 * 3 + 80.0 * 8 * 4 + 4 * 2);
    // A negative number of genomes counts as none and must not shrink the total: the real count
    // table stays, giving 320 + 2560 + 8 = 2888 bytes against 3528 with two genomes.
    s.num_random_genomes = -5;  // no genome table
    EXPECT_DOUBLE_EQ(table_bytes_needed(s), 80.0 * 4 + 80.0 * 8 * 4 + 4 * 2);
}

TEST(word_count, is_four_to_the_n) {
    EXPECT_EQ(word_count(0), 1u);
    EXPECT_EQ(word_count(1), 4u);
    EXPECT_EQ(word_count(6), 4096u);
    EXPECT_EQ(word_count(15), 1073741824u);
    // A negative length gives 0 words, whereas length 0 gives 1, the empty word.
    EXPECT_EQ(word_count(-1), 0u);
}

}  // namespace

namespace {

// -s and -rc as lists: the analyses they make, word length outer and strand
// value inner, both in increasing order; a single value makes one analysis
// with that value as it is.
TEST(analysis_lists, make_every_pair_of_length_and_strands) {
    using oligotally::analysis;
    struct row {
        std::vector<std::string> args;
        std::vector<analysis> analyses;
        std::string lengths, strands;  // as a checkpoint's identity records them
    };
    // Lists and ranges can be mixed, and the order typed does not matter: "6,2-3" becomes 2, 3, 6.
    // With "-s 2,3 -rc 1,0" both strand values of length 2 come before those of length 3. A second
    // -s replaces the first list and does not add to it. The recorded texts hold ranges written
    // out, so "2-4" reads "2,3,4".
    const row rows[] = {
        {{}, {{6, 0}}, "6", "0"},
        {{"-s", "8", "-rc", "2"}, {{8, 2}}, "8", "2"},
        {{"-rc", "-1"}, {{6, -1}}, "6", "-1"},
        {{"-s", "4,6,8"}, {{4, 0}, {6, 0}, {8, 0}}, "4,6,8", "0"},
        {{"-s", "2-4"}, {{2, 0}, {3, 0}, {4, 0}}, "2,3,4", "0"},
        {{"-s", "6,2-3"}, {{2, 0}, {3, 0}, {6, 0}}, "2,3,6", "0"},
        {{"-s", "3-3"}, {{3, 0}}, "3", "0"},
        {{"-s", "2,3", "-rc", "1,0"}, {{2, 0}, {2, 1}, {3, 0}, {3, 1}}, "2,3", "0,1"},
        {{"-s", "2,3", "-s", "5"}, {{5, 0}}, "5", "0"},
    };
    for (const row& r : rows) {
        const scan_result got = scan(r.args);
        ASSERT_EQ(got.refusal, "");
        EXPECT_EQ(got.settings.analyses, r.analyses);
        // The single-value field follows the first analysis, which is the shortest length: after
        // "-s 6,2-3" it is 2.
        EXPECT_EQ(got.settings.nmer_size, r.analyses.front().nmer_size);
        EXPECT_EQ(oligotally::word_lengths_text(got.settings), r.lengths);
        EXPECT_EQ(oligotally::strands_text(got.settings), r.strands);
    }
}

// Of several analyses, each writes under its own name; the memory check
// counts the count tables of all and names the largest.
TEST(analysis_lists, each_analysis_has_its_names_and_all_count_in_the_memory) {
    run_settings s = scan({"-i", "e.fa", "-cuf", "h.cu", "-s", "1,2", "-rc", "0,1", "-r", "2", "-f", "out"}).settings;
    s.out_base = "out";
    const oligotally::analysis a{2, 1};
    EXPECT_EQ(oligotally::analysis_settings(s, a).out_filename, "out_RESULTS_2_DNA_CODE");
    EXPECT_EQ(oligotally::analysis_name({1, 0}), "1_RNA_CODE");
    // 2 x 80 + 2 x 320 counters in each of 3 tables, four statistic tables
    // of every analysis, the word strings of the longest.
    EXPECT_DOUBLE_EQ(table_bytes_needed(s), 800.0 * 4 * 3 + 800.0 * 8 * 4 + 16 * 3);
    // At 2^30 genomes the count tables alone take 800 x 4 bytes for each genome, about 3200 GiB,
    // so the check must refuse. Lengths decide the size, which makes -s 2 -rc 0 and -s 2 -rc 1
    // equal; the message names the first of them.
    s.num_random_genomes = int32_t{1} << 30;
    try {
        check_table_memory(s);
        ADD_FAILURE() << "accepted";
    } catch (const run_error& e) {
        EXPECT_NE(std::string(e.what()).find("the 4 analyses of -s 1,2 and -rc 0,1 with -r 1073741824 need"),
                  std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("; the largest, -s 2 -rc 0, needs"), std::string::npos) << e.what();
    }
}

}  // namespace
