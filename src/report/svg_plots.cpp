// The report's SVG plots: axes, binned points, the scatter plot of a table
// and the histogram of its z-scores.
#include "report/svg_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/word_codes.h"
#include "report/page_text.h"

namespace oligotally::report_page {

// Words per table from which the scatter plots bin their points.
constexpr int binned_from_n = 7;

// Round tick steps (1, 2, 5 x 10^k) covering lo..hi with about `target` ticks.
axis nice_axis(double lo, double hi, int target) {
    axis a;
    // An empty range would give a step of 0 and a logarithm of 0. It is widened by 1 on both
    // sides, so 3..3 becomes 2..4. The negated test also catches not-a-number bounds.
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    // The raw step is split into a power of ten and a factor r from 1 to 10, and r is then rounded
    // to 1, 2, 5 or 10. For 0..10 with a target of 6, raw is 1.67, the power is 1 and the step 2,
    // which gives six ticks; for -4..4 the step is 1 and there are nine.
    const double raw = (hi - lo) / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag;
    a.step = (r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10) * mag;
    // The ends move outward to whole steps, so the axis always covers the data and starts and ends
    // on a tick. -5..5 with step 2 becomes -6..6.
    a.lo = std::floor(lo / a.step) * a.step;
    a.hi = std::ceil(hi / a.step) * a.step;
    // Repeated adding gathers rounding errors, so the bound has a small tolerance or the last tick
    // could be lost. For the same reason a tick that should be 0 may come out as a tiny number; it
    // is set to 0 so that its label carries no sign.
    for (double t = a.lo; t <= a.hi + a.step * 1e-9; t += a.step)
        a.ticks.push_back(std::fabs(t) < a.step * 1e-9 ? 0.0 : t);
    return a;
}

std::string tick_label(double v, double step) {
    // As many decimals as the step needs: 0.5 and 0.2 need one, 0.05 needs two. The small
    // subtraction guards powers of ten, where a logarithm a hair above 1 for step 0.1 would
    // otherwise round up to two decimals.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s[0] == '-') s = "\xe2\x88\x92" + s.substr(1);  // a real minus sign
    return s;
}

// Leaves the element open; the caller must append the closing tag. The label is escaped here, so
// it has to be passed as plain text.
void svg_open(std::string& o, int width, int height, const std::string& label) {
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
         " " + std::to_string(height) + "\" role=\"img\" aria-label=\"" + escaped(label) + "\">";
}

std::string num1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Grid lines, axes with ticks and their labels, and the axis titles.
void draw_axes(std::string& o, const frame& f, const std::string& xtitle, const std::string& ytitle) {
    // The grid goes in first because SVG paints in document order: the frame, the ticks and later
    // the data then lie over it.
    o += "<g class=\"gr\">";
    for (double t : f.ax.ticks)
        o += "<line x1=\"" + num1(f.px(t)) + "\" y1=\"" + num1(f.top) + "\" x2=\"" + num1(f.px(t)) +
             "\" y2=\"" + num1(f.top + f.height) + "\"/>";
    for (double t : f.ay.ticks)
        o += "<line x1=\"" + num1(f.left) + "\" y1=\"" + num1(f.py(t)) + "\" x2=\"" +
             num1(f.left + f.width) + "\" y2=\"" + num1(f.py(t)) + "\"/>";
    o += "</g><g class=\"ax\"><rect x=\"" + num1(f.left) + "\" y=\"" + num1(f.top) + "\" width=\"" +
         num1(f.width) + "\" height=\"" + num1(f.height) + "\"/>";
    for (double t : f.ax.ticks) {
        const double x = f.px(t), y = f.top + f.height;
        o += "<line x1=\"" + num1(x) + "\" y1=\"" + num1(y) + "\" x2=\"" + num1(x) + "\" y2=\"" +
             num1(y + 4) + "\"/><text x=\"" + num1(x) + "\" y=\"" + num1(y + 15) +
             "\" text-anchor=\"middle\">" + tick_label(t, f.ax.step) + "</text>";
    }
    for (double t : f.ay.ticks) {
        const double y = f.py(t);
        o += "<line x1=\"" + num1(f.left - 4) + "\" y1=\"" + num1(y) + "\" x2=\"" + num1(f.left) +
             "\" y2=\"" + num1(y) + "\"/><text x=\"" + num1(f.left - 6) + "\" y=\"" + num1(y + 4) +
             "\" text-anchor=\"end\">" + tick_label(t, f.ay.step) + "</text>";
    }
    // The titles go in without escaping, since x_title and z_title carry tspan markup for the
    // subscript. A caller with plain text has to escape it first.
    o += "</g><text class=\"at\" x=\"" + num1(f.left + f.width / 2) + "\" y=\"" +
         num1(f.top + f.height + 33) + "\" text-anchor=\"middle\">" + xtitle + "</text>";
    // The y title is turned about its own anchor, 42 pixels left of the plot, which leaves the
    // space between for the tick labels.
    const double yx = f.left - 42, yy = f.top + f.height / 2;
    o += "<text class=\"at\" x=\"" + num1(yx) + "\" y=\"" + num1(yy) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 " + num1(yx) + " " + num1(yy) + ")\">" +
         ytitle + "</text>";
}

