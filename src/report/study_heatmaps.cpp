// Drawing a study's page: the heatmap of a table's most varying words, the
// dendrogram of the samples, and the numbers and words as they show them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>

#include "report/study_heatmaps.h"

#include "model/word_codes.h"
#include "report/page_text.h"

namespace oligotally::study_page {

namespace {

using report_page::escaped;

// A diverging colour for z on a scale of +-limit: blue below 0, white at 0,
// red above.
std::string z_colour(double z, double limit) {
    // The fraction t picks the end colour by its sign and the mix by its size, each channel
    // running in a straight line from 255 to the end's. With z = -5 and limit = 10, t is -0.5 and
    // the blue end (33, 102, 172) gives 144, 179, 214, that is #90b3d6. The limit must be above 0
    // and z a finite number, which heatmap ensures by its words and its least limit of 1.
    const double t = std::clamp(z / limit, -1.0, 1.0);
    // ends: #2166ac (z = -limit) and #b2182b (z = +limit)
    const double end[2][3] = {{0x21, 0x66, 0xac}, {0xb2, 0x18, 0x2b}};
    const double* e = t < 0 ? end[0] : end[1];
    const double a = std::fabs(t);
    // A hash sign, six hex digits and the closing zero byte fill the eight bytes exactly.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(255 + (e[0] - 255) * a)),
                  static_cast<int>(std::lround(255 + (e[1] - 255) * a)),
                  static_cast<int>(std::lround(255 + (e[2] - 255) * a)));
    return buf;
}

// Rough width in pixels of a label at 11 px.
double label_width(const std::string& s) { return 6.4 * static_cast<double>(s.size()); }

}  // namespace

