// The -compare mode: a study of several samples' result files.
#pragma once

#include <string>
#include <vector>

namespace oligotally {

// The sample name of a result base name: its last path component without a
// final _RESULTS_<n>_<RNA|DNA>_CODE.
std::string study_sample_name(const std::string& base);

// The whole "-compare BASE ... -report FILE.html" job: checks that the
// samples can be compared (status 2 naming the samples and what differs),
// then writes the study. A BASE that is a run's -f value stands for every
// analysis of that run: with several, every sample must hold the same
// analyses, each is a study of its own (FILE_<n>_<RNA|DNA>_CODE.html and
// its table) and FILE.html is their index. Returns the files written (each
// page and its table, the index last); throws run_error.
std::vector<std::string> compare_result_files(const std::vector<std::string>& bases, const std::string& html_path);

}  // namespace oligotally
