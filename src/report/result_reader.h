// The result files read back, and the report made from them ("-report FILE
// -from BASE").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/statistics.h"

namespace oligotally {

// What the twenty result files BASE_0_0 .. BASE_3_4 hold in common.
struct result_files_header {
    bool long_layout = false;
    int n = 0;
    int G = 0;
    std::string infile;
    bool rounds_known = false;  // short layout
    int64_t rounds = 0;
    bool rc_known = false;      // long layout
    int32_t reverse_complement = 0;
};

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

// Reads the header of BASE_0_0 and checks the word lines' count. Throws
// run_error (status 1) naming the file, line and reason.
result_files_header read_result_files_header(const std::string& base);

// Reads BASE_b_c into table; every file must agree with the header. Throws
// run_error (status 1) naming the file, line and reason.
void read_result_file(const std::string& base, const result_files_header& h, int block,
                      int cls, report_table_input& table);

// The facts of "The run" section of a report page this tool wrote, as
// (label, value) in plain text: what the study shows of a sample's settings
// beyond its result files. Empty when the page cannot be read or holds no
// such section; never an error, as a page is no input the study needs.
std::vector<std::pair<std::string, std::string>> read_report_run_facts(const std::string& html_path);

// The whole "-report FILE -from BASE" job (BASE as find_result_base takes it).
void report_from_result_files(const std::string& html_path, const std::string& base);

}  // namespace oligotally