std::string fmt(const char* f, double v) {
    // The format must take exactly one double; text beyond 63 characters is cut off, not written
    // past the buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// A z for the page: a real minus sign, "n/a" when unknown.
std::string z_text(double z) {
    // The values that are no finite number are settled first, as printf would spell them nan and
    // inf.
    if (std::isnan(z)) return "n/a";
    if (std::isinf(z)) return z > 0 ? "+\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";
    std::string s = fmt("%.2f", z);
    // The sign is swapped after rounding, so a z of -0.001 still shows its minus, as −0.00.
    if (s[0] == '-') s = "\xe2\x88\x92" + s.substr(1);
    return s;
}

std::string word_text(uint32_t code, int n) {
    // The extra byte leaves room for a closing zero byte; the returned string takes just the n
    // letters.
    std::vector<char> w(static_cast<size_t>(n) + 1);
    num2str(static_cast<int>(code), n, w.data());
    return std::string(w.data(), static_cast<size_t>(n));
}

std::string num1(double v) { return fmt("%.1f", v); }

// The words of one table that its heatmap shows: finite z in every sample,
// the largest variance of z across the samples first (ties by word code),
// at most study_heatmap_words; then ordered by their mean z, highest first.
std::vector<uint32_t> varying_words(const std::vector<sample_values>& v, size_t table, uint64_t words,
                                    uint64_t& finite_in_all) {
    struct candidate {
        uint32_t word;
        double variance, mean;
    };
    std::vector<candidate> c;
    const double m = static_cast<double>(v.size());
    for (uint64_t w = 0; w < words; ++w) {
        // The two running sums give mean and variance in one pass over the samples. For z of 1 and
        // 3 they are 4 and 10, so the mean is 2 and the variance 10 / 2 - 2 * 2 = 1.
        double sum = 0, sum2 = 0;
        bool finite = true;
        for (const sample_values& s : v) {
            const double z = s.z[table * words + w];
            // One sample without a finite z drops the word altogether, so the heatmap has no cell
            // without a colour.
            if (!std::isfinite(z)) {
                finite = false;
                break;
            }
            sum += z;
            sum2 += z * z;
        }
        if (!finite) continue;
        const double mean = sum / m;
        // Rounding can bring the difference slightly below 0 when the z values are nearly equal,
        // hence the floor at 0.
        c.push_back({static_cast<uint32_t>(w), std::max(0.0, sum2 / m - mean * mean), mean});
    }
    // Taken before the list is cut to its best words, as the page reports this count when there is
    // no heatmap.
    finite_in_all = c.size();
    const size_t keep = std::min<size_t>(c.size(), study_heatmap_words);
    // Just the words to be kept need sorting here. The word code settles equal variances, so the
    // choice does not depend on how the sort treats ties.
    std::partial_sort(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(keep), c.end(),
                      [](const candidate& a, const candidate& b) {
                          return a.variance != b.variance ? a.variance > b.variance : a.word < b.word;
                      });
    c.resize(keep);
    // This second sort changes the columns' order, not the choice of words, and puts those of high
    // z on the left.
    std::sort(c.begin(), c.end(), [](const candidate& a, const candidate& b) {
        return a.mean != b.mean ? a.mean > b.mean : a.word < b.word;
    });
    std::vector<uint32_t> out;
    for (const candidate& x : c) out.push_back(x.word);
    return out;
}

void heatmap(std::string& o, const std::vector<study_sample>& samples, const std::vector<sample_values>& v,
             const std::vector<size_t>& order, const std::vector<uint32_t>& words, size_t table,
             uint64_t word_count_n, int n, const std::string& what) {
    constexpr double cell_w = 16, cell_h = 18;
    double names = 40;
    // The column of names fits the longest label between 40 and 260 pixels, plus a gap of 10. The
    // estimate counts bytes, so a letter of several bytes is reckoned wider than it looks.
    for (const study_sample& s : samples) names = std::max(names, label_width(s.name));
    names = std::min(names, 260.0) + 10;
    // The space above the cells grows with the word length, since the column labels stand upright:
    // 7 pixels a letter, so 58 in all for n = 6.
    const double top = 8 + 7.0 * n + 8;
    const double legend_w = 150;
    const double width = names + cell_w * static_cast<double>(words.size()) + 24 + legend_w;
    // With few samples the legend is taller than the rows: its last text lies at top + 80, so the
    // drawing reaches at least to top + 92.
    const double height = std::max(top + cell_h * static_cast<double>(order.size()) + 8, top + 92.0);
    // The scale is symmetric and reaches the largest |z| in this table's cells. Starting from 1
    // keeps tiny z values pale and prevents a division by 0 in z_colour.
    double limit = 1;
    for (size_t s : order)
        for (uint32_t w : words) limit = std::max(limit, std::fabs(v[s].z[table * word_count_n + w]));
    o += "<svg class=\"heatmap\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num1(width) +
         "\" height=\"" + num1(height) + "\" viewBox=\"0 0 " + num1(width) + " " + num1(height) +
         "\" role=\"img\" aria-label=\"" + escaped("z of the words that vary most, " + what) + "\">";
    // word labels, rotated
    for (size_t k = 0; k < words.size(); ++k) {
        // Turned by -90 degrees the letters lie to the left of their baseline, so 4 pixels past
        // the cell's middle centres them on the column.
        const double x = names + cell_w * static_cast<double>(k) + cell_w / 2 + 4;
        o += "<text class=\"wd\" x=\"" + num1(x) + "\" y=\"" + num1(top - 4) + "\" transform=\"rotate(-90 " +
             num1(x) + " " + num1(top - 4) + ")\">" + word_text(words[k], n) + "</text>";
    }
    for (size_t row = 0; row < order.size(); ++row) {
        const size_t s = order[row];
        const double y = top + cell_h * static_cast<double>(row);
        std::string name = samples[s].name;
        // A longer name is cut to 38 bytes and an ellipsis, to stay within the capped column; the
        // cells' tooltips give it in full.
        if (name.size() > 40) name = name.substr(0, 38) + "\xe2\x80\xa6";
        o += "<text class=\"sm\" x=\"" + num1(names - 6) + "\" y=\"" + num1(y + 13) + "\" text-anchor=\"end\">" +
             escaped(name) + "</text>";
        for (size_t k = 0; k < words.size(); ++k) {
            // v and samples go by the sample's own index s, not by the row, and the words of one
            // table lie together in z and marks.
            const double z = v[s].z[table * word_count_n + words[k]];
            const uint8_t mark = v[s].marks[table * word_count_n + words[k]];
            const double x = names + cell_w * static_cast<double>(k);
            o += "<rect class=\"cell\" x=\"" + num1(x) + "\" y=\"" + num1(y) +
                 "\" width=\"" + num1(cell_w - 1) + "\" height=\"" + num1(cell_h - 1) + "\" fill=\"" +
                 z_colour(z, limit) + "\"><title>" + escaped(samples[s].name) + " " + word_text(words[k], n) +
                 ": z = " + z_text(z) + ((mark & mark_q) != 0 ? "; q &lt; 0.05" : "") +
                 ((mark & mark_z) != 0 ? "; z-based q &lt; 0.05" : "") + "</title></rect>";
            // Significant in the sample: a dot by the empirical q, a ring by
            // the z-based q alone.
            const std::string cx = num1(x + (cell_w - 1) / 2), cy = num1(y + (cell_h - 1) / 2);
            // A word with both marks gets the dot alone, while its tooltip names both.
            if ((mark & mark_q) != 0)
                o += "<circle class=\"qmark\" cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"3.2\"/>";
            else if ((mark & mark_z) != 0)
                o += "<circle class=\"zmark\" cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"3.4\"/>";
        }
    }
    // the colour scale
    const double lx = names + cell_w * static_cast<double>(words.size()) + 24;
    o += "<g class=\"legend\"><text x=\"" + num1(lx) + "\" y=\"" + num1(top + 10) + "\">z</text>";
    constexpr int steps = 11;
    for (int k = 0; k < steps; ++k) {
        // Eleven steps from -limit to +limit: k = 0 gives -limit, k = 5 gives 0 and k = 10 gives
        // +limit, matching the three numbers written below at 0, 55 and 110 pixels.
        const double z = limit * (2.0 * k / (steps - 1) - 1.0);
        o += "<rect x=\"" + num1(lx + 10.0 * k) + "\" y=\"" + num1(top + 16) + "\" width=\"10\" height=\"12\" fill=\"" +
             z_colour(z, limit) + "\"/>";
    }
    o += "<text x=\"" + num1(lx) + "\" y=\"" + num1(top + 42) + "\">" + z_text(-limit) + "</text><text x=\"" +
         num1(lx + 55) + "\" y=\"" + num1(top + 42) + "\" text-anchor=\"middle\">0</text><text x=\"" + num1(lx + 110) +
         "\" y=\"" + num1(top + 42) + "\" text-anchor=\"end\">" + z_text(limit) + "</text>" +
         "<circle class=\"qmark key\" cx=\"" + num1(lx + 4) + "\" cy=\"" + num1(top + 58) + "\" r=\"3.2\"/><text x=\"" +
         num1(lx + 12) + "\" y=\"" + num1(top + 62) + "\">q &lt; 0.05</text><circle class=\"zmark key\" cx=\"" +
         num1(lx + 4) + "\" cy=\"" + num1(top + 76) + "\" r=\"3.4\"/><text x=\"" + num1(lx + 12) + "\" y=\"" +
         num1(top + 80) + "\">z-based q &lt; 0.05 only</text></g></svg>";
}

// The dendrogram of the samples: leaves at the bottom in `order`, merge
// heights upward.
void dendrogram_plot(std::string& o, const std::vector<study_sample>& samples, const dendrogram& d) {
    const size_t m = samples.size();
    constexpr double leaf_w = 28, plot_h = 160, left = 50, top = 14;
    double names = 40;
    for (const study_sample& s : samples) names = std::max(names, label_width(s.name));
    names = std::min(names, 260.0);
    const double width = left + leaf_w * static_cast<double>(m) + 20;
    const double height = top + plot_h + names + 16;
    double max_h = 0;
    for (double h : d.height)
        if (std::isfinite(h)) max_h = std::max(max_h, h);
    // With one sample, or samples at distance 0 from one another, no height is above 0; a scale of
    // 1 then avoids dividing by 0 below.
    if (max_h <= 0) max_h = 1;
    // Indexed as the dendrogram numbers its clusters: the samples at 0 to m - 1, then merge k at m
    // + k.
    std::vector<double> x(m + d.merges.size()), y(m + d.merges.size());
    for (size_t k = 0; k < m; ++k) {
        // Leaves are spaced by their place in the order but stored under their sample's index, by
        // which the merges refer to them.
        x[d.order[k]] = left + leaf_w * (static_cast<double>(k) + 0.5);
        y[d.order[k]] = top + plot_h;
    }
    o += "<svg class=\"dendrogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num1(width) + "\" height=\"" +
         num1(height) + "\" viewBox=\"0 0 " + num1(width) + " " + num1(height) +
         "\" role=\"img\" aria-label=\"the samples clustered by their z profiles\"><g class=\"tree\">";
    for (size_t k = 0; k < d.merges.size(); ++k) {
        const auto [a, b] = d.merges[k];
        const double h = std::isfinite(d.height[k]) ? d.height[k] : max_h;
        const size_t node = m + k;
        // A merge joins samples or earlier merges, so going through them in order finds both
        // children already placed.
        x[node] = (x[a] + x[b]) / 2;
        // SVG's y grows downward, so a height is taken off the baseline at 174: half of max_h
        // lands at 94, max_h itself at 14.
        y[node] = top + plot_h - plot_h * h / max_h;
        // Four points draw the bracket: up from the first child, across at the merge's height, and
        // down to the second.
        o += "<polyline points=\"" + num1(x[a]) + "," + num1(y[a]) + " " + num1(x[a]) + "," + num1(y[node]) + " " +
             num1(x[b]) + "," + num1(y[node]) + " " + num1(x[b]) + "," + num1(y[b]) + "\"><title>height " +
             fmt("%.3f", h) + "</title></polyline>";
    }
    o += "</g><g class=\"ax\"><line x1=\"" + num1(left - 8) + "\" y1=\"" + num1(top) + "\" x2=\"" + num1(left - 8) +
         "\" y2=\"" + num1(top + plot_h) + "\"/></g><text x=\"" + num1(left - 12) + "\" y=\"" + num1(top + 4) +
         "\" text-anchor=\"end\">" + fmt("%.2f", max_h) + "</text><text x=\"" + num1(left - 12) + "\" y=\"" +
         num1(top + plot_h) + "\" text-anchor=\"end\">0</text>";
    for (size_t k = 0; k < m; ++k) {
        const size_t s = d.order[k];
        // The label is turned upright and anchored at its end, so it finishes just below its leaf
        // and hangs down from there, into the space that names set aside in the height.
        const double lx = x[s] + 4, ly = top + plot_h + 8;
        std::string name = samples[s].name;
        if (name.size() > 40) name = name.substr(0, 38) + "\xe2\x80\xa6";
        o += "<text class=\"leaf\" x=\"" + num1(lx) + "\" y=\"" + num1(ly) + "\" text-anchor=\"end\" transform=\"rotate(-90 " +
             num1(lx) + " " + num1(ly) + ")\">" + escaped(name) + "</text>";
    }
    o += "</svg>";
}

}  // namespace oligotally::study_page
