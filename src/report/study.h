// A study: the result files of several samples (species, strains, the gene
// sets of tissues) compared in one tab-separated table and one
// self-contained page.
//
// The table holds every word of every block/class table of every sample,
// with the report's columns after the sample's name. The page shows, per
// block/class table, a heatmap of z for the words whose z varies most from
// sample to sample, the samples ordered by an average-linkage clustering of
// their z profiles, its cells marked where the word is significant in the
// sample (q below 0.05), and the words significant in every sample. The
// samples' settings come from their result files' headers and, where found,
// their own reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/result_reader.h"
#include "report/statistics.h"

namespace oligotally {

// Words of a table that its heatmap shows at most.
constexpr int study_heatmap_words = 40;
// Rows of a table's list of words significant in every sample shown at most
// (the TSV has them all).
constexpr int study_common_words_shown = 100;

struct study_sample {
    std::string name;         // in the TSV's sample column and on the page
    std::string base;         // result base name: BASE_0_0 ... BASE_3_4
    std::string report_link;  // its own report, relative to the study page; empty when none was found
    std::string report_looked_for;  // where the report was looked for
    result_files_header header;
    // The facts of its own report's "The run" section (read_report_run_facts):
    // the settings its result files do not record; empty without a report.
    std::vector<std::pair<std::string, std::string>> run_facts;
};

struct study_request {
    std::string html_path;
    int n = 0;
    std::vector<study_sample> samples;
    // Fills table (block, class) of sample s; called sample by sample, block
    // outer, class inner.
    std::function<void(size_t s, int block, int cls, report_table_input& table)> load_table;
};

// Writes the page and the TSV. Throws run_error (status 1) when either
// cannot be written or a sample's files cannot be read; neither file then
// stays.
void write_study_report(const study_request& request);

}  // namespace oligotally
