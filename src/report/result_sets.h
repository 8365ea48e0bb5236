// The result files a base given to -from or -compare stands for: the base
// itself, or the sets a run given "-f BASE" wrote.
#pragma once

#include <string>
#include <vector>

namespace oligotally {

// The result base name the user's `given` stands for, as -from and -compare
// take it: given itself when given_0_0 exists; else, when a run given
// "-f given" wrote exactly one set given_RESULTS_<n>_<RNA|DNA>_CODE_0_0 ..., that
// set's base. `option` names the option in messages. Throws run_error:
// status 2 listing the sets when there are several, status 1 when there is
// none (the message naming the result sets that are in that directory, or
// the directory as missing).
std::string find_result_base(const std::string& given, const char* option);

// Every result base `given` stands for: given itself when given_0_0 exists;
// else every set given_RESULTS_<n>_<RNA|DNA>_CODE a run given "-f given"
// wrote, in the order of a run's analyses (word length, then _RNA_CODE
// before _DNA_CODE). Throws run_error (status 1) as find_result_base when
// there is none.
std::vector<std::string> find_result_bases(const std::string& given, const char* option);

}  // namespace oligotally
