// Several analyses in one run ("-s 2-4", "-s 2,4", "-rc 0,1"): every
// analysis's twenty result files are those of a separate run of its word
// length and strands with the same seed, however the genomes are made (one
// chain, several, parts merged, with a burn-in), the randomised exon files
// are written once, and the lists are refused where they cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixtures.h"

namespace {

using file_map = std::map<std::string, std::string>;

// The first 30 exons of the bundled example and the human codon usage table.
struct analyses_dir : e2e::temp_dir {
    analyses_dir() {
        copy_in(e2e::examples_path("example_exons.fa"), "exons.fa");
        copy_in(e2e::examples_path("human.cu"), "codons.cu");
    }
    e2e::run_result run(const std::vector<std::string>& args) const {
        return e2e::run(path(), e2e::with({"-i", "exons.fa", "-cuf", "codons.cu", "-numExons", "30",
                                           "-rs", "1", "-r", "5", "-seed", "1700000000"},
                                          args));
    }
    // Every file but the inputs and the parts, by name.
    file_map outputs() const {
        file_map f;
        for (const std::string& name : temp_dir::files())
            if (name != "exons.fa" && name != "codons.cu" && name.find(".part") == std::string::npos)
                f[name] = read(name);
        return f;
    }
};

struct analyses_case {
    const char* name;
    std::vector<std::string> lengths;  // the -s of each separate run
    std::vector<std::string> strands;  // the -rc of each separate run
    std::string s, rc;                 // the lists of the run of all
    std::vector<std::string> options;  // of every run
    int parts = 0;                     // the run of all as this many -chain parts, merged
};

void PrintTo(const analyses_case& c, std::ostream* os) { *os << c.name; }

class analyses_test : public ::testing::TestWithParam<analyses_case> {};

TEST_P(analyses_test, give_each_analysis_the_files_of_its_own_run) {
    const analyses_case& c = GetParam();
    analyses_dir separate;
    std::string first_out;
    for (const std::string& n : c.lengths)
        for (const std::string& rc : c.strands) {
            // Each separate run has the -prg files to itself.
            for (const std::string& name : separate.files())
                if (name.rfind("genomes_", 0) == 0) std::filesystem::remove(separate / name);
            // Parts are the chains of one run on one machine.
            std::vector<std::string> args = e2e::with({"-s", n, "-rc", rc, "-f", "x"}, c.options);
            if (c.parts > 0) args = e2e::with(args, {"-chains", std::to_string(c.parts)});
            const e2e::run_result r = separate.run(args);
            ASSERT_EQ(r.status, 0) << r.out;
            if (first_out.empty()) first_out = r.out;
        }
    analyses_dir all;
    if (c.parts == 0) {
        const e2e::run_result r = all.run(e2e::with({"-s", c.s, "-rc", c.rc, "-f", "x"}, c.options));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, first_out) << "standard output is that of the first analysis's run";
    } else {
        std::vector<std::string> merge = {"-merge"};
        for (int k = 0; k < c.parts; ++k) {
            std::string part = "p";
            part += std::to_string(k);
            const e2e::run_result r = all.run(e2e::with(
                {"-s", c.s, "-rc", c.rc, "-chains", std::to_string(c.parts), "-chain", std::to_string(k), "-f", part},
                c.options));
            ASSERT_EQ(r.status, 0) << r.out;
            merge.push_back(part + ".part");
        }
        const e2e::run_result m = e2e::run(all.path(), e2e::with(merge, {"-f", "x"}));
        ASSERT_EQ(m.status, 0) << m.out;
    }
    const file_map want = separate.outputs(), got = all.outputs();
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, content] : want) {
        ASSERT_TRUE(got.count(name)) << name << " is missing";
        EXPECT_TRUE(got.at(name) == content) << name << " differs from its separate run's";
    }
    size_t results = 0;
    for (const auto& [name, content] : want) results += name.find("_RESULTS_") != std::string::npos;
    EXPECT_EQ(results, 20 * c.lengths.size() * c.strands.size());
}

