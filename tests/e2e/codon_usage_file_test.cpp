// Codon groups from every source a user may hold: the bundled table, the
// same table in the GCG layout, with U for T or with Windows line ends, and
// the NCBI genetic codes built in (-gc). The same groups drive the same
// chain: every result file, randomised exon file and standard output line is
// the same.
#include <gtest/gtest.h>

#include <map>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::result_names;

// Exchanges happen in the bundled example: a short chain on it.
const std::vector<std::string> chain_args = {"-i",  "exons.fa", "-s",   "4",  "-r",
                                             "2",   "-rs",      "1",    "-f", "run",
                                             "-prg", "rg",      "-seed", "1700000000"};

struct run_outcome {
    int status;
    std::string out;
    std::map<std::string, std::string> files;  // everything written, by name
};

// Runs chain_args plus more in a directory holding the example exons and
// the given files.
run_outcome run_with(const std::map<std::string, std::string>& inputs,
                     const std::vector<std::string>& more) {
    e2e::temp_dir dir;
    dir.copy_in(e2e::examples_path("example_exons.fa"), "exons.fa");
    for (const auto& [name, content] : inputs) dir.write(name, content);
    std::vector<std::string> args = chain_args;
    args.insert(args.end(), more.begin(), more.end());
    const e2e::run_result r = e2e::run(dir.path(), args);
    run_outcome o{r.status, r.out, {}};
    for (const std::string& name : dir.files())
        if (name != "exons.fa" && !inputs.count(name)) o.files[name] = dir.read(name);
    return o;
}

std::string human() { return e2e::human_codon_usage(); }

std::string each_line(const std::string& text, std::string (*f)(const std::string&)) {
    std::string out;
    for (const std::string& line : lines_of(text)) out += f(line) + "\n";
    return out;
}

void expect_same_run(const run_outcome& got, const run_outcome& want) {
    ASSERT_EQ(got.status, 0) << got.out.substr(0, 500);
    ASSERT_EQ(want.status, 0) << want.out.substr(0, 500);
    EXPECT_EQ(got.out, want.out);
    ASSERT_EQ(got.files.size(), want.files.size());
    for (const auto& [name, content] : want.files) {
        auto it = got.files.find(name);
        ASSERT_NE(it, got.files.end()) << name;
        EXPECT_TRUE(it->second == content) << name << " differs";
    }
}

const run_outcome& reference() {
    static const run_outcome r = run_with({{"codons.cu", human()}}, {"-cuf", "codons.cu"});
    return r;
}

TEST(codon_tables, reference_run_exchanges_codons_and_writes_every_file) {
    const run_outcome& r = reference();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.files.size(), 22u);  // twenty result files, two randomised genomes
    EXPECT_EQ(r.out.find("Warning"), std::string::npos);
    std::string real;
    for (const std::string& line : lines_of(e2e::example_exons()))
        real += line[0] == '>' ? ">randomized exon:" + line + "\n" : line + "\n";
    EXPECT_NE(r.files.at("rg_1.fas"), real) << "no codon was exchanged";
}

TEST(codon_tables, standard_genetic_code_runs_as_the_bundled_table) {
    expect_same_run(run_with({}, {"-gc", "1"}), reference());
}

TEST(codon_tables, gcg_layout_runs_as_the_bundled_table) {
    expect_same_run(
        run_with({{"human.cut", e2e::temp_dir::read_file(e2e::data_path("human.cut"))}},
                 {"-cuf", "human.cut"}),
        reference());
}

TEST(codon_tables, rna_codons_run_as_dna_codons) {
    const std::string rna = each_line(human(), [](const std::string& line) {
        std::string l = line;
        if (l.find('\t') != std::string::npos)
            for (size_t k = 0; k < 3; ++k)
                if (l[k] == 'T') l[k] = 'U';
        return l;
    });
    ASSERT_NE(rna, human());
    expect_same_run(run_with({{"codons.cu", rna}}, {"-cuf", "codons.cu"}), reference());
}

TEST(codon_tables, windows_line_ends_run_as_unix_ones) {
    const std::string crlf = each_line(human(), [](const std::string& l) { return l + "\r"; });
    expect_same_run(run_with({{"codons.cu", crlf}}, {"-cuf", "codons.cu"}), reference());
    // The empirical table from a Windows template is the one from its Unix copy.
    const run_outcome a = run_with({{"codons.cu", crlf}}, {"-cuf", "codons.cu", "-cec"});
    const run_outcome b = run_with({{"codons.cu", human()}}, {"-cuf", "codons.cu", "-cec"});
    expect_same_run(a, b);
    EXPECT_TRUE(a.files.count("codons.cu_EMPIRICAL"));
}

// A table that leaves codons unlisted says so in one line, and the run goes
// on; those codons are never exchanged.
TEST(codon_tables, unlisted_codons_give_one_warning_line) {
    std::string table = human();
    const std::string w = "W 1\nTGG\t1.000000\n";
    table.replace(table.find(w), w.size(), "W 0\n");
    const run_outcome r = run_with({{"codons.cu", table}}, {"-cuf", "codons.cu"});
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
    size_t warnings = 0;
    for (const std::string& line : lines_of(r.out))
        if (line.rfind("Warning", 0) == 0) {
            ++warnings;
            EXPECT_EQ(line, "Warning: codon usage file codons.cu lists 1 of the 64 codons in no "
                            "group (TGG): it is never exchanged");
        }
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(r.out.substr(0, 8), "Warning:") << "the warning comes before the exons are read";
}

// -gc 2 with -cec: the vertebrate mitochondrial groups with the measured
// frequencies, written beside the result files; read back with -cuf it
// gives the same run.
TEST(codon_tables, measured_table_of_a_genetic_code_is_written_beside_the_results) {
    const run_outcome gc = run_with({}, {"-gc", "2", "-cec"});
    ASSERT_EQ(gc.status, 0) << gc.out.substr(0, 500);
    ASSERT_TRUE(gc.files.count("run_gc2_EMPIRICAL"));
    const std::string table = gc.files.at("run_gc2_EMPIRICAL");
    std::vector<std::string> headers;
    for (const std::string& line : lines_of(table))
        if (line.find('\t') == std::string::npos) headers.push_back(line);
    EXPECT_EQ(headers, (std::vector<std::string>{"A 4", "C 2", "D 2", "E 2", "F 2", "G 4", "H 2",
                                                 "I 2", "K 2", "L 6", "M 2", "N 2", "P 4", "Q 2",
                                                 "R 4", "S 6", "T 4", "V 4", "W 2", "Y 2", "* 4"}));
    EXPECT_NE(table.find("M 2\nATA\t"), std::string::npos);
    EXPECT_NE(table.find("* 4\nAGA\t"), std::string::npos);

    run_outcome back = run_with({{"gc2.cu", table}}, {"-cuf", "gc2.cu"});
    run_outcome plain = run_with({}, {"-gc", "2"});
    expect_same_run(back, plain);
}

}  // namespace
