// A study of several samples (-compare BASE ... -report FILE.html): the
// table of every sample's words, the page, and what is refused.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::run_dir;
using e2e::split;

// Three samples of the bundled example: its human codon usage table, NCBI
// code 11 (long layout, no report of its own) and the first 40 records
// under code 2.
struct three_samples {
    // Built with the whole bundled example in place of the default three exons. The run_dir
    // constructor also writes codons.cu, which the human run reads.
    run_dir dir{e2e::temp_dir::read_file(e2e::examples_path("example_exons.fa"))};
    // Makes all three runs in one directory. Their different -f names keep the result files apart,
    // so a test can name them side by side in one -compare.
    three_samples() {
        // The word length has to be common to the samples, since -compare refuses a mixture; -s 3
        // gives each of them 64 words.
        const std::vector<std::string> common = {"-i", "exons.fa", "-s", "3", "-r", "5", "-rs", "1", "-quiet"};
        const std::vector<std::vector<std::string>> runs = {
            {"-cuf", "codons.cu", "-seed", "11", "-numExons", "60", "-f", "human", "-report", "human.html"},
            {"-gc", "11", "-seed", "12", "-numExons", "60", "-lo", "1", "-f", "bact"},
            {"-gc", "2", "-seed", "13", "-numExons", "40", "-f", "mito", "-report", "mito.html"},
        };
        for (const auto& extra : runs) {
            std::vector<std::string> args = common;
            args.insert(args.end(), extra.begin(), extra.end());
            const e2e::run_result r = dir.run(args);
            // ASSERT_ macros return from the enclosing function and so cannot be used in a
            // constructor. A failed run is recorded here, and the remaining runs and the test body
            // still go ahead.
            if (r.status != 0) ADD_FAILURE() << r.out;
        }
    }
};