INSTANTIATE_TEST_SUITE_P(
    lists, analyses_test,
    ::testing::Values(
        analyses_case{"lengths", {"2", "4"}, {"0"}, "2,4", "0", {}},
        analyses_case{"range_and_strands", {"2", "3", "4"}, {"0", "1"}, "2-4", "0,1", {}},
        analyses_case{"one_length_both_strands_long_layout", {"3"}, {"0", "1"}, "3", "0,1", {"-lo", "1"}},
        analyses_case{"two_chains_randomised_exons_written_once", {"2", "3"}, {"1"}, "2-3", "1",
                      {"-chains", "2", "-prg", "genomes"}},
        analyses_case{"parts_merged", {"2", "3"}, {"0", "1"}, "2,3", "0,1", {}, 2},
        analyses_case{"parts_with_burn_in_and_attempts", {"2", "4"}, {"1"}, "2,4", "1",
                      {"-burnin", "1", "-attempts", "20000"}, 3}),
    [](const testing::TestParamInfo<analyses_case>& p) { return std::string(p.param.name); });

// A single -rc value keeps its meaning: -rc 2 counts both strands under the
// _RNA_CODE names, and a list takes only 0 and 1 (2 and 0 would share names).
TEST(analyses, refuse_lists_they_cannot_read_and_write_nothing) {
    analyses_dir dir;
    struct row {
        std::vector<std::string> args;
        const char* message;
    };
    const row rows[] = {
        {{"-s", "8-2"}, "Error: -s 8-2: the range 8-2 runs backwards"},
        {{"-s", "4,4"}, "Error: -s 4,4: 4 is named twice"},
        {{"-s", "2-4,3"}, "Error: -s 2-4,3: 3 is named twice"},
        {{"-s", "2-16"}, "Error: -s 2-16: 16 is out of range; -s takes a whole number from 1 to 15, or a "
                         "list of them and ranges such as 4,6,8 or 2-8"},
        {{"-s", "2,x"}, "Error: -s 2,x: \"x\" is not a whole number or a range"},
        {{"-s", "2,"}, "Error: -s 2,: \"\" is not a whole number or a range"},
        {{"-rc", "0,2"}, "Error: -rc 0,2: a list of -rc values holds 0 (one strand) and 1 (both strands) only"},
        {{"-rc", "1,1"}, "Error: -rc 1,1: 1 is named twice"},
    };
    for (const row& r : rows) {
        const e2e::run_result run = dir.run(e2e::with(r.args, {"-f", "x"}));
        EXPECT_EQ(run.status, 2) << r.message;
        EXPECT_NE(run.out.find(r.message), std::string::npos) << run.out;
        EXPECT_TRUE(dir.outputs().empty()) << r.message;
    }
    // The last -s given holds, a list or a single value.
    ASSERT_EQ(dir.run({"-s", "2,3", "-s", "2", "-f", "y"}).status, 0);
    ASSERT_EQ(dir.outputs().size(), 20u);
    EXPECT_TRUE(dir.exists("y_RESULTS_2_RNA_CODE_0_0"));
}

// The parts of one run carry the same analyses, burn-in and attempts; a
// part of another is named with the field that differs.
TEST(analyses, parts_of_other_analyses_or_burn_in_do_not_merge) {
    analyses_dir dir;
    const auto part = [&](const std::string& name, const std::vector<std::string>& args, int chain) {
        const e2e::run_result r = dir.run(e2e::with(args, {"-chains", "2", "-chain", std::to_string(chain), "-f", name}));
        EXPECT_EQ(r.status, 0) << r.out;
        return name + ".part";
    };
    const std::string a = part("a", {"-s", "2,3"}, 0), b = part("b", {"-s", "2"}, 1),
                      c = part("c", {"-s", "2,3", "-burnin", "1"}, 1);
    const e2e::run_result lengths = e2e::run(dir.path(), {"-merge", a, b, "-f", "m"});
    EXPECT_EQ(lengths.status, 2);
    EXPECT_NE(lengths.out.find("its analyses is -s 2 -rc 0, there -s 2 -rc 0 -s 3 -rc 0"), std::string::npos)
        << lengths.out;
    const e2e::run_result burnin = e2e::run(dir.path(), {"-merge", a, c, "-f", "m"});
    EXPECT_EQ(burnin.status, 2);
    EXPECT_NE(burnin.out.find("its -burnin is 1, there 0"), std::string::npos) << burnin.out;
    EXPECT_FALSE(dir.exists("m_RESULTS_2_RNA_CODE_0_0"));
}

}  // namespace

