// The index page of a report on several analyses (-s with a list, -rc 0,1):
// the run's facts once, and one line per analysis linking its own page and
// table.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace oligotally {

struct report_index_entry {
    std::string name;       // the analysis as its result names show it ("6_RNA_CODE")
    std::string what;       // what it counts ("words of 6 letters, forward strand")
    std::string html_path;  // its page
    std::string tsv_path;   // its table
    std::string summary;    // what its page concludes (may be empty)
};

// The page FILE_<n>_<RNA|DNA>_CODE.html of one analysis of a report FILE.html
// (FILE.htm: FILE_<n>_<RNA|DNA>_CODE.htm; any other name has the analysis
// and .html appended).
std::string analysis_report_path(const std::string& html_path, const std::string& analysis_name);

// Writes the index page: its title, the facts (label, plain text) and a
// table of the analyses, each linked by its pages' file names (they lie
// beside the index). Throws run_error (status 1) when it cannot be written.
void write_report_index(const std::string& html_path, const std::string& title,
                        const std::vector<std::pair<std::string, std::string>>& facts,
                        const std::vector<report_index_entry>& entries);

// The analysis a result base of a run names: "6_RNA_CODE" of
// "x_RESULTS_6_RNA_CODE" (the base itself when it names none).
std::string set_analysis_name(const std::string& base);

// "-report FILE -from BASE": with one result set (find_result_bases), its
// report at FILE; with several (a run of several analyses under "-f BASE"),
// a report of each at analysis_report_path and the index page at FILE.
// Returns the files written: each page and its table, the index last.
std::vector<std::string> report_from_result_sets(const std::string& html_path, const std::string& given);

}  // namespace oligotally
