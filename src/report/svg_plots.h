// The report's SVG plots: axes, binned points, the scatter plot of a table
// and the histogram of its z-scores.
#pragma once

#include <cstdint>
#include <string>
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

struct table_result {
    int block = 0, cls = 0;
    uint64_t words = 0, ranked = 0, fixed = 0, absent = 0, significant = 0;
    std::vector<float> x, y;  // plotted points: log2 ratio and z of ranked words
    std::string section;      // the table's detailed section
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