namespace {

// A report on several analyses: a page and table per analysis, each table
// that of a separate run's report, and an index page at the name given that
// links every page and table.
TEST(analyses, report_a_page_each_and_an_index_linking_them) {
    analyses_dir all, one;
    const e2e::run_result r = all.run({"-s", "2,3", "-rc", "0,1", "-f", "x", "-report", "page.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string index = all.read("page.html");
    for (const char* name : {"2_RNA_CODE", "2_DNA_CODE", "3_RNA_CODE", "3_DNA_CODE"}) {
        std::string page = "page_";
        page += name;
        const std::string link = "<a href=\"" + page;
        EXPECT_NE(index.find(link + ".html\">"), std::string::npos) << page;
        EXPECT_NE(index.find(link + ".tsv\">"), std::string::npos) << page;
        std::string title = "x_RESULTS_";
        title += name;
        EXPECT_NE(all.read(page + ".html").find(title), std::string::npos) << page;
    }
    EXPECT_FALSE(all.exists("page.tsv"));
    ASSERT_EQ(one.run({"-s", "3", "-rc", "1", "-f", "x", "-report", "alone.html"}).status, 0);
    EXPECT_TRUE(one.read("alone.tsv") == all.read("page_3_DNA_CODE.tsv"));
}

}  // namespace

namespace {

// Samples of runs of several analyses, named by their -f values: a study of
// each analysis, its table that of the study of those result bases named
// one by one, and the index page linking them; samples that hold other
// analyses are refused.
TEST(analyses, compare_a_study_each_of_samples_named_by_their_f_value) {
    analyses_dir dir;
    for (const char* sample : {"a", "b"})
        ASSERT_EQ(dir.run({"-s", "2,3", "-f", sample, "-seed", sample[0] == 'a' ? "5" : "6"}).status, 0);
    const e2e::run_result r = e2e::run(dir.path(), {"-compare", "a", "b", "-report", "study.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "wrote study_2_RNA_CODE.html and study_2_RNA_CODE.tsv\n"
              "wrote study_3_RNA_CODE.html and study_3_RNA_CODE.tsv\n"
              "wrote study.html\n");
    const std::string index = dir.read("study.html");
    EXPECT_NE(index.find("<a href=\"study_2_RNA_CODE.html\">"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"study_3_RNA_CODE.tsv\">"), std::string::npos);
    ASSERT_EQ(e2e::run(dir.path(), {"-compare", "a_RESULTS_3_RNA_CODE", "b_RESULTS_3_RNA_CODE", "-report", "one.html"})
                  .status,
              0);
    EXPECT_TRUE(dir.read("one.tsv") == dir.read("study_3_RNA_CODE.tsv"));

    ASSERT_EQ(dir.run({"-s", "2", "-f", "c"}).status, 0);
    const e2e::run_result other = e2e::run(dir.path(), {"-compare", "a", "c", "-report", "mixed.html"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.out.find("Error: -compare: the samples hold different analyses: a 2_RNA_CODE, 3_RNA_CODE; "
                             "c 2_RNA_CODE"),
              std::string::npos)
        << other.out;
    EXPECT_FALSE(dir.exists("mixed.html"));
}

}  // namespace
