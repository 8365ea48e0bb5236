// Writing the report: the tab-separated table and the HTML page with its
// inline SVG plots.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "mixing.h"
#include "oligotally.h"
#include "output_file.h"
#include "report.h"
#include "utility_functions.h"

namespace oligotally {

namespace {

// Builds the report in one pass over the twenty tables (4 blocks x 5 classes) and then puts the
// page together. For each table write_report loads the columns, has them analysed, keeps plot
// points and mixing figures in a table_result, sends the rows to the TSV and renders the table's
// section at once, because the next table overwrites the loaded columns. Page-wide sections follow
// the loop, since the mixing verdict, the shared axes and the most extreme word need all twenty
// results. Section and plot helpers append markup to a string passed to them, so call order is
// page order.
const char* const block_names[4] = {"whole exon", "first 50 starts", "middle 50 starts",
                                    "last 50 letters"};
// Indexed by class number 0 to 4, as block_names is by block 0 to 3. Class 0 takes in the other
// classes and class 4 is classes 2 and 3 together, so the counts of the five classes must not be
// added up.
const char* const class_names[5] = {"all starts", "start offset 0 (in frame)", "start offset 1",
                                    "start offset 2", "start offsets 1 and 2"};

// Words per table from which the scatter plots bin their points.
constexpr int binned_from_n = 7;
// Fixed words named per table; the TSV has them all.
constexpr uint64_t fixed_names_shown = 4096;

// The format must hold exactly one conversion for a double, with a literal percent sign doubled,
// as in "%.1f%%". Text beyond 63 characters is cut off by snprintf, not written past the buffer.
std::string format(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string with_commas(uint64_t v) { return thousands(v); }

// A number for the page: not-a-number and infinities in words.
std::string shown(double v, const char* f) {
    // Tested before formatting, since printf has its own spellings for these values. Table cells
    // come through here because a standard deviation of 0 leaves z without a finite value.
    if (std::isnan(v)) return "n/a";
    // The escapes are UTF-8 bytes, which the page's charset declaration covers. The negative case
    // has a true minus sign, as tick_label does.
    if (std::isinf(v)) return v > 0 ? "+\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";
    return format(f, v);
}

// Gives part of whole as a percentage: 3 of 8 is 37.50%. A whole of 0 is a real case, since
// diagnostics_section lists its genomes even when no codon position can move.
std::string share_text(uint64_t part, uint64_t whole) {
    if (whole == 0) return "n/a";
    return format("%.2f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

// Covers element text and attributes in double quotes. A single quote passes unchanged, so
// attributes built from escaped text have to use double quotes, as they do throughout.
void escape_into(std::string& out, std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
}

// For use inside a longer concatenation. Text must go through once only: a second pass would turn
// &lt; into &amp;lt; and show the entity to the reader.
std::string escaped(std::string_view s) {
    std::string out;
    escape_into(out, s);
    return out;
}

// ---------------------------------------------------------------- plots

struct axis {
    // lo and hi are the drawn range and step also sets the decimals of the tick labels. px and py
    // divide by hi - lo, so the two ends must differ, which nice_axis sees to.
    double lo = 0, hi = 1, step = 1;
    std::vector<double> ticks;
};

// Round tick steps (1, 2, 5 x 10^k) covering lo..hi with about `target` ticks.
axis nice_axis(double lo, double hi, int target) {
    axis a;
    // Equal ends, as when a table has a single plotted word, would make the step 0 and the
    // logarithm below infinite. Widening by 1 on both sides turns 3..3 into 2..4.
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    const double raw = (hi - lo) / target;
    // mag is the power of ten at or below raw, so r falls between 1 and 10 and selects the step.
    // For -3.2..5.1 and target 6, raw is 1.38, mag 1 and the step 1. For 0..0.4 and target 5, raw
    // is 0.08, mag 0.01, r 8 and the step 0.1.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag;
    a.step = (r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10) * mag;
    // The ends move outwards to multiples of the step, so the whole data range stays inside the
    // frame: -3.2..5.1 at step 1 becomes -4..6.
    a.lo = std::floor(lo / a.step) * a.step;
    a.hi = std::ceil(hi / a.step) * a.step;
    // Repeated addition drifts, so the end test has a billionth of a step to spare, without which
    // the last tick could be lost. A tick that lands next to zero is set to exactly 0, or it could
    // be labelled as a negative zero.
    for (double t = a.lo; t <= a.hi + a.step * 1e-9; t += a.step)
        a.ticks.push_back(std::fabs(t) < a.step * 1e-9 ? 0.0 : t);
    return a;
}

std::string tick_label(double v, double step) {
    // Just enough decimals to tell neighbouring ticks apart: step 0.5 gives 1, step 0.05 gives 2,
    // and steps from 1 upwards give 0. The 1e-9 stops a rounding error in log10 from giving an
    // exact power such as 0.01 a third decimal.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s[0] == '-') s = "\xe2\x88\x92" + s.substr(1);  // a real minus sign
    return s;
}

// A plot area inside an SVG of width x height pixels.
struct frame {
    // px and py map data to pixels. SVG's y grows downwards, so py counts up from the bottom edge:
    // ay.lo lands on top + height and ay.hi on top. With left 62, width 416 and an x axis of
    // -4..4, px(0) is 62 + 208 = 270. Neither clamps, so values beyond the axis fall outside the
    // frame.
    double left, top, width, height;
    axis ax, ay;
    double px(double x) const { return left + (x - ax.lo) / (ax.hi - ax.lo) * width; }
    double py(double y) const { return top + height - (y - ay.lo) / (ay.hi - ay.lo) * height; }
};

// Leaves the svg element open, so the caller has to append the closing tag on every path that
// follows. The label is escaped here and must be passed as plain text.
void svg_open(std::string& o, int width, int height, const std::string& label) {
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
         " " + std::to_string(height) + "\" role=\"img\" aria-label=\"" + escaped(label) + "\">";
}

// Coordinates with one decimal are fine enough for the screen and keep a page with thousands of
// shapes small.
std::string num1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Grid lines, axes with ticks and their labels, and the axis titles.
void draw_axes(std::string& o, const frame& f, const std::string& xtitle, const std::string& ytitle) {
    // SVG paints in document order, so the grid goes in first and lies under the box, the ticks
    // and the data that callers add afterwards.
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
    // Both titles go in as raw markup, which is what lets z_title carry tspan elements. A plain
    // title with <, > or & has to be escaped by the caller.
    o += "</g><text class=\"at\" x=\"" + num1(f.left + f.width / 2) + "\" y=\"" +
         num1(f.top + f.height + 33) + "\" text-anchor=\"middle\">" + xtitle + "</text>";
    // The title is centred on this point and rotated about it, so it reads upwards beside the
    // axis. The 42 pixels fit the left margin of 62 that the callers give their frames.
    const double yx = f.left - 42, yy = f.top + f.height / 2;
    o += "<text class=\"at\" x=\"" + num1(yx) + "\" y=\"" + num1(yy) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 " + num1(yx) + " " + num1(yy) + ")\">" +
         ytitle + "</text>";
}

// Count classes of a binned plot: 1-9, 10-99, ... (log decades).
// Fill of each level: the CSS classes l0 .. l5.
const char* const bin_colours[6] = {"#c6dbef", "#9ecae1", "#6baed6", "#3182bd", "#08519c", "#08306b"};

int bin_level(uint32_t count) {
    int level = 0;
    // Each division by ten moves up one decade: 9 stays at level 0, 10 and 99 give 1, and 100
    // gives 2. The cap at 5 puts all counts from 100000 upwards in the last level, since there are
    // just six colours.
    for (uint32_t c = count; c >= 10 && level < 5; c /= 10) ++level;
    return level;
}

// Draws the points (x[i], y[i]) of a plot as a 2-D histogram of square
// bins of `side` pixels (the frame's sides are multiples of it); returns the
// highest count level used. Whole pixels keep the bins small in the page.
int draw_bins(std::string& o, const frame& f, const std::vector<float>& x,
              const std::vector<float>& y, int side) {
    // Bin numbers run from the left and from the bottom of the frame, and the counts are stored
    // row by row, so bin (bx, by) is at by * nx + bx. x and y must be of equal length.
    const int nx = static_cast<int>(f.width) / side, ny = static_cast<int>(f.height) / side;
    std::vector<uint32_t> count(static_cast<size_t>(nx) * static_cast<size_t>(ny), 0);
    for (size_t i = 0; i < x.size(); ++i) {
        const double fx = (x[i] - f.ax.lo) / (f.ax.hi - f.ax.lo);
        const double fy = (y[i] - f.ay.lo) / (f.ay.hi - f.ay.lo);
        // A point exactly on the upper end of an axis gives index nx, one past the last bin, so
        // the clamp puts it in the end bin. Points must not be NaN, because converting NaN to int
        // is undefined; write_report filters the words before they get here.
        const int bx = std::clamp(static_cast<int>(fx * nx), 0, nx - 1);
        const int by = std::clamp(static_cast<int>(fy * ny), 0, ny - 1);
        ++count[static_cast<size_t>(by) * static_cast<size_t>(nx) + static_cast<size_t>(bx)];
    }
    const std::string size = "\" width=\"" + std::to_string(side) + "\" height=\"" +
                             std::to_string(side) + "\"/>";
    int top_level = 0;
    o += "<g class=\"bins\">";
    for (int by = 0; by < ny; ++by)
        for (int bx = 0; bx < nx; ++bx) {
            const uint32_t c = count[static_cast<size_t>(by) * static_cast<size_t>(nx) +
                                     static_cast<size_t>(bx)];
            // Empty bins are left out, which keeps the page small: most of a scatter plot's grid
            // can be blank, and the overview repeats a grid twenty times.
            if (c == 0) continue;
            const int level = bin_level(c);
            top_level = std::max(top_level, level);
            // Row 0 holds the lowest values and y grows downwards, so the top edge of a bin is (by
            // + 1) * side above the frame's bottom. With the bottom at 348 and side 8, row 0
            // starts at 340. The class l0 to l5 takes its fill from page_style.
            o += "<rect class=\"l" + std::to_string(level) + "\" x=\"" +
                 std::to_string(static_cast<int>(f.left) + bx * side) + "\" y=\"" +
                 std::to_string(static_cast<int>(f.top + f.height) - (by + 1) * side) + size;
        }
    o += "</g>";
    return top_level;
}

// Shows the levels from 0 up to the highest one draw_bins reported, so the key has no colour that
// the plot does not reach. top_level must not exceed 5, the last index of names and bin_colours.
void bin_legend(std::string& o, double x, double y, int top_level) {
    o += "<g class=\"lg\"><text x=\"" + num1(x) + "\" y=\"" + num1(y) + "\">words per bin</text>";
    // The literals are split after the dash because a hexadecimal escape takes in every hex digit
    // that follows: joined, \x93 and 9 would be read as one escape.
    static const char* const names[6] = {"1\xe2\x80\x93" "9", "10\xe2\x80\x93" "99",
                                         "100\xe2\x80\x93" "999", "1000+", "10^4+", "10^5+"};
    for (int l = 0; l <= top_level; ++l) {
        const double yy = y + 6 + l * 15;
        // The legend writes its colours inline from bin_colours while the bins use the style
        // sheet's classes, so the two lists have to be changed together.
        o += "<rect x=\"" + num1(x) + "\" y=\"" + num1(yy) + "\" width=\"12\" height=\"11\" fill=\"" +
             bin_colours[l] + "\"/><text x=\"" + num1(x + 16) + "\" y=\"" + num1(yy + 10) + "\">" +
             names[l] + "</text>";
    }
    o += "</g>";
}

// ---------------------------------------------------------------- tables

struct table_result {
    // block and cls give the result's place in the vector of twenty, block * 5 + cls, and also its
    // anchor on the page.
    int block = 0, cls = 0;
    // words is the number of rows loaded; the other counts are copied from the analysis.
    uint64_t words = 0, ranked = 0, fixed = 0, absent = 0, significant = 0;
    uint64_t significant_lower = 0;
    // Parallel vectors in word-code order. No word number is stored with a point, so scatter_plot
    // finds the word again by repeating the filter that filled them.
    std::vector<float> x, y;  // plotted points: log2 ratio and finite z of ranked words
    uint64_t infinite_over = 0, infinite_under = 0;  // ranked words of z = +inf, -inf (not plotted)
    std::string section;      // the table's detailed section

    // Mixing: ESS / G of the ranked words whose ESS is known, in increasing
    // order, and the words of the lowest ESS.
    std::vector<double> ess_share;
    // Sorted on its own, so equal positions in ess_share and shuffled_share belong to different
    // words: compare their distributions, not their entries. It can be shorter, as a word may lack
    // the shuffled figure.
    std::vector<double> shuffled_share;  // the same for the counts in a shuffled genome order
    uint64_t ess_below_100 = 0;
    std::vector<std::pair<double, uint32_t>> worst;  // (ESS, word), lowest first
    // The known counts are the denominators for the share of high values. A word whose R-hat is
    // NaN is in neither.
    uint64_t rhat_known = 0, rhat_high = 0;
    uint64_t rhat_shuffled_known = 0, rhat_shuffled_high = 0;
    // Stays 0 when no R-hat is known, so readers check rhat_known first.
    double rhat_max = 0;
    // Calibration of the normal approximation: log10 of the empirical and of
    // the normal tail p of the words whose tail G resolves.
    std::vector<float> cal_x, cal_y;
    // Out of cal_x.size() words, the basis of calibration_verdict.
    uint64_t cal_within = 0;  // normal p within a factor of 2 of the empirical p
    // The largest |z| among the words of the z-based q-values (0: none).
    double extreme_z = 0;
    // Has a meaning only while extreme_z is not 0, since 0 is also the code of a real word.
    uint32_t extreme_word = 0;
};

// ESS below this share of G marks a word as slowly mixed.
constexpr double slow_share = 0.5;
// The calibration plot's words: empirical tail p at least this many
// genomes' worth (p >= 10 / G).
constexpr double resolvable_hits = 10;
// Words the calibration needs before it tells whether the normal
// approximation holds, and the share of them within a factor of 2.
constexpr uint64_t calibration_min_words = 20;
// Inclusive: 18 of 20 words within the factor is exactly 0.9 and counts as holding.
constexpr double calibration_within_share = 0.9;
// The mixing verdict: poor when the share of words below slow_share is
// above the shuffled order's by more than slow_margin and more than itself
// again, or the median ESS / G below median_floor of the shuffled order's.
constexpr double slow_margin = 0.03;
constexpr double median_floor = 0.8;
// The same kind of rule for the share of words with a high R-hat: it has to exceed the shuffled
// order's share by more than this, and by more than that share itself.
constexpr double rhat_margin = 0.01;
// Median ESS / G of -rs 1 on the bundled example and on a million letters
// of Acinetobacter genes (docs/statistics.md): what one round buys.
constexpr double rs1_median_share = 0.92;

// The q a word alone at the smallest p-value 1 / (G + 1) gets over m words,
// and the randomised genomes a word of upper-tail probability p needs to
// reach q < 0.05 alone (0: no number of genomes suffices).
double smallest_lone_q(uint64_t m, int G) {
    // Benjamini-Hochberg multiplies the smallest p by m when no other word shares it. With m = 64
    // and G = 1000 that is 64 / 1001 = 0.064, just short of significance. The cap at 1 matters for
    // small G, where m exceeds G + 1.
    return std::min(1.0, static_cast<double>(m) / (static_cast<double>(G) + 1));
}
double genomes_needed(uint64_t m, double p) {
    const double md = static_cast<double>(m);
    // As G grows, q tends to m * p, so when that is 0.05 or more no G is enough. Written as a
    // negation so that a NaN p also ends here, before the division.
    if (!(0.05 - md * p > 0)) return 0;
    // Solves m * (p * G + 1) / (G + 1) < 0.05 for G, taking p * G as the expected number of
    // genomes that reach the count. With m = 64 and p = 0.0005 this is 63.95 / 0.018 = 3552.8, so
    // 3553. Floor plus one, not a ceiling, keeps the inequality strict when the quotient is whole.
    return std::floor((md - 0.05) / (0.05 - md * p)) + 1;
}

// The share at quantile f of sorted values (the lower of the two around it).
double quantile_of(const std::vector<double>& sorted, double f) {
    // NaN passes through shown() as n/a, and comparisons with it are false, so a missing shuffled
    // order cannot trip the median test in mixing_section.
    if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
    // Positions run from 0 to size - 1: f = 0 gives the minimum, and for four values f = 0.5 gives
    // 1.5, rounded down to the second value. The input must already be sorted in increasing order.
    const size_t k = static_cast<size_t>(std::floor(f * static_cast<double>(sorted.size() - 1)));
    return sorted[k];
}

double log2_ratio(int32_t real, double mean) {
    // Adding 0.5 to both sides keeps the logarithm finite when a count or mean is 0. A count of 7
    // against a mean of 3.25 gives 7.5 / 3.75, so 1; a count of 0 against 0.5 gives -1. Points and
    // marks both use this function and so land on the same spot.
    return std::log2((static_cast<double>(real) + 0.5) / (mean + 0.5));
}

const char* const x_title = "log\xe2\x82\x82((N<tspan class=\"sub\" dy=\"3\">real</tspan><tspan dy=\"-3\"> + 0.5) / (</tspan>mean + 0.5))</tspan>";
// dy shifts are relative in SVG: the first tspan lowers the subscript by 3 pixels and the second
// raises what follows back to the baseline.
const char* const z_title = "z-score (N<tspan class=\"sub\" dy=\"3\">real</tspan><tspan dy=\"-3\"> \xe2\x88\x92 mean) / std</tspan>";

struct label_box {
    double x0, y0, x1, y1;
    // Strict comparisons, so boxes that merely touch along an edge do not collide and labels may
    // sit flush against each other.
    bool hits(const label_box& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
};

// The detailed scatter plot of one table.
void scatter_plot(std::string& o, const report_table_input& in, const table_analysis& an,
                  const table_result& t, int n, const std::string& what) {
    // x and y are filled together, so an empty x means no points at all. Returning before svg_open
    // leaves no unclosed element, and the message tells apart a table without ranked words from
    // one whose z-scores are all infinite.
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
        if (std::isfinite(t.y[i])) {
            ylo = std::isfinite(ylo) ? std::min(ylo, t.y[i]) : t.y[i];
            yhi = std::isfinite(yhi) ? std::max(yhi, t.y[i]) : t.y[i];
        }
    }
    if (!std::isfinite(ylo)) ylo = -1, yhi = 1;
    // The margins hold the text: 62 pixels on the left and 50 below for tick labels and titles,
    // 122 on the right for the legend and the notes that start at lx.
    frame f{62, 12, W - 62 - 122.0, H - 12 - 50.0, nice_axis(xlo, xhi, 6), nice_axis(ylo, yhi, 6)};
    draw_axes(o, f, x_title, z_title);
    // Zero lines.
    if (f.ay.lo < 0 && f.ay.hi > 0)
        o += "<line class=\"zero\" x1=\"" + num1(f.left) + "\" y1=\"" + num1(f.py(0)) + "\" x2=\"" +
             num1(f.left + f.width) + "\" y2=\"" + num1(f.py(0)) + "\"/>";
    if (f.ax.lo < 0 && f.ax.hi > 0)
        o += "<line class=\"zero\" x1=\"" + num1(f.px(0)) + "\" y1=\"" + num1(f.top) + "\" x2=\"" +
             num1(f.px(0)) + "\" y2=\"" + num1(f.top + f.height) + "\"/>";
    // Holds a z to the axis range so that a dot or mark cannot be drawn outside the frame.
    auto clampy = [&f](double y) { return std::clamp(y, f.ay.lo, f.ay.hi); };
    const double lx = f.left + f.width + 12;
    // At n = 7 a table has 4^7 = 16384 words, each of which could be a circle of its own; binned,
    // the plot is at most 52 x 42 = 2184 rectangles. Bins do not tell which words have q below
    // 0.05, so that colouring belongs to the word-by-word branch.
    if (n >= binned_from_n) {
        const int top = draw_bins(o, f, t.x, t.y, 8);
        bin_legend(o, lx, f.top + 10, top);
    } else {
        // Ranked words in code order, those with q below 0.05 apart.
        std::string plain = "<g class=\"pts\">", sig = "<g class=\"pts sig\">";
        // Index into t.x and t.y, which have entries for plotted words only. It moves on only when
        // word w passes the filter.
        size_t i = 0;
        for (size_t w = 0; w < in.real.size(); ++w) {
            // Must stay the same test as the one in write_report that fills t.x and t.y. If the
            // two differed, i would run out of step and every later word would get another word's
            // position and colour, or i would pass the end.
            if (an.kind[w] != word_kind::ranked || !std::isfinite(in.z[w]) || std::isnan(in.mean[w]))
                continue;
            // The significant words collect in a second group that is written after the plain one,
            // so their dots lie on top. A NaN q compares false and goes to the plain group.
            std::string& g = an.q[w] < 0.05 ? sig : plain;
            g += "<circle cx=\"" + num1(f.px(t.x[i])) + "\" cy=\"" + num1(f.py(clampy(t.y[i]))) +
                 "\" r=\"2.2\"/>";
            ++i;
        }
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
    // At most six from each end, in the order of the top lists, so the marked words also head the
    // tables below the plot.
    for (size_t k = 0; k < an.top_over.size() && k < 6; ++k) marked.push_back(an.top_over[k]);
    for (size_t k = 0; k < an.top_under.size() && k < 6; ++k) marked.push_back(an.top_under[k]);
    std::vector<label_box> placed;
    // Works from the table's own columns, because the marked words are known by code and not by
    // their index in t.x.
    auto at = [&](uint32_t w) {
        return std::pair<double, double>{f.px(log2_ratio(in.real[w], in.mean[w])), f.py(clampy(in.z[w]))};
    };
    for (uint32_t w : marked) {
        const auto [px, py] = at(w);
        o += "<circle class=\"mark\" cx=\"" + num1(px) + "\" cy=\"" + num1(py) + "\" r=\"3.2\"/>";
        // The boxes of all marks are stored before the first label is placed, so a label also
        // keeps clear of marks that come later in the list.
        placed.push_back({px - 3.5, py - 3.5, px + 3.5, py + 3.5});
    }
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (uint32_t w : marked) {
        const auto [px, py] = at(w);
        // The width is an estimate, 6.4 pixels per letter in the label's fixed-width font plus 2:
        // six letters take 40.4. The offsets are tried in order, right of the mark first and then
        // left, at growing distance. A word that fits nowhere keeps its mark and gets no label.
        const double tw = 6.4 * n + 2, th = 11;
        const double offsets[][2] = {{6, -3}, {6, 11}, {-6 - tw, -3}, {-6 - tw, 11},
                                     {6, -15}, {-6 - tw, -15}, {6, 23}, {-6 - tw, 23}};
        for (const auto& d : offsets) {
            // Text is placed by its baseline, so the box runs from 9 pixels above it to 2 below.
            label_box b{px + d[0], py + d[1] - th + 2, px + d[0] + tw, py + d[1] + 2};
            if (b.x0 < f.left || b.x1 > f.left + f.width || b.y0 < f.top || b.y1 > f.top + f.height)
                continue;
            bool free = true;
            for (const label_box& p : placed) free = free && !b.hits(p);
            if (!free) continue;
            // The accepted label becomes an obstacle in turn, so words earlier in marked have
            // first choice of place.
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
    // A table without finite z-scores gets no histogram and no message here: scatter_plot has
    // already said why there is nothing to draw.
    if (z.empty()) return;
    const int W = 420, H = 400;
    svg_open(o, W, H, "histogram of z-scores, " + what);
    double zmax = 4;
    for (double v : z) zmax = std::max(zmax, std::fabs(v));
    // The axis is symmetric, reaching at least 4 and at most 12. A largest |z| of 5.3 gives 6 with
    // bins of 0.25, so 48 bins; 7.2 gives 8 with bins of 0.5, so 32. The cap keeps a single far
    // outlier from squeezing the rest into a few bars.
    zmax = std::min(std::ceil(zmax), 12.0);
    const double width = zmax > 6 ? 0.5 : 0.25;
    const int bins = static_cast<int>(std::lround(2 * zmax / width));
    std::vector<double> count(static_cast<size_t>(bins), 0);
    uint64_t beyond = 0;
    for (double v : z) {
        if (std::fabs(v) > zmax) ++beyond;
        // Values beyond the axis go into the end bins and are counted in beyond for the note. With
        // zmax 12 and width 0.5 a z of 15 gives index 54, which is clamped to 47. The clamp also
        // takes a z equal to zmax.
        const int b = std::clamp(static_cast<int>(std::floor((v + zmax) / width)), 0, bins - 1);
        count[static_cast<size_t>(b)] += 1;
    }
    // The standard normal density peaks at 0.399, so starting at 0.4 keeps the whole curve in the
    // frame even when the bars are low.
    double dmax = 0.4;
    for (double& c : count) {
        // Dividing by the number of words times the bin width makes the bar areas add up to 1, on
        // the same scale as the curve. With 25 of 100 words in a bin of 0.25 the height is 1.
        // Words in the end bars through clamping are part of the total.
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
        const double x0 = f.px(-zmax + b * width), x1 = f.px(-zmax + (b + 1) * width);
        o += "<rect x=\"" + num1(x0) + "\" y=\"" + num1(f.py(c)) + "\" width=\"" + num1(x1 - x0) +
             "\" height=\"" + num1(f.py(0) - f.py(c)) + "\"/>";
    }
    o += "</g><polyline class=\"normal\" points=\"";
    // 160 segments across the axis, fine enough for the polyline to look like a smooth curve.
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
    // The two notes are optional, so the position moves down 15 pixels only after the first is
    // written; the second then closes up when the first is missing.
    double note_y = f.top + 51;
    if (beyond > 0) {
        o += "<text x=\"" + num1(f.left + 10) + "\" y=\"" + num1(note_y) + "\">" +
             with_commas(beyond) + " beyond \xc2\xb1" + tick_label(zmax, 1) +
             " in the end bars</text>";
        note_y += 15;
    }
    if (infinite > 0)
        o += "<text x=\"" + num1(f.left + 10) + "\" y=\"" + num1(note_y) + "\">" +
             with_commas(infinite) + " of infinite z not shown</text>";
    o += "</g></svg>";
}

// A top list. The over-represented list gives the upper tail's corrected p
// and q, the under-represented list (lower_tail) the lower tail's; with the
// ESS known, each word's ESS, marked when the chain mixed slowly for it.
void top_table(std::string& o, const char* caption, const std::vector<uint32_t>& words,
               const report_table_input& in, const table_analysis& an, int n, bool have_lower,
               bool have_corrected, bool lower_tail, int G) {
    // An ESS vector of the table's full length means the figure was given; in any other case the
    // column is left out and in.ess is not indexed.
    const bool have_ess = in.ess.size() == in.real.size();
    // The flag of the tail this list is about. Without it the p and q pair is left out of the
    // heading and of every row.
    const bool tail_known = lower_tail ? have_lower : have_corrected;
    const std::vector<double>& pc = lower_tail ? an.p_corrected_lower : an.p_corrected;
    const std::vector<double>& qv = lower_tail ? an.q_lower : an.q;
    o += "<table class=\"top\"><caption>" + std::string(caption) +
         "</caption><thead><tr><th>#</th><th>word</th><th title=\"count in the real genome\">N<sub>real</sub></th>"
         "<th title=\"mean count over the randomised genomes\">mean</th><th>std</th><th>z</th>"
         "<th title=\"the result files' p-value: share of randomised genomes with a count at least the real one\">p (file)</th>";
    if (have_lower) o += "<th title=\"share of randomised genomes with a count at most the real one\">p<sub>lower</sub></th>";
    // The heading cells must follow the same conditions, in the same order, as the cells of the
    // row loop below, or the columns shift against their titles.
    if (tail_known && lower_tail)
        o += "<th title=\"(genomes at most the real count + 1) / (G + 1)\">p<sub>corrected, lower</sub></th>"
             "<th title=\"Benjamini-Hochberg over all words of this table, lower tail\">q<sub>lower</sub></th>";
    else if (tail_known)
        o += "<th title=\"(b + 1) / (G + 1)\">p<sub>corrected</sub></th><th title=\"Benjamini-Hochberg over all words of this table\">q</th>";
    if (have_ess)
        o += "<th title=\"effective sample size of the word's random counts (marked: below half of G)\">ESS</th>";
    o += "</tr></thead><tbody>";
    if (words.empty())
        o += "<tr><td colspan=\"10\" class=\"none\">no word</td></tr>";
    // One place more than n for the terminating zero, since the letters are read back as a C
    // string. The buffer is used again for each word.
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (size_t k = 0; k < words.size(); ++k) {
        const uint32_t w = words[k];
        num2str(static_cast<int>(w), n, word.data());
        o += "<tr><td>" + std::to_string(k + 1) + "</td><td class=\"w\">" + word.data() +
             "</td><td>" + std::to_string(in.real[w]) + "</td><td>" + shown(in.mean[w], "%.2f") +
             "</td><td>" + shown(in.sd[w], "%.2f") + "</td><td>" + shown(in.z[w], "%.2f") +
             "</td><td>" + shown(in.p_upper[w], "%.4f") + "</td>";
        if (have_lower) o += "<td>" + shown(an.p_lower[w], "%.4f") + "</td>";
        // pc and qv were chosen by lower_tail above, so one expression serves both lists. A NaN q
        // is not below 0.05: the cell stays unmarked and reads n/a.
        if (tail_known)
            o += "<td>" + shown(pc[w], "%.3g") + "</td><td" + (qv[w] < 0.05 ? " class=\"s\"" : "") +
                 ">" + shown(qv[w], "%.3g") + "</td>";
        if (have_ess) {
            // With G = 1000 an ESS below 500 is marked. An unknown ESS is NaN, compares false and
            // is shown as n/a without a mark.
            const bool slow = in.ess[w] < slow_share * G;
            o += std::string("<td") + (slow ? " class=\"le\" title=\"low ESS: below half of G\">" : ">") +
                 shown(in.ess[w], "%.1f") + (slow ? " \xe2\x96\xbc" : "") + "</td>";
        }
        o += "</tr>";
    }
    o += "</tbody></table>";
}

// ---------------------------------------------------------------- TSV

class tsv_writer {
public:
    // The extra 4096 bytes leave room for the line that takes the buffer past the limit, so it
    // seldom has to grow. The output_file is held by reference and must outlive the writer.
    explicit tsv_writer(output_file& out) : out_(out) { buf_.reserve(limit + 4096); }
    void text(std::string_view s) { buf_.append(s); }
    void integer(int64_t v) {
        char tmp[24];
        // to_chars writes no terminating zero, so the length comes from the returned end pointer.
        // 24 bytes hold the longest int64_t, 20 characters with its sign.
        buf_.append(tmp, static_cast<size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
    }
    // Fixed with four decimals, or general with six digits; NA when unknown.
    void number(double v, bool fixed4, bool known = true) {
        // Tested first, so an unknown figure prints NA whatever value is passed with it; NaN is
        // left for a known result that is undefined.
        if (!known) return buf_.append("NA"), void();
        if (std::isnan(v)) return buf_.append("NaN"), void();
        if (std::isinf(v)) return buf_.append(v > 0 ? "Inf" : "-Inf"), void();
        // Room for the largest double in fixed notation: 309 digits, a sign, the point and four
        // decimals are 315 characters. to_chars ignores the locale, so the decimal separator is a
        // point everywhere.
        char tmp[400];
        auto r = fixed4 ? std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 4)
                        : std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 6);
        buf_.append(tmp, static_cast<size_t>(r.ptr - tmp));
    }
    void end_line() {
        buf_.push_back('\n');
        // Flushing at line ends only means each write holds whole lines, and the buffer stays near
        // 1 MiB however many words there are.
        if (buf_.size() >= limit) flush();
    }
    // There is no destructor that does this, so it has to be called after the last line and before
    // the file is closed, or the remaining lines are lost.
    void flush() {
        out_.write(buf_);
        buf_.clear();
    }

private:
    static constexpr size_t limit = 1 << 20;
    output_file& out_;
    std::string buf_;
};

// One row per word, in code order and including the words that are not ranked. The fields must
// keep the order of the header in write_report, since nothing else ties them together.
void tsv_rows(tsv_writer& t, int b, int c, int n, const report_table_input& in,
              const table_analysis& an, bool have_lower, bool have_corrected) {
    // Starts zeroed and has one place more than the word has letters, so what text() reads from it
    // ends after n letters.
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (size_t w = 0; w < in.real.size(); ++w) {
        num2str(static_cast<int>(w), n, word.data());
        t.integer(b);
        t.text("\t");
        t.integer(c);
        t.text("\t");
        t.text(word.data());
        t.text("\t");
        t.integer(in.real[w]);
        t.text("\t");
        t.number(in.mean[w], true);
        t.text("\t");
        t.number(in.sd[w], true);
        t.text("\t");
        t.number(in.z[w], true);
        t.text("\t");
        t.number(in.p_upper[w], true);
        t.text("\t");
        // The value is read before number() looks at have_lower, so the analysis vectors need an
        // entry for every word even when the tail is unknown.
        t.number(an.p_lower[w], true, have_lower);
        t.text("\t");
        t.number(an.p_corrected[w], false, have_corrected);
        t.text("\t");
        t.number(an.q[w], false, have_corrected);
        // The columns added after the first eleven: NA where not given.
        const double added[] = {
            w < in.ess.size() ? in.ess[w] : std::nan(""),
            w < in.rhat.size() ? in.rhat[w] : std::nan(""),
            an.p_corrected_lower[w], an.q_lower[w], an.p_z_upper[w], an.p_z_lower[w],
            an.q_z_upper[w], an.q_z_lower[w]};
        for (double v : added) {
            t.text("\t");
            // In these columns NaN means not defined or not given and prints NA, whereas mean, std
            // and z above print NaN as such.
            t.number(v, false, !std::isnan(v));
        }
        t.end_line();
    }
}

// ---------------------------------------------------------------- sections

// A folded list of words: the count and what they are, then their names
// (at most fixed_names_shown of them).
void word_list(std::string& o, uint64_t count, const std::vector<uint32_t>& words, int n,
               const char* what) {
    // what follows the number directly and so has to begin with a space. It goes in unescaped and
    // must be valid HTML text.
    o += "<details><summary>" + with_commas(count) + what + "</summary><p class=\"wl\">";
    std::vector<char> word(static_cast<size_t>(n) + 1);
    // words may already be cut short by the caller, which is why the total comes separately as
    // count.
    const size_t shown_names = std::min<size_t>(words.size(), fixed_names_shown);
    for (size_t k = 0; k < shown_names; ++k) {
        num2str(static_cast<int>(words[k]), n, word.data());
        if (k > 0) o += ' ';
        o += word.data();
    }
    // Compared with the names shown and not with words.size(): for 10,000 fixed words the caller
    // passes 4,096 names, and the list ends with "and 5,904 more".
    if (count > shown_names)
        o += " \xe2\x80\xa6 and " + with_commas(count - shown_names) + " more (all are in the TSV)";
    o += "</p></details>";
}

// The figures of one table beyond its counts: how well the chains mixed,
// how the normal approximation's tails match the empirical ones, and the
// most extreme word the z-based q-values rank.
void measure_table(table_result& t, const report_table_input& in, const table_analysis& an, int G) {
    // Runs once per table, before table_section, which prints the calibration gathered here. Each
    // optional column counts as given only at the table's full length. Ranked words pass through
    // three groups of checks of their own, so a word can lack an ESS and still count for
    // calibration.
    const size_t words = in.real.size();
    const bool have_ess = in.ess.size() == words, have_rhat = in.rhat.size() == words;
    const bool have_lower = an.p_lower.size() == words && in.hits_lower.size() == words;
    for (size_t w = 0; w < words; ++w) {
        if (an.kind[w] != word_kind::ranked) continue;
        if (have_ess && !std::isnan(in.ess[w])) {
            // Kept as a share of G so that the words of all twenty tables can be pooled and held
            // against one threshold, slow_share.
            t.ess_share.push_back(in.ess[w] / G);
            if (in.ess[w] < low_ess) ++t.ess_below_100;
            t.worst.emplace_back(in.ess[w], static_cast<uint32_t>(w));
            // Sits inside the test for a known ESS, so the shuffled figures come from the same
            // words as the chain's and the two distributions can be compared.
            if (in.ess_shuffled.size() == words && !std::isnan(in.ess_shuffled[w]))
                t.shuffled_share.push_back(in.ess_shuffled[w] / G);
        }
        if (have_rhat && !std::isnan(in.rhat[w])) {
            ++t.rhat_known;
            if (in.rhat[w] > high_rhat) ++t.rhat_high;
            t.rhat_max = std::max(t.rhat_max, in.rhat[w]);
        }
        // Independent of have_rhat: the shuffled figures have their own count of known words.
        if (in.rhat_shuffled.size() == words && !std::isnan(in.rhat_shuffled[w])) {
            ++t.rhat_shuffled_known;
            if (in.rhat_shuffled[w] > high_rhat) ++t.rhat_shuffled_high;
        }
        const double z = in.z[w];
        // Leaves the words the z-based q-values are taken over, as notes_section tells the reader:
        // std above 0 and a mean of at least z_q_min_mean. What follows sees only these.
        if (!std::isfinite(z) || !(in.sd[w] > 0) || in.mean[w] < z_q_min_mean) continue;
        // Strictly greater, so the word with the lowest code wins a tie. This comes before the
        // lower-tail check below, so a word with negative z can be the extreme even when no lower
        // hit counts are given.
        if (std::fabs(z) > std::fabs(t.extreme_z)) {
            t.extreme_z = z;
            t.extreme_word = static_cast<uint32_t>(w);
        }
        // The word's own tail: upper for z >= 0, lower below.
        const bool upper = z >= 0;
        if (!upper && !have_lower) continue;
        const double emp = upper ? in.p_upper[w] : an.p_lower[w];
        const double normal = upper ? an.p_z_upper[w] : an.p_z_lower[w];
        // An empirical p below 10 / G rests on fewer than ten genomes and is too coarse to judge
        // the normal one by: with G = 1000 it has to be at least 0.01. normal must be above 0
        // because its logarithm is taken next.
        if (!(emp >= resolvable_hits / G) || !(normal > 0)) continue;
        t.cal_x.push_back(static_cast<float>(std::log10(emp)));
        t.cal_y.push_back(static_cast<float>(std::log10(normal)));
        // A log2 ratio within -1..1: for an empirical p of 0.02, normal values from 0.01 to 0.04
        // count.
        if (std::fabs(std::log2(normal / emp)) <= 1) ++t.cal_within;
    }
    // quantile_of reads positions from these vectors and relies on this order.
    std::sort(t.ess_share.begin(), t.ess_share.end());
    std::sort(t.shuffled_share.begin(), t.shuffled_share.end());
    const size_t keep = std::min<size_t>(t.worst.size(), 5);
    // Only the first five have to be in order, so the rest of what may be a long list is not
    // sorted. Pairs compare by ESS and then by word code, which makes ties repeatable.
    std::partial_sort(t.worst.begin(), t.worst.begin() + static_cast<std::ptrdiff_t>(keep), t.worst.end());
    t.worst.resize(keep);
}

// Whether the normal approximation holds for the table's words of mean at
// least z_q_min_mean, as its calibration shows it.
std::string calibration_verdict(const table_result& t, int G) {
    // Returns plain text, which table_section escapes; it must not hold markup.
    const uint64_t k = t.cal_x.size();
    const std::string base = with_commas(k) + " word" + (k == 1 ? "" : "s") +
                             " of mean at least " + format("%g", z_q_min_mean) +
                             " whose tail " + std::to_string(G) + " genomes resolve (p \xe2\x89\xa5 " +
                             format("%g", resolvable_hits) + " / G)";
    // Few words could agree by chance, so below 20 neither verdict is given. This also covers k =
    // 0, before the division below.
    if (k < calibration_min_words)
        return "Cannot tell whether the normal approximation holds: " + base + ", fewer than " +
               std::to_string(calibration_min_words) + " (more genomes, -r, resolve more).";
    const double share = static_cast<double>(t.cal_within) / static_cast<double>(k);
    const std::string figures = format("%.1f%%", 100 * share) + " of " + base +
                                " have a normal tail p within a factor of 2 of the empirical one";
    if (share >= calibration_within_share)
        return "The normal approximation holds: " + figures + ".";
    return "The normal approximation does not hold: only " + figures +
           "; read the empirical p-values and q, not the z-based ones.";
}

// Empirical against normal tail p of the resolvable words, log10 on both
// axes, the diagonal and the factor-2 band.
void calibration_plot(std::string& o, const table_result& t, int G, const std::string& what) {
    // Happens for small G in particular: at G = 5 the threshold 10 / G is 2, which no p-value
    // reaches.
    if (t.cal_x.empty()) {
        o += "<p class=\"noplot cal\">No calibration plot: no word of mean at least " +
             format("%g", z_q_min_mean) + " has an empirical tail p of at least " +
             format("%g", resolvable_hits) + " / G = " + format("%.3g", resolvable_hits / G) +
             " on the side of its z.</p>";
        return;
    }
    const int W = 330, H = 300;
    svg_open(o, W, H, "calibration of the normal tail p-values, " + what);
    // The axis starts where the empirical p-values can start, log10(10 / G) or -2 for G = 1000,
    // and extends down to the smallest normal p. The limit of -12 keeps one minute normal p from
    // flattening everything else.
    double lo = std::log10(resolvable_hits / G);
    for (float v : t.cal_y) lo = std::min(lo, static_cast<double>(v));
    lo = std::max(lo, -12.0);
    frame f{62, 12, W - 62 - 14.0, H - 12 - 50.0, nice_axis(lo, 0, 5), nice_axis(lo, 0, 5)};
    f.ax.hi = f.ay.hi = 0;
    draw_axes(o, f, "log\xe2\x82\x81\xe2\x82\x80 empirical tail p", "log\xe2\x82\x81\xe2\x82\x80 normal tail p (from z)");
    std::vector<float> ys(t.cal_y);
    // Normal p-values below the axis are drawn on its floor and so stay visible as points far
    // under the diagonal. The change is made on a copy; the verdict uses the true values.
    for (float& v : ys) v = std::max(v, static_cast<float>(f.ay.lo));
    draw_bins(o, f, t.cal_x, ys, 6);
    const double l2 = std::log10(2.0);
    auto line = [&](double off, const char* cls) {
        // Clips the line y = x + off to the frame at both ends. On axes of -2..0 the upper band
        // line, off = 0.301, runs from x = -2 to -0.301 and the lower one from -1.699 to 0. A line
        // with no part inside is skipped.
        const double x0 = std::max(f.ax.lo, f.ay.lo - off), x1 = std::min(f.ax.hi, f.ay.hi - off);
        if (x1 <= x0) return;
        o += "<line class=\"" + std::string(cls) + "\" x1=\"" + num1(f.px(x0)) + "\" y1=\"" +
             num1(f.py(x0 + off)) + "\" x2=\"" + num1(f.px(x1)) + "\" y2=\"" + num1(f.py(x1 + off)) + "\"/>";
    };
    line(0, "cdiag");
    line(l2, "band");
    line(-l2, "band");
    o += "</svg>";
}

// How well the chains mixed, table by table, and what that says of -rs.
void mixing_section(std::string& o, const std::vector<table_result>& tables, const report_request& r) {
    o += "<section id=\"mixing\"><h2>Mixing of the chain</h2>";
    // Independent of whether the mixing was measured, so this warning also appears above the "Not
    // measured" text.
    if (r.rounds == 0 && r.G > 0)
        o += "<p class=\"warn\">-rs 0: every randomised genome equals the real one. No codon was "
             "exchanged, so every random count is the real count, every p-value is 1 and nothing "
             "can be significant.</p>";
    // An empty list of chains means the counts were not available in chain order. The section is
    // closed here and the page goes on without a verdict.
    if (r.chain_lengths.empty()) {
        o += "<p>Not measured: the effective sample size and R-hat need each randomised genome's "
             "counts in chain order, which result files do not keep with their chains; give -report "
             "to the run itself (or to the -merge of its parts).</p></section>\n";
        return;
    }
    // Used in the message for the case without any ESS, where the shortest chain can be the cause.
    int32_t shortest = std::numeric_limits<int32_t>::max();
    for (int32_t n : r.chain_lengths) shortest = std::min(shortest, n);
    // Pools of all twenty tables, the second for the shuffled order. A word that is ranked in
    // several tables enters once for each of them.
    std::vector<double> all, null;
    uint64_t rhat_known = 0, rhat_high = 0, below_100 = 0, null_rhat_known = 0, null_rhat_high = 0;
    for (const table_result& t : tables) {
        null_rhat_known += t.rhat_shuffled_known;
        null_rhat_high += t.rhat_shuffled_high;
        all.insert(all.end(), t.ess_share.begin(), t.ess_share.end());
        null.insert(null.end(), t.shuffled_share.begin(), t.shuffled_share.end());
        rhat_known += t.rhat_known;
        rhat_high += t.rhat_high;
        below_100 += t.ess_below_100;
    }
    // Each table's shares are sorted, but joined end to end they are not, and the medians below
    // need one sorted list.
    std::sort(all.begin(), all.end());
    std::sort(null.begin(), null.end());
    const size_t K = r.chain_lengths.size();
    o += "<p>Each word's counts, genome after genome along " +
         std::string(K == 1 ? "the chain" : "each of the " + std::to_string(K) + " chains") +
         ", are one series: its effective sample size (ESS, rank-normalised bulk ESS of split "
         "chains, Vehtari et al. 2021) says how many independent genomes it is worth. ESS / G near 1 "
         "means each genome is worth an independent draw; a word below " + format("%g", slow_share) +
         " (marked \xe2\x96\xbc in the top lists) stays near its last count for several genomes.";
    if (K > 1)
        o += " With several chains R-hat compares them: above " + format("%g", high_rhat) +
             " the chains disagree on the word.";
    o += "</p>";
    // From here on all has at least one value, so its median and its share below slow_share are
    // defined.
    if (all.empty()) {
        o += "<p>No ESS: it needs at least " + std::to_string(2 * ess_min_half) +
             " genomes in every chain (the shortest has " + std::to_string(shortest) +
             ") and a word the null model moves.</p></section>\n";
        return;
    }
    // The verdict measures the chain against the same counts in a shuffled
    // genome order, independent by construction: at small G the ESS
    // estimate itself scatters widely.
    auto part_below = [](const std::vector<double>& v) {
        uint64_t k = 0;
        for (double x : v) k += x < slow_share;
        // An empty list gives 0 and not NaN, so without shuffled figures the chain's share is
        // measured against slow_margin alone.
        return v.empty() ? 0.0 : static_cast<double>(k) / static_cast<double>(v.size());
    };
    const double slow_part = part_below(all), null_part = part_below(null);
    const double median = quantile_of(all, 0.5), null_median = quantile_of(null, 0.5);
    const double high_part = rhat_known > 0 ? static_cast<double>(rhat_high) / static_cast<double>(rhat_known) : 0;
    const double null_high_part =
        null_rhat_known > 0 ? static_cast<double>(null_rhat_high) / static_cast<double>(null_rhat_known) : 0;
    // One of three signs is enough. With a shuffled share of 0.02 the limit is 0.02 + 0.03 = 0.05;
    // with 0.10 it is 0.20, since the allowance grows to the share itself. Without a shuffled
    // order null_median is NaN and its comparison is false. Without R-hats both shares are 0 and
    // the third test cannot hold.
    const bool poor = slow_part > null_part + std::max(slow_margin, null_part) ||
                      median < median_floor * null_median ||
                      high_part > null_high_part + std::max(rhat_margin, null_high_part);
    o += std::string("<p class=\"verdict ") + (poor ? "bad" : "good") + "\"><b>" +
         (poor ? "The chain mixed poorly." : "The chain mixed well.") + "</b> Over the " +
         with_commas(all.size()) + " ranked words of the twenty tables the median ESS / G is " +
         format("%.2f", median) + " and " + format("%.1f%%", 100 * slow_part) + " of the words are below " +
         format("%g", slow_share) + " (the same counts in a shuffled genome order, independent draws: " +
         format("%.2f", null_median) + " and " + format("%.1f%%", 100 * null_part) + ")";
    if (rhat_known > 0)
        o += "; " + format("%.2f%%", 100 * high_part) + " have R-hat above " + format("%g", high_rhat) +
             " (shuffled: " + format("%.2f%%", 100 * null_high_part) + ")";
    o += poor ? ". Consecutive genomes are not independent for many words: their p-values rest on "
                "fewer genomes than G. More rounds per genome (-rs) or more genomes (-r) help."
              : ". Consecutive genomes are close to independent draws for nearly every word.";
    o += " (Poor: a share below " + format("%g", slow_share) + " more than twice that of the shuffled order and " +
         format("%.0f", 100 * slow_margin) + " points above it, a median below " + format("%.0f%%", 100 * median_floor) +
         " of its median, or a share of R-hat above " + format("%g", high_rhat) + " more than twice the shuffled order's and " +
         format("%.0f", 100 * rhat_margin) + " point above it.)</p>";
    // What the rounds bought.
    if (r.rounds > 0) {
        const double R = static_cast<double>(r.rounds);
        // The genomes at one round each that would give the same median ESS. With -rs 5, G = 1000
        // and a median of 0.99 this is 990 / 0.92, rounded up to 1077, against the 5000 rounds the
        // run spent: about 22% of its shuffle time.
        const double same = std::ceil(median * r.G / rs1_median_share);
        o += "<p>Rounds: ";
        if (r.rounds == 1)
            o += "-rs 1, one round of switch attempts per genome. ";
        else
            o += "-rs " + std::to_string(r.rounds) + " spends " + std::to_string(r.rounds) +
                 " rounds on each genome. ";
        // 0.8 * 0.92 = 0.736: with a median at or above this, the run counts as well enough mixed
        // for the extra rounds to have been of little use. Below it the text asks for more rounds
        // or genomes instead.
        if (r.rounds > 1 && median >= 0.8 * rs1_median_share)
            o += "They bought little: at -rs 1 the median ESS / G is already about " +
                 format("%.2f", rs1_median_share) + " (measured), so about " + with_commas(static_cast<uint64_t>(same)) +
                 " genomes at -rs 1 give the same ESS for " + format("%.0f%%", 100 * same / (R * r.G)) +
                 " of this run's shuffle CPU; the same CPU at -rs 1 makes " +
                 with_commas(static_cast<uint64_t>(R * r.G)) + " genomes.";
        else if (r.rounds > 1)
            o += "Even so the words mix slowly: more rounds or more genomes are needed; at -rs 1 about " +
                 with_commas(static_cast<uint64_t>(same)) + " genomes would give this ESS.";
        else
            o += poor ? "More rounds would make each genome more independent of the one before."
                      : "More rounds would buy little: the genomes are already nearly independent; "
                        "spend the CPU on more genomes (-r) instead.";
        o += "</p>";
    } else if (r.attempts_per_genome > 0 && r.attempts_per_round > 0) {
        // A genome may be given fewer attempts than a full round, so the effort is shown as a
        // fraction of a round with three significant digits.
        o += "<p>Rounds: " + format("%.3g", static_cast<double>(r.attempts_per_genome) /
                                                static_cast<double>(r.attempts_per_round)) +
             " of a round (" + with_commas(r.attempts_per_genome) + " switch attempts) per genome.</p>";
    }
    if (r.burnin > 0)
        o += "<p>Burn-in: " + std::to_string(r.burnin) + " rounds before each chain's first genome.</p>";
    o += "<table class=\"mix\"><thead><tr><th>block</th><th>class</th><th>words with an ESS</th>"
         "<th>min ESS/G</th><th>1% ESS/G</th><th>median ESS/G</th><th>ESS &lt; " + format("%g", low_ess) +
         "</th><th>ESS/G &lt; " + format("%g", slow_share) + "</th>";
    // The two R-hat columns depend on K > 1 here and again in each row; both places have to change
    // together.
    if (K > 1) o += "<th>R-hat &gt; " + format("%g", high_rhat) + "</th><th>max R-hat</th>";
    o += "<th>lowest ESS</th></tr></thead><tbody>";
    std::vector<char> word(static_cast<size_t>(r.n) + 1);
    for (const table_result& t : tables) {
        uint64_t table_slow = 0;
        // Counted per table with the same limit as the verdict, so the column adds up to the
        // pooled number of slow words.
        for (double v : t.ess_share) table_slow += v < slow_share;
        o += "<tr><td>" + std::to_string(t.block) + "</td><td>" + std::to_string(t.cls) + "</td><td>" +
             with_commas(t.ess_share.size()) + "</td><td>" + shown(quantile_of(t.ess_share, 0), "%.2f") +
             "</td><td>" + shown(quantile_of(t.ess_share, 0.01), "%.2f") + "</td><td>" +
             shown(quantile_of(t.ess_share, 0.5), "%.2f") + "</td><td>" + with_commas(t.ess_below_100) +
             "</td><td>" + with_commas(table_slow) + "</td>";
        if (K > 1)
            o += "<td>" + with_commas(t.rhat_high) + "</td><td>" +
                 (t.rhat_known > 0 ? format("%.3f", t.rhat_max) : std::string("n/a")) + "</td>";
        o += "<td class=\"w\">";
        // At most five words, lowest ESS first, as measure_table left them; the cell is empty for
        // a table without an ESS.
        for (size_t k = 0; k < t.worst.size(); ++k) {
            num2str(static_cast<int>(t.worst[k].second), r.n, word.data());
            o += std::string(k > 0 ? " " : "") + word.data() + " (" + format("%.1f", t.worst[k].first) + ")";
        }
        o += "</td></tr>";
    }
    o += "</tbody></table>";
    if (below_100 > 0 && r.G <= 100)
        o += "<p>With G = " + std::to_string(r.G) + " every word's ESS is below " + format("%g", low_ess) +
             ": no word is worth more independent genomes than were made.</p>";
    o += "</section>\n";
}

// What the chosen G can give: the smallest q, and the G a word at the
// observed extreme needs. Fills the summary line's text.
void significance_section(std::string& o, const std::vector<table_result>& tables, const report_request& r,
                          bool have_corrected, report_summary& summary) {
    const uint64_t m = word_count(r.n);
    o += "<section id=\"significance\"><h2>What this G can show</h2>";
    // Returns with summary.text untouched, so a run without randomised genomes has no summary
    // text. It also keeps G at 1 or more for the formulas below.
    if (r.G <= 0) {
        o += "<p>No randomised genome: no p-value.</p></section>\n";
        return;
    }
    const double pmin = 1.0 / (r.G + 1.0), lone = smallest_lone_q(m, r.G);
    o += "<p>With G = " + std::to_string(r.G) + " the smallest empirical p-value is 1 / (G + 1) = " +
         format("%.3g", pmin) + ". Over the " + with_commas(m) + " words of a table a word alone at it gets q = " +
         format("%.3g", lone) + "; q reaches its floor " + format("%.3g", pmin) +
         " only when every word shares that p-value.";
    // k words that share the smallest p get q = m * pmin / k, so q < 0.05 needs k above 20 * m *
    // pmin. With m = 64 and G = 1000 that is 1.28, so 2 words; with G = 10 it is 116.4, so 117,
    // more than the table has.
    const double sharing = std::floor(20.0 * static_cast<double>(m) * pmin) + 1;
    if (sharing > static_cast<double>(m))
        o += " No word can reach q &lt; 0.05 in either tail at this G.";
    else
        o += " q &lt; 0.05 needs at least " + with_commas(static_cast<uint64_t>(sharing)) +
             " words at the smallest p-value.";
    o += "</p>";
    const table_result* ext = nullptr;
    // An extreme_z of 0 marks a table without such a word. Strictly greater, so the first table
    // keeps a tie. The pointer refers into tables, which does not change here.
    for (const table_result& t : tables)
        if (t.extreme_z != 0 && (ext == nullptr || std::fabs(t.extreme_z) > std::fabs(ext->extreme_z))) ext = &t;
    char buf[256];
    std::snprintf(buf, sizeof buf, "smallest q %.3g at G = %d (a word alone: %.3g)", pmin, r.G, lone);
    // Copied out before buf is used again for the second half of the line. If no extreme word is
    // found, this first half is the whole summary.
    summary.text = buf;
    if (ext == nullptr) {
        o += "<p>No word of mean at least " + format("%g", z_q_min_mean) +
             " has a finite z: no extreme to size G by.</p></section>\n";
        return;
    }
    std::vector<char> word(static_cast<size_t>(r.n) + 1);
    num2str(static_cast<int>(ext->extreme_word), r.n, word.data());
    // The upper tail at |z| serves both directions, as the normal distribution is symmetric.
    const double p = normal_upper_tail(std::fabs(ext->extreme_z));
    const double need = genomes_needed(m, p);
    o += "<p>The most extreme word of mean at least " + format("%g", z_q_min_mean) + " is <span class=\"w\">" +
         word.data() + "</span> (block " + std::to_string(ext->block) + ", class " + std::to_string(ext->cls) +
         ") with z = " + format("%.2f", ext->extreme_z) + ", a normal tail probability of " + format("%.3g", p) + ". ";
    // Zero is how genomes_needed reports that no G is enough, not a count, so it must not reach
    // the other branch.
    if (need == 0) {
        o += "Even infinitely many genomes would not give it q &lt; 0.05 alone over " + with_commas(m) +
             " words (that needs a tail probability below 0.05 / " + with_commas(m) + ").";
        std::snprintf(buf, sizeof buf, "; no G gives the most extreme word (z = %.2f) q < 0.05", ext->extreme_z);
    } else {
        o += "For it to reach q &lt; 0.05 empirically, alone, takes G \xe2\x89\xa5 " +
             with_commas(static_cast<uint64_t>(need)) + " randomised genomes" +
             (need <= r.G ? " (this run has them)." : ".");
        std::snprintf(buf, sizeof buf, "; G needed for the most extreme word (z = %.2f) to reach q < 0.05: %.0f",
                      ext->extreme_z, need);
    }
    summary.text += buf;
    o += "</p>";
    if (have_corrected) {
        uint64_t up = 0, down = 0;
        // The same word can count once in each table, which is why the sentence speaks of
        // word-table pairs.
        for (const table_result& t : tables) {
            up += t.significant;
            down += t.significant_lower;
        }
        o += "<p>At this G: " + with_commas(up) + " word-table pairs with q &lt; 0.05 (over-represented), " +
             with_commas(down) + " with q<sub>lower</sub> &lt; 0.05 (under-represented).</p>";
    }
    o += "</section>\n";
}

void table_section(table_result& t, const report_table_input& in, const table_analysis& an,
                   int n, bool have_lower, bool have_corrected, int G) {
    const std::string what = "block " + std::to_string(t.block) + ", class " + std::to_string(t.cls);
    // Output goes into the result itself, while t is also passed on to the plot functions. That
    // works because they read its vectors and counts and not section.
    std::string& o = t.section;
    // The id t<block>_<class> is the target of the overview's links, which put it together in the
    // same way.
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
    o += "</p><div class=\"plots\">";
    scatter_plot(o, in, an, t, n, what);
    z_histogram(o, t, what);
    o += "<div class=\"calibration\">";
    calibration_plot(o, t, G, what);
    // The verdict stands outside the plot's own element, so it appears even when calibration_plot
    // had no word to draw.
    o += "</div></div><p class=\"calverdict\">" + escaped(calibration_verdict(t, G)) + "</p><div class=\"tops\">";
    top_table(o, "Most over-represented (highest z)", an.top_over, in, an, n, have_lower,
              have_corrected, false, G);
    top_table(o, "Most under-represented (lowest z)", an.top_under, in, an, n, have_lower,
              have_corrected, true, G);
    o += "</div>";
    if (t.fixed > 0) {
        // Names are collected only up to the display limit; t.fixed still holds the full number,
        // from which word_list works out how many are not named.
        std::vector<uint32_t> fixed;
        for (size_t w = 0; w < in.real.size() && fixed.size() < fixed_names_shown; ++w)
            if (an.kind[w] == word_kind::fixed) fixed.push_back(static_cast<uint32_t>(w));
        word_list(o, t.fixed, fixed, n,
                  " words the null model cannot change (every randomised genome has the real count; not ranked)");
    }
    if (!an.infinite_over.empty())
        word_list(o, an.infinite_over.size(), an.infinite_over, n,
                  " words above every randomised genome, which all have one same count (std 0, z = +\xe2\x88\x9e; not in the ranking by z)");
    if (!an.infinite_under.empty())
        word_list(o, an.infinite_under.size(), an.infinite_under, n,
                  " words below every randomised genome, which all have one same count (std 0, z = \xe2\x88\x92\xe2\x88\x9e; not in the ranking by z)");
    o += "<p class=\"back\"><a href=\"#overview\">back to the overview</a></p></section>\n";
}

// The 4 x 5 grid of small binned plots, all on the same axes.
void overview(std::string& o, const std::vector<table_result>& tables, bool have_corrected, int G,
              uint64_t words) {
    // Starting from 0 and not from the first point makes the shared range always take in 0, the
    // place of a word as frequent as expected. It also gives a usable axis when no table has a
    // point.
    float xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (const table_result& t : tables)
        for (size_t i = 0; i < t.x.size(); ++i) {
            xlo = std::min(xlo, t.x[i]);
            xhi = std::max(xhi, t.x[i]);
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
    if (have_corrected && G > 0) {
        // q = p * m / k for the k words of the smallest p = 1 / (G + 1).
        const double needed = 20.0 * static_cast<double>(words) / (G + 1.0);
        o += "<p>With " + std::to_string(G) + " randomised genomes no corrected p-value is below 1 / " +
             std::to_string(G + 1) + " = " + format("%.3g", 1.0 / (G + 1)) + ". ";
        const uint64_t sharing = static_cast<uint64_t>(std::floor(needed)) + 1;
        // With 19 genomes the number needed is the table size itself, and as it has to be exceeded
        // no word can qualify. With 20 genomes and 64 words it is 60.95, so 61 words would do.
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
    // The empty div fills the corner above the row titles. The style sheet's grid has six columns,
    // so each row must add exactly one title and five cells.
    o += "<div class=\"grid\"><div></div>";
    for (int c = 0; c < 5; ++c)
        o += "<div class=\"ch\">class " + std::to_string(c) + "<br><small>" + class_names[c] +
             "</small></div>";
    for (int b = 0; b < 4; ++b) {
        o += "<div class=\"rh\">block " + std::to_string(b) + "<br><small>" + block_names[b] +
             "</small></div>";
        for (int c = 0; c < 5; ++c) {
            // The same block * 5 + class index that write_report filled, so the cell and its link
            // belong to one table.
            const table_result& t = tables[static_cast<size_t>(b * 5 + c)];
            const std::string id = std::to_string(b) + "_" + std::to_string(c);
            o += "<a class=\"cell\" href=\"#t" + id + "\">";
            svg_open(o, 200, 128, "block " + std::to_string(b) + ", class " + std::to_string(c));
            // Bins of 6 pixels fit this frame exactly, 32 across and 20 up. Every cell uses the
            // same two axes, which is what makes the plots comparable by eye.
            frame f{4, 4, 192, 120, ax, ay};
            o += "<rect class=\"box\" x=\"4\" y=\"4\" width=\"192\" height=\"120\"/>";
            draw_bins(o, f, t.x, t.y, 6);
            if (ay.lo < 0 && ay.hi > 0)
                o += "<line class=\"zero\" x1=\"4\" y1=\"" + num1(f.py(0)) + "\" x2=\"196\" y2=\"" +
                     num1(f.py(0)) + "\"/>";
            if (ax.lo < 0 && ax.hi > 0)
                o += "<line class=\"zero\" x1=\"" + num1(f.px(0)) + "\" y1=\"4\" x2=\"" +
                     num1(f.px(0)) + "\" y2=\"124\"/>";
            // An empty plot says why; words of infinite z are counted beside
            // the plot, never drawn at a finite edge.
            if (t.ranked == 0)
                o += "<text class=\"empty\" x=\"100\" y=\"60\" text-anchor=\"middle\">empty: the null model</text>"
                     "<text class=\"empty\" x=\"100\" y=\"74\" text-anchor=\"middle\">changes no word's count</text>";
            else if (t.x.empty())
                o += "<text class=\"empty\" x=\"100\" y=\"67\" text-anchor=\"middle\">empty: no finite z</text>";
            // Both branches open a span that is closed at the end of the cell, after the optional
            // parts.
            if (t.ranked == 0)
                o += "</svg><span>no word ranked (" + with_commas(t.fixed) + " unchanged)";
            else
                o += "</svg><span>" + with_commas(t.ranked) + " ranked";
            if (have_corrected && t.ranked > 0) o += ", " + with_commas(t.significant) + " q&lt;0.05";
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

std::string diagnostics_sentence(const chain_diagnostics& d) {
    // The two early answers have to come before the loop: without genomes or movable positions a
    // statement about differences would have no basis.
    if (d.genomes.empty()) return "No randomised genome was made.";
    if (d.positions == 0) return "No codon position can be moved, so no genome differs from the real one.";
    bool any_change = false;
    for (const genome_diagnostics& g : d.genomes) any_change = any_change || g.differ_real > 0;
    if (!any_change)
        return "No randomised genome differs from the real genome: the shuffle exchanged no two "
               "different codons (no rounds, -rs 0, or classes of one codon only).";
    // One codon share cannot tell whether the words mixed: the verdict is
    // the words' own, from their effective sample sizes (next section).
    return "Whether consecutive genomes are independent draws is told word by word in the next "
           "section, from each word's effective sample size: a flat share here does not show it.";
}

void diagnostics_section(std::string& o, const chain_diagnostics* d) {
    o += "<section id=\"chain\"><h2>Chain diagnostics</h2>";
    // A null pointer is an expected input: it is how a report made from result files says that
    // nothing was recorded.
    if (d == nullptr) {
        o += "<p>Not recorded: the chain diagnostics are recorded by the run itself (-report given "
             "to the run), result files do not hold them.</p></section>\n";
        return;
    }
    o += "<p>For every randomised genome, the share of the " + with_commas(d->positions) +
         " movable codon positions (inner codons the shuffle may exchange) that hold another codon "
         "than in the real genome, and than in the previous genome of its chain. " +
         escaped(diagnostics_sentence(*d)) + "</p>";
    // Zero positions would make every percentage below a division by zero, so there is no plot
    // then; the table of numbers is still written.
    if (!d->genomes.empty() && d->positions > 0) {
        const int W = 760, H = 300;
        svg_open(o, W, H, "chain diagnostics");
        double top = 0;
        for (const genome_diagnostics& g : d->genomes)
            top = std::max({top, static_cast<double>(g.differ_real), static_cast<double>(g.differ_previous)});
        top = 100.0 * top / static_cast<double>(d->positions);
        const double G = static_cast<double>(d->genomes.size());
        // The limits keep both ranges open: one genome alone would give 1..1, and a run in which
        // nothing differs 0..0. The factor 1.1 leaves space above the highest line.
        frame f{62, 12, W - 62 - 190.0, H - 12 - 50.0, nice_axis(1, std::max(2.0, G), 8),
                nice_axis(0, std::max(top * 1.1, 1.0), 5)};
        f.ax.lo = std::max(f.ax.lo, 0.0);
        f.ay.lo = 0;
        draw_axes(o, f, "randomised genome (number)", "codon positions that differ (%)");
        int chains = 0;
        // Chain numbers start at 0, so the highest plus one is the number of chains; the table
        // below shows them counted from 1.
        for (const genome_diagnostics& g : d->genomes) chains = std::max(chains, g.chain + 1);
        // Beyond 200 genomes the circles would merge into a band and enlarge the page, so the
        // lines stand alone.
        const bool markers = d->genomes.size() <= 200;
        // One polyline for each chain and series: a single line over all genomes would join the
        // last genome of one chain to the first of the next.
        for (int series = 0; series < 2; ++series)
            for (int ch = 0; ch < chains; ++ch) {
                std::string pts, marks;
                for (size_t k = 0; k < d->genomes.size(); ++k) {
                    const genome_diagnostics& g = d->genomes[k];
                    if (g.chain != ch) continue;
                    const double v = 100.0 *
                                     static_cast<double>(series == 0 ? g.differ_real : g.differ_previous) /
                                     static_cast<double>(d->positions);
                    // x is the genome's number in the whole run, not within its chain, so it
                    // agrees with the first column of the table of numbers.
                    const std::string px = num1(f.px(static_cast<double>(k + 1))), py = num1(f.py(v));
                    pts += px + "," + py + " ";
                    if (markers) marks += "<circle cx=\"" + px + "\" cy=\"" + py + "\" r=\"2.5\"/>";
                }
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

// Kept inside the page so that it needs no other file to display. The class names are the ones the
// functions above write into the markup, and the l0 to l5 fills repeat bin_colours for the legend.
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
    ".cdiag{stroke:#d1495b;stroke-width:1.2}.band{stroke:#d1495b;stroke-width:.8;stroke-dasharray:3 3}";

// The thresholds are printed from the constants the code tests with, so the text follows when one
// changes. The list of TSV columns near its end is written by hand and has to be kept equal to the
// header in write_report.
void notes_section(std::string& o, int G, bool rc, const std::string& tsv_link) {
    o += "<section id=\"notes\"><h2>How to read this page</h2><dl>"
         "<dt>Words, blocks and classes</dt><dd>Every word of n letters is counted by where it starts in its exon "
         "(block 0: anywhere; 1: the first 50 starts; 2: a window of 50 starts in the middle; 3: starts in the "
         "last 50 letters; blocks 1 to 3 only in exons of 150 letters or more) and by the start's offset modulo 3 "
         "from the exon's first letter (class 0: all; 1: offset 0, in frame; 2: offset 1; 3: offset 2; 4: offsets "
         "1 and 2).";
    if (rc) o += " Each word is counted together with its reverse complement.";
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
         "at least the real count. It is 0 when no randomised genome reached the real count.</dd>"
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
         "<dt>p<sub>z</sub> and q<sub>z</sub></dt><dd>The normal approximation's tail p-values from z, "
         "1 \xe2\x88\x92 \xce\xa6(z) (upper) and \xce\xa6(z) (lower), which reach below 1 / (G + 1) where the "
         "random counts are near normal; their q-values are taken over the words of mean random count at "
         "least " + format("%g", z_q_min_mean) + " and std above 0 only. Each table's calibration plot "
         "shows whether the approximation holds: for the words whose empirical tail p (on the side of their "
         "z) is at least " + format("%g", resolvable_hits) + " / G, the normal tail p against the empirical one, "
         "with the diagonal and a factor-2 band.</dd>"
         "<dt>ESS and R-hat</dt><dd>The effective sample size of a word's counts along the chain "
         "(rank-normalised bulk ESS of split chains) and, with several chains, the rank-normalised split "
         "R-hat (the larger of the bulk and the folded one); R-hat above " + format("%g", high_rhat) +
         " is flagged.</dd>"
         "<dt>The tab-separated table</dt><dd><a href=\"" + escaped(tsv_link) + "\">" + escaped(tsv_link) +
         "</a>, the file next to this page, holds every word of every table with these columns: block, "
         "class, word, real, mean, std, z, p_upper, p_lower, p_corrected, q, ess, rhat, p_corrected_lower, "
         "q_lower, p_z_upper, p_z_lower, q_z_upper, q_z_lower (NA: not known from the source or not "
         "defined; NaN, Inf: a division by zero).</dd></dl></section>\n";
}

}  // namespace

std::string thousands(uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the number of digits left is a multiple of three:
        // 1234567 has six left at its second digit and three at its fifth, so 1,234,567. The test
        // i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string report_tsv_path(const std::string& html_path) {
    static constexpr std::string_view ext = ".html";
    // run.html becomes run.tsv. The comparison is case-sensitive, so run.HTML becomes
    // run.HTML.tsv, and a bare ".html" is kept as a name and not stripped to nothing. The result
    // never equals the input, so the table cannot overwrite the page.
    if (html_path.size() > ext.size() && html_path.compare(html_path.size() - ext.size(), ext.size(), ext) == 0)
        return html_path.substr(0, html_path.size() - ext.size()) + ".tsv";
    return html_path + ".tsv";
}

void load_run_table(const run_tables_view& run, int block, int cls, report_table_input& t) {
    const uint64_t words = run.words;
    const word_statistics& st = *run.stats;
    t.real.resize(words);
    t.mean.resize(words);
    t.sd.resize(words);
    t.p_upper.resize(words);
    t.z.resize(words);
    t.hits_upper.resize(words);
    t.hits_lower.resize(words);
    // The run keeps the cells of one word together, ordered by block and then class: block 2,
    // class 3 is cell 13 within its word. The loops step from word to word by cells_per_word.
    const uint64_t offset = static_cast<uint64_t>(block * 5 + cls);
    for (uint64_t w = 0; w < words; ++w) {
        const uint64_t cell = w * cells_per_word + offset;
        t.real[w] = run.real[cell];
        t.mean[w] = st.nmer_mean[cell];
        t.sd[w] = st.nmer_std[cell];
        t.p_upper[w] = st.nmer_pval[cell];
        t.z[w] = st.nmer_zscore[cell];
        t.hits_upper[w] = run.hits_upper[cell];
        t.hits_lower[w] = run.hits_lower[cell];
    }
    // Left alone when the run has no ESS, so that these vectors stay empty if the caller passed an
    // empty t; their size is how later code tells that the figure was not given.
    if (!run.ess.empty()) {
        t.ess.resize(words);
        t.rhat.resize(words);
        t.ess_shuffled.resize(words);
        t.rhat_shuffled.resize(words);
        for (uint64_t w = 0; w < words; ++w) {
            t.ess[w] = run.ess[w * cells_per_word + offset];
            t.rhat[w] = run.rhat[w * cells_per_word + offset];
            // The shuffled figures may be missing on their own. NaN fills the place, so the vector
            // has full length and each word counts as unknown.
            t.ess_shuffled[w] = run.ess_shuffled.empty() ? std::nan("") : run.ess_shuffled[w * cells_per_word + offset];
            t.rhat_shuffled[w] = run.rhat_shuffled.empty() ? std::nan("") : run.rhat_shuffled[w * cells_per_word + offset];
        }
    }
}

report_summary write_report(const report_request& r) {
    const std::string tsv_path = report_tsv_path(r.html_path);
    output_file tsv;
    // Throws before the guard exists, so a file that could not be opened is not discarded.
    if (!tsv.open(tsv_path, "w"))
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());
    output_file html;
    bool html_opened = false;
    // Neither file stays when either cannot be written (a file that could not
    // be opened is not ours to remove).
    struct remove_unless_done {
        output_file& a;
        output_file& b;
        bool& b_opened;
        bool done = false;
        // Runs on every way out, exceptions included, unless done was set at the very end. The
        // guard is declared after both files and so is destroyed before them, while its references
        // are still valid. The flag is held by reference because the page is opened only later.
        ~remove_unless_done() {
            if (done) return;
            a.discard(false);
            if (b_opened) b.discard(false);
        }
    } guard{tsv, html, html_opened};

    tsv_writer t(tsv);
    // The nineteen names must match the fields of tsv_rows in number and order.
    t.text("block\tclass\tword\treal\tmean\tstd\tz\tp_upper\tp_lower\tp_corrected\tq\tess\trhat\t"
           "p_corrected_lower\tq_lower\tp_z_upper\tp_z_lower\tq_z_upper\tq_z_lower\n");
    std::vector<table_result> tables(20);
    // The page-wide sections speak of q only when all twenty tables have the hit counts for it. A
    // table's own section and rows go by that table's flags instead.
    bool have_lower = true, have_corrected = true;
    report_table_input in;
    table_analysis an;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            in = report_table_input{};
            // The columns were emptied just before, so whatever the loader does not fill stays
            // empty and counts as not given, and nothing of the previous table remains.
            r.load_table(b, c, in);
            analyse_table(in, r.G, an);
            const bool lower = in.hits_lower.size() == in.real.size();
            const bool corrected = in.hits_upper.size() == in.real.size();
            have_lower = have_lower && lower;
            have_corrected = have_corrected && corrected;
            table_result& res = tables[static_cast<size_t>(b * 5 + c)];
            res.block = b;
            res.cls = c;
            res.words = in.real.size();
            res.ranked = an.ranked;
            res.fixed = an.fixed;
            res.absent = an.absent;
            res.significant = an.significant;
            res.significant_lower = an.significant_lower;
            res.infinite_over = an.infinite_over.size();
            res.infinite_under = an.infinite_under.size();
            for (size_t w = 0; w < in.real.size(); ++w) {
                // A word needs a finite z and a mean to have a place on the plot. Changing this
                // condition means changing the one in scatter_plot too.
                if (an.kind[w] != word_kind::ranked || !std::isfinite(in.z[w]) || std::isnan(in.mean[w]))
                    continue;
                res.x.push_back(static_cast<float>(log2_ratio(in.real[w], in.mean[w])));
                res.y.push_back(static_cast<float>(in.z[w]));
            }
            // Has to precede table_section, which reads the calibration points, and both have to
            // run before in and an are used for the next table.
            measure_table(res, in, an, r.G);
            tsv_rows(t, b, c, r.n, in, an, lower, corrected);
            table_section(res, in, an, r.n, lower, corrected, r.G);
        }
    // Writes out the lines since the last full buffer; without it the end of the table would be
    // missing.
    t.flush();
    // The TSV is complete and closed before the page that links to it is written, so a full disk
    // shows here first.
    if (!tsv.close())
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());

    // The TSV beside the page, linked by its file name.
    const size_t slash = tsv_path.find_last_of('/');
    const std::string tsv_link = slash == std::string::npos ? tsv_path : tsv_path.substr(slash + 1);
    report_summary summary;
    std::string o;
    o.reserve(1 << 20);
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>oligotally report: " +
         escaped(r.title) + "</title><style>" + page_style + "</style></head><body>\n<header><h1>oligotally report</h1><p>" +
         escaped(r.title) + ": words of " + std::to_string(r.n) + " letters (" +
         with_commas(word_count(r.n)) + " per table) in 4 position blocks \xc3\x97 5 frame classes, "
         "compared with " + std::to_string(r.G) +
         " randomised genomes.</p><nav><a href=\"#run\">The run</a><a href=\"#chain\">Chain diagnostics</a>"
         "<a href=\"#mixing\">Mixing</a><a href=\"#overview\">All twenty tables</a>"
         "<a href=\"#significance\">What this G can show</a><a href=\"#notes\">How to read this page</a>"
         "<a class=\"tsv\" href=\"" + escaped(tsv_link) + "\">The table (TSV)</a></nav></header>\n";
    o += "<section id=\"run\"><h2>The run</h2><table class=\"kv\"><tbody>";
    for (const auto& [label, value] : r.run.facts)
        o += "<tr><td>" + escaped(label) + "</td><td>" + escaped(value) + "</td></tr>";
    o += "</tbody></table>";
    for (const std::string& m : r.run.missing) o += "<p class=\"missing\">" + escaped(m) + "</p>";
    o += "</section>\n";
    diagnostics_section(o, r.diagnostics);
    mixing_section(o, tables, r);
    overview(o, tables, have_corrected, r.G, word_count(r.n));
    // The finished sections are joined in table order: block by block, class by class.
    for (const table_result& res : tables) o += res.section;
    significance_section(o, tables, r, have_corrected, summary);
    notes_section(o, r.G, r.reverse_complement, tsv_link);
    o += "</body></html>\n";

    // Opened only once the whole page is in memory, so an error while building it leaves an
    // existing page at this path untouched.
    if (!html.open(r.html_path, "w"))
        throw run_error(status_file_error, "Could not write report file " + r.html_path + ": " + html.reason());
    // From here on the guard also discards the page, since the file is now ours.
    html_opened = true;
    html.write(o);
    if (!html.close())
        throw run_error(status_file_error, "Could not write report file " + r.html_path + ": " + html.reason());
    // Set after the page has closed without error; any earlier way out removes the TSV as well, so
    // a table never stays behind without its page.
    guard.done = true;
    return summary;
}

}  // namespace oligotally
