// Exon files as users have them: the same exons in every accepted form
// give the same run, byte for byte (standard output, the twenty result
// files, the randomised exon files and the -cec table), apart from the
// infile= line of a run that reads standard input; damaged gzip data stops
// the run before anything is written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/exon_forms.h"
#include "fixtures.h"

namespace {

namespace forms = exon_forms;
using records = std::vector<forms::record>;

// Seven exons of 3 to 420 letters (several past the 150 that the start,
// middle and end blocks need), whole codons, one in lower case, one in mixed
// case, one holding an N.
records small_exons() {
    // The sequences come from a fixed starting value, so each call builds the same seven records
    // and a failure can be repeated. Changing the constants, the lengths or the codon list changes
    // every exon.
    records r;
    uint32_t x = 99;
    // Unsigned 32-bit arithmetic wraps on overflow, which is well defined, so the sequence of
    // values is the same on every platform.
    auto next = [&] { return x = x * 1664525u + 1013904223u; };
    const size_t lengths[] = {420, 3, 153, 300, 66, 399, 210};
    for (size_t k = 0; k < std::size(lengths); ++k) {
        std::string seq = "ATG";
        // Stops one codon short of the target to leave room for the stop codon: for 66, codons are
        // added up to 63 letters and TAA makes 66. For 3 the loop never runs and the exon stays a
        // bare ATG.
        while (seq.size() + 3 < lengths[k]) {
            // Few codons, so that the shuffle finds partners.
            static const char* const codons[] = {"AAA", "AAG", "GGC", "GGA", "CTG", "CTC", "TTT"};
            seq += codons[next() % 7];
        }
        if (lengths[k] > 3) seq += "TAA";
        // Adding 32 turns an ASCII capital into its small letter. That holds only because each
        // letter is still a capital here; a second pass over the same letter would spoil it.
        if (k == 1)
            for (char& c : seq) c = static_cast<char>(c + 32);
        if (k == 3)
            for (size_t i = 0; i < seq.size(); i += 2) seq[i] = static_cast<char>(seq[i] + 32);
        // Index 200 is the third letter of its codon (198 to 200), well inside this exon's 399
        // letters.
        if (k == 5) seq[200] = 'N';
        r.push_back({">exon_" + std::to_string(k) + " from a test", seq});
    }
    return r;
}

records bundled_example() {
    return forms::from_two_line(
        e2e::example_exons());
}

// One way of writing the same records as bytes. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct form {
    const char* name;
    std::function<std::string(const records&)> make;
    bool through_stdin = false;
};

// GoogleTest finds this when it prints the parameter, and shows the name instead of a dump of the
// object's bytes.
std::ostream& operator<<(std::ostream& os, const form& f) { return os << f.name; }

const std::vector<form> all_forms = {
    {"two_line", [](const records& r) { return forms::two_line(r); }},
    {"width_1", [](const records& r) { return forms::wrapped(r, {1}); }},
    {"width_60", [](const records& r) { return forms::wrapped(r, {60}); }},
    {"width_61", [](const records& r) { return forms::wrapped(r, {61}); }},
    {"mixed_widths_blank_lines",
     [](const records& r) { return forms::wrapped(r, {60, 7, 61, 1, 200}, true); }},
    {"windows_line_ends", [](const records& r) { return forms::crlf(forms::two_line(r)); }},
    {"windows_line_ends_wrapped",
     [](const records& r) { return forms::crlf(forms::wrapped(r, {70})); }},
    {"gzip", [](const records& r) { return forms::gzip_member(forms::two_line(r)); }},
    {"bgzip_members", [](const records& r) { return forms::gzip_members(forms::two_line(r), 500); }},
    {"wrapped_gzip", [](const records& r) { return forms::gzip_member(forms::wrapped(r, {60})); }},
    {"stdin_two_line", [](const records& r) { return forms::two_line(r); }, true},
    {"stdin_wrapped_bgzip",
     [](const records& r) { return forms::gzip_members(forms::wrapped(r, {61}, true), 700); },
     true},
};

struct run_output {
    // Stays -1 until a run fills it in, so an empty result can't pass for a run that succeeded.
    int status = -1;
    std::string out;
    std::map<std::string, std::string> files;  // everything the run wrote
};

