// The report page's sections: a table's section with its top words, the
// overview grid, the notes, and the style sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "report/statistics.h"
#include "report/svg_plots.h"

namespace oligotally::report_page {

// A top list: the over-represented list with the upper tail's corrected p
// and q, the under-represented one (lower_tail) with the lower tail's; the
// ESS of each word when known, marked when low.
void top_table(std::string& o, const char* caption, const std::vector<uint32_t>& words,
               const report_table_input& in, const table_analysis& an, int n, bool have_lower,
               bool have_corrected, bool lower_tail, int G);

// A folded list of words: the count and what they are, then their names
// (at most fixed_names_shown of them).
void word_list(std::string& o, uint64_t count, const std::vector<uint32_t>& words, int n,
               const char* what);
// z_check: what the false-discovery check says of the table's z-based q.
void table_section(table_result& t, const report_table_input& in, const table_analysis& an,
                   int n, bool have_lower, bool have_corrected, int G, const std::string& z_check);
// The 4 x 5 grid of small binned plots, all on the same axes.
void overview(std::string& o, const std::vector<table_result>& tables, bool have_corrected, bool have_lower,
              int G, uint64_t words);
void notes_section(std::string& o, int G, bool rc, const std::string& tsv_link);

// The page's style sheet.
extern const char* const page_style;

// The names of the four position blocks and the five frame classes.
extern const char* const block_names[4];
extern const char* const class_names[5];

}  // namespace oligotally::report_page