// Count classes of a binned plot: 1-9, 10-99, ... (log decades).
// Fill of each level: the CSS classes l0 .. l5.
const char* const bin_colours[6] = {"#c6dbef", "#9ecae1", "#6baed6", "#3182bd", "#08519c", "#08306b"};

// Counts how often the number can be divided by ten, up to five times: 1234 goes to 123, 12 and 1,
// which is level 3. The cap keeps the result a valid index into the six colours and names, so
// 100000 and more share level 5.
int bin_level(uint32_t count) {
    int level = 0;
    for (uint32_t c = count; c >= 10 && level < 5; c /= 10) ++level;
    return level;
}

// Draws the points (x[i], y[i]) of a plot as a 2-D histogram of square
// bins of `side` pixels (the frame's sides are multiples of it); returns the
// highest count level used. Whole pixels keep the bins small in the page.
int draw_bins(std::string& o, const frame& f, const std::vector<float>& x,
              const std::vector<float>& y, int side) {
    // The division drops any remainder, so a frame whose sides are not multiples of the bin size
    // would have bins that no longer match its scale.
    const int nx = static_cast<int>(f.width) / side, ny = static_cast<int>(f.height) / side;
    std::vector<uint32_t> count(static_cast<size_t>(nx) * static_cast<size_t>(ny), 0);
    for (size_t i = 0; i < x.size(); ++i) {
        const double fx = (x[i] - f.ax.lo) / (f.ax.hi - f.ax.lo);
        const double fy = (y[i] - f.ay.lo) / (f.ay.hi - f.ay.lo);
        // The point at the very top of the range has a share of 1 and would land in bin nx, one
        // past the last: with 52 bins it is moved from 52 to 51. The clamp also keeps points just
        // outside the axis within the array.
        const int bx = std::clamp(static_cast<int>(fx * nx), 0, nx - 1);
        const int by = std::clamp(static_cast<int>(fy * ny), 0, ny - 1);
        ++count[static_cast<size_t>(by) * static_cast<size_t>(nx) + static_cast<size_t>(bx)];
    }
    // The end of each rectangle is the same, so it is built once outside the loop.
    const std::string size = "\" width=\"" + std::to_string(side) + "\" height=\"" +
                             std::to_string(side) + "\"/>";
    int top_level = 0;
    o += "<g class=\"bins\">";
    for (int by = 0; by < ny; ++by)
        for (int bx = 0; bx < nx; ++bx) {
            const uint32_t c = count[static_cast<size_t>(by) * static_cast<size_t>(nx) +
                                     static_cast<size_t>(bx)];
            // Empty bins are left out; the background shows through and the page stays small.
            if (c == 0) continue;
            const int level = bin_level(c);
            top_level = std::max(top_level, level);
            // Only the class is written, not the colour, which keeps the many rectangles short.
            // Bin row 0 holds the lowest values but SVG counts y from the top, so the row is
            // measured up from the lower edge of the frame.
            o += "<rect class=\"l" + std::to_string(level) + "\" x=\"" +
                 std::to_string(static_cast<int>(f.left) + bx * side) + "\" y=\"" +
                 std::to_string(static_cast<int>(f.top + f.height) - (by + 1) * side) + size;
        }
    o += "</g>";
    return top_level;
}