// Runs in a fresh directory on the exon bytes, from exons.fa or standard
// input; the result headers of a standard input run say infile=-, which is
// put back to infile=exons.fa for comparing.
run_output run_on(const std::string& exon_bytes, bool through_stdin,
                  const std::vector<std::string>& extra) {
    e2e::temp_dir dir;
    dir.write("codons.cu", e2e::human_codon_usage());
    e2e::run_options opt;
    // No exons.fa is written in this case, so the exons can reach the program only through the
    // pipe.
    if (through_stdin) {
        opt.pipe_stdin = true;
        opt.stdin_bytes = exon_bytes;
    } else {
        dir.write("exons.fa", exon_bytes);
    }
    std::vector<std::string> args = {"-i", through_stdin ? "-" : "exons.fa", "-cuf", "codons.cu"};
    args.insert(args.end(), extra.begin(), extra.end());
    const e2e::run_result r = e2e::run(dir.path(), args, opt);
    run_output o{r.status, r.out, {}};
    for (const std::string& name : dir.files()) {
        // This file exists only when the input isn't piped; keeping it would make the lists of
        // names differ between the two kinds of run. codons.cu is there in both and stays in the
        // map, so file counts include it.
        if (name == "exons.fa") continue;
        std::string text = dir.read(name);
        if (through_stdin && name.find("_RESULTS_") != std::string::npos) {
            // A failed check here doesn't stop the function: the nine characters of "infile=-" and
            // its line feed are replaced regardless, and the later comparison then shows the
            // difference too.
            EXPECT_EQ(text.rfind("infile=-\n", 0), 0u) << name;
            text.replace(0, 9, "infile=exons.fa\n");
        }
        o.files[name] = text;
    }
    if (through_stdin) {
        // Standard output names the input as well, so that name is put back in the same way. A run
        // that stopped before printing this text is left as it is.
        const std::string from = " exons in - hold", to = " exons in exons.fa hold";
        const size_t at = o.out.find(from);
        if (at != std::string::npos) o.out.replace(at, from.size(), to);
    }
    return o;
}

// The ASSERT checks return from this helper only, not from the calling test, so calls to it belong
// at the end of a test.
void expect_same_run(const run_output& got, const run_output& want) {
    ASSERT_EQ(got.status, 0) << got.out;
    EXPECT_EQ(got.out, want.out);
    std::vector<std::string> got_names, want_names;
    for (const auto& [name, text] : got.files) got_names.push_back(name);
    for (const auto& [name, text] : want.files) want_names.push_back(name);
    // Both maps iterate in sorted order, so equal sets of names give equal lists. This must come
    // before the loop below, where at() would throw for a missing name.
    ASSERT_EQ(got_names, want_names);
    for (const auto& [name, text] : want.files) EXPECT_EQ(got.files.at(name), text) << name;
}

class exon_file_forms : public ::testing::TestWithParam<form> {};

// With the shuffle at work, randomised exon files and the measured table.
TEST_P(exon_file_forms, run_as_the_two_line_file) {
    const std::vector<std::string> args = {"-s", "3", "-r", "2", "-rs", "3", "-seed", "11",
                                           "-prg", "rg", "-cec", "-f", "out"};
    static const records exons = small_exons();
    // Static, so the reference run is made once and shared by the forms tested in one process;
    // args must therefore not depend on the parameter. The two_line form repeats the reference run
    // itself, which also checks that a fixed seed gives the same output twice.
    static const run_output want = run_on(forms::two_line(exons), false, args);
    ASSERT_EQ(want.status, 0) << want.out;
    ASSERT_EQ(want.files.size(), 20u + 2 + 2);  // results, rg_1/2.fas, codons.cu and its _EMPIRICAL
    expect_same_run(run_on(GetParam().make(exons), GetParam().through_stdin, args), want);
}

// The bundled example, 126 exons of up to 3,480 letters.
TEST_P(exon_file_forms, run_the_bundled_example_as_its_two_line_file) {
    const std::vector<std::string> args = {"-s", "4", "-r", "1", "-rs", "1", "-seed", "5",
                                           "-prg", "rg", "-lo", "1"};
    static const records exons = bundled_example();
    static const run_output want = run_on(forms::two_line(exons), false, args);
    ASSERT_EQ(want.status, 0) << want.out;
    expect_same_run(run_on(GetParam().make(exons), GetParam().through_stdin, args), want);
}

INSTANTIATE_TEST_SUITE_P(forms, exon_file_forms, ::testing::ValuesIn(all_forms),
                         [](const ::testing::TestParamInfo<form>& p) {
                             return std::string(p.param.name);
                         });

// ------------------------------------------------------------ damaged gzip