TEST(compare, one_table_of_every_sample_and_a_page_that_links_their_reports) {
    three_samples s;
    run_dir& dir = s.dir;
    // The name ends in _from so that these reports neither replace human.html and mito.html nor
    // create a bact.html, whose absence the page is expected to mention below.
    for (const char* sample : {"human", "bact", "mito"})
        ASSERT_EQ(dir.run({"-report", std::string(sample) + "_from.html", "-from",
                           std::string(sample) + "_RESULTS_3_RNA_CODE"}).status, 0);
    const e2e::run_result r = dir.run({"-compare", "human_RESULTS_3_RNA_CODE", "bact_RESULTS_3_RNA_CODE",
                                       "mito_RESULTS_3_RNA_CODE", "-report", "study.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "wrote study.html and study.tsv\n");

    // Each sample's rows are those of the report -from makes of its result
    // files, after its name.
    const std::vector<std::string> rows = lines_of(dir.read("study.tsv"));
    // One header line, then 3 samples of 20 result files (4 blocks by 5 classes) with 64 words
    // each: 1 + 3840 = 3841 lines. This has to be an ASSERT because the loop below indexes rows by
    // these numbers.
    ASSERT_EQ(rows.size(), 1u + 3 * 20 * 64);
    EXPECT_EQ(rows[0], "sample\tblock\tclass\tword\treal\tmean\tstd\tz\tp_upper\tp_lower\tp_corrected\tq");
    const std::pair<const char*, const char*> own[] = {
        {"human", "human_from.tsv"}, {"bact", "bact_from.tsv"}, {"mito", "mito_from.tsv"}};
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> report = lines_of(dir.read(own[k].second));
        ASSERT_EQ(report.size(), 1u + 20 * 64);
        // Starts at 1 to pass over the report's own header. The study has a single header, so
        // sample k's row w is at k * 1280 + w: the first bact row is 1281 and the last mito row is
        // 3840.
        for (size_t w = 1; w < report.size(); ++w)
            ASSERT_EQ(rows[k * 20 * 64 + w], std::string(own[k].first) + "\t" + report[w]) << own[k].first << " row " << w;
    }

    const std::string page = dir.read("study.html");
    size_t sections = 0;
    for (size_t at = page.find("<section class=\"heat\""); at != std::string::npos;
         at = page.find("<section class=\"heat\"", at + 1))
        ++sections;
    EXPECT_EQ(sections, 20u);
    EXPECT_NE(page.find("<svg class=\"heatmap\""), std::string::npos);
    EXPECT_NE(page.find("<svg class=\"dendrogram\""), std::string::npos);
    EXPECT_NE(page.find("<a class=\"report\" href=\"human.html\">"), std::string::npos);
    EXPECT_NE(page.find("<a class=\"report\" href=\"mito.html\">"), std::string::npos);
    // The bact run was made without -report, so the page names the two files it looked for instead
    // of giving a link.
    EXPECT_NE(page.find("none found (looked for bact.html and bact_RESULTS_3_RNA_CODE.html)"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(compare, samples_of_one_name_in_two_places_are_named_by_their_base_names) {
    run_dir dir;
    // The two base names below lie in x and y, and these files are there to put both directories
    // in place before the runs.
    dir.write("x/.keep", "");
    dir.write("y/.keep", "");
    for (const char* place : {"x/run", "y/run"})
        ASSERT_EQ(dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "3", "-rs", "1", "-f", place}).status, 0);
    const e2e::run_result r = dir.run({"-compare", "x/run_RESULTS_2_RNA_CODE", "y/run_RESULTS_2_RNA_CODE",
                                       "-report", "study.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> rows = lines_of(dir.read("study.tsv"));
    // Two-letter words number 16, so 1 + 2 * 20 * 16 = 641 lines.
    ASSERT_EQ(rows.size(), 1u + 2 * 20 * 16);
    // Both samples would shorten to "run", so the first column has to keep the whole base name,
    // directory included. The first and last data rows show one sample each.
    EXPECT_EQ(split(rows[1], '\t')[0], "x/run_RESULTS_2_RNA_CODE");
    EXPECT_EQ(split(rows.back(), '\t')[0], "y/run_RESULTS_2_RNA_CODE");
}

TEST(compare, refusals_write_nothing) {
    run_dir dir;
    const std::vector<std::string> base = {"-i", "exons.fa", "-cuf", "codons.cu", "-r", "3", "-rs", "1", "-seed", "5"};
    // A failed ASSERT_EQ in here leaves only the lambda, not the test, so the later runs are still
    // made.
    auto run_with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(dir.run(args).status, 0);
    };
    run_with({"-s", "2", "-f", "a"});
    run_with({"-s", "2", "-f", "b"});
    // This sample and the two after it each differ from a partner in one respect, word length or
    // strand, to set off the matching refusal.
    run_with({"-s", "3", "-f", "three"});
    run_with({"-s", "2", "-lo", "1", "-rc", "0", "-f", "forward"});
    run_with({"-s", "2", "-lo", "1", "-rc", "2", "-f", "reverse"});
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string a = "a_RESULTS_2_RNA_CODE", b = "b_RESULTS_2_RNA_CODE";
    // Status 2 goes with arguments or samples that do not fit together, status 1 with a file that
    // cannot be opened or written.
    const refusal cases[] = {
        {{"-compare", a, b}, 2, "Error: -compare needs -report <file.html>"},
        {{"-compare", a, "-report", "study.html"}, 2,
         "Error: -compare: a study needs the result base names of two or more samples, 1 given"},
        {{"-compare", a, a, "-report", "study.html"}, 2, "Error: -compare: the sample " + a + " is named twice"},
        {{"-compare", a, "three_RESULTS_3_RNA_CODE", "-report", "study.html"}, 2,
         "Error: -compare: the samples count words of different lengths: " + a + " of 2 letters, three_RESULTS_3_RNA_CODE of 3"},
        {{"-compare", "forward_RESULTS_2_RNA_CODE", "reverse_RESULTS_2_RNA_CODE", "-report", "study.html"}, 2,
         "Error: -compare: the samples count different strands: forward_RESULTS_2_RNA_CODE with -rc 0, "
         "reverse_RESULTS_2_RNA_CODE with -rc 2"},
        {{"-compare", a, b, "-from", a, "-report", "study.html"}, 2, "Error: -compare reads the result files it names"},
        {{"-compare", a, "c_RESULTS_2_RNA_CODE", "-report", "study.html"}, 1,
         "Error: result file c_RESULTS_2_RNA_CODE_0_0: cannot be opened"},
        {{"-compare", a, b, "-report", "absent/study.html"}, 1, "Could not write report file absent/study.tsv"},
    };
    for (const refusal& c : cases) {
        const e2e::run_result r = dir.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the output may go on after the message.
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
        // Checked after each case, as they all share the directory and a leftover file would
        // otherwise be blamed on a later one.
        EXPECT_FALSE(dir.exists("study.html") || dir.exists("study.tsv")) << c.message;
    }
    // A sample's result file cut short stops the study before the page is
    // written, and the table is removed.
    const std::string name = b + "_2_4";
    const std::string text = dir.read(name);
    dir.write(name, text.substr(0, text.size() - 10));
    const e2e::run_result r = dir.run({"-compare", a, b, "-report", "study.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Error: result file " + name + ", line 20:", 0), 0u) << r.out;
    EXPECT_FALSE(dir.exists("study.html") || dir.exists("study.tsv"));
}

}  // namespace