void bin_legend(std::string& o, double x, double y, int top_level) {
    o += "<g class=\"lg\"><text x=\"" + num1(x) + "\" y=\"" + num1(y) + "\">words per bin</text>";
    // The literals are split after the dash because a hex escape takes in every hex digit that
    // follows: written in one piece, the digits of the number would become part of the escape.
    static const char* const names[6] = {"1\xe2\x80\x93" "9", "10\xe2\x80\x93" "99",
                                         "100\xe2\x80\x93" "999", "1000+", "10^4+", "10^5+"};
    // Stops at the highest level that draw_bins used, so the legend has no rows for larger counts
    // that do not occur.
    for (int l = 0; l <= top_level; ++l) {
        const double yy = y + 6 + l * 15;
        o += "<rect x=\"" + num1(x) + "\" y=\"" + num1(yy) + "\" width=\"12\" height=\"11\" fill=\"" +
             bin_colours[l] + "\"/><text x=\"" + num1(x + 16) + "\" y=\"" + num1(yy + 10) + "\">" +
             names[l] + "</text>";
    }
    o += "</g>";
}

double log2_ratio(int32_t real, double mean) {
    // The added half keeps the ratio finite when a count or a mean is 0, and damps the ratios of
    // rare words. A count of 15 against a mean of 7.25 gives log2(15.5 / 7.75) = 1.
    return std::log2((static_cast<double>(real) + 0.5) / (mean + 0.5));
}

const char* const x_title = "log\xe2\x82\x82((N<tspan class=\"sub\" dy=\"3\">real</tspan><tspan dy=\"-3\"> + 0.5) / (</tspan>mean + 0.5))</tspan>";
const char* const z_title = "z-score (N<tspan class=\"sub\" dy=\"3\">real</tspan><tspan dy=\"-3\"> \xe2\x88\x92 mean) / std</tspan>";

