// The report page's sections: the overview grid, a table's section with
// its top words, the chain diagnostics, the notes, and the style sheet.
#include "report/page_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/mixing.h"
#include "model/word_codes.h"
#include "report/mixing_sections.h"
#include "report/page_text.h"
#include "report/svg_plots.h"
#include "report/tsv.h"

namespace oligotally::report_page {

// Builds the page's HTML by appending fragments to strings. table_section writes into its own
// table_result, using top_table and word_list, and write_report joins those strings later;
// overview and notes_section append straight to the page. The overview needs the points and counts
// of all twenty results, fits one pair of axes to them, and links each thumbnail to the id that
// table_section gave its section. The markup and page_style are tied by class names alone, so a
// class renamed in one has to be renamed in the other. Which columns and sentences appear depends
// on flags for the tails that are known.
const char* const block_names[4] = {"whole exon", "first 50 starts", "middle 50 starts",
                                    "last 50 letters"};
// Indexed by class number, which runs one ahead of the offset: class 1 is offset 0, class 3 is
// offset 2, and class 4 pools offsets 1 and 2.
const char* const class_names[5] = {"all starts", "start offset 0 (in frame)", "start offset 1",
                                    "start offset 2", "start offsets 1 and 2"};

// Fixed words named per table; the TSV has them all.
constexpr uint64_t fixed_names_shown = 4096;

// An empirical p-value b / G for the page: below the floor G can resolve
// ("< 1/(G + 1)") where no randomised genome reached the real count.
std::string tail_p_text(double p, int G) {
    // The share b / G is exactly 0 only when b is 0, so the exact comparison is right here. With G
    // = 200 such a word shows as < 1/201, the smallest value its corrected p can take, and not as
    // a plain zero.
    if (G > 0 && p == 0)
        return "<span class=\"floor\" title=\"no randomised genome reached the real count: p is below what G = " +
               std::to_string(G) + " genomes resolve\">&lt; 1/" + std::to_string(G + 1) + "</span>";
    return shown(p, "%.4f");
}

// A top list. The over-represented list gives the upper tail's corrected p
// and q, the under-represented list (lower_tail) the lower tail's; with the
// ESS known, each word's ESS, marked when the chain mixed slowly for it.
void top_table(std::string& o, const char* caption, const std::vector<uint32_t>& words,
               const report_table_input& in, const table_analysis& an, int n, bool have_lower,
               bool have_corrected, bool lower_tail, int G) {
    // An ESS vector of another length than real, normally an empty one, means that the ESS is not
    // known; the column is then left out.
    const bool have_ess = in.ess.size() == in.real.size();
    // The list shows corrected figures for its own tail only. pc and qv are bound whether or not
    // that tail is known, so they may be indexed only under tail_known.
    const bool tail_known = lower_tail ? have_lower : have_corrected;
    const std::vector<double>& pc = lower_tail ? an.p_corrected_lower : an.p_corrected;
    const std::vector<double>& qv = lower_tail ? an.q_lower : an.q;
    o += "<table class=\"top\"><caption>" + std::string(caption) +
         "</caption><thead><tr><th>#</th><th>word</th><th title=\"count in the real genome\">N<sub>real</sub></th>"
         "<th title=\"mean count over the randomised genomes\">mean</th><th>std</th><th>z</th>"
         "<th title=\"effect size: log2((N_real + 0.5) / (mean + 0.5)); 1 is twice as frequent as expected\">log<sub>2</sub> ratio</th>"
         "<th title=\"the result files' p-value: share of randomised genomes with a count at least the real one\">p (file)</th>";
    // The plain lower-tail share appears in both lists whenever it is known. The conditions on the
    // header cells from here on are repeated in the same order for the row cells below; changing
    // one without the other shifts values under the wrong heading.
    if (have_lower) o += "<th title=\"share of randomised genomes with a count at most the real one\">p<sub>lower</sub></th>";
    if (tail_known && lower_tail)
        o += "<th title=\"(genomes at most the real count + 1) / (G + 1)\">p<sub>corrected, lower</sub></th>"
             "<th title=\"Benjamini-Hochberg over all words of this table, lower tail\">q<sub>lower</sub></th>";
    else if (tail_known)
        o += "<th title=\"(b + 1) / (G + 1)\">p<sub>corrected</sub></th><th title=\"Benjamini-Hochberg over all words of this table\">q</th>";
    if (have_ess)
        o += "<th title=\"effective sample size of the word's random counts (marked: below half of G)\">ESS</th>";
    o += "</tr></thead><tbody>";
    if (words.empty())
        o += "<tr><td colspan=\"11\" class=\"none\">no word</td></tr>";
    // Room for n letters and the terminating zero, since the buffer is appended as a C string. It
    // is allocated once and overwritten for each row.
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (size_t k = 0; k < words.size(); ++k) {
        // The word's code is also its index into each per-word vector of in and an, so the list
        // needs to carry nothing but codes.
        const uint32_t w = words[k];
        num2str(static_cast<int>(w), n, word.data());
        o += "<tr><td>" + std::to_string(k + 1) + "</td><td class=\"w\">" + word.data() +
             "</td><td>" + std::to_string(in.real[w]) + "</td><td>" + shown(in.mean[w], "%.2f") +
             "</td><td>" + shown(in.sd[w], "%.2f") + "</td><td>" + shown(in.z[w], "%.2f") +
             "</td><td>" + shown(an.log2_ratio[w], "%.2f") + "</td><td>" + tail_p_text(in.p_upper[w], G) + "</td>";
        if (have_lower) o += "<td>" + tail_p_text(an.p_lower[w], G) + "</td>";
        // The bold red style is for q strictly below 0.05, the same limit the section's counts are
        // described with; a NaN q compares false and stays plain.
        if (tail_known)
            o += "<td>" + shown(pc[w], "%.3g") + "</td><td" + (qv[w] < 0.05 ? " class=\"s\"" : "") +
                 ">" + shown(qv[w], "%.3g") + "</td>";
        if (have_ess) {
            // With G = 200 the limit is 100: an ESS of 99.9 is marked and one of exactly 100 is
            // not. A NaN ESS compares false and so carries no mark.
            const bool slow = in.ess[w] < slow_share * G;
            // The explicit std::string is needed because two string literals cannot be added to
            // each other.
            o += std::string("<td") + (slow ? " class=\"le\" title=\"low ESS: below half of G\">" : ">") +
                 shown(in.ess[w], "%.1f") + (slow ? " \xe2\x96\xbc" : "") + "</td>";
        }
        o += "</tr>";
    }
    o += "</tbody></table>";
}

// A folded list of words: the count and what they are, then their names
// (at most fixed_names_shown of them).
void word_list(std::string& o, uint64_t count, const std::vector<uint32_t>& words, int n,
               const char* what) {
    // count is the true total and may be larger than words, which can already be cut short by the
    // caller; the heading therefore shows count and not the size of the list.
    o += "<details><summary>" + with_commas(count) + what + "</summary><p class=\"wl\">";
    std::vector<char> word(static_cast<size_t>(n) + 1);
    // The limit is applied here too, because the lists of words with infinite z arrive uncut.
    const size_t shown_names = std::min<size_t>(words.size(), fixed_names_shown);
    for (size_t k = 0; k < shown_names; ++k) {
        num2str(static_cast<int>(words[k]), n, word.data());
        if (k > 0) o += ' ';
        o += word.data();
    }
    // The remainder is taken from the true total: for 5,000 fixed words, of which 4,096 are named,
    // the text ends with 904 more.
    if (count > shown_names)
        o += " \xe2\x80\xa6 and " + with_commas(count - shown_names) + " more (all are in the TSV)";
    o += "</p></details>";
}

// Appends to t.section and reads the counts already in t, so it runs once per table and after t
// has been measured; a second call would double the section. have_lower and have_corrected are
// this table's own flags here, whereas the overview gets those of the whole page.
void table_section(table_result& t, const report_table_input& in, const table_analysis& an,
                   int n, bool have_lower, bool have_corrected, int G, const std::string& z_check) {
    const std::string what = "block " + std::to_string(t.block) + ", class " + std::to_string(t.cls);
    std::string& o = t.section;
    // The id, for example t2_3 for block 2 and class 3, is the target of the overview's links and
    // has to be spelled the same way there.
    o += "<section class=\"tbl\" id=\"t" + std::to_string(t.block) + "_" + std::to_string(t.cls) +
         "\"><h2>Block " + std::to_string(t.block) + " (" + block_names[t.block] + ") \xc2\xb7 class " +
         std::to_string(t.cls) + " (" + class_names[t.cls] + ")</h2><p>" + with_commas(t.words) +
         " words: " + with_commas(t.ranked) + " ranked, " + with_commas(t.fixed) +
         " that the null model cannot change, " + with_commas(t.absent) +
         " found in no genome, real or randomised.";
    if (have_corrected)
        o += " <b>" + with_commas(t.significant) + "</b> with q &lt; 0.05 (more frequent than in the randomised genomes, 5% false discovery rate).";
    if (have_lower)
        o += " <b>" + with_commas(t.significant_lower) + "</b> with q<sub>lower</sub> &lt; 0.05 (less frequent).";
    // These counts are printed without a condition because the normal approximation works from the
    // mean and std and needs no tail counts.
    o += " By the normal approximation: <b>" + with_commas(t.significant_z_upper) + "</b> with q<sub>z, upper</sub> &lt; 0.05, <b>" +
         with_commas(t.significant_z_lower) + "</b> with q<sub>z, lower</sub> &lt; 0.05.";
    o += "</p><div class=\"plots\">";
    scatter_plot(o, in, an, t, n, what);
    z_histogram(o, t, what);
    // This inner box keeps the calibration plot as one item of the flex row. Both it and the row
    // are closed before the verdict, which is plain text and is therefore escaped; markup in
    // z_check would show up literally.
    o += "<div class=\"calibration\">";
    calibration_plot(o, t, G, what);
    o += "</div></div><p class=\"calverdict\">" + escaped(z_check) + "</p><div class=\"tops\">";
    // Both lists come from the same helper; the flag after have_corrected picks the tail, false
    // for the upper tail here and true for the lower one in the next call.
    top_table(o, "Most over-represented (highest z)", an.top_over, in, an, n, have_lower,
              have_corrected, false, G);
    top_table(o, "Most under-represented (lowest z)", an.top_under, in, an, n, have_lower,
              have_corrected, true, G);
    o += "</div>";
    // The analysis marks fixed words by kind, so their codes are gathered by a scan. It stops at
    // fixed_names_shown codes, since no more would be printed, while t.fixed still supplies the
    // full count for the heading.
    if (t.fixed > 0) {
        std::vector<uint32_t> fixed;
        for (size_t w = 0; w < in.real.size() && fixed.size() < fixed_names_shown; ++w)
            if (an.kind[w] == word_kind::fixed) fixed.push_back(static_cast<uint32_t>(w));
        word_list(o, t.fixed, fixed, n,
                  " words the null model cannot change (every randomised genome has the real count; not ranked)");
    }
    // These words are missing from both the scatter points and the top lists' ranking, so this is
    // where the section names them. The list is left out when there are none.
    if (!an.infinite_over.empty())
        word_list(o, an.infinite_over.size(), an.infinite_over, n,
                  " words above every randomised genome, which all have one same count (std 0, z = +\xe2\x88\x9e; not in the ranking by z)");
    if (!an.infinite_under.empty())
        word_list(o, an.infinite_under.size(), an.infinite_under, n,
                  " words below every randomised genome, which all have one same count (std 0, z = \xe2\x88\x92\xe2\x88\x9e; not in the ranking by z)");
    o += "<p class=\"back\"><a href=\"#overview\">back to the overview</a></p></section>\n";
}

// The overview's plot area in its 200 x 128 thumbnail: sides of whole
// 6-pixel bins, room for the ticks' labels left and below.
constexpr double thumb_left = 28, thumb_top = 4, thumb_width = 168, thumb_height = 102;

// Tick marks on the plot area's left and bottom sides, labelled at the ends
// and at 0 (the thumbnail has room for no more).
void thumbnail_ticks(std::string& o, const frame& f) {
    o += "<g class=\"ax tk\">";
    // SVG's y axis points down, so the lower side is top plus height, 4 + 102 = 106 in the
    // overview's thumbnails. Ticks reach 3 pixels outwards from the plot area, below it and to its
    // left.
    const double bottom = f.top + f.height;
    for (double t : f.ax.ticks) {
        const double x = f.px(t);
        o += "<line x1=\"" + num1(x) + "\" y1=\"" + num1(bottom) + "\" x2=\"" + num1(x) + "\" y2=\"" +
             num1(bottom + 3) + "\"/>";
    }
    for (double t : f.ay.ticks) {
        const double y = f.py(t);
        o += "<line x1=\"" + num1(f.left - 3) + "\" y1=\"" + num1(y) + "\" x2=\"" + num1(f.left) + "\" y2=\"" +
             num1(y) + "\"/>";
    }
    o += "</g><g class=\"tl\">";
    // The comparison is exact, so a tick has to equal an end of the axis to the last bit to get
    // its label. On an axis from -2 to 4 with ticks 2 apart, the labels are -2, 0 and 4, and the
    // tick at 2 stays bare.
    auto labelled = [](const axis& a, double t) { return t == a.lo || t == a.hi || t == 0; };
    for (double t : f.ax.ticks)
        if (labelled(f.ax, t)) {
            // The end labels are anchored inwards. The plot area ends at 28 + 168 = 196 of 200
            // pixels, so a label centred on the last tick would run over the thumbnail's edge.
            const char* anchor = t == f.ax.lo ? "start" : t == f.ax.hi ? "end" : "middle";
            o += "<text x=\"" + num1(f.px(t)) + "\" y=\"" + num1(bottom + 12) + "\" text-anchor=\"" + anchor + "\">" +
                 tick_label(t, f.ax.step) + "</text>";
        }
    // Adding 3 brings the text's baseline down so that the label sits level with its tick. The
    // clamp then holds it between 11 and 106: at the top tick 4 + 3 would cut the digits off, and
    // at the bottom tick 106 + 3 would move the label towards those of the x axis.
    for (double t : f.ay.ticks)
        if (labelled(f.ay, t))
            o += "<text x=\"" + num1(f.left - 5) + "\" y=\"" + num1(std::clamp(f.py(t) + 3, f.top + 7, bottom)) +
                 "\" text-anchor=\"end\">" + tick_label(t, f.ay.step) + "</text>";
    o += "</g>";
}

// The 4 x 5 grid of small binned plots, all on the same axes.
void overview(std::string& o, const std::vector<table_result>& tables, bool have_corrected, bool have_lower,
              int G, uint64_t words) {
    // Starting the bounds at 0 keeps zero inside both ranges and leaves them defined when no table
    // has a point.
    float xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (const table_result& t : tables)
        for (size_t i = 0; i < t.x.size(); ++i) {
            // The running bound is the first argument on purpose: std::min and std::max return it
            // when the other value is NaN, so a NaN cannot spoil the axis.
            xlo = std::min(xlo, t.x[i]);
            xhi = std::max(xhi, t.x[i]);
            // A single infinite z would stretch the shared axis without limit and ruin the other
            // nineteen plots as well.
            if (std::isfinite(t.y[i])) {
                ylo = std::min(ylo, t.y[i]);
                yhi = std::max(yhi, t.y[i]);
            }
        }
    const axis ax = nice_axis(xlo, xhi, 4), ay = nice_axis(ylo, yhi, 4);
    o += "<section id=\"overview\"><h2>All twenty tables</h2><p>Each small plot shows the words of one table: "
         "z-score (up) against log\xe2\x82\x82 of the real count over the mean random count (right), "
         "on the same axes for all twenty (x from " +
         tick_label(ax.lo, ax.step) + " to " + tick_label(ax.hi, ax.step) + ", z from " +
         tick_label(ay.lo, ay.step) + " to " + tick_label(ay.hi, ay.step) +
         "), binned: darker cells hold more words. Click a plot for its table.</p>";
    // Benjamini-Hochberg gives the k words tied at the smallest p the value q = m / ((G + 1) k),
    // which is below 0.05 only for k above 20 m / (G + 1). For m = 4,096 and G = 199 that bound is
    // 409.6, so 410 words have to share the smallest p.
    if (have_corrected && G > 0) {
        // q = p * m / k for the k words of the smallest p = 1 / (G + 1).
        const double needed = 20.0 * static_cast<double>(words) / (G + 1.0);
        o += "<p>With " + std::to_string(G) + " randomised genomes no corrected p-value is below 1 / " +
             std::to_string(G + 1) + " = " + format("%.3g", 1.0 / (G + 1)) + ". ";
        // Floor plus one, and not a ceiling, because q has to be strictly below 0.05: with m =
        // 4,096 and G = 1,023 the bound is exactly 80, where 80 words give q = 0.05 and only 81
        // are enough.
        const uint64_t sharing = static_cast<uint64_t>(std::floor(needed)) + 1;
        // More sharing words than the table holds means that the goal is out of reach. At G = 19
        // the bound equals m, so m + 1 words would be needed; at G = 20 and m = 4,096 it drops to
        // 3,901. This case is tested first because the next one is true for it too.
        if (needed >= 1 && sharing > words)
            o += "So no word of a table of " + with_commas(words) +
                 " can reach q &lt; 0.05: that takes at least 20 randomised genomes, and many more "
                 "for a few words to stand out (-r).";
        else if (needed >= 1)
            o += "Over the " + with_commas(words) + " words of a table a word reaches q &lt; 0.05 only when at least " +
                 with_commas(sharing) +
                 " words share that smallest p-value: finer q-values need more genomes (-r).";
        else
            o += "Every word that no randomised genome reached has q &lt; 0.05.";
        o += "</p>";
    }
    // The empty first cell fills the corner above the row labels; without it the class headings
    // would slide one column to the left.
    o += "<div class=\"grid\"><div></div>";
    for (int c = 0; c < 5; ++c)
        o += "<div class=\"ch\">class " + std::to_string(c) + "<br><small>" + class_names[c] +
             "</small></div>";
    // Each row gives the grid six cells, a label and five plots, matching the style sheet's column
    // of 86 pixels and five of 200; the grid breaks rows by counting cells.
    for (int b = 0; b < 4; ++b) {
        o += "<div class=\"rh\">block " + std::to_string(b) + "<br><small>" + block_names[b] +
             "</small></div>";
        for (int c = 0; c < 5; ++c) {
            // Relies on write_report's order, in which block b and class c stand at b * 5 + c, and
            // on all twenty entries being there.
            const table_result& t = tables[static_cast<size_t>(b * 5 + c)];
            const std::string id = std::to_string(b) + "_" + std::to_string(c);
            o += "<a class=\"cell\" href=\"#t" + id + "\">";
            svg_open(o, 200, 128, "block " + std::to_string(b) + ", class " + std::to_string(c));
            // The plot area's sides are whole bins of 6 pixels; the ticks
            // and their labels (x: log2 ratio, z up) sit left and below.
            frame f{thumb_left, thumb_top, thumb_width, thumb_height, ax, ay};
            o += "<rect class=\"box\" x=\"" + num1(f.left) + "\" y=\"" + num1(f.top) + "\" width=\"" +
                 num1(f.width) + "\" height=\"" + num1(f.height) + "\"/>";
            // The bin side of 6 pixels divides the plot area evenly, 168 / 6 = 28 columns and 102
            // / 6 = 17 rows. If the thumbnail's size or the bin changes, this has to be kept or
            // the last bins get cut.
            draw_bins(o, f, t.x, t.y, 6);
            // Zero is drawn only strictly inside the axis; on an end of it the dashed line would
            // lie on top of the frame.
            if (ay.lo < 0 && ay.hi > 0)
                o += "<line class=\"zero\" x1=\"" + num1(f.left) + "\" y1=\"" + num1(f.py(0)) + "\" x2=\"" +
                     num1(f.left + f.width) + "\" y2=\"" + num1(f.py(0)) + "\"/>";
            if (ax.lo < 0 && ax.hi > 0)
                o += "<line class=\"zero\" x1=\"" + num1(f.px(0)) + "\" y1=\"" + num1(f.top) + "\" x2=\"" +
                     num1(f.px(0)) + "\" y2=\"" + num1(f.top + f.height) + "\"/>";
            thumbnail_ticks(o, f);
            // An empty plot says why; words of infinite z are counted beside
            // the plot, never drawn at a finite edge.
            const std::string mid = num1(f.left + f.width / 2);
            // The order of the tests matters: a table without ranked words has no points either,
            // and would otherwise be explained by its z values. The second text is for tables
            // whose words are ranked but gave no point to draw.
            if (t.ranked == 0)
                o += "<text class=\"empty\" x=\"" + mid + "\" y=\"50\" text-anchor=\"middle\">empty: the null model</text>"
                     "<text class=\"empty\" x=\"" + mid + "\" y=\"64\" text-anchor=\"middle\">changes no word's count</text>";
            else if (t.x.empty())
                o += "<text class=\"empty\" x=\"" + mid + "\" y=\"57\" text-anchor=\"middle\">empty: no finite z</text>";
            // Both branches close the svg and open the caption's span, which is closed together
            // with the link at the end of the cell.
            if (t.ranked == 0)
                o += "</svg><span>no word ranked (" + with_commas(t.fixed) + " unchanged)";
            else
                o += "</svg><span>" + with_commas(t.ranked) + " ranked";
            // An unknown tail shows n/a and not 0, since 0 would read as a test that found
            // nothing. The z-based counts need no tail counts and are given as they are.
            if (t.ranked > 0) {
                // q < 0.05 each way, by the empirical q and by the z-based q.
                o += "<br><span class=\"sig\">q&lt;0.05: " +
                     (have_corrected ? with_commas(t.significant) : std::string("n/a")) + "\xe2\x86\x91 " +
                     (have_lower ? with_commas(t.significant_lower) : std::string("n/a")) +
                     "\xe2\x86\x93 \xc2\xb7 q<sub>z</sub>: " + with_commas(t.significant_z_upper) + "\xe2\x86\x91 " +
                     with_commas(t.significant_z_lower) + "\xe2\x86\x93</span>";
            }
            // These words are left out of the points, so without this note the plot would silently
            // hold fewer words than the caption counts as ranked.
            if (t.infinite_over + t.infinite_under > 0) {
                o += "<br><span class=\"inf\">not drawn: ";
                if (t.infinite_over > 0) o += with_commas(t.infinite_over) + " at z = +\xe2\x88\x9e";
                if (t.infinite_over > 0 && t.infinite_under > 0) o += ", ";
                if (t.infinite_under > 0) o += with_commas(t.infinite_under) + " at z = \xe2\x88\x92\xe2\x88\x9e";
                o += "</span>";
            }
            o += "</span></a>";
        }
    }
    o += "</div></section>\n";
}

// Put inside the page's own style element, so that the HTML file needs no style sheet beside it.
// Adjacent literals join without a separator, and some rules run over several of them, the last
// one included, so a line moved on its own can break its neighbours. The grid's 200-pixel columns
// match the width the overview gives its thumbnails.
const char* const page_style =
    "body{font:14px/1.45 system-ui,-apple-system,'Segoe UI',Helvetica,Arial,sans-serif;color:#222;"
    "margin:0 auto;max-width:1180px;padding:8px 18px 40px}"
    "h1{font-size:23px;margin:12px 0 4px}h2{font-size:18px;margin:30px 0 8px;padding-bottom:3px;"
    "border-bottom:1px solid #ccc}p{max-width:860px}"
    "table{border-collapse:collapse;font-size:12.5px;margin:6px 0}"
    "th,td{padding:2px 7px;border-bottom:1px solid #e6e6e6;text-align:right}th{background:#f2f2f2}"
    "caption{text-align:left;font-weight:600;padding:2px 0}"
    "td.w{font-family:ui-monospace,Menlo,Consolas,monospace;text-align:left}td.s{font-weight:700;color:#b2182b}"
    "td.none{text-align:left;color:#777}.noplot{color:#555;font-style:italic}"
    "table.kv td{text-align:left;vertical-align:top}table.kv td:first-child{color:#555;white-space:nowrap}"
    "nav a{margin-right:12px}.missing{color:#7a4b00}"
    ".plots,.tops{display:flex;flex-wrap:wrap;gap:14px 24px;align-items:flex-start}"
    ".grid{display:grid;grid-template-columns:86px repeat(5,200px);gap:6px;font-size:12px}"
    ".ch{text-align:center;align-self:end}.rh{align-self:center}"
    ".cell{color:#333;text-decoration:none;text-align:center}.cell svg{display:block}"
    ".cell:hover .box{stroke:#d1495b;stroke-width:2}"
    "svg text{font-family:Helvetica,Arial,sans-serif;font-size:11px;fill:#333}"
    "svg .at{font-size:12px;fill:#111}svg .sub{font-size:8.5px}svg .note{fill:#777;font-size:10px}"
    ".gr line{stroke:#ebebeb}.ax rect{fill:none;stroke:#888}.ax line{stroke:#888}"
    ".l0{fill:#c6dbef}.l1{fill:#9ecae1}.l2{fill:#6baed6}.l3{fill:#3182bd}.l4{fill:#08519c}.l5{fill:#08306b}"
    ".box{fill:#fff;stroke:#bbb}.zero{stroke:#999;stroke-dasharray:3 3}"
    ".pts circle{fill:#3b6ea8;fill-opacity:.35}.pts.sig circle{fill:#d1495b;fill-opacity:.85}"
    ".lp{fill:#3b6ea8;fill-opacity:.5}.ls{fill:#d1495b}"
    ".mark{fill:none;stroke:#111;stroke-width:1.2}"
    ".lab{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:10.5px;fill:#000;"
    "paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
    ".bars rect,.lb{fill:#9ecae1;stroke:#6baed6;stroke-width:.5}.normal{fill:none;stroke:#d1495b;stroke-width:1.8}"
    ".dg polyline,.dgl{fill:none;stroke-width:1.8}.dg.real polyline,.dgl.real{stroke:#3b6ea8}"
    ".dg.prev polyline,.dgl.prev{stroke:#e08214;stroke-dasharray:5 3}"
    ".dg.real circle{fill:#3b6ea8}.dg.prev circle{fill:#e08214}"
    ".wl{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:12px;word-spacing:4px;"
    "max-height:16em;overflow:auto}.back{font-size:12px}dt{font-weight:600}dd{margin:0 0 6px 18px}"
    ".warn{color:#9c1c1c;font-weight:600}.verdict.bad{color:#9c1c1c}.verdict.good{color:#1b5e20}"
    "td.le{color:#9c1c1c}.inf{color:#7a4b00}svg .empty{fill:#777;font-size:10.5px}"
    ".cdiag{stroke:#d1495b;stroke-width:1.2}.band{stroke:#d1495b;stroke-width:.8;stroke-dasharray:3 3}"
    "svg .tl text{font-size:8.5px;fill:#555}.cell .sig{font-size:11px;color:#555}"
    ".answer{font-size:15px}.verdict.open{color:#7a4b00}table.summary td:nth-child(2),table.summary td:nth-child(3)"
    "{text-align:left}.floor{white-space:nowrap}";

// The explanations are fixed text except for G, the link, the column names and a few limits taken
// from constants. The 0.05 and 5% are typed out, so a change to the significance limit elsewhere
// has to be made in this text as well.
void notes_section(std::string& o, int G, bool rc, const std::string& tsv_link) {
    o += "<section id=\"notes\"><h2>How to read this page</h2><dl>"
         "<dt>Words, blocks and classes</dt><dd>Every word of n letters is counted by where it starts in its exon "
         "(block 0: anywhere; 1: the first 50 starts; 2: a window of 50 starts in the middle; 3: starts in the "
         "last 50 letters; blocks 1 to 3 only in exons of 150 letters or more) and by the start's offset modulo 3 "
         "from the exon's first letter (class 0: all; 1: offset 0, in frame; 2: offset 1; 3: offset 2; 4: offsets "
         "1 and 2).";
    // Added inside the definition that is still open, which is why the closing tag comes only with
    // the next statement.
    if (rc) o += " Each word is counted together with its reverse complement.";
    // Some literals in this statement are split right after a hex escape, as before the 1 of minus
    // one and before ESS. A hex escape takes in each hex digit that follows, so joining the parts
    // would swallow the 1 or the E into the escape. The limits for the z-based q, the calibration
    // plot and R-hat are formatted from their constants and follow them when these change.
    o += "</dd><dt>The null model</dt><dd>" + std::to_string(G) +
         " randomised genomes keep every protein, the codon usage and every pair of adjacent codons of the real "
         "genome; they exchange synonymous codons that sit between the same two flanking codons. A word whose "
         "count no exchange can change (every randomised genome has the real count) is not ranked.</dd>"
         "<dt>N<sub>real</sub>, mean, std, z</dt><dd>The real count, the mean and the population standard "
         "deviation of the counts in the randomised genomes, and z = (N<sub>real</sub> \xe2\x88\x92 mean) / std. "
         "The plots' x axis is log\xe2\x82\x82((N<sub>real</sub> + 0.5) / (mean + 0.5)): 1 means twice as "
         "frequent as expected, \xe2\x88\x92" "1 half as frequent (0.5 is added so that words of count 0 "
         "have a place).</dd>"
         "<dt>p (file)</dt><dd>The result files' p-value: the share b / G of randomised genomes whose count is "
         "at least the real count. It is 0 when no randomised genome reached the real count, which the page "
         "shows as &lt; 1/(G + 1): the p-value is below what G genomes resolve (so is p<sub>lower</sub> "
         "where no randomised genome is at or below the real count).</dd>"
         "<dt>p<sub>lower</sub></dt><dd>The share of randomised genomes whose count is at most the real count: "
         "small for under-represented words.</dd>"
         "<dt>p<sub>corrected</sub> and q</dt><dd>p<sub>corrected</sub> = (b + 1) / (G + 1), the permutation "
         "p-value that is never 0 (Phipson and Smyth 2010); with G randomised genomes it is at least 1 / (G + 1). "
         "q is the Benjamini-Hochberg q-value of p<sub>corrected</sub> over all 4<sup>n</sup> words of the "
         "table (unchanged words take part with p<sub>corrected</sub> = 1): the words with q below 0.05 are "
         "more frequent than in the randomised genomes at a false discovery rate of 5%. Both test "
         "over-representation.</dd>"
         "<dt>p<sub>corrected, lower</sub> and q<sub>lower</sub></dt><dd>The same for under-representation: "
         "(genomes at most the real count + 1) / (G + 1) and its Benjamini-Hochberg q-value.</dd>"
         "<dt>p<sub>z</sub> and q<sub>z</sub></dt><dd>The normal approximation's tail p-values with a "
         "continuity correction, 1 \xe2\x88\x92 \xce\xa6((N<sub>real</sub> \xe2\x88\x92 0.5 \xe2\x88\x92 mean) / std) "
         "(upper) and \xce\xa6((N<sub>real</sub> + 0.5 \xe2\x88\x92 mean) / std) (lower), which reach below "
         "1 / (G + 1); given only for words of mean random count at least " + format("%g", z_q_min_mean) +
         " (below it the counts are too far from normal), their q-values over those of std above 0. Whether "
         "they can be trusted for this run is told by the false-discovery check. Each table's calibration "
         "plot shows, for the words whose empirical tail p (on the side of their z) is at least " +
         format("%g", resolvable_hits) + " / G, the normal tail p against the empirical one, with the "
         "diagonal and a factor-2 band: how the two agree where G resolves the tail at all.</dd>"
         "<dt>Both tails, effect size</dt><dd>p<sub>two-sided</sub> is twice the smaller corrected tail "
         "(at most 1), its q over all words of the table; the same from the normal tails. The log<sub>2</sub> "
         "ratio is the effect size of the plots' x axis; the TSV's mcse_mean = std / \xe2\x88\x9a" "ESS is the Monte "
         "Carlo standard error of the mean random count.</dd>"
"<dt>The summary</dt><dd>Words of q below 0.05 each way by the empirical q (q, q<sub>lower</sub>) and "
         "by the z-based q, per table and over the twenty (word-table pairs; distinct words in brackets). Whether "
         "the z-based q can be trusted is the false-discovery check's answer: yes when the run's own genomes, "
         "played as pretend real genomes against the other chains', got a q<sub>z, upper</sub> and a "
         "q<sub>z, lower</sub> below 0.05 in at most 5% of their tables each, no when more, cannot tell without "
         "the check (one chain, or a report from result files); a table's answer rests on its own few pretend "
         "genomes. "
         "\"G for the empirical q\" is the least G at which a word of the table would reach q &lt; 0.05 if the "
         "share of randomised genomes reaching each word were its normal tail p: the least G with "
         "m (G p<sub>j</sub> + 1) / ((G + 1) j) &lt; 0.05 over the ranks j of the normal tail p-values "
         "p<sub>j</sub> of the words of mean at least " + format("%g", z_q_min_mean) + ", m the table's words.</dd>"
         "<dt>ESS and R-hat</dt><dd>The effective sample size of a word's counts along the chain "
         "(rank-normalised bulk ESS of split chains) and, with several chains, the rank-normalised split "
         "R-hat (the larger of the bulk and the folded one); R-hat above " + format("%g", high_rhat) +
         " is flagged.</dd>"
         "<dt>The tab-separated table</dt><dd><a href=\"" + escaped(tsv_link) + "\">" + escaped(tsv_link) +
         "</a>, the file next to this page, holds every word of every table with these columns: ";
    // The names come from the same list that write_report hands to the TSV's header and rows, so a
    // new column shows up here without a change to this text.
    const std::span<const tsv_column> columns = report_tsv_columns();
    for (size_t k = 0; k < columns.size(); ++k) o += std::string(k > 0 ? ", " : "") + std::string(columns[k].name);
    o += " (NA: not known from the source or not defined; NaN, Inf: a division by zero).</dd></dl></section>\n";
}

}  // namespace oligotally::report_page
