// Each table's figures beyond its counts and its calibration plot: the q a
// lone word can reach, the genomes a word needs, quantiles, the chains'
// mixing and the normal approximation's tails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/statistics.h"
#include "report/svg_plots.h"

namespace oligotally::report_page {

// The q a word alone at the smallest p-value 1 / (G + 1) gets over m words,
// and the randomised genomes a word of upper-tail probability p needs to
// reach q < 0.05 alone (0: no number of genomes suffices).
double smallest_lone_q(uint64_t m, int G);
double genomes_needed(uint64_t m, double p);

// The value at quantile f of sorted values (the lower of the two around it;
// not a number when there is none).
double quantile_of(const std::vector<double>& sorted, double f);

// The figures of one table beyond its counts: how well the chains mixed,
// how the normal approximation's tails match the empirical ones, and the
// most extreme word the z-based q-values rank.
void measure_table(table_result& t, const report_table_input& in, const table_analysis& an, int G);

// The table's calibration plot, or a note saying why there is none.
void calibration_plot(std::string& o, const table_result& t, int G, const std::string& what);

}  // namespace oligotally::report_page
