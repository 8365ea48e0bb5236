// The reference runs: inputs, arguments and every byte the run leaves
// behind, standard output included.
#include <gtest/gtest.h>

#include "e2e.h"
#include "support/exon_forms.h"

namespace {

using e2e::fs::path;

// The reference exon files are two-line files; the same records wrapped as
// FASTA, and compressed, give the same run.
enum class exon_layout { as_given, wrapped_60, wrapped_61_gzip };

// The file is parsed for every layout, but as_given returns its bytes untouched, so that run sees
// exactly the reference input.
std::string exon_text(const path& file, exon_layout layout) {
    const std::string text = e2e::temp_dir::read_file(file);
    const auto records = exon_forms::from_two_line(text);
    switch (layout) {
        case exon_layout::as_given: return text;
        case exon_layout::wrapped_60: return exon_forms::wrapped(records, {60});
        case exon_layout::wrapped_61_gzip:
            return exon_forms::gzip_member(exon_forms::wrapped(records, {61}, true));
    }
    // Reached only by a value outside the enum; it keeps every path returning a string.
    return text;
}

std::string test_name(const ::testing::TestParamInfo<std::tuple<const char*, exon_layout>>& p) {
    // Indexed by the enumerator's integer value, so the order must follow exon_layout: wrapped_60
    // is 1 and picks the second name. A new layout needs its name at the same position.
    static const char* const layout_names[] = {"as_given", "wrapped_60", "wrapped_61_gzip"};
    return std::string(std::get<0>(p.param)) + "_" +
           layout_names[static_cast<int>(std::get<1>(p.param))];
}

class golden : public ::testing::TestWithParam<std::tuple<const char*, exon_layout>> {};

// Splits the one-line argument file on blanks.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST_P(golden, reproduces_every_byte) {
    const auto [case_name, layout] = GetParam();
    const path dir = path(GOLDEN_DIR) / case_name;
    e2e::temp_dir tmp;
    // The copy is called exons.fa in every layout, the gzip one too, so the arguments and the
    // result headers stay the same and the name gives no hint of compression.
    tmp.write("exons.fa", exon_text(dir / "exons.fa", layout));
    tmp.copy_in(dir / "codons.cu", "codons.cu");
    e2e::fs::create_directory(tmp / "run");
    // The reference runs were made one directory below their inputs: the
    // result headers name the exon file ../exons.fa.
    std::vector<std::string> args = split(e2e::temp_dir::read_file(dir / "args"));
    // Only whole words equal to an input name change, so an output name in the arguments still
    // lands in run.
    for (std::string& a : args)
        if (a == "exons.fa" || a == "codons.cu") a = "../" + a;

    e2e::run_result r = e2e::run(tmp / "run", args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, e2e::temp_dir::read_file(dir / "expected" / "stdout"));

    std::vector<std::string> expected;
    for (const auto& e : e2e::fs::directory_iterator(dir / "expected"))
        if (e.path().filename() != "stdout") expected.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    const path run_dir = tmp / "run";
    std::vector<std::string> written;
    for (const auto& e : e2e::fs::directory_iterator(run_dir))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected) << "the run must write exactly the expected files";
    // Walks the expected names only; a surplus file is caught by the list comparison above.
    for (const std::string& name : expected)
        EXPECT_EQ(e2e::temp_dir::read_file(run_dir / name),
                  e2e::temp_dir::read_file(dir / "expected" / name))
            << name << " differs";
}

// Three cases in three layouts make nine tests, such as case1_wrapped_60.
INSTANTIATE_TEST_SUITE_P(
    cases, golden,
    ::testing::Combine(::testing::Values("case1", "case2", "case3"),
                       ::testing::Values(exon_layout::as_given, exon_layout::wrapped_60,
                                         exon_layout::wrapped_61_gzip)),
    test_name);

}  // namespace
