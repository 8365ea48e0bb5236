// The report's sections on the chain and on what its genomes can show: the
// false-discovery check, the mixing section with its verdict, and what G can
// show (each table's figures are report/mixing_measures').
#pragma once

#include <string>
#include <vector>

#include "report/mixing_measures.h"
#include "report/report.h"
#include "report/statistics.h"
#include "report/svg_plots.h"

namespace oligotally::report_page {

// ESS below this share of G marks a word as slowly mixed.
constexpr double slow_share = 0.5;
// The calibration plot's words: empirical tail p at least this many
// genomes' worth (p >= 10 / G). The plot shows how the normal and the
// empirical tail agree where G resolves the tail; whether the z-based q
// can be trusted is the false-discovery check's to say.
constexpr double resolvable_hits = 10;
// The mixing verdict compares the run with the same counts in a shuffled
// genome order, by ratios: poor when the median ESS / G is below
// median_ratio_floor of the shuffled order's, its low_quantile quantile below
// low_quantile_ratio_floor of the shuffled order's, or the rhat_quantile
// quantile of R-hat - 1 above rhat_excess_ratio times the shuffled order's
// (measured in docs/statistics.md: one round per genome on the bundled
// example gives 0.96, 0.82 and 1.4; a thirtieth of a round on a million
// letters 0.81, 0.64 and 1.7).
constexpr double median_ratio_floor = 0.9;
constexpr double low_quantile = 0.05;
constexpr double low_quantile_ratio_floor = 0.75;
constexpr double rhat_quantile = 0.99;
constexpr double rhat_excess_ratio = 3;
// The start-bias measure: ranked words of |z| at least strong_deviation
// count; the verdict is poor when the share of them on the real genome's
// side is more than start_bias_margin above one half and more than
// start_bias_errors standard errors.
constexpr double strong_deviation = 3;
constexpr double start_bias_margin = 0.1;
constexpr double start_bias_errors = 3;

// The verdict's figures over the twenty tables.
struct mixing_verdict {
    uint64_t words = 0;                       // ranked words with an ESS
    double median = 0, shuffled_median = 0;   // ESS / G
    double low = 0, shuffled_low = 0;         // ESS / G at low_quantile
    double slow = 0, shuffled_slow = 0;       // share below slow_share
    uint64_t rhat_known = 0;
    double rhat_high = 0, shuffled_rhat_high = 0;  // share above high_rhat
    double rhat_tail = 0, shuffled_rhat_tail = 0;  // R-hat - 1 at rhat_quantile
    uint64_t start_words = 0;
    double start_share = 0, start_error = 0;  // on the real genome's side, and its standard error
    bool slow_median = false, slow_low = false, chains_disagree = false, start_biased = false;
    bool poor() const { return slow_median || slow_low || chains_disagree || start_biased; }
};
mixing_verdict judge_mixing(const std::vector<table_result>& tables);
// Median ESS / G at -rs 1 over that of the same counts in a shuffled order,
// as measured on the bundled example (4 chains of 50 genomes: 1.02 / 1.06)
// and on a million letters of bacterial genes (4 x 50: 1.06 / 1.06),
// docs/statistics.md: what one round buys.
constexpr double rs1_median_share = 0.96;

// The false-discovery check: whether the z-based q held its 5% on the run's
// own genomes as pretend real ones (null: not made from this source).
void false_discovery_section(std::string& o, const false_discovery_check* check, const report_request& r);
// One table's line of it, for the table's section (empty when not made).
std::string false_discovery_line(const false_discovery_check* check, int block, int cls);
// Whether the z-based q can be trusted for this run, in a sentence.
std::string z_trust_statement(const false_discovery_check* check, size_t chains);

// How well the chains mixed, table by table, its verdict and what -rs bought.
void mixing_section(std::string& o, const std::vector<table_result>& tables, const report_request& r);

// What the chosen G can give; fills the summary line's text.
void significance_section(std::string& o, const std::vector<table_result>& tables, const report_request& r,
                          bool have_corrected, report_summary& summary);

}  // namespace oligotally::report_page
