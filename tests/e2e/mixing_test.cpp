// How well the chain mixed and what the genomes can show, as a user meets
// them: the report's mixing verdict at a fraction of a round per genome and
// at one round, the burn-in, the -rs 0 warning, the added TSV columns of a
// run and of a merge, and the page's drawing of infinite z.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using e2e::lines_of;
using e2e::result_names;
using e2e::run_dir;
using e2e::split;

std::vector<std::string> example_args(const std::string& base) {
    return {"-i", "exons.fa", "-cuf", "codons.cu", "-f", base, "-quiet", "-seed", "11"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(mixing_verdict, flags_a_twentieth_of_a_round_and_passes_one_round) {
    // The bundled example: 167,619 letters, a round of 2,016,364 switch
    // attempts; 100,800 attempts are a twentieth of it, 504,000 a quarter
    // (median ESS / G 80-81% of the shuffled order's over seeds 1-3, where
    // -rs 1 gives 94-95%: the verdict of fixed margins passed it).
    run_dir dir(e2e::example_exons());
    const std::vector<std::string> chains = {"-r", "36", "-chains", "3", "-threads", "3"};
    struct row {
        std::vector<std::string> args;
        const char* verdict;
    };
    const row rows[] = {
        {{"-attempts", "100800", "-report", "slow.html"}, "The chain mixed poorly."},
        {{"-attempts", "504000", "-report", "quarter.html"}, "The chain mixed poorly."},
        {{"-rs", "1", "-report", "one.html"}, "The chain mixed well."},
    };
    for (const row& r : rows) {
        const e2e::run_result run = dir.run(example_args(r.args.back()) + chains + r.args);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string page = dir.read(r.args.back());
        EXPECT_NE(page.find(r.verdict), std::string::npos) << r.args.back();
        EXPECT_NE(page.find("<section id=\"mixing\">"), std::string::npos);
        // Low-ESS words are marked in the top lists of the slow chain.
        if (std::string(r.args.back()) == "slow.html") {
            EXPECT_NE(page.find("<td class=\"le\""), std::string::npos);
        }
    }
    // The chain diagnostics no longer conclude from one codon share.
    EXPECT_EQ(dir.read("one.html").find("The share is flat from the first genome on"), std::string::npos);
}

TEST(burnin, zero_changes_no_byte_and_five_changes_only_the_genomes) {
    run_dir dir(e2e::example_exons());
    const std::vector<std::string> base = {"-i", "exons.fa", "-numExons", "40", "-cuf", "codons.cu", "-s", "2", "-r", "6",
                                           "-rs", "1", "-seed", "1700000000", "-lo", "1", "-prg", "rg"};
    const e2e::run_result plain = dir.run(base + std::vector<std::string>{"-f", "plain"});
    const e2e::run_result zero = dir.run(base + std::vector<std::string>{"-f", "zero", "-burnin", "0"});
    const e2e::run_result five = dir.run(base + std::vector<std::string>{"-f", "five", "-burnin", "5"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(zero.status, 0) << zero.out;
    ASSERT_EQ(five.status, 0) << five.out;
    // Standard output names no file: the three runs print the same lines.
    EXPECT_EQ(zero.out, plain.out);
    EXPECT_EQ(five.out, plain.out);
    const std::vector<std::string> p = result_names("plain_RESULTS_2_RNA_CODE");
    const std::vector<std::string> z = result_names("zero_RESULTS_2_RNA_CODE");
    const std::vector<std::string> f = result_names("five_RESULTS_2_RNA_CODE");
    bool any_differs = false;
    for (size_t k = 0; k < p.size(); ++k) {
        const std::vector<std::string> a = lines_of(dir.read(p[k])), c = lines_of(dir.read(f[k]));
        // The header names the output file; from there on -burnin 0 is the run of today.
        EXPECT_EQ(lines_of(dir.read(z[k])).size(), a.size());
        ASSERT_EQ(c.size(), a.size());
        for (size_t i = 1; i < a.size(); ++i) {
            EXPECT_EQ(lines_of(dir.read(z[k]))[i], a[i]) << z[k] << " line " << i;
            // Word and real count stay; the random counts move.
            const std::vector<std::string> wa = split(a[i], '\t'), wc = split(c[i], '\t');
            ASSERT_EQ(wa.size(), wc.size());
            if (wa.size() > 2) {
                EXPECT_EQ(wa[0] + wa[1], wc[0] + wc[1]) << f[k] << " line " << i;
            }
            any_differs = any_differs || a[i] != c[i];
        }
    }
    EXPECT_TRUE(any_differs) << "a burn-in of 5 rounds left every genome as it was";
}

TEST(burnin, and_attempts_refuse_values_out_of_range) {
    run_dir dir;
    const std::vector<std::string> base = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "4", "-f", "x"};
    struct row {
        std::vector<std::string> args;
        const char* message;
    };
    const row rows[] = {
        {{"-burnin", "-1"}, "-burnin"},
        {{"-attempts", "0"}, "-attempts"},
    };
    for (const row& r : rows) {
        const e2e::run_result run = dir.run(base + r.args);
        EXPECT_EQ(run.status, 2) << r.message;
        EXPECT_NE(run.out.find(r.message), std::string::npos) << run.out;
        EXPECT_FALSE(dir.exists("x_RESULTS_2_RNA_CODE_0_0") || dir.exists("x.part") || dir.exists("x.ckpt"));
    }
}

TEST(rs_zero, warns_once_on_standard_error_and_the_report_says_it) {
    run_dir dir;
    const std::vector<std::string> args = {"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "4",
                                           "-rs", "0", "-f", "x", "-seed", "3"};
    const e2e::run_result plain = dir.run(args);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "Warning: -rs 0: every randomised genome equals the real one\n");
    EXPECT_EQ(plain.out.find("every randomised genome"), std::string::npos) << "standard output stays as it was";
    const e2e::run_result reported = dir.run(args + std::vector<std::string>{"-report", "page.html"});
    ASSERT_EQ(reported.status, 0);
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_NE(dir.read("page.html").find("-rs 0: every randomised genome equals the real one"), std::string::npos);
    // One round: no warning.
    const e2e::run_result one = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-s", "2", "-r", "4", "-rs", "1", "-f", "y"});
    EXPECT_EQ(one.err, "");
}

// The columns a run's TSV adds after its first eleven.
struct added_columns {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
added_columns tsv(const std::string& text) {
    added_columns t;
    const std::vector<std::string> lines = lines_of(text);
    t.header = split(lines.at(0), '\t');
    for (size_t i = 1; i < lines.size(); ++i) t.rows.push_back(split(lines[i], '\t'));
    return t;
}

TEST(report_columns, a_merge_gives_the_ess_and_rhat_of_the_run_in_one_process) {
    run_dir dir(e2e::example_exons());
    const std::vector<std::string> run = {"-i", "exons.fa", "-numExons", "40", "-cuf", "codons.cu", "-s", "2", "-r", "24",
                                          "-rs", "1", "-chains", "2", "-seed", "77"};
    ASSERT_EQ(dir.run(run + std::vector<std::string>{"-f", "one", "-report", "one.html"}).status, 0);
    for (const char* c : {"0", "1"})
        ASSERT_EQ(dir.run(run + std::vector<std::string>{"-chain", c, "-f", std::string("part") + c}).status, 0);
    const e2e::run_result merged =
        dir.run({"-merge", "part0.part", "part1.part", "-f", "merged", "-report", "merged.html"});
    ASSERT_EQ(merged.status, 0) << merged.out;
    const added_columns a = tsv(dir.read("one.tsv")), b = tsv(dir.read("merged.tsv"));
    ASSERT_EQ(a.header.size(), 25u);
    EXPECT_EQ(a.header[11], "ess");
    EXPECT_EQ(a.header[12], "rhat");
    EXPECT_EQ(a.header[18], "q_z_lower");
    EXPECT_EQ(a.header[24], "mcse_mean");
    ASSERT_EQ(a.rows.size(), b.rows.size());
    size_t measured = 0;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        EXPECT_EQ(a.rows[i], b.rows[i]) << "row " << i;
        measured += a.rows[i][11] != "NA" && a.rows[i][12] != "NA";
    }
    EXPECT_GT(measured, 0u) << "no word with an ESS and an R-hat";
}

TEST(report_page, draws_no_infinite_z_at_an_edge_links_its_table_and_says_why_a_plot_is_empty) {
    run_dir dir(e2e::example_exons());
    const std::vector<std::string> args = example_args("x") + std::vector<std::string>{"-r", "10", "-rs", "1"};
    const e2e::run_result plain = dir.run(args);
    const e2e::run_result reported = dir.run(args + std::vector<std::string>{"-report", "page.html", "-progress"});
    ASSERT_EQ(reported.status, 0);
    // What G can show ends the summary line on standard error; standard
    // output is that of the run without a report.
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_NE(reported.err.find("; the smallest q this G allows 0.0909 (G = 10; a word alone at the smallest p: q = 1); "
                                "G needed for the most extreme word (z = "),
              std::string::npos) << reported.err.substr(reported.err.size() > 400 ? reported.err.size() - 400 : 0);
    const std::string page = dir.read("page.html");
    EXPECT_NE(page.find("<a class=\"tsv\" href=\"page.tsv\">"), std::string::npos);
    // Block 0 class 1: no exchange changes a word's in-frame count.
    EXPECT_NE(page.find("empty: the null model"), std::string::npos);
    // Words above every randomised genome (z = +inf) are counted beside the
    // grid, where the TSV has them.
    size_t infinite = 0;
    for (const std::vector<std::string>& r : tsv(dir.read("page.tsv")).rows) infinite += r[6] == "Inf";
    ASSERT_GT(infinite, 0u);
    EXPECT_NE(page.find("not drawn: "), std::string::npos);
    EXPECT_NE(page.find("<section id=\"significance\">"), std::string::npos);
    EXPECT_NE(page.find("class=\"calverdict\""), std::string::npos);
}

// The text between the first `open` at or after `from` and the next `close`.
std::string between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
    const size_t a = text.find(open, from);
    if (a == std::string::npos) return {};
    const size_t b = text.find(close, a + open.size());
    return text.substr(a + open.size(), b == std::string::npos ? std::string::npos : b - a - open.size());
}

TEST(report_summary, opens_the_page_with_the_counts_of_the_tsv) {
    run_dir dir(e2e::example_exons());
    const e2e::run_result run =
        dir.run(example_args("x") + std::vector<std::string>{"-r", "10", "-rs", "1", "-report", "page.html", "-progress"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string page = dir.read("page.html");
    const size_t summary = page.find("<section id=\"summary\">");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(summary, page.find("<section id=\"run\">")) << "the summary comes before the run's details";
    EXPECT_EQ(page.find("<section"), summary);

    // Each table's words of q < 0.05 each way, by the empirical and by the
    // z-based q, as the TSV has them.
    const added_columns t = tsv(dir.read("page.tsv"));
    auto column = [&t](const char* name) {
        for (size_t k = 0; k < t.header.size(); ++k)
            if (t.header[k] == name) return k;
        ADD_FAILURE() << "no column " << name;
        return size_t{0};
    };
    const size_t q_columns[4] = {column("q"), column("q_lower"), column("q_z_upper"), column("q_z_lower")};
    const size_t block = column("block"), cls = column("class"), z = column("z"), mean = column("mean"),
                 word = column("word");
    uint64_t count[20][4] = {}, total[4] = {};
    for (const std::vector<std::string>& r : t.rows) {
        const size_t table = std::stoul(r[block]) * 5 + std::stoul(r[cls]);
        for (int k = 0; k < 4; ++k)
            if (r[q_columns[k]] != "NA" && std::stod(r[q_columns[k]]) < 0.05) {
                ++count[table][k];
                ++total[k];
            }
    }
    ASSERT_GT(total[2] + total[3], 0u) << "no word of z-based q below 0.05 to show";
    const std::string section = page.substr(summary, page.find("</section>", summary) - summary);
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            const std::string id = std::to_string(b) + "_" + std::to_string(c);
            const size_t row = section.find("<tr><td><a href=\"#t" + id + "\">");
            ASSERT_NE(row, std::string::npos) << id;
            std::vector<std::string> cells;
            size_t at = row;
            for (int k = 0; k < 7; ++k) {
                at = section.find("<td>", at) + 4;
                cells.push_back(section.substr(at, section.find("</td>", at) - at));
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(cells[3 + static_cast<size_t>(k)], std::to_string(count[b * 5 + c][k])) << id << " column " << k;
        }
    const std::string foot = between(section, "<tfoot>", "</tfoot>");
    EXPECT_NE(foot.find("<th>" + std::to_string(total[2]) + "</th><th>" + std::to_string(total[3]) + "</th>"),
              std::string::npos) << foot;
    // The same counts lead the summary line on standard error.
    EXPECT_NE(run.err.find("; q < 0.05: " + std::to_string(total[0]) + " over, " + std::to_string(total[1]) +
                           " under; z-based q < 0.05: " + std::to_string(total[2]) + " over, " +
                           std::to_string(total[3]) + " under; the smallest q this G allows"),
              std::string::npos) << run.err.substr(run.err.size() > 400 ? run.err.size() - 400 : 0);

    // The strongest over-represented word: the highest z of mean at least 10
    // in any table.
    double best = 0;
    std::string best_word;
    for (const std::vector<std::string>& r : t.rows)
        if (std::stod(r[mean]) >= 10 && r[z] != "Inf" && r[z] != "NaN" && std::stod(r[z]) > best) {
            best = std::stod(r[z]);
            best_word = r[word];
        }
    const std::string over = between(section, "Most over-represented (highest z)", "</table>");
    EXPECT_EQ(between(over, "<td class=\"w\">", "</td>"), best_word);
    EXPECT_NE(section.find("Can the z-based q be trusted here? "), std::string::npos);
    EXPECT_NE(section.find("The smallest q this G allows is 1 / (G + 1) = 1/11"), std::string::npos);

    // A p-value at the floor is told as below what G resolves, and every
    // thumbnail of the overview has its ticks.
    EXPECT_NE(page.find("&lt; 1/11</span>"), std::string::npos);
    EXPECT_EQ(page.find("<td>0.0000</td>"), std::string::npos);
    size_t ticked = 0;
    for (size_t at = page.find("<g class=\"ax tk\">"); at != std::string::npos; at = page.find("<g class=\"ax tk\">", at + 1))
        ++ticked;
    EXPECT_EQ(ticked, 20u);
}

}  // namespace
