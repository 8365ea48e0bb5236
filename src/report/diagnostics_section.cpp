// The report page's chain diagnostics section: how far each randomised
// genome moved from the real one and from the previous genome of its chain.
#include "report/diagnostics_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report/page_text.h"
#include "report/svg_plots.h"

namespace oligotally::report_page {

// Turns the per-genome counts of changed codon positions into an HTML fragment holding an
// explanatory paragraph, an SVG line chart and a table of the raw numbers. The entry point appends
// these to the caller's page string in that order and takes the paragraph's closing verdict from
// diagnostics_sentence. The verdict tests for no genomes first, then for no movable positions,
// then for no change. The chart is left out in the first two cases, which also keeps its
// percentages from dividing by zero.
std::string diagnostics_sentence(const chain_diagnostics& d) {
    if (d.genomes.empty()) return "No randomised genome was made.";
    if (d.positions == 0) return "No codon position can be moved, so no genome differs from the real one.";
    bool any_change = false;
    // Looking at differ_real alone is enough: if every genome equals the real one, each also
    // equals its predecessor.
    for (const genome_diagnostics& g : d.genomes) any_change = any_change || g.differ_real > 0;
    if (!any_change)
        return "No randomised genome differs from the real genome: the shuffle exchanged no two "
               "different codons (no rounds, -rs 0, or classes of one codon only).";
    // One codon share cannot tell whether the words mixed: the verdict is
    // the words' own, from their effective sample sizes (next section).
    return "Whether consecutive genomes are independent draws is told word by word in the next "
           "section, from each word's effective sample size: a flat share here does not show it.";
}

// Appends to o without clearing it. Both ways out close the section element opened here, so the
// surrounding page stays well formed.
void diagnostics_section(std::string& o, const chain_diagnostics* d) {
    o += "<section id=\"chain\"><h2>Chain diagnostics</h2>";
    if (d == nullptr) {
        o += "<p>Not recorded: the chain diagnostics are recorded by the run itself (-report given "
             "to the run), result files do not hold them.</p></section>\n";
        return;
    }
    o += "<p>For every randomised genome, the share of the " + with_commas(d->positions) +
         " movable codon positions (inner codons the shuffle may exchange) that hold another codon "
         "than in the real genome, and than in the previous genome of its chain. " +
         escaped(diagnostics_sentence(*d)) + "</p>";
    if (!d->genomes.empty() && d->positions > 0) {
        const int W = 760, H = 300;
        svg_open(o, W, H, "chain diagnostics");
        double top = 0;
        for (const genome_diagnostics& g : d->genomes)
            top = std::max({top, static_cast<double>(g.differ_real), static_cast<double>(g.differ_previous)});
        // Both series share one axis, so the larger count of either sets the top: 500 of 2,000
        // positions gives 25, and the axis is asked to reach 27.5.
        top = 100.0 * top / static_cast<double>(d->positions);
        const double G = static_cast<double>(d->genomes.size());
        // The plot area is 508 by 238, and the 190 units kept free on its right hold the legend.
        // The lower limits of 2 genomes and 1 percent keep the axes from collapsing when there is
        // a single genome or nothing differs.
        frame f{62, 12, W - 62 - 190.0, H - 12 - 50.0, nice_axis(1, std::max(2.0, G), 8),
                nice_axis(0, std::max(top * 1.1, 1.0), 5)};
        f.ax.lo = std::max(f.ax.lo, 0.0);
        f.ay.lo = 0;
        draw_axes(o, f, "randomised genome (number)", "codon positions that differ (%)");
        // Chain numbers start at 0, so the count is the highest number plus one.
        int chains = 0;
        for (const genome_diagnostics& g : d->genomes) chains = std::max(chains, g.chain + 1);
        // A chain of one genome gives a polyline without a segment, and only its circle shows it.
        const bool markers = d->genomes.size() <= 200;
        // Each chain gets its own polyline, so no line joins the last genome of one chain to the
        // first of the next. The x value is the genome's number in the whole run, which places
        // chains side by side.
        for (int series = 0; series < 2; ++series)
            for (int ch = 0; ch < chains; ++ch) {
                std::string pts, marks;
                for (size_t k = 0; k < d->genomes.size(); ++k) {
                    const genome_diagnostics& g = d->genomes[k];
                    if (g.chain != ch) continue;
                    const double v = 100.0 *
                                     static_cast<double>(series == 0 ? g.differ_real : g.differ_previous) /
                                     static_cast<double>(d->positions);
                    const std::string px = num1(f.px(static_cast<double>(k + 1))), py = num1(f.py(v));
                    pts += px + "," + py + " ";
                    if (markers) marks += "<circle cx=\"" + px + "\" cy=\"" + py + "\" r=\"2.5\"/>";
                }
                // The legend's lines carry the same two class names, so a rename has to be made in
                // both places.
                const char* cls = series == 0 ? "real" : "prev";
                o += "<g class=\"dg " + std::string(cls) + "\"><polyline points=\"" + pts + "\"/>" +
                     marks + "</g>";
            }
        const double lx = f.left + f.width + 14;
        o += "<g class=\"lg\"><line class=\"dgl real\" x1=\"" + num1(lx) + "\" y1=\"" + num1(f.top + 14) +
             "\" x2=\"" + num1(lx + 18) + "\" y2=\"" + num1(f.top + 14) + "\"/><text x=\"" +
             num1(lx + 24) + "\" y=\"" + num1(f.top + 18) + "\">vs. the real genome</text>" +
             "<line class=\"dgl prev\" x1=\"" + num1(lx) + "\" y1=\"" + num1(f.top + 34) + "\" x2=\"" +
             num1(lx + 18) + "\" y2=\"" + num1(f.top + 34) + "\"/><text x=\"" + num1(lx + 24) +
             "\" y=\"" + num1(f.top + 38) + "\">vs. the previous genome</text><text x=\"" + num1(lx + 24) +
             "\" y=\"" + num1(f.top + 52) + "\">of its chain</text>";
        if (chains > 1)
            o += "<text x=\"" + num1(lx) + "\" y=\"" + num1(f.top + 74) + "\">one line per chain (" +
                 std::to_string(chains) + ")</text>";
        o += "</g></svg>";
    }
    o += "<details><summary>The numbers</summary><table class=\"diag\"><thead><tr><th>genome</th>"
         "<th>chain</th><th>differ from real</th><th>share</th><th>differ from previous</th><th>share</th></tr></thead><tbody>";
    // Written even when the chart is skipped; without genomes the table body stays empty. Genome
    // and chain numbers are shown from 1.
    for (size_t k = 0; k < d->genomes.size(); ++k) {
        const genome_diagnostics& g = d->genomes[k];
        o += "<tr><td>" + std::to_string(k + 1) + "</td><td>" + std::to_string(g.chain + 1) +
             "</td><td>" + std::to_string(g.differ_real) + "</td><td>" +
             share_text(g.differ_real, d->positions) + "</td><td>" +
             std::to_string(g.differ_previous) + "</td><td>" +
             share_text(g.differ_previous, d->positions) + "</td></tr>";
    }
    o += "</tbody></table></details></section>\n";
}

}  // namespace oligotally::report_page
