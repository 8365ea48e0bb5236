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
    run_dir dir{e2e::example_exons()};
    three_samples() {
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
            if (r.status != 0) ADD_FAILURE() << r.out;
        }
    }
};

TEST(compare, one_table_of_every_sample_and_a_page_that_links_their_reports) {
    three_samples s;
    run_dir& dir = s.dir;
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
    ASSERT_EQ(rows.size(), 1u + 3 * 20 * 64);
    // The study's columns: the sample's name, then the report's.
    EXPECT_EQ(rows[0], "sample\t" + lines_of(dir.read("human_from.tsv"))[0]);
    const std::pair<const char*, const char*> own[] = {
        {"human", "human_from.tsv"}, {"bact", "bact_from.tsv"}, {"mito", "mito_from.tsv"}};
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> report = lines_of(dir.read(own[k].second));
        ASSERT_EQ(report.size(), 1u + 20 * 64);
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
    EXPECT_NE(page.find("none found (looked for bact.html and bact_RESULTS_3_RNA_CODE.html)"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// A name that reads as a link with a scheme ("javascript:...") is linked as
// the file it is: the report's link to its TSV and the study's link to the
// sample's report start with "./", so that a click opens the file and runs
// nothing.
TEST(compare, a_name_that_reads_as_a_script_link_is_linked_as_a_file) {
    run_dir dir;
    const std::string base = "javascript:alert(1);x";
    const std::vector<std::string> common = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "3",
                                             "-rs", "1", "-seed", "5", "-quiet"};
    ASSERT_EQ(dir.run(e2e::with(common, {"-f", base, "-report", base + ".html"})).status, 0);
    ASSERT_EQ(dir.run(e2e::with(common, {"-f", "plain"})).status, 0);
    const std::string page = dir.read(base + ".html");
    EXPECT_NE(page.find("<a class=\"tsv\" href=\"./javascript:alert(1);x.tsv\">"), std::string::npos);
    EXPECT_EQ(page.find("href=\"javascript:"), std::string::npos);
    const e2e::run_result r = dir.run({"-compare", base + "_RESULTS_2_RNA_CODE", "plain_RESULTS_2_RNA_CODE",
                                       "-report", "study.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string study = dir.read("study.html");
    EXPECT_NE(study.find("<a class=\"report\" href=\"./javascript:alert(1);x.html\">"), std::string::npos);
    EXPECT_EQ(study.find("href=\"javascript:"), std::string::npos);
}

// A table as a reader that goes by the header sees it: each row's fields by
// column name. A row of another field count than its header fails here, as
// it would shift every label in a reader that takes the first fields as the
// row's index.
struct named_table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    size_t column(const std::string& name) const {
        for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k] == name) return k;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
};

named_table read_table(const std::vector<std::string>& lines, size_t header_at) {
    named_table t;
    t.columns = split(lines.at(header_at), '\t');
    for (size_t k = header_at + 1; k < lines.size(); ++k) {
        t.rows.push_back(split(lines[k], '\t'));
        EXPECT_EQ(t.rows.back().size(), t.columns.size()) << "line " << k + 1 << ": " << lines[k];
    }
    return t;
}

// The word of a code: letters A, T, G, C for the digits 0 to 3 in base 4.
std::string word_of(size_t code, size_t n) {
    std::string w(n, 'A');
    for (size_t k = 0; k < n; ++k, code /= 4) w[n - 1 - k] = "ATGC"[code % 4];
    return w;
}

TEST(compare, every_table_has_its_header_s_fields_in_every_row) {
    three_samples s;
    run_dir& dir = s.dir;
    ASSERT_EQ(dir.run({"-compare", "human_RESULTS_3_RNA_CODE", "bact_RESULTS_3_RNA_CODE",
                       "mito_RESULTS_3_RNA_CODE", "-report", "study.html"}).status, 0);
    const size_t words = 64;

    // The study: sample, block, class and word where their names say, in
    // sample, block, class and word order.
    const named_table study = read_table(lines_of(dir.read("study.tsv")), 0);
    ASSERT_EQ(study.rows.size(), 3 * 20 * words);
    const char* names[] = {"human", "bact", "mito"};
    const size_t sample = study.column("sample"), block = study.column("block"), cls = study.column("class"),
                 word = study.column("word"), real = study.column("real");
    for (size_t k = 0; k < study.rows.size(); ++k) {
        const std::vector<std::string>& row = study.rows[k];
        if (row.size() != study.columns.size()) continue;
        const size_t table = k / words % 20;
        ASSERT_EQ(row[sample], names[k / (20 * words)]) << "row " << k + 1;
        ASSERT_EQ(row[block], std::to_string(table / 5)) << "row " << k + 1;
        ASSERT_EQ(row[cls], std::to_string(table % 5)) << "row " << k + 1;
        ASSERT_EQ(row[word], word_of(k % words, 3)) << "row " << k + 1;
        ASSERT_EQ(row[real].find_first_not_of("0123456789"), std::string::npos) << "row " << k + 1;
    }

    // A run's own report table: the same columns but the sample's.
    const named_table report = read_table(lines_of(dir.read("human.tsv")), 0);
    EXPECT_EQ(std::vector<std::string>(study.columns.begin() + 1, study.columns.end()), report.columns);
    ASSERT_EQ(report.rows.size(), 20 * words);
    for (size_t k = 0; k < report.rows.size(); ++k) {
        if (report.rows[k].size() != report.columns.size()) continue;
        ASSERT_EQ(report.rows[k][report.column("word")], word_of(k % words, 3)) << "row " << k + 1;
    }

    // The short layout's word lines under its column header; the long
    // layout's (no header) are the word, the real count, the five genomes'
    // counts and the four statistics.
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            const std::string suffix = "_RESULTS_3_RNA_CODE_" + std::to_string(b) + "_" + std::to_string(c);
            const named_table short_file = read_table(lines_of(dir.read("human" + suffix)), 3);
            EXPECT_EQ(short_file.columns, (std::vector<std::string>{"nmer", "Nreal", "pval", "Nrand", "std", "Zscore"}));
            ASSERT_EQ(short_file.rows.size(), words);
            for (size_t k = 0; k < words; ++k)
                EXPECT_EQ(short_file.rows[k][0], word_of(k, 3));
            const std::vector<std::string> long_file = lines_of(dir.read("bact" + suffix));
            ASSERT_EQ(long_file.size(), 3 + words);
            for (size_t k = 0; k < words; ++k) {
                const std::vector<std::string> f = split(long_file[3 + k], '\t');
                ASSERT_EQ(f.size(), 2u + 5 + 4) << long_file[3 + k];
                EXPECT_EQ(f[0], word_of(k, 3));
            }
        }
}

TEST(compare, each_sample_s_settings_from_its_result_files_and_its_own_report) {
    three_samples s;
    run_dir& dir = s.dir;
    // A report beside bact's result files, but of another run (G = 4).
    ASSERT_EQ(dir.run({"-i", "exons.fa", "-s", "3", "-r", "4", "-rs", "1", "-gc", "11", "-quiet", "-f", "other",
                       "-report", "bact.html"}).status, 0);
    ASSERT_EQ(dir.run({"-compare", "human_RESULTS_3_RNA_CODE", "bact_RESULTS_3_RNA_CODE", "mito_RESULTS_3_RNA_CODE",
                       "-report", "study.html"}).status, 0);
    const std::string page = dir.read("study.html");
    const size_t table = page.find("<table class=\"settings\">");
    ASSERT_NE(table, std::string::npos);
    const std::string settings = page.substr(table, page.find("</table>", table) - table);
    auto row_of = [&settings](const std::string& sample) {
        const size_t at = settings.find("<tr><td class=\"w\">" + sample + "</td>");
        if (at == std::string::npos) return std::string();
        return settings.substr(at, settings.find("</tr>", at) - at);
    };
    const std::string human = row_of("human"), bact = row_of("bact"), mito = row_of("mito");
    // From the sample's report: the codon table or code, the exons (and the
    // -numExons limit), the rounds, the seeds and the command line.
    EXPECT_NE(human.find("<td>codons.cu: "), std::string::npos) << human;
    EXPECT_NE(human.find("<td>60 (-numExons 60)</td>"), std::string::npos) << human;
    EXPECT_NE(human.find("-seed 11"), std::string::npos) << human;
    EXPECT_NE(mito.find("<td>NCBI genetic code 2 (-gc)</td>"), std::string::npos) << mito;
    EXPECT_NE(mito.find("<td>40 (-numExons 40)</td>"), std::string::npos) << mito;
    EXPECT_NE(mito.find("<td>1 of "), std::string::npos) << mito;  // rounds per genome
    EXPECT_NE(mito.find("<code>"), std::string::npos) << mito;
    // A report of another run is not taken for the sample's: what the long
    // layout records (strands) is shown, the rest is not recorded.
    EXPECT_NE(bact.find("its report is of another run (G = 4 there, 5 in the result files): not used"),
              std::string::npos) << bact;
    EXPECT_NE(bact.find("<td>forward only</td>"), std::string::npos) << bact;
    EXPECT_NE(bact.find("not recorded"), std::string::npos) << bact;
    EXPECT_EQ(bact.find("NCBI genetic code"), std::string::npos) << bact;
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
    auto run_with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(dir.run(args).status, 0);
    };
    run_with({"-s", "2", "-f", "a"});
    run_with({"-s", "2", "-f", "b"});
    run_with({"-s", "3", "-f", "three"});
    run_with({"-s", "2", "-lo", "1", "-rc", "0", "-f", "forward"});
    run_with({"-s", "2", "-lo", "1", "-rc", "2", "-f", "reverse"});
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string a = "a_RESULTS_2_RNA_CODE", b = "b_RESULTS_2_RNA_CODE";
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
        // A tab in a sample's name would break the study's rows; a page
        // over a sample's result file would replace it.
        {{"-compare", a, "b\tx", "-report", "study.html"}, 2,
         "Error: -compare \"b\\tx\": the name holds a control character (0x09)"},
        {{"-compare", a, b, "-report", a + "_1_2"}, 2,
         "Error: the study page " + a + "_1_2 is the result file " + a + "_1_2, an input of this run: refusing"},
        {{"-report", b + "_0_0", "-from", b}, 2,
         "Error: the report " + b + "_0_0 is the result file " + b + "_0_0, an input of this run: refusing"},
        // A sample named by its run's -f value as well as by its base name.
        {{"-compare", a, "a", "-report", "study.html"}, 2,
         "Error: -compare: the sample " + a + " is named twice (as a)"},
        {{"-compare", a, "c", "-report", "study.html"}, 1,
         "Error: result file c_0_0: cannot be opened: No such file or directory; nor is there a set "
         "c_RESULTS_<n>_<RNA|DNA>_CODE_0_0 of a run with -f c; result files in .: a_RESULTS_2_RNA_CODE, "
         "b_RESULTS_2_RNA_CODE, forward_RESULTS_2_RNA_CODE, reverse_RESULTS_2_RNA_CODE, "
         "three_RESULTS_3_RNA_CODE"},
    };
    for (const refusal& c : cases) {
        const e2e::run_result r = dir.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
        EXPECT_FALSE(dir.exists("study.html") || dir.exists("study.tsv")) << c.message;
    }
    for (const std::string& name : {a + "_1_2", b + "_0_0"}) EXPECT_EQ(dir.read(name).rfind("infile=", 0), 0u) << name;
    // The samples named by their runs' -f values: the study of their sets.
    ASSERT_EQ(dir.run({"-compare", a, b, "-report", "whole.html"}).status, 0);
    const e2e::run_result by_f = dir.run({"-compare", "a", "b", "-report", "short.htm"});
    ASSERT_EQ(by_f.status, 0) << by_f.out;
    EXPECT_EQ(by_f.out, "wrote short.htm and short.tsv\n");
    EXPECT_EQ(dir.read("short.tsv"), dir.read("whole.tsv"));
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

