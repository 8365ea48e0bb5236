// Writing a study: the tab-separated table of every sample's words and the
// page's frame around its drawings (report/study_heatmaps) and its settings
// table (report/study_settings).
#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <cstddef>

#include "report/study.h"

#include "report/study_clustering.h"
#include "report/study_heatmaps.h"
#include "report/study_settings.h"

#include "model/settings.h"
#include "model/word_codes.h"
#include "report/page_sections.h"
#include "report/page_text.h"
#include "report/report.h"
#include "report/tsv.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/text.h"

namespace oligotally {

namespace {

using report_page::escaped;
using report_page::relative_link;
using report_page::tsv_writer;
using namespace study_page;

// Stands for a q that is not known. Comparing it with 0.05 gives false, so such a word does not
// pass as significant.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The marks of a table's words.
void mark_words(const table_analysis& an, bool have_lower, bool have_corrected, uint8_t* marks) {
    for (size_t w = 0; w < an.kind.size(); ++w) {
        uint8_t m = 0;
        // Words whose count the null model leaves unchanged get no mark, whatever their columns
        // hold.
        if (an.kind[w] == word_kind::ranked) {
            // Either tail is enough for the dot. The flags keep out a tail whose genome counts
            // were not loaded.
            if ((have_corrected && an.q[w] < 0.05) || (have_lower && an.q_lower[w] < 0.05)) m |= mark_q;
            // Needs no flag: where a word has no z-based q the value is not a number, and the
            // comparison fails.
            if (an.q_z_upper[w] < 0.05 || an.q_z_lower[w] < 0.05) m |= mark_z;
        }
        marks[w] = m;
    }
}

// The marks let the pointer through to the cell beneath, which carries the tooltip and the hover
// outline; without that a dot would block both at the middle of its cell.
const char* const study_style =
    "svg .wd,svg .leaf{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:10.5px}"
    ".heatmap .cell{stroke:none}.heatmap .cell:hover{stroke:#111;stroke-width:1.5}"
    ".tree polyline{fill:none;stroke:#3b6ea8;stroke-width:1.6}"
    ".qmark{fill:#111;stroke:#fff;stroke-width:.8;pointer-events:none}"
    ".zmark{fill:none;stroke:#111;stroke-width:1.3;pointer-events:none}"
    "table.settings td{text-align:left;vertical-align:top}table.settings code{font-size:11.5px;word-break:break-all}"
    ".scroll{overflow-x:auto}";

}  // namespace

// Works in one pass over the tables and then from memory. Each table is loaded, analysed and
// written to the TSV, and just its z, q and marks are kept. From these come the distances, the
// tree that orders the samples, and the page, which is built as one string and written last.
void write_study_report(const study_request& r) {
    const std::string tsv_path = report_tsv_path(r.html_path);
    output_file tsv;
    if (!tsv.open(tsv_path, "w"))
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());
    // The page and its TSV appear together, or neither.
    std::optional<output_batch> own;
    // When a batch is already open, the files belong to it and the commit is left to whoever
    // opened it; otherwise this function opens its own and commits it at the end.
    if (open_output_batch.load() == nullptr) own.emplace();

