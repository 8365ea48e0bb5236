// The report from the result files of an earlier run (-report FILE -from
// BASE): what it writes, and what it refuses.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::result_names;
using e2e::run_dir;
using e2e::split;

// Callers overwrite entries by position: args[5] is the value of -s and args[11] the value of -f.
// An option added or moved ahead of them shifts those positions, so new ones belong at the end.
std::vector<std::string> run_args(const std::string& n, const std::string& G, const std::string& layout) {
    return {"-i", "exons.fa", "-cuf", "codons.cu", "-s", n, "-r", G, "-rs", "1",
            "-f", "run", "-seed", "1700000000", "-lo", layout};
}

TEST(report_from_files, writes_page_and_table_and_leaves_the_results_alone) {
    for (const char* layout : {"0", "1"}) {
        // A fresh directory per layout, because both runs use -f run and would write the same file
        // names.
        run_dir dir;
        ASSERT_EQ(dir.run(run_args("3", "5", layout)).status, 0);
        std::vector<std::string> before;
        // The contents are kept from before the report is made and compared at the end of the
        // loop, to show that reading a result set changes none of its files.
        for (const std::string& name : result_names("run_RESULTS_3_RNA_CODE")) before.push_back(dir.read(name));

        e2e::run_result r = dir.run({"-report", "page.html", "-from", "run_RESULTS_3_RNA_CODE"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "wrote page.html and page.tsv\n");
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> rows = lines_of(dir.read("page.tsv"));
        // One heading row, then 20 tables (4 blocks of 5 frame classes) of 4^3 = 64 words, which
        // makes 1281 rows.
        ASSERT_EQ(rows.size(), 1u + 20 * 64);
        // The TSV's columns against the result file of its table.
        const std::vector<std::string> file = lines_of(dir.read("run_RESULTS_3_RNA_CODE_2_3"));
        // The short layout has four lines ahead of its words, the long one three. Besides being
        // the offset of the first word line, the number serves below as the layout flag: header ==
        // 4 means short.
        const size_t header = std::string(layout) == "0" ? 4 : 3;
        for (size_t w = 0; w < 64; ++w) {
            // Tables follow one another by block, then by frame class. File _2_3 is therefore
            // table 2 * 5 + 3 = 13, and its first word is in row 1 + 13 * 64 = 833.
            const std::vector<std::string> t = split(rows[1 + 13 * 64 + w], '\t');
            const std::vector<std::string> f = split(file[header + w], '\t');
            ASSERT_EQ(t.size(), 25u);
            EXPECT_EQ(t[0] + t[1], "23");
            EXPECT_EQ(t[2], f[0]);
            EXPECT_EQ(t[3], f[1]);
            // Counted from the end, because the long layout puts one count per random genome
            // between the real count and the p-value. With five genomes the p-value is f[7] of 11
            // fields there and f[2] of 6 in the short layout; the last four columns are the same
            // in both.
            EXPECT_EQ(t[7], f[f.size() - 4]) << "p_upper";
            // Comparing two truth values demands both directions: NA in the short layout and a
            // value in the long one. The checks of t[13] and t[19] work the same way.
            EXPECT_EQ(t[8] == "NA", header == 4) << "p_lower is known from the long layout only";
            EXPECT_NE(t[9], "NA");
            EXPECT_NE(t[10], "NA");
            EXPECT_EQ(t[11] + t[12], "NANA") << "result files keep no chains: no ESS, no R-hat";
            EXPECT_EQ(t[13] == "NA", header == 4) << "p_corrected_lower needs the lower tail's genomes";
            EXPECT_EQ(t[19] == "NA", header == 4) << "p_two_sided needs both tails";
            EXPECT_NE(t[23], "NA") << "log2_ratio";
            EXPECT_EQ(t[24], "NA") << "mcse_mean needs an ESS";
        }
        const std::string page = dir.read("page.html");
        // Each layout has to be named on the page made from it, which tells a reader why some
        // columns are NA.
        EXPECT_NE(page.find(header == 4 ? "short layout" : "long layout"), std::string::npos);
        EXPECT_EQ(page.find("<script"), std::string::npos);
        // result_names is called again with the same base, so index k means the same file as when
        // the contents were saved.
        for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(dir.read(result_names("run_RESULTS_3_RNA_CODE")[k]), before[k]);
    }
}

TEST(report_from_files, page_of_n8_stays_small) {
    // 65,536 words a table: the plots bin their points.
    run_dir dir(e2e::example_exons());
    ASSERT_EQ(dir.run(run_args("8", "2", "0")).status, 0);
    ASSERT_EQ(dir.run({"-report", "page.html", "-from", "run_RESULTS_8_RNA_CODE"}).status, 0);
    const std::string page = dir.read("page.html");
    // 5u << 20 is 5 MiB, or 5,242,880 bytes, for a page about 20 tables of 4^8 = 65,536 words. The
    // full list of 1,310,720 word rows belongs to the TSV, whose size is checked below.
    EXPECT_LT(page.size(), 5u << 20);
    // The closing quote is left out of the search text on purpose, so that a class attribute with
    // further names after this one is found too.
    EXPECT_EQ(page.find("class=\"pts"), std::string::npos);  // no point per word
    EXPECT_EQ(lines_of(dir.read("page.tsv")).size(), 1u + 20 * 65536);
}

TEST(report_from_files, takes_the_runs_f_value_and_names_what_exists) {
    // -from run: the one set a run with -f run wrote, the report that of
    // its whole base name; a page named .htm has its table in place of .htm.
    run_dir dir;
    // Puts runs/ in place before a run whose -f value lies inside it; the name starts with a dot
    // and does not look like a result file.
    dir.write("runs/.keep", "");
    std::vector<std::string> args = run_args("2", "3", "0");
    args[11] = "runs/x";
    ASSERT_EQ(dir.run(args).status, 0);
    // The report by full base name is the reference for the one by -f value: the two tables must
    // be equal byte for byte, and the pages equal once the table's name is evened out.
    ASSERT_EQ(dir.run({"-report", "whole.html", "-from", "runs/x_RESULTS_2_RNA_CODE"}).status, 0);
    e2e::run_result r = dir.run({"-report", "short.htm", "-from", "runs/x"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "wrote short.htm and short.tsv\n");
    EXPECT_FALSE(dir.exists("short.htm.tsv"));
    EXPECT_EQ(dir.read("short.tsv"), dir.read("whole.tsv"));
    // The pages differ only in the name of the table they link.
    std::string page = dir.read("short.htm");
    // Both names are nine characters long, so the replacement keeps all later offsets. The search
    // may resume at the same position because the new text does not contain the old one, and so
    // the loop ends.
    for (size_t at = page.find("short.tsv"); at != std::string::npos; at = page.find("short.tsv", at))
        page.replace(at, 9, "whole.tsv");
    EXPECT_EQ(page, dir.read("whole.html"));

    // The message is matched as the beginning of the output, so a case may stop short of the full
    // text, as the last one does.
    struct refusal {
        std::string from;
        int status;
        std::string message;
    };
    // The three cases differ in what the directory part leads to: a directory with another set in
    // it, a directory that does not exist, and the working directory, where no set lies because
    // the run wrote its files under runs/.
    const refusal cases[] = {
        // A name of nothing: the result files that are there.
        {"runs/y", 1,
         "Error: result file runs/y_0_0: cannot be opened: No such file or directory; nor is there a "
         "set runs/y_RESULTS_<n>_<RNA|DNA>_CODE_0_0 of a run with -f runs/y; result files in runs/: "
         "runs/x_RESULTS_2_RNA_CODE\n"},
        {"none/x", 1,
         "Error: result file none/x_0_0: cannot be opened: No such file or directory; the directory "
         "none/ is missing\n"},
        {"x", 1, "Error: result file x_0_0: cannot be opened: No such file or directory; nor is there a "
                 "set x_RESULTS_<n>_<RNA|DNA>_CODE_0_0 of a run with -f x; . holds no result files"},
    };
    for (const refusal& c : cases) {
        r = dir.run({"-report", "page.html", "-from", c.from});
        EXPECT_EQ(r.status, c.status) << c.from;
        // rfind with position 0 can match at the very start only, so this is a test for a prefix.
        // The errors are expected on standard output, not standard error.
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
        EXPECT_FALSE(dir.exists("page.html") || dir.exists("page.tsv"));
    }
    // Two sets of one -f value (two runs, or one run of two analyses): a
    // report of each and the index page linking them.
    args[5] = "3";
    ASSERT_EQ(dir.run(args).status, 0);
    r = dir.run({"-report", "page.html", "-from", "runs/x"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "wrote page_2_RNA_CODE.html and page_2_RNA_CODE.tsv\n"
              "wrote page_3_RNA_CODE.html and page_3_RNA_CODE.tsv\n"
              "wrote page.html\n");
    // With two sets page.html is the index, and an index has no table of its own.
    EXPECT_FALSE(dir.exists("page.tsv"));
    const std::string index = dir.read("page.html");
    // One page link and one table link are looked for, taken from different sets, so that both
    // kinds and both sets are covered by two searches.
    EXPECT_NE(index.find("<a href=\"page_2_RNA_CODE.html\">"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"page_3_RNA_CODE.tsv\">"), std::string::npos);
}

TEST(report_from_files, refusals) {
    run_dir dir;
    ASSERT_EQ(dir.run(run_args("2", "3", "0")).status, 0);
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with a command line that makes no sense by itself, status 1 with files that
    // cannot be read or written. In the third case exons.fa does exist, but -from takes a base
    // name, so it is exons.fa_0_0 that is looked for.
    const refusal cases[] = {
        {{"-from", "run_RESULTS_2_RNA_CODE"}, 2, "Error: -from needs -report <file.html>"},
        {{"-report", "page.html", "-from", "other_RESULTS_2_RNA_CODE"}, 1,
         "Error: result file other_RESULTS_2_RNA_CODE_0_0: cannot be opened"},
        {{"-report", "page.html", "-from", "exons.fa"}, 1, "Error: result file exons.fa_0_0: cannot be opened"},
        {{"-report", "absent/page.html", "-from", "run_RESULTS_2_RNA_CODE"}, 1,
         "Could not write report file absent/page.html: its table absent/page.tsv: No such file or directory"},
    };
    for (const refusal& c : cases) {
        e2e::run_result r = dir.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
        EXPECT_FALSE(dir.exists("page.html") || dir.exists("page.tsv"));
    }
    // A result file cut short is named with its line.
    const std::string name = "run_RESULTS_2_RNA_CODE_3_1";
    const std::string text = dir.read(name);
    dir.write(name, text.substr(0, text.size() - 10));
    e2e::run_result r = dir.run({"-report", "page.html", "-from", "run_RESULTS_2_RNA_CODE"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Error: result file " + name + ", line 20:", 0), 0u) << r.out;
    EXPECT_FALSE(dir.exists("page.html") || dir.exists("page.tsv"));
}

}  // namespace

namespace {

// The rows of the page's table of chain diagnostics: genome, chain, codon
// positions differing from the real genome and from the previous one.
struct diagnostics_row {
    int genome, chain;
    // Both are counts of codons. For the first genome of a chain the previous genome is the real
    // one, so the two counts are then equal.
    int64_t differ_real, differ_previous;
};

// Reads the table by plain text search, with one offset that moves forward through the page. A
// page without the table gives an empty list, which the caller notices by the number of rows.
std::vector<diagnostics_row> page_diagnostics(const std::string& page) {
    std::vector<diagnostics_row> rows;
    size_t at = page.find("<table class=\"diag\">");
    if (at == std::string::npos) return rows;
    // The end of this table bounds the loop, so that rows of later tables are not taken for
    // diagnostics.
    const size_t end = page.find("</table>", at);
    // Moves p to the text of the next cell and returns that text; 4 is the length of the opening
    // tag. As p is a reference, successive calls walk along the row, so the order of the calls
    // below is the order of the columns. A further cell must exist.
    auto cell = [&](size_t& p) {
        p = page.find("<td>", p) + 4;
        return page.substr(p, page.find("</td>", p) - p);
    };
    // The match leaves the offset at the row's start, ahead of its first cell, which is where the
    // first call of cell has to begin.
    while ((at = page.find("<tr><td>", at)) != std::string::npos && at < end) {
        diagnostics_row r{};
        r.genome = std::stoi(cell(at));
        r.chain = std::stoi(cell(at));
        r.differ_real = std::stoll(cell(at));
        // The fourth column is read and dropped; without this call the next one would return it in
        // place of the fifth.
        cell(at);
        r.differ_previous = std::stoll(cell(at));
        cell(at);
        rows.push_back(r);
    }
    return rows;
}

// The sequences of a two-line exon file or of a randomised exon file.
std::vector<std::string> sequences(const std::string& text) {
    std::vector<std::string> seqs;
    const std::vector<std::string> lines = lines_of(text);
    // Headers are on the even lines and sequences on the odd ones, so a sequence wrapped over
    // several lines would be misread.
    for (size_t i = 1; i < lines.size(); i += 2) seqs.push_back(lines[i]);
    return seqs;
}

// Compares position by position within the same exon, so b needs the exons of a at the same
// lengths. A codon counts once however many of its letters differ: ATGAAATGA against ATGAAGTGA
// gives 1. A tail of one or two letters is left out.
int64_t codons_differing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    int64_t n = 0;
    for (size_t e = 0; e < a.size(); ++e)
        for (size_t o = 0; o + 3 <= a[e].size(); o += 3) n += a[e].compare(o, 3, b[e], o, 3) != 0;
    return n;
}

TEST(report_of_a_run, diagnostics_match_the_randomised_exon_files) {
    // One chain of 2 genomes, and 2 chains of 2 and 1: each genome is compared with
    // the previous genome of its own chain (a chain's first with the real one).
    struct chain_case {
        std::vector<std::string> extra;
        std::vector<int> previous;  // genome each genome follows (0: the real genome)
    };
    // In {0, 1, 0} genome 2 follows genome 1, while genome 3 opens the second chain and is
    // compared with the real genome again.
    const chain_case cases[] = {{{"-r", "2"}, {0, 1}}, {{"-r", "3", "-chains", "2"}, {0, 1, 0}}};
    for (const chain_case& c : cases) {
        // The randomised exon files are appended to, so a directory shared by the cases would
        // leave records of the first case at the head of rg_1.fas.
        run_dir dir(e2e::example_exons());
        std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "3", "-rs", "1",
                                         "-seed", "1700000000", "-f", "run", "-prg", "rg", "-report", "page.html"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        e2e::run_result r = dir.run(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<diagnostics_row> rows = page_diagnostics(dir.read("page.html"));
        ASSERT_EQ(rows.size(), c.previous.size());
        // The real genome takes index 0, so that a genome's number is its index here and the 0 in
        // previous needs no special case. The table rows have no such entry, hence rows[g - 1].
        std::vector<std::vector<std::string>> genome = {sequences(dir.read("exons.fa"))};
        for (size_t g = 1; g <= c.previous.size(); ++g)
            genome.push_back(sequences(dir.read("rg_" + std::to_string(g) + ".fas")));
        for (size_t g = 1; g <= c.previous.size(); ++g) {
            const diagnostics_row& row = rows[g - 1];
            EXPECT_EQ(row.genome, static_cast<int>(g));
            EXPECT_EQ(row.differ_real, codons_differing(genome[0], genome[g])) << "genome " << g;
            EXPECT_EQ(row.differ_previous,
                      codons_differing(genome[static_cast<size_t>(c.previous[g - 1])], genome[g]))
                << "genome " << g;
            // Guards the comparisons above against passing on a shuffle that changed nothing,
            // where zeros would agree with zeros.
            EXPECT_GT(row.differ_real, 0);
        }
    }
}

TEST(report_of_a_run, leaves_output_and_result_files_as_without_it) {
    run_dir dir;
    std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "3",
                                     "-seed", "1700000000", "-f", "plain"};
    e2e::run_result plain = dir.run(args);
    // The -f value is the last entry only until the report options are added, so it has to be
    // replaced first. The seed stays, which makes the two runs comparable.
    args[args.size() - 1] = "reported";
    args.insert(args.end(), {"-report", "page.html"});
    e2e::run_result reported = dir.run(args);
    ASSERT_EQ(reported.status, 0) << reported.out;
    // Equal output also means that a run with a report does not announce the page, unlike a report
    // made with -from.
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_EQ(reported.err, "");
    const std::vector<std::string> a = result_names("plain_RESULTS_2_RNA_CODE"),
                                   b = result_names("reported_RESULTS_2_RNA_CODE");
    // Both lists come from the same function and differ in the base name, so index k pairs the
    // same block and frame class.
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(dir.read(a[k]), dir.read(b[k])) << b[k];
    const std::string page = dir.read("page.html");
    for (const char* fact : {"Command line", "CRC-32", "Movable codons", "Context classes", "Switch attempts",
                             "Exchanges made", "Peak memory", "seed 1700000000"})
        EXPECT_NE(page.find(fact), std::string::npos) << fact;
    EXPECT_EQ(lines_of(dir.read("page.tsv")).size(), 1u + 20 * 16);
}

TEST(report_of_a_run, merge_writes_it_and_refusals) {
    run_dir dir;
    // Neither -chain nor -f is set here; each use below copies the list and adds its own.
    const std::vector<std::string> base = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "4",
                                           "-seed", "1700000000", "-chains", "2"};
    // Each chain is a run of its own with the same seed and settings, and leaves the part file
    // that the merge takes.
    for (const char* c : {"0", "1"}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-chain", c, "-f", std::string("part") + c});
        ASSERT_EQ(dir.run(args).status, 0);
    }
    e2e::run_result m = dir.run({"-merge", "part0.part", "part1.part", "-f", "merged", "-report", "merged.html"});
    ASSERT_EQ(m.status, 0) << m.out;
    EXPECT_NE(dir.read("merged.html").find("Merged from the part files"), std::string::npos);
    EXPECT_EQ(lines_of(dir.read("merged.tsv")).size(), 1u + 20 * 16);

    // A run of one chain holds a part of the genomes, so asking it for a report is refused as a
    // command line error, with status 2.
    std::vector<std::string> args = base;
    args.insert(args.end(), {"-chain", "0", "-f", "p", "-report", "p.html"});
    e2e::run_result r = dir.run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind("Error: -report needs the whole run", 0), 0u) << r.out;
    // A report that cannot be written stops the run before any work.
    r = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-f", "x", "-report", "absent/x.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Could not write report file absent/x.html: No such file or directory; the "
              "directory absent is missing\n");
    // The first table of the set is missing, which shows that the run ended before writing
    // results.
    EXPECT_FALSE(dir.exists("x_RESULTS_2_RNA_CODE_0_0"));
}

// Under any limit on the address space a run with a report either is
// refused before its randomised genomes are made or ends with every file
// written: its report's threads never take the room the report needs
// after the work. Twelve threads asked for, so that their stacks alone
// would pass the lower limits.
TEST(report_of_a_run, under_any_address_space_limit_it_is_refused_before_the_work_or_ends_whole) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#endif
    int refused = 0, ended = 0;
    // Thirteen limits, from 40 to 76 MiB in steps of 3, meant to span the point where refusal
    // turns into success.
    for (rlim_t mib = 40; mib <= 76; mib += 3) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        run_dir dir(e2e::example_exons());
        e2e::run_options limited;
        // The limit is given in bytes: 40 << 20 is 41,943,040.
        limited.address_space_limit = mib << 20;
        const e2e::run_result r = e2e::run(dir.path(), {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "6", "-r", "4", "-rs",
                                                        "1", "-threads", "12", "-seed", "3", "-f", "run", "-quiet",
                                                        "-report", "run.html"},
                                           limited);
        if (r.status == 0) {
            ++ended;
            // The table checked is that of the last block and frame class, beside both files of
            // the report.
            EXPECT_TRUE(dir.exists("run.html") && dir.exists("run.tsv") && dir.exists("run_RESULTS_6_RNA_CODE_3_4"));
        } else {
            ++refused;
            // Any status but 0 lands in this branch, so a crash or a failed write, which would not
            // give 2, fails the test here.
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_EQ(r.out.find("finished updating nmer counts"), std::string::npos) << "refused after the work:\n" << r.out;
            // A refused run must leave the directory as it was, with the two input files and
            // nothing half written.
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa"}));
        }
    }
    // Both outcomes have to occur, or the sweep would lie wholly on one side of the turning point
    // and leave the other branch untested.
    EXPECT_GT(ended, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