struct damaged {
    const char* name;
    // Damages a file of two members, the second from byte `second` on.
    std::function<std::string(const std::string& gz, size_t second)> damage;
    // Compared as a prefix, so a case can leave the end open where the exact message depends on
    // where decompression fails.
    std::string reason;  // the start of the reason given
    bool through_stdin = false;
};

std::ostream& operator<<(std::ostream& os, const damaged& d) { return os << d.name; }

class damaged_gzip : public ::testing::TestWithParam<damaged> {};

TEST_P(damaged_gzip, is_a_read_error_and_nothing_is_written) {
    const damaged& c = GetParam();
    const std::string text = forms::two_line(small_exons());
    // The sequences alone hold 1,551 letters, so cutting at 900 leaves text for both members. The
    // length of the first is the offset at which the second begins.
    const std::string first = forms::gzip_member(text.substr(0, 900));
    const std::string gz = first + forms::gzip_member(text.substr(900));
    for (bool cec : {false, true}) {
        std::vector<std::string> args = {"-s", "2", "-r", "1", "-f", "out", "-prg", "rg"};
        if (cec) args.push_back("-cec");
        const run_output r = run_on(c.damage(gz, first.size()), c.through_stdin, args);
        EXPECT_EQ(r.status, 1) << r.out;
        const std::string name = c.through_stdin ? "-" : "exons.fa";
        EXPECT_EQ(r.out.rfind("could not read fasta_filename: " + name + ": " + c.reason, 0), 0u)
            << r.out;
        EXPECT_EQ(e2e::lines_of(r.out).size(), 1u) << r.out;
        // run_on leaves exons.fa out of the map, so codons.cu, which it put there itself, is the
        // one file expected.
        EXPECT_EQ(r.files.size(), 1u) << "only codons.cu, nothing written";
    }
}

// A gzip member starts with a fixed header of 10 bytes and ends with a trailer of 8, a checksum
// and then a length of four bytes each. Cutting 3 bytes therefore leaves the checksum whole and
// one byte of the length.
INSTANTIATE_TEST_SUITE_P(
    cases, damaged_gzip,
    ::testing::Values(
        damaged{"truncated_in_the_second_member",
                [](const std::string& gz, size_t) { return gz.substr(0, gz.size() - 100); },
                "gzip data ends early (truncated file)"},
        damaged{"truncated_in_the_trailer",
                [](const std::string& gz, size_t) { return gz.substr(0, gz.size() - 3); },
                "gzip data ends early (truncated file)"},
        damaged{"truncated_in_the_first_member",
                [](const std::string& gz, size_t) { return gz.substr(0, 200); },
                "gzip data ends early (truncated file)"},
        damaged{"only_the_header", [](const std::string& gz, size_t) { return gz.substr(0, 10); },
                "gzip data ends early (truncated file)"},
        damaged{"truncated_through_a_pipe",
                [](const std::string& gz, size_t) { return gz.substr(0, gz.size() / 2); },
                "gzip data ends early (truncated file)", true},
        damaged{"corrupted_byte_in_the_data",
                [](const std::string& gz, size_t) {
                    std::string bad = gz;
                    // XOR with a value other than zero always changes the byte, whatever it was.
                    bad[gz.size() / 2] = static_cast<char>(bad[gz.size() / 2] ^ 0x55);
                    return bad;
                },
                "corrupt gzip data ("},
        damaged{"corrupted_checksum",
                [](const std::string& gz, size_t) {
                    std::string bad = gz;
                    // The trailer's checksum takes the bytes from size - 8 to size - 5, so this
                    // flips one bit in its third byte. The compressed data stays intact and only
                    // the check at the end can fail.
                    bad[gz.size() - 6] = static_cast<char>(bad[gz.size() - 6] ^ 1);
                    return bad;
                },
                "corrupt gzip data (incorrect data check)"},
        damaged{"corrupted_second_magic_byte",
                [](const std::string& gz, size_t second) {
                    std::string bad = gz;
                    // The first magic byte is kept, so the expected reason is a bad header, not
                    // the trailing data of the next case.
                    bad[second + 1] = 'x';
                    return bad;
                },
                "corrupt gzip data (incorrect header check)"},
        damaged{"text_after_the_last_member", [](const std::string& gz, size_t) { return gz + "\n"; },
                "data after the end of the gzip stream that is no gzip member"}),
    [](const ::testing::TestParamInfo<damaged>& p) { return std::string(p.param.name); });

}  // namespace