    const size_t m = r.samples.size();
    const uint64_t words = word_count(r.n);
    // Kept for the whole run, as the clustering and heatmaps need the samples side by side. A cell
    // takes 17 bytes, two doubles and a mark, so with n = 6 a sample needs 20 * 4096 * 17 bytes,
    // about 1.4 million.
    std::vector<sample_values> values(m);
    tsv_writer t(tsv);
    report_page::tsv_header(t, report_page::study_tsv_columns());
    report_table_input in;
    table_analysis an;
    for (size_t s = 0; s < m; ++s) {
        sample_values& v = values[s];
        v.z.resize(tables * words);
        // Tables whose q is not known keep this fill.
        v.q.assign(tables * words, nan_value);
        v.marks.assign(tables * words, 0);
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c) {
                // Tables are numbered with the block outer and the class inner, so block 2, class
                // 3 is table 13. The page's loop further down uses the same formula and must stay
                // in step.
                const size_t table = static_cast<size_t>(b * 5 + c);
                in = report_table_input{};
                r.load_table(s, b, c, in);
                analyse_table(in, r.samples[s].header.G, an);
                // A tail's hits count as known when there is one for each word. The two flags
                // steer both the TSV's rows and the marks.
                const bool lower = in.hits_lower.size() == in.real.size();
                const bool corrected = in.hits_upper.size() == in.real.size();
                report_page::tsv_rows(t, report_page::study_tsv_columns(), b, c, r.n, in, an, lower, corrected,
                                      r.samples[s].name);
                // The table must hold one z per word, or the copy would leave gaps or run into the
                // next table. Infinite and missing z are copied as they are; the distances and the
                // choice of heatmap words skip them.
                std::copy(in.z.begin(), in.z.end(), v.z.begin() + static_cast<std::ptrdiff_t>(table * words));
                v.q_known[table] = corrected;
                mark_words(an, lower, corrected, v.marks.data() + table * words);
                if (corrected)
                    std::copy(an.q.begin(), an.q.end(), v.q.begin() + static_cast<std::ptrdiff_t>(table * words));
                // The 0 for an unknown table is a mere filler: q_known tells it from a table in
                // which no word is significant.
                v.significant[table] = corrected ? an.significant : 0;
            }
    }
    t.flush();
    // A failure on closing ends the run here, before the page is begun.
    if (!tsv.close())
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());

    // The samples' distances over all twenty tables, and their clustering.
    std::vector<double> d(m * m, 0.0);
    // Computes each pair once and stores it both ways, as average_linkage expects a symmetric
    // matrix with 0 on the diagonal. Three samples give the pairs 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m; ++j) d[i * m + j] = d[j * m + i] = z_profile_distance(values[i].z, values[j].z);
    // The tree replaces unknown distances in a copy of its own, so d keeps them and the distance
    // table can show n/a.
    const dendrogram tree = average_linkage(d, m);

    std::string o;
    // Sets aside one MiB so that the many appends seldom move the text; a longer page still grows
    // past it.
    o.reserve(1 << 20);
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>oligotally study: " +
         std::to_string(m) + " samples</title><style>" + report_page::page_style + study_style +
         "</style></head><body>\n<header><h1>oligotally study</h1><p>" + std::to_string(m) +
         " samples, words of " + std::to_string(r.n) + " letters (" + thousands(words) +
         " per table) in 4 position blocks \xc3\x97 5 frame classes, each sample compared with its own "
         "randomised genomes.</p><nav><a href=\"#samples\">The samples</a><a href=\"#similarity\">Similarity</a>"
         "<a href=\"#tables\">The twenty tables</a><a href=\"#notes\">How to read this page</a></nav></header>\n";

    o += "<section id=\"samples\"><h2>The samples</h2><table class=\"samples\"><thead><tr><th>sample</th>"
         "<th>result files</th><th>exon file</th><th>G</th><th>layout</th><th>words with q &lt; 0.05</th>"
         "<th>report</th></tr></thead><tbody>";
    for (size_t s = 0; s < m; ++s) {
        const study_sample& x = r.samples[s];
        uint64_t significant = 0;
        // One table without known q makes the sample's total n/a, as a sum over the rest would
        // look complete. The total counts q alone, so words marked by q_lower are not in it.
        bool known = true;
        for (size_t k = 0; k < tables; ++k) {
            significant += values[s].significant[k];
            known = known && values[s].q_known[k];
        }
        o += "<tr><td class=\"w\">" + escaped(x.name) + "</td><td class=\"w\">" + escaped(x.base) +
             "_0_0 \xe2\x80\xa6 _3_4</td><td class=\"w\">" + escaped(x.header.infile) + "</td><td>" +
             std::to_string(x.header.G) + "</td><td>" + (x.header.long_layout ? "long" : "short") + "</td><td>" +
             (known ? thousands(significant) : "n/a") + "</td><td class=\"none\">";
        if (!x.report_link.empty())
            o += "<a class=\"report\" href=\"" + escaped(relative_link(x.report_link)) + "\">" + escaped(x.name) +
                 " report</a>";
        else
            o += "none found (looked for " + escaped(x.report_looked_for) + ")";
        o += "</td></tr>";
    }
    o += "</tbody></table>";
    settings_table(o, r.samples);
    o += "</section>\n";

    o += "<section id=\"similarity\"><h2>Similarity of the samples</h2><p>The distance of two samples is the "
         "root mean square difference of their z over every word of the twenty tables whose z is a finite "
         "number in both; the tree joins the closest samples first (average linkage), and every heatmap "
         "below lists the samples in its order, left to right here, top to bottom there.</p><div class=\"scroll\">";
    dendrogram_plot(o, r.samples, tree);
    o += "</div>";
    // The table grows with the square of the samples: 30 of them already make 900 cells. Beyond
    // that the page shows the tree alone.
    if (m <= 30) {
        o += "<table class=\"dist\"><caption>Distances</caption><thead><tr><th></th>";
        for (size_t s : tree.order) o += "<th>" + escaped(r.samples[s].name) + "</th>";
        o += "</tr></thead><tbody>";
        // Rows and columns both follow the tree's order, which places samples joined early next to
        // each other and keeps the zeros on the diagonal.
        for (size_t i : tree.order) {
            o += "<tr><th>" + escaped(r.samples[i].name) + "</th>";
            for (size_t j : tree.order)
                o += "<td>" + (std::isfinite(d[i * m + j]) ? fmt("%.3f", d[i * m + j]) : std::string("n/a")) + "</td>";
            o += "</tr>";
        }
        o += "</tbody></table>";
    }
    o += "</section>\n<div id=\"tables\">";

    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            const size_t table = static_cast<size_t>(b * 5 + c);
            const std::string what = "block " + std::to_string(b) + ", class " + std::to_string(c);
            o += "<section class=\"heat\" id=\"h" + std::to_string(b) + "_" + std::to_string(c) + "\"><h2>Block " +
                 std::to_string(b) + " (" + report_page::block_names[b] + ") \xc2\xb7 class " + std::to_string(c) + " (" +
                 report_page::class_names[c] + ")</h2>";
            uint64_t finite = 0;
            const std::vector<uint32_t> shown = varying_words(values, table, words, finite);
            // A single column offers nothing to compare. As shown holds the smaller of finite and
            // 40 words, finite is 0 or 1 here, which is why the text below needs both wordings.
            if (shown.size() < 2) {
                o += "<p class=\"noplot\">No heatmap: " + thousands(finite) +
                     (finite == 1 ? " word has" : " words have") +
                     " a finite z in every sample (a word whose count the null model cannot change has none).</p>";
            } else {
                o += "<p>The " + std::to_string(shown.size()) +
                     " words whose z varies most across the samples (of those with a finite z in every sample), "
                     "by their mean z, highest first.</p><div class=\"scroll\">";
                heatmap(o, r.samples, values, tree.order, shown, table, words, r.n, what);
                o += "</div>";
            }
            // Words of q below 0.05 in every sample.
            std::vector<std::string> unknown;
            // One sample without q is enough to give up the list: its q fail every comparison, and
            // the page would wrongly report that no word is significant in every sample.
            for (size_t s = 0; s < m; ++s)
                if (!values[s].q_known[table]) unknown.push_back(r.samples[s].name);
            if (!unknown.empty()) {
                std::string list;
                for (const std::string& u : unknown) list += (list.empty() ? "" : ", ") + u;
                o += "<p class=\"missing\">No q-values for " + escaped(list) +
                     " (its result files cannot tell them), so no word is significant in every sample.</p>";
            } else {
                std::vector<uint32_t> common;
                for (uint64_t w = 0; w < words; ++w) {
                    bool all = true;
                    // Stops at the first sample that fails. The test uses q, the upper tail, so a
                    // word with dots throughout a heatmap can be missing here if some of them come
                    // from q_lower.
                    for (size_t s = 0; s < m && all; ++s) all = values[s].q[table * words + w] < 0.05;
                    if (all) common.push_back(static_cast<uint32_t>(w));
                }
                if (common.empty()) {
                    o += "<p class=\"common\">No word has q &lt; 0.05 in every sample.</p>";
                } else {
                    o += "<table class=\"common\"><caption>" + thousands(common.size()) +
                         (common.size() == 1 ? " word" : " words") + " with q &lt; 0.05 in every sample</caption>";
                    o += "<thead><tr><th>word</th>";
                    for (size_t s : tree.order) o += "<th>z " + escaped(r.samples[s].name) + "</th>";
                    o += "</tr></thead><tbody>";
                    // The list runs in word code order, so the rows shown are the first by code,
                    // not the strongest. Of 250 words, 100 get a row and the line after the table
                    // says 150 more.
                    const size_t rows = std::min<size_t>(common.size(), study_common_words_shown);
                    for (size_t k = 0; k < rows; ++k) {
                        o += "<tr><td class=\"w\">" + word_text(common[k], r.n) + "</td>";
                        // The columns follow the tree's order like the headings above them; the
                        // two loops must agree or the z values land under the wrong names.
                        for (size_t s : tree.order) o += "<td>" + z_text(values[s].z[table * words + common[k]]) + "</td>";
                        o += "</tr>";
                    }
                    o += "</tbody></table>";
                }
                if (common.size() > study_common_words_shown)
                    o += "<p>\xe2\x80\xa6 and " + thousands(common.size() - study_common_words_shown) +
                         " more (all are in the TSV).</p>";
            }
            o += "</section>\n";
        }
    // These notes restate rules kept in code: the limit of 0.05 and the two tails of mark_words,
    // the finite z asked for by varying_words and z_profile_distance, and the scale of heatmap. A
    // change to one of them needs a change here.
    o += "</div><section id=\"notes\"><h2>How to read this page</h2><dl><dt>z and q</dt><dd>As on each sample's "
         "report: z = (N<sub>real</sub> \xe2\x88\x92 mean) / std against the sample's own randomised genomes, and q "
         "the Benjamini-Hochberg q-value of the corrected permutation p-value over the table's words. Words "
         "whose z is not a finite number in some sample (the null model cannot change the word's count there, "
         "or every randomised genome has one same count) are left out of the heatmaps and of the distances.</dd>"
         "<dt>The colours</dt><dd>Red: more frequent than in the randomised genomes, blue: less frequent; each "
         "heatmap's scale runs to the largest |z| it shows.</dd><dt>The marks</dt><dd>A dot: the word is "
         "significant in the sample by its empirical q (q or q<sub>lower</sub> below 0.05); a ring: by the "
         "z-based q alone (q<sub>z</sub> below 0.05 in either tail), which rests on the normal approximation "
         "(each sample's report says whether it can be trusted).</dd><dt>The settings</dt><dd>What a "
         "sample's result files record (the exon file's name, G, and -rs or -rc by layout), and from its own "
         "report the rest; \"not recorded\" where no report of the same run was found beside its result "
         "files.</dd><dt>The tab-separated table</dt><dd>The file "
         "next to this page with .tsv in place of .html holds every word of every table of every sample, the "
         "report's columns after the sample's name.</dd></dl></section>\n</body></html>\n";

    report_page::write_page(r.html_path, o);
    // The commit comes after both files are written. An error thrown earlier skips it, so a table
    // is not left standing without its page.
    if (own) own->commit_or_throw();
}

}  // namespace oligotally
