// The study page on hand-made samples: which heatmap cells are marked
// significant, and the settings read back from a sample's own report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/result_reader.h"
#include "report/report_run_facts.h"
#include "report/study.h"
#include "support/temp_dir.h"

namespace {

using namespace oligotally;

size_t occurrences(const std::string& text, const std::string& what) {
    size_t k = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
    return k;
}

// Four words (n = 1) in every table of two samples at G = 100: word A
// beyond every genome (its q alone is 4/101 < 0.05: a dot), word T far
// below its mean with half the genomes at or below it (z-based q only: a
// ring), G and C plain.
void four_words(size_t sample, int, int, report_table_input& t) {
    t.real = {90, 20, 50, 51};
    t.mean = {50, 50, 50, 50};
    t.sd = {4, 3, 5, 5};
    t.z = {10, -10, 0, 0.2};
    t.p_upper = {0, 0.5, 0.5, 0.5};
    t.hits_upper = {0, 50, 50, 50};
    t.hits_lower = {100, 50, 50, 50};
    if (sample == 1) t.z[3] = -0.4;  // the samples differ somewhat
}

TEST(study_page, marks_cells_by_the_empirical_q_and_by_the_z_based_q) {
    support::temp_dir dir;
    study_request r;
    r.html_path = (dir / "study.html").string();
    r.n = 1;
    r.samples.resize(2);
    for (size_t s = 0; s < 2; ++s) {
        r.samples[s].name = s == 0 ? "one" : "two";
        r.samples[s].base = r.samples[s].name;
        r.samples[s].header.n = 1;
        r.samples[s].header.G = 100;
        r.samples[s].header.infile = "exons.fa";
        r.samples[s].header.long_layout = true;
    }
    r.load_table = four_words;
    write_study_report(r);
    const std::string page = dir.read("study.html");
    // Per heatmap (twenty), one dot and one ring per sample, and a key of each.
    EXPECT_EQ(occurrences(page, "<circle class=\"qmark\""), 20u * 2);
    EXPECT_EQ(occurrences(page, "<circle class=\"zmark\""), 20u * 2);
    EXPECT_EQ(occurrences(page, "<circle class=\"qmark key\""), 20u);
    EXPECT_NE(page.find("one A: z = 10.00; q &lt; 0.05; z-based q &lt; 0.05</title>"), std::string::npos);
    EXPECT_NE(page.find("two T: z = \xe2\x88\x92" "10.00; z-based q &lt; 0.05</title>"), std::string::npos);
    // Without reports the settings the result files do not record say so.
    EXPECT_NE(page.find("<table class=\"settings\">"), std::string::npos);
    EXPECT_EQ(occurrences(page, "no report found"), 2u);
}

TEST(study_page, run_facts_read_back_from_a_report_page) {
    support::temp_dir dir;
    // The facts' table as the report writes it, after a summary whose table
    // rows must not be taken for facts.
    const std::string page =
        "<!DOCTYPE html>\n<html><body><section id=\"summary\"><table><tbody><tr><td>0</td><td>1</td></tr>"
        "</tbody></table></section>\n<section id=\"run\"><h2>The run</h2><table class=\"kv\"><tbody>"
        "<tr><td>Command line</td><td>oligotally -i &quot;my exons.fa&quot; -gc 2 -numExons 40 -f a&amp;b</td></tr>"
        "<tr><td>Codon groups</td><td>NCBI genetic code 2 (-gc)</td></tr>"
        "<tr><td>Exons</td><td>40</td></tr></tbody></table></section>\n</body></html>\n";
    const auto facts = read_report_run_facts(dir.write("a.html", page));
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts[0].first, "Command line");
    EXPECT_EQ(facts[0].second, "oligotally -i \"my exons.fa\" -gc 2 -numExons 40 -f a&b");
    EXPECT_EQ(facts[2].second, "40");
    // Not a report, cut short, or missing: no facts and no error.
    EXPECT_TRUE(read_report_run_facts(dir.write("b.html", "<html>no run here</html>")).empty());
    EXPECT_TRUE(read_report_run_facts(dir.write("c.html", page.substr(0, page.find("</section>\n</body>")))).empty());
    EXPECT_TRUE(read_report_run_facts((dir / "absent.html").string()).empty());
}

}  // namespace
