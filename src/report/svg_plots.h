// The report's SVG plots: axes, binned points, the scatter plot of a table
// and the histogram of its z-scores.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/statistics.h"

namespace oligotally::report_page {

struct axis {
    double lo = 0, hi = 1, step = 1;
    std::vector<double> ticks;
};

// A plot area inside an SVG of width x height pixels.
struct frame {
    double left, top, width, height;
    axis ax, ay;
    double px(double x) const { return left + (x - ax.lo) / (ax.hi - ax.lo) * width; }
    double py(double y) const { return top + height - (y - ay.lo) / (ay.hi - ay.lo) * height; }
};

// A word of one table as the report's summary names it among the
// strongest.
struct summary_word {
    uint32_t word = 0;
    int block = 0, cls = 0;
    int32_t real = 0;
    double mean = 0, z = 0;
    double q = 0, q_z = 0;  // of the word's own tail; not a number when unknown
};

struct table_result {
    int block = 0, cls = 0;
    uint64_t words = 0, ranked = 0, fixed = 0, absent = 0, significant = 0;
    uint64_t significant_lower = 0;
    std::vector<float> x, y;  // plotted points: log2 ratio and finite z of ranked words
    uint64_t infinite_over = 0, infinite_under = 0;  // ranked words of z = +inf, -inf (not plotted)
    std::string section;      // the table's detailed section

    // Mixing: ESS / G of the ranked words whose ESS is known, in increasing
    // order, and the words of the lowest ESS.
    std::vector<double> ess_share;
    std::vector<double> shuffled_share;  // the same for the counts in a shuffled genome order
    uint64_t ess_below_100 = 0;
    std::vector<std::pair<double, uint32_t>> worst;  // (ESS, word), lowest first
    uint64_t rhat_known = 0, rhat_high = 0;
    uint64_t rhat_shuffled_known = 0, rhat_shuffled_high = 0;
    double rhat_max = 0;
    std::vector<double> rhat_values, rhat_shuffled_values;  // of the ranked words, unordered
    // Start bias: ranked words of |z| at least strong_deviation whose halves'
    // means differ, and of them those whose first halves sit on the real
    // count's side of the second halves.
    uint64_t start_words = 0, start_real_side = 0;
    // Calibration of the normal approximation: log10 of the empirical and of
    // the normal tail p of the words whose tail G resolves.
    std::vector<float> cal_x, cal_y;
    // The largest |z| among the words of the z-based q-values (0: none).
    double extreme_z = 0;
    uint32_t extreme_word = 0;

    // The summary's figures (report/summary_section): the words of q_z_upper
    // and q_z_lower below 0.05, the largest normal tail p among them, the G
    // from which the empirical q can reach below 0.05 as the normal tails
    // size it (0: no G), and the strongest words each way.
    uint64_t significant_z_upper = 0, significant_z_lower = 0;
    double largest_decisive_p_z = 0;
    double genomes_for_q = 0;
    std::vector<summary_word> strongest_over, strongest_under;
    double extreme_p = 1;  // its continuity-corrected normal tail p on the side of its z
};

// Round tick steps (1, 2, 5 x 10^k) covering lo..hi with about `target` ticks.
axis nice_axis(double lo, double hi, int target);
std::string tick_label(double v, double step);
void svg_open(std::string& o, int width, int height, const std::string& label);
std::string num1(double v);
// Grid lines, axes with ticks and their labels, and the axis titles.
void draw_axes(std::string& o, const frame& f, const std::string& xtitle, const std::string& ytitle);
int bin_level(uint32_t count);
// Draws the points (x[i], y[i]) of a plot as a 2-D histogram of square
// bins of `side` pixels (the frame's sides are multiples of it); returns the
// highest count level used. Whole pixels keep the bins small in the page.
int draw_bins(std::string& o, const frame& f, const std::vector<float>& x,
              const std::vector<float>& y, int side);
void bin_legend(std::string& o, double x, double y, int top_level);

double log2_ratio(int32_t real, double mean);
// The detailed scatter plot of one table.
void scatter_plot(std::string& o, const report_table_input& in, const table_analysis& an,
                  const table_result& t, int n, const std::string& what);
// Histogram of the ranked words' z-scores over the standard normal density.
void z_histogram(std::string& o, const table_result& t, const std::string& what);

}  // namespace oligotally::report_page
