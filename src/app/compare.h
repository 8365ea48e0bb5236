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
// then writes the study. Returns nothing; throws run_error.
void compare_result_files(const std::vector<std::string>& bases, const std::string& html_path);

}  // namespace oligotally
