// The report of a run (-report) and of a merge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run.h"
#include "engine/word_counts.h"
#include "engine/word_statistics.h"
#include "io/part_file.h"
#include "model/settings.h"
#include "report/report.h"

namespace oligotally {

// Writes the report of a finished run (-report): the run's facts, the chain
// diagnostics and the twenty tables; with several analyses, a page and
// table of each (FILE_<n>_<RNA|DNA>_CODE.html and .tsv) and the index page
// FILE.html linking them. Throws run_error (status 1) when it
// cannot be written.
report_summary write_run_report(const run_data& d);

// Writes the report of a -merge: the parts' facts, no chain diagnostics.
// With several analyses (analyses: each one's settings, layout: their
// tables in a genome's counters) a page and table per analysis and an index
// page linking them, as a run's report has.
report_summary write_merge_report(const run_settings& merged, const std::vector<run_settings>& analyses,
                                  const count_layout& layout, const std::vector<std::string>& part_files,
                                  const std::vector<part_header>& parts, const int32_t* real,
                                  const int32_t* rand, const std::vector<word_statistics>& stats);

}  // namespace oligotally
