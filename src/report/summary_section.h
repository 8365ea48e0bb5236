// The report's summary, the page's first section: the answer before the
// run's details. How many words each q finds over- and under-represented,
// table by table and in all, whether the z-based q can be trusted here, the
// strongest words each way with their effect size, and the G from which the
// empirical q can reach below 0.05.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"
#include "report/statistics.h"
#include "report/svg_plots.h"

namespace oligotally::report_page {

// The strongest words the summary names each way.
constexpr int summary_words_shown = 10;

// Per word, whether some table finds it significant: by the empirical q
// (over, under) and by the z-based q (over, under).
enum : uint8_t {
    flag_q_over = 1,
    flag_q_under = 2,
    flag_z_over = 4,
    flag_z_under = 8,
};

// Gathers the summary's figures of one table into t (the fields after
// "The summary's figures" in table_result) and marks its significant words
// in flags (one byte per word, shared by the twenty tables).
void gather_summary(table_result& t, const report_table_input& in, const table_analysis& an, int G,
                    bool have_lower, bool have_corrected, std::vector<uint8_t>& flags);

// The randomised genomes from which a word of normal tail probability p at
// rank j of m words reaches an empirical q below 0.05, when its genomes'
// share beyond it is p: the least G with m (G p + 1) / ((G + 1) j) < 0.05;
// 0 when no G gives it (m p >= 0.05 j).
double genomes_for_rank(uint64_t m, double p, uint64_t j);

// Whether the z-based q-values can be trusted, for each table and for the
// run, from the false-discovery check (null, or not measured: cannot tell):
// the one place that decides it and says why.
struct z_q_trust {
    enum class verdict { trusted, not_trusted, cannot_tell };
    verdict run = verdict::cannot_tell;
    std::vector<verdict> table;  // in the order of the tables given
    std::string sentence;        // the run's verdict and its evidence (plain text)
};
z_q_trust judge_z_q(const std::vector<table_result>& tables, int G, const false_discovery_check* check,
                    size_t chains);
// "yes", "no", "cannot tell".
const char* verdict_word(z_q_trust::verdict v);

// The summary section.
void summary_section(std::string& o, const std::vector<table_result>& tables,
                     const std::vector<uint8_t>& flags, const report_request& r, bool have_lower,
                     bool have_corrected);

// The counts for the summary line on standard error: "q < 0.05: 0 over, 0
// under; z-based q < 0.05: 366 over, 183 under" (word-table pairs).
std::string summary_counts(const std::vector<table_result>& tables, bool have_lower, bool have_corrected);

}  // namespace oligotally::report_page