struct label_box {
    double x0, y0, x1, y1;
    bool hits(const label_box& o) const {
        // The comparisons are strict, so boxes that only touch do not count as overlapping.
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
};

// The detailed scatter plot of one table.
void scatter_plot(std::string& o, const report_table_input& in, const table_analysis& an,
                  const table_result& t, int n, const std::string& what) {
    // The ranges below start from the first element, so an empty table has to leave here. The
    // message tells apart a table with no ranked word and one whose ranked words lack a finite z.
    if (t.x.empty()) {
        o += t.ranked == 0 ? "<p class=\"noplot\">No plot: no word of this table is ranked.</p>"
                           : "<p class=\"noplot\">No plot: no ranked word of this table has a finite z.</p>";
        return;
    }
    // 416 x 336 pixels of plot: 52 x 42 bins of 8 pixels when binned.
    const int W = 600, H = 398;
    svg_open(o, W, H, "z-score against log2 ratio, " + what);
    float xlo = t.x[0], xhi = t.x[0], ylo = t.y[0], yhi = t.y[0];
    for (size_t i = 0; i < t.x.size(); ++i) {
        xlo = std::min(xlo, t.x[i]);
        xhi = std::max(xhi, t.x[i]);
        // Non-finite values must not stretch the axis. The range may itself have started from one,
        // in which case the first finite value replaces it instead of being compared with it.
        if (std::isfinite(t.y[i])) {
            ylo = std::isfinite(ylo) ? std::min(ylo, t.y[i]) : t.y[i];
            yhi = std::isfinite(yhi) ? std::max(yhi, t.y[i]) : t.y[i];
        }
    }
    if (!std::isfinite(ylo)) ylo = -1, yhi = 1;
    // The margins leave 62 pixels on the left for the y labels and title, 122 on the right for the
    // legend and notes, and 50 below for the x labels and title. Changing them must keep the
    // plot's sides multiples of the bin size.
    frame f{62, 12, W - 62 - 122.0, H - 12 - 50.0, nice_axis(xlo, xhi, 6), nice_axis(ylo, yhi, 6)};
    draw_axes(o, f, x_title, z_title);
    // Zero lines.
    if (f.ay.lo < 0 && f.ay.hi > 0)
        o += "<line class=\"zero\" x1=\"" + num1(f.left) + "\" y1=\"" + num1(f.py(0)) + "\" x2=\"" +
             num1(f.left + f.width) + "\" y2=\"" + num1(f.py(0)) + "\"/>";
    if (f.ax.lo < 0 && f.ax.hi > 0)
        o += "<line class=\"zero\" x1=\"" + num1(f.px(0)) + "\" y1=\"" + num1(f.top) + "\" x2=\"" +
             num1(f.px(0)) + "\" y2=\"" + num1(f.top + f.height) + "\"/>";
    // Brings a z outside the axis to its nearest edge, so that a marked word of infinite z still
    // gets a position within the plot.
    auto clampy = [&f](double y) { return std::clamp(y, f.ay.lo, f.ay.hi); };
    const double lx = f.left + f.width + 12;
    // Long words mean many points, and a circle for each would swell the page. Bins bound the
    // number of shapes by the grid, 52 * 42 = 2184, however many words there are.
    if (n >= binned_from_n) {
        const int top = draw_bins(o, f, t.x, t.y, 8);
        bin_legend(o, lx, f.top + 10, top);
    } else {
        // Ranked words in code order, those with q below 0.05 apart.
        std::string plain = "<g class=\"pts\">", sig = "<g class=\"pts sig\">";
        // t.x and t.y hold only the plotted words, while w runs over all of them. i moves on only
        // when a word passes the test below, so that test must select exactly the words the two
        // vectors were filled with, in the same order; otherwise points would get another word's
        // colour.
        size_t i = 0;
        for (size_t w = 0; w < in.real.size(); ++w) {
            if (an.kind[w] != word_kind::ranked || !std::isfinite(in.z[w]) || std::isnan(in.mean[w]))
                continue;
            std::string& g = an.q[w] < 0.05 ? sig : plain;
            g += "<circle cx=\"" + num1(f.px(t.x[i])) + "\" cy=\"" + num1(f.py(clampy(t.y[i]))) +
                 "\" r=\"2.2\"/>";
            ++i;
        }
        // The significant words are appended last and so lie over the plain ones where points
        // crowd together.
        o += plain + "</g>" + sig + "</g>";
        o += "<g class=\"lg\"><circle class=\"lp\" cx=\"" + num1(lx + 5) + "\" cy=\"" +
             num1(f.top + 14) + "\" r=\"3\"/><text x=\"" + num1(lx + 13) + "\" y=\"" +
             num1(f.top + 18) + "\">word</text><circle class=\"ls\" cx=\"" + num1(lx + 5) +
             "\" cy=\"" + num1(f.top + 32) + "\" r=\"3\"/><text x=\"" + num1(lx + 13) + "\" y=\"" +
             num1(f.top + 36) + "\">q &lt; 0.05</text></g>";
    }
    // Words of infinite z have no place on a finite axis: counted beside
    // the plot, named below it.
    const uint64_t infinite = t.infinite_over + t.infinite_under;
    if (infinite > 0)
        o += "<text class=\"note inf\" x=\"" + num1(lx) + "\" y=\"" + num1(f.top + 110) + "\">" +
             with_commas(infinite) + " of z = \xc2\xb1\xe2\x88\x9e</text><text class=\"note\" x=\"" +
             num1(lx) + "\" y=\"" + num1(f.top + 124) + "\">not drawn (listed</text><text class=\"note\" x=\"" +
             num1(lx) + "\" y=\"" + num1(f.top + 138) + "\">below the tables)</text>";
    // The most extreme words: marked, and labelled where a label fits
    // without covering another label or mark.
    std::vector<uint32_t> marked;
    // Up to six words from each side, over and under, so at most twelve marks.
    for (size_t k = 0; k < an.top_over.size() && k < 6; ++k) marked.push_back(an.top_over[k]);
    for (size_t k = 0; k < an.top_under.size() && k < 6; ++k) marked.push_back(an.top_under[k]);
    std::vector<label_box> placed;
    auto at = [&](uint32_t w) {
        return std::pair<double, double>{f.px(log2_ratio(in.real[w], in.mean[w])), f.py(clampy(in.z[w]))};
    };
    // All marks are drawn and entered as obstacles before the first label is placed. In a single
    // loop a label could cover the mark of a word that comes later.
    for (uint32_t w : marked) {
        const auto [px, py] = at(w);
        o += "<circle class=\"mark\" cx=\"" + num1(px) + "\" cy=\"" + num1(py) + "\" r=\"3.2\"/>";
        placed.push_back({px - 3.5, py - 3.5, px + 3.5, py + 3.5});
    }
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (uint32_t w : marked) {
        const auto [px, py] = at(w);
        // An estimate of the label's size from the number of letters: 4 letters give 27.6 pixels.
        // The text is never measured, so a change of font size in the style calls for a change
        // here.
        const double tw = 6.4 * n + 2, th = 11;
        // The places are tried in this order: close to the right, close to the left, then further
        // up and further down. The left ones shift by the label's width, so that it ends 6 pixels
        // before the point.
        const double offsets[][2] = {{6, -3}, {6, 11}, {-6 - tw, -3}, {-6 - tw, 11},
                                     {6, -15}, {-6 - tw, -15}, {6, 23}, {-6 - tw, 23}};
        for (const auto& d : offsets) {
            // A text's y is its baseline, so the box reaches 9 pixels above it and 2 below for an
            // 11-pixel line. With the first offset it covers py - 12 to py - 1.
            label_box b{px + d[0], py + d[1] - th + 2, px + d[0] + tw, py + d[1] + 2};
            if (b.x0 < f.left || b.x1 > f.left + f.width || b.y0 < f.top || b.y1 > f.top + f.height)
                continue;
            bool free = true;
            for (const label_box& p : placed) free = free && !b.hits(p);
            if (!free) continue;
            // Later labels must avoid this one too. Earlier words in the list therefore get the
            // better places, and a word for which all eight are taken keeps its mark without a
            // label.
            placed.push_back(b);
            num2str(static_cast<int>(w), n, word.data());
            o += "<text class=\"lab\" x=\"" + num1(b.x0) + "\" y=\"" + num1(py + d[1]) + "\">" +
                 word.data() + "</text>";
            break;
        }
    }
    o += "</svg>";
}

// Histogram of the ranked words' z-scores over the standard normal density.
void z_histogram(std::string& o, const table_result& t, const std::string& what) {
    // Infinite z-scores (std 0) have no place on this axis: counted apart.
    std::vector<double> z;
    const uint64_t infinite = t.infinite_over + t.infinite_under;
    for (float v : t.y)
        if (!std::isnan(v)) z.push_back(v);
    // Without values the density would divide by 0, so no plot is made at all, not even the note
    // on infinite z.
    if (z.empty()) return;
    const int W = 420, H = 400;
    svg_open(o, W, H, "histogram of z-scores, " + what);
    double zmax = 4;
    for (double v : z) zmax = std::max(zmax, std::fabs(v));
    // The axis reaches the next whole number above the largest |z|, but stays between 4 and 12, so
    // a few extreme words cannot squeeze the rest into a few bars.
    zmax = std::min(std::ceil(zmax), 12.0);
    // Wider bars on a wide range keep their number between 28 and 48: a limit of 4 gives 8 / 0.25
    // = 32, a limit of 12 gives 24 / 0.5 = 48.
    const double width = zmax > 6 ? 0.5 : 0.25;
    const int bins = static_cast<int>(std::lround(2 * zmax / width));
    std::vector<double> count(static_cast<size_t>(bins), 0);
    uint64_t beyond = 0;
    for (double v : z) {
        // Can happen only when the limit was cut to 12, since it is otherwise at least the largest
        // |z|.
        if (std::fabs(v) > zmax) ++beyond;
        // With a limit of 4 and bars of 0.25, z = 0.3 gives 4.3 / 0.25 = 17.2 and falls in bar 17,
        // which covers 0.25 to 0.5. Values at the upper limit or beyond it go to the end bars, so
        // no word is lost from the total.
        const int b = std::clamp(static_cast<int>(std::floor((v + zmax) / width)), 0, bins - 1);
        count[static_cast<size_t>(b)] += 1;
    }
    // The normal density peaks at about 0.399, so an axis up to 0.4 always has room for the curve
    // even when the bars are low.
    double dmax = 0.4;
    for (double& c : count) {
        // Dividing by the number of words and the bar width makes the bars' total area 1, as for
        // the normal curve drawn over them. Of 100 words, 10 in a bar of width 0.25 give 0.4.
        c /= static_cast<double>(z.size()) * width;
        dmax = std::max(dmax, c);
    }
    frame f{62, 12, W - 62 - 12.0, H - 12 - 50.0, nice_axis(-zmax, zmax, 6), nice_axis(0, dmax, 5)};
    f.ay.lo = 0;
    draw_axes(o, f, z_title, "density (share of words per unit z)");
    o += "<g class=\"bars\">";
    for (int b = 0; b < bins; ++b) {
        const double c = count[static_cast<size_t>(b)];
        if (c == 0) continue;
        // The edges are computed as z values and then mapped, because the rounded axis can be
        // wider than the bars: a limit of 5 gives an axis of -6 to 6.
        const double x0 = f.px(-zmax + b * width), x1 = f.px(-zmax + (b + 1) * width);
        o += "<rect x=\"" + num1(x0) + "\" y=\"" + num1(f.py(c)) + "\" width=\"" + num1(x1 - x0) +
             "\" height=\"" + num1(f.py(0) - f.py(c)) + "\"/>";
    }
    o += "</g><polyline class=\"normal\" points=\"";
    // 161 points at even spacing over the range of the bars, enough for the line to look smooth.
    // It comes after the bars and so stays visible in front of them.
    for (int i = 0; i <= 160; ++i) {
        const double v = -zmax + 2 * zmax * i / 160.0;
        const double d = std::exp(-0.5 * v * v) / std::sqrt(2 * M_PI);
        o += num1(f.px(v)) + "," + num1(f.py(d)) + " ";
    }
    o += "\"/><g class=\"lg\"><rect class=\"lb\" x=\"" + num1(f.left + 10) + "\" y=\"" +
         num1(f.top + 8) + "\" width=\"12\" height=\"10\"/><text x=\"" + num1(f.left + 27) +
         "\" y=\"" + num1(f.top + 17) + "\">words (" + with_commas(z.size()) +
         ")</text><line class=\"normal\" x1=\"" + num1(f.left + 10) + "\" y1=\"" +
         num1(f.top + 30) + "\" x2=\"" + num1(f.left + 22) + "\" y2=\"" + num1(f.top + 30) +
         "\"/><text x=\"" + num1(f.left + 27) + "\" y=\"" + num1(f.top + 34) +
         "\">standard normal</text>";
    double note_y = f.top + 51;
    if (beyond > 0) {
        o += "<text x=\"" + num1(f.left + 10) + "\" y=\"" + num1(note_y) + "\">" +
             with_commas(beyond) + " beyond \xc2\xb1" + tick_label(zmax, 1) +
             " in the end bars</text>";
        // Moves the next note one line down. When nothing lies beyond the limit, the note on
        // infinite z takes the first line itself.
        note_y += 15;
    }
    if (infinite > 0)
        o += "<text x=\"" + num1(f.left + 10) + "\" y=\"" + num1(note_y) + "\">" +
             with_commas(infinite) + " of infinite z not shown</text>";
    o += "</g></svg>";
}

}  // namespace oligotally::report_page