// Under a limit on the address space a study either ends whole or is
// refused before it reads a table, by its memory check, never by running
// out part way; and more room never makes it fail.
TEST(compare_memory, a_study_under_a_limit_is_refused_by_its_check_or_ends_whole) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#endif
    run_dir dir{e2e::example_exons()};
    for (const char* name : {"a", "b", "c"}) {
        const e2e::run_result r = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-s", "7", "-r", "2", "-rs",
                                           "1", "-numExons", "20", "-seed", "5", "-quiet", "-f", name});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const std::vector<std::string> samples = dir.files();
    auto study_under = [&](rlim_t limit) {
        e2e::run_options opt;
        opt.address_space_limit = limit;
        const e2e::run_result r = e2e::run(dir.path(), {"-compare", "a", "b", "c", "-report", "st.html"}, opt);
        EXPECT_EQ(r.signal, 0) << "limit " << limit;
        if (r.status == 0) {
            EXPECT_TRUE(dir.exists("st.html") && dir.exists("st.tsv")) << "limit " << limit;
            std::filesystem::remove(dir.path() / "st.html");
            std::filesystem::remove(dir.path() / "st.tsv");
            return true;
        }
        const std::vector<std::string> lines = lines_of(r.out);
        EXPECT_EQ(r.status, 2) << "limit " << limit << "\n" << r.out;
        EXPECT_TRUE(!lines.empty() && lines.back().rfind("Error: -compare: the study of 3 samples of words of 7 "
                                                         "letters needs ", 0) == 0)
            << "limit " << limit << ": " << r.out;
        EXPECT_EQ(dir.files(), samples) << "limit " << limit;
        return false;
    };
    rlim_t too_small = 24u << 20, enough = 256u << 20;
    ASSERT_FALSE(study_under(too_small));
    ASSERT_TRUE(study_under(enough));
    constexpr rlim_t step = 256u << 10;
    while (enough - too_small > step) {
        const rlim_t mid = too_small + (enough - too_small) / 2;
        (study_under(mid) ? enough : too_small) = mid;
    }
    for (rlim_t above = 2u << 20; above <= (32u << 20); above += 2u << 20)
        EXPECT_TRUE(study_under(enough + above)) << "limit " << enough + above;
}
