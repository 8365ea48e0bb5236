/*
 * Turns argument lists into settings and checks each stage that follows. The scan helper runs
 * process_input_args over a fresh set of defaults and captures what it prints; table-driven cases
 * then compare the whole settings and the whole output with what they expect. Later tests pass
 * scanned settings on to compose_output_base_name and check_settings, so those stages are
 * exercised with values as the command line yields them. Table sizes and word counts are checked
 * directly, without a scan.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "oligotally.h"

using namespace oligotally;

namespace {

// Every setting on one line, so that a case compares all of them at once.
std::string describe(const run_settings& s) {
    std::ostringstream o;
    // The _given flags are part of the text, so a case fails when a value is right but its flag
    // was not set, or was set without the option.
    o << "s=" << s.nmer_size << " r=" << s.num_random_genomes << " rs=" << s.random_switches
      << " numExons=" << s.numOfExons << (s.numOfExons_given ? "(given)" : "")
      << " maxExon=" << s.maxExonLength << (s.maxExonLength_given ? "(given)" : "")
      << " rc=" << s.reverse_complement << " short=" << s.short_output
      << " cec=" << s.create_empirical_codon_usage << " prg=" << s.print_random_genomes
      << " pb=" << s.positionblock << " i='" << s.fasta_filename << "' cuf='"
      << s.codon_usage_filename << "' f='" << s.out_filename << "' prgname='"
      << s.random_genome_filename << "' seed=" << s.seed << (s.seed_given ? "(given)" : "")
      << " usage=" << s.usage_printed;
    return o.str();
}

// Both the scanned and the expected settings start here, which lets a case state just the fields
// its options change.
run_settings defaults() {
    run_settings s;
    set_default_settings(s);
    return s;
}

// Keeps the printed text beside the settings, since -h and a missing value show up in what is
// printed while the return value stays 0.
struct scan_result {
    run_settings settings;
    std::string out;
};

// Runs the scan on the invocation name followed by args.
scan_result scan(const std::vector<std::string>& args) {
    // The pointers borrow the bytes of args, so args must stay alive and unchanged during the
    // call. No null pointer follows the last argument, unlike the argv of main, so the scan has to
    // stop by the count.
    std::vector<const char*> argv{"oligotally"};
    for (const auto& a : args) argv.push_back(a.c_str());
    scan_result r{defaults(), ""};
    // Each capture must be ended by GetCapturedStdout before the next one starts, so nothing
    // between the two calls may return early.
    testing::internal::CaptureStdout();
    int ret = process_input_args(static_cast<int>(argv.size()), argv.data(), r.settings);
    r.out = testing::internal::GetCapturedStdout();
    // Zero is expected after -h and after a missing value too; neither is reported through the
    // return value.
    EXPECT_EQ(ret, 0);
    return r;
}

// Compared byte for byte, spacing and brackets included, with the output of the -h cases and with
// usage_text, so a change of wording must be made in both places.
const std::string usage =
    "usage : oligotally\n"
    " -i [fasta file(chr4_NT.fasta)]\n"
    " -s [nmer_size(8)]\n"
    " -r [number of randomized genomes(1000)]\n"
    "-cuf [codon usage file (human.cu)\n"
    " -f [output filename(input_RES)]\n"
    " -rc [score reverse complement(0 - only forward, 1 - both forward and reverse, 2 - "
    "only reverse)\n"
    " -lo (0 - output only mean,std,pval - default, 1 - output full random array)]\n"
    " -cec [create empirical codonusage - default 0]]";

// One row of the scan table. The expected settings are given as a change to the defaults, not as a
// full set.
struct scan_case {
    // Becomes part of the test name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* label;
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*expect)(run_settings&);  // applied to the defaults
    std::string out;                // everything printed
};

// GoogleTest finds this operator through the namespace of scan_case and prints the label on
// failure; without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const scan_case& c) { return os << c.label; }

class option_scan : public testing::TestWithParam<scan_case> {};

// The expectation is applied to a second, untouched set of defaults, so a field changed by mistake
// during the scan differs even when the case does not mention it.
TEST_P(option_scan, sets_what_the_scan_reads) {
    const scan_case& c = GetParam();
    scan_result r = scan(c.args);
    run_settings want = defaults();
    c.expect(want);
    EXPECT_EQ(describe(r.settings), describe(want));
    EXPECT_EQ(r.out, c.out);
}

// An empty lambda means the settings must equal the defaults after the scan. Rows of a kind stand
// together: plain options, values that look like options, -h, the seed, integer parsing, then
// missing values.
const scan_case scan_cases[] = {
    {"no_arguments", {}, [](run_settings&) {}, ""},
    {"every_option",
     {"-i", "x.fa", "-s", "8", "-r", "5", "-rs", "7", "-numExons", "3", "-maxExon", "90", "-cuf",
      "h.cu", "-f", "run1", "-rc", "1", "-lo", "1", "-cec", "-prg", "rg"},
     [](run_settings& s) {
         s.fasta_filename = "x.fa";
         s.nmer_size = 8;
         s.num_random_genomes = 5;
         s.random_switches = 7;
         s.numOfExons = 3;
         s.numOfExons_given = true;
         s.maxExonLength = 90;
         s.maxExonLength_given = true;
         s.codon_usage_filename = "h.cu";
         s.out_filename = "run1";
         s.reverse_complement = 1;
         // The option is inverted: a nonzero -lo value, 1 or 5 in these rows, clears short_output.
         s.short_output = 0;
         s.create_empirical_codon_usage = 1;
         s.random_genome_filename = "rg";
         // A single -prg stores the file name and also switches the printing on.
         s.print_random_genomes = 1;
     },
     ""},
    {"rc_any_number", {"-rc", "2"}, [](run_settings& s) { s.reverse_complement = 2; }, ""},
    {"lo_inverted_1", {"-lo", "1"}, [](run_settings& s) { s.short_output = 0; }, ""},
    {"lo_inverted_5", {"-lo", "5"}, [](run_settings& s) { s.short_output = 0; }, ""},
    {"lo_0_after_1", {"-lo", "1", "-lo", "0"}, [](run_settings&) {}, ""},
    {"lo_x_reads_0", {"-lo", "1", "-lo", "x"}, [](run_settings&) {}, ""},
    {"s_7x", {"-s", "7x"}, [](run_settings& s) { s.nmer_size = 7; }, ""},
    {"s_x", {"-s", "x"}, [](run_settings& s) { s.nmer_size = 0; }, ""},
    {"s_twice_later_wins", {"-s", "5", "-s", "7"}, [](run_settings& s) { s.nmer_size = 7; }, ""},
    {"i_twice_later_wins", {"-i", "a", "-i", "b"},
     [](run_settings& s) { s.fasta_filename = "b"; }, ""},
    {"unknown_option_and_value", {"-x", "5"}, [](run_settings&) {}, ""},
    {"options_are_whole_arguments", {"-s=8", "--s", "9", "-S", "4", "-s8", "-R", "3"},
     [](run_settings&) {}, ""},
    {"cec_takes_no_value", {"-cec", "1", "-s", "4"},
     [](run_settings& s) {
         // The "1" after -cec is not consumed; it is scanned as an unknown argument and skipped,
         // and -s 4 is then read as usual.
         s.create_empirical_codon_usage = 1;
         s.nmer_size = 4;
     },
     ""},
    // The values of -s, -numExons and -maxExon are examined again, in the
    // order -s, -numExons, -maxExon, then the others.
    {"s_value_is_numExons", {"-s", "-numExons", "40"},
     [](run_settings& s) {
         // -s takes "-numExons" as its value, which has no digits and gives 0. The same argument
         // is then matched as an option and takes 40.
         s.nmer_size = 0;
         s.numOfExons = 40;
         s.numOfExons_given = true;
     },
     ""},
    {"s_value_is_maxExon", {"-s", "-maxExon", "9"},
     [](run_settings& s) {
         s.nmer_size = 0;
         s.maxExonLength = 9;
         s.maxExonLength_given = true;
     },
     ""},
    {"maxExon_value_is_s_not_reexamined_as_s", {"-maxExon", "-s", "9"},
     [](run_settings& s) {
         // -s comes before -maxExon in the matching order, so the value "-s" is not tried as -s
         // again. The 9 is left over as an unknown argument and nmer_size keeps its default.
         s.maxExonLength = 0;
         s.maxExonLength_given = true;
     },
     ""},
    {"numExons_value_is_s_not_reexamined_as_s", {"-numExons", "-s", "9"},
     [](run_settings& s) {
         s.numOfExons = 0;
         s.numOfExons_given = true;
     },
     ""},
    {"numExons_value_is_maxExon", {"-numExons", "-maxExon", "12"},
     [](run_settings& s) {
         // -maxExon comes later in the order, so one argument serves as the value 0 of -numExons
         // and as the option that reads 12.
         s.numOfExons = 0;
         s.numOfExons_given = true;
         s.maxExonLength = 12;
         s.maxExonLength_given = true;
     },
     ""},
    {"s_value_is_i", {"-s", "-i", "f.fa"},
     [](run_settings& s) {
         s.nmer_size = 0;
         s.fasta_filename = "f.fa";
     },
     ""},
    {"s_value_is_h", {"-s", "-h", "-r", "5"},
     [](run_settings& s) {
         s.nmer_size = 0;
         // The value of -s is matched again as -h, which prints the usage and ends the scan before
         // -r 5 is reached.
         s.usage_printed = true;
     },
     usage},
    {"s_value_is_cec", {"-s", "-cec"},
     [](run_settings& s) {
         s.nmer_size = 0;
         s.create_empirical_codon_usage = 1;
     },
     ""},
    // Values taken by the other options are never options.
    {"r_value_h_is_a_value", {"-r", "-h", "-s", "4"},
     [](run_settings& s) {
         // -r consumes "-h" for good: it reads as 0, no usage is printed and the scan goes on to
         // -s 4.
         s.num_random_genomes = 0;
         s.nmer_size = 4;
     },
     ""},
    {"prg_value_h_is_a_name", {"-prg", "-h"},
     [](run_settings& s) {
         s.random_genome_filename = "-h";
         s.print_random_genomes = 1;
     },
     ""},
    {"f_value_s_is_a_name", {"-f", "-s", "3"}, [](run_settings& s) { s.out_filename = "-s"; },
     ""},
    // -h stops the scan.
    {"h_stops_the_scan", {"-r", "5", "-h", "-r", "7", "-s", "-x"},
     [](run_settings& s) {
         // The first -r stays in force; the -r 7 and the -s after -h are not read.
         s.num_random_genomes = 5;
         s.usage_printed = true;
     },
     usage},
    {"h_then_r", {"-h", "-r", "5"}, [](run_settings& s) { s.usage_printed = true; }, usage},
    // -seed is matched after -prg; its value is never an option.
    {"seed", {"-seed", "1700000000"},
     [](run_settings& s) {
         s.seed = 1700000000;
         s.seed_given = true;
     },
     ""},
    {"seed_64_bit", {"-seed", "8589934593"},
     [](run_settings& s) {
         // This is 2^33 + 1. Keeping the low 32 bits, as the other integer options do, would leave
         // 1, so the row shows that the seed is read at full width.
         s.seed = 8589934593LL;
         s.seed_given = true;
     },
     ""},
    {"s_value_is_seed", {"-s", "-seed", "5"},
     [](run_settings& s) {
         s.nmer_size = 0;
         s.seed = 5;
         s.seed_given = true;
     },
     ""},
    {"seed_value_h", {"-seed", "-h"}, [](run_settings& s) { s.seed_given = true; }, ""},
    // Lenient integers: stop at the first other byte, no digits is 0,
    // the low 32 bits are kept (sign-extended into the 64-bit settings).
    {"int_12abc", {"-r", "12abc"}, [](run_settings& s) { s.num_random_genomes = 12; }, ""},
    {"int_abc", {"-r", "abc"}, [](run_settings& s) { s.num_random_genomes = 0; }, ""},
    {"int_empty", {"-r", ""}, [](run_settings& s) { s.num_random_genomes = 0; }, ""},
    {"int_blanks_and_sign", {"-r", "  -3", "-rs", "+9"},
     [](run_settings& s) {
         // Leading blanks are skipped and either sign is accepted.
         s.num_random_genomes = -3;
         s.random_switches = 9;
     },
     ""},
    {"int_wraps_to_low_32_bits", {"-r", "4294967297", "-s", "2147483648"},
     [](run_settings& s) {
         // 4294967297 is 2^32 + 1, so its low 32 bits are 1. 2147483648 is 2^31, which sets just
         // the sign bit and gives INT32_MIN.
         s.num_random_genomes = 1;
         s.nmer_size = INT32_MIN;
     },
     ""},
    {"int_64_bit_settings_get_the_32_bit_value", {"-rs", "4294967296", "-numExons", "4294967295",
                                                  "-maxExon", "3000000000"},
     [](run_settings& s) {
         // The wider type of these fields does not save the value: 2^32 becomes 0, 2^32 - 1
         // becomes -1, and 3000000000 becomes -1294967296.
         s.random_switches = 0;
         s.numOfExons = -1;
         s.numOfExons_given = true;
         s.maxExonLength = 3000000000LL - 4294967296LL;
         s.maxExonLength_given = true;
     },
     ""},
    {"int_beyond_64_bits_saturates_first", {"-r", "99999999999999999999", "-rc",
                                            "-99999999999999999999"},
     [](run_settings& s) {
         s.num_random_genomes = -1;  // low 32 bits of the largest 64-bit value
         s.reverse_complement = 0;   // low 32 bits of the smallest
     },
     ""},
    // A missing value prints its line and ends the scan; what was read stays.
    {"missing_i", {"-s", "4", "-i"}, [](run_settings& s) { s.nmer_size = 4; },
     "Error :need to correct -i <num> flag\n"},
    {"missing_s", {"-s"}, [](run_settings&) {}, "Error :need to correct -s <num> flag\n"},
    {"missing_numExons", {"-numExons"}, [](run_settings&) {},
     "Error :need to correct -numExons <num> flag\n"},
    {"missing_maxExon", {"-maxExon"}, [](run_settings&) {},
     "Error :need to correct -maxExon <num> flag\n"},
    {"missing_rs", {"-r", "3", "-rs"}, [](run_settings& s) { s.num_random_genomes = 3; },
     "Error :need to correct -rs <num> flag\n"},
    {"missing_r", {"-r"}, [](run_settings&) {}, "Error :need to correct -r <num> flag\n"},
    {"missing_f", {"-f"}, [](run_settings&) {},
     "Error :need to correct -f <output file name> flag\n"},
    {"missing_rc", {"-rc"}, [](run_settings&) {}, "Error :need to correct -rc <num> flag\n"},
    {"missing_prg", {"-prg"}, [](run_settings&) {}, "Error :need to correct -prg <num> flag\n"},
    {"missing_cuf", {"-cuf"}, [](run_settings&) {},
     "Error :need to correct -cuf <codon usage file> flag\n"},
    {"missing_lo", {"-lo"}, [](run_settings&) {}, "Error :need to correct -lo <num> flag\n"},
    {"missing_seed", {"-seed"}, [](run_settings&) {}, "Error :need to correct -seed <num> flag\n"},
    {"missing_value_of_a_reexamined_value", {"-s", "-numExons"},
     [](run_settings& s) { s.nmer_size = 0; },
     "Error :need to correct -numExons <num> flag\n"},
};

// Each row becomes a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(cases, option_scan, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<scan_case>& p) {
                             return std::string(p.param.label);
                         });

// Pins the constant itself, while the -h rows pin what the scan prints.
TEST(usage_text, has_nine_lines_and_no_final_newline) {
    EXPECT_EQ(std::string(usage_text), usage);
}

// The base is the -f name, then _RESULTS_, the word size and a suffix. Without -f the name part is
// empty and the base starts with the underscore; the first row also shows the default word size of
// 6.
TEST(compose_output_base_name, appends_results_n_and_the_code_suffix) {
    // The DNA suffix appears for -rc 1. No -rc, 2 and -1 all give the RNA suffix, so the choice is
    // not a plain test for nonzero.
    struct { std::vector<std::string> args; const char* base; } cases[] = {
        {{}, "_RESULTS_6_RNA_CODE"},
        {{"-f", "run1", "-s", "8", "-rc", "1"}, "run1_RESULTS_8_DNA_CODE"},
        {{"-f", "run1", "-rc", "2"}, "run1_RESULTS_6_RNA_CODE"},
        {{"-f", "d/x", "-rc", "-1", "-s", "-3"}, "d/x_RESULTS_-3_RNA_CODE"},
        {{"-s", "x"}, "_RESULTS_0_RNA_CODE"},
    };
    for (const auto& c : cases) {
        run_settings s = scan(c.args).settings;
        // Replaces out_filename in place, so afterwards the field holds the composed base and no
        // longer the name given with -f.
        compose_output_base_name(s);
        EXPECT_EQ(s.out_filename, c.base);
    }
}

struct settings_case {
    const char* label;
    std::vector<std::string> args;
    // A fragment, not the full message, so that wording can change as long as the option or unit
    // it points to is still named.
    const char* message_part;  // nullptr: accepted
};

std::ostream& operator<<(std::ostream& os, const settings_case& c) { return os << c.label; }

// A separate fixture from option_scan because a parameterized fixture is tied to one parameter
// type.
class check_settings_cases : public testing::TestWithParam<settings_case> {};

// A refusal must be a run_error with the bad-settings status. An exception of another type passes
// the handler below and fails the test.
TEST_P(check_settings_cases, refuses_unusable_settings_with_status_2) {
    const settings_case& c = GetParam();
    run_settings s = scan(c.args).settings;
    if (c.message_part == nullptr) {
        EXPECT_NO_THROW(check_settings(s));
        return;
    }
    try {
        check_settings(s);
        // Reached when check_settings returns normally; without it a wrongly accepted setting
        // would pass unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_bad_settings);
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
}

// Zero or negative sizes and counts are accepted, while 16 is refused as a word size. Size 15
// passes that limit but not the memory check: 4^15 words x 20 cells x 4 bytes is 80 GiB per count
// table, and 20 genomes plus the real one make 21 such tables, 1680 GiB.
INSTANTIATE_TEST_SUITE_P(
    cases, check_settings_cases,
    testing::Values(
        settings_case{"usable", {"-i", "e.fa", "-cuf", "h.cu"}, nullptr},
        settings_case{"n_1_no_genome", {"-i", "e.fa", "-cuf", "h.cu", "-s", "1", "-r", "0"},
                      nullptr},
        settings_case{"n_zero_and_negative_counts", {"-i", "e.fa", "-cuf", "h.cu", "-s", "0",
                                                     "-r", "-4", "-rs", "-1"},
                      nullptr},
        settings_case{"negative_n", {"-i", "e.fa", "-cuf", "h.cu", "-s", "-2"}, nullptr},
        settings_case{"no_exon_file", {"-cuf", "h.cu"}, "-i"},
        settings_case{"no_codon_usage_file", {"-i", "e.fa"}, "-cuf"},
        settings_case{"no_codon_usage_file_with_cec", {"-i", "e.fa", "-cec"}, "-cuf"},
        settings_case{"nothing_given", {}, "-i"},
        settings_case{"n_16", {"-i", "e.fa", "-cuf", "h.cu", "-s", "16"}, "-s 16"},
        settings_case{"n_huge", {"-i", "e.fa", "-cuf", "h.cu", "-s", "40"}, "-s 40"},
        settings_case{"tables_too_large", {"-i", "e.fa", "-cuf", "h.cu", "-s", "15", "-r", "20"},
                      "GiB"}),
    [](const testing::TestParamInfo<settings_case>& p) {
        return std::string(p.param.label);
    });

// The three count tables are one for the real sequences and one for each of the two genomes. The
// sum is 960 + 2560 + 8 = 3528 bytes.
TEST(table_bytes_needed, counts_real_random_and_statistic_tables) {
    run_settings s = defaults();
    s.nmer_size = 1;
    s.num_random_genomes = 2;
    // 4 words x 20 cells: 3 count tables of 4 bytes, 4 statistic tables of 8
    // bytes, and 4 word strings of 2 bytes.
    EXPECT_DOUBLE_EQ(table_bytes_needed(s), 80.0 * 4 * 3 + 80.0 * 8 * 4 + 4 * 2);
    // A negative count must act as zero and not subtract tables: the real count table remains and
    // the sum is 320 + 2560 + 8 = 2888 bytes.
    s.num_random_genomes = -5;  // no genome table
    EXPECT_DOUBLE_EQ(table_bytes_needed(s), 80.0 * 4 + 80.0 * 8 * 4 + 4 * 2);
}

// Length 0 has one word, the empty one, and a negative length has none. Length 15 gives 2^30.
TEST(word_count, is_four_to_the_n) {
    EXPECT_EQ(word_count(0), 1u);
    EXPECT_EQ(word_count(1), 4u);
    EXPECT_EQ(word_count(6), 4096u);
    EXPECT_EQ(word_count(15), 1073741824u);
    EXPECT_EQ(word_count(-1), 0u);
}

}  // namespace
