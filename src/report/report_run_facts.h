// A report page's run facts read back, for a study's settings table.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace oligotally {

// The facts of "The run" section of a report page this tool wrote, as
// (label, value) in plain text: what the study shows of a sample's settings
// beyond its result files. Empty when the page cannot be read or holds no
// such section; never an error, as a page is no input the study needs.
std::vector<std::pair<std::string, std::string>> read_report_run_facts(const std::string& html_path);

}  // namespace oligotally
