// The result files read back, and the report made from them ("-report FILE
// -from BASE"). Finding a base's result files is report/result_sets, a
// report page's run facts read back report/report_run_facts.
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

// Reads the header of BASE_0_0 and checks the word lines' count. Throws
// run_error (status 1) naming the file, line and reason.
result_files_header read_result_files_header(const std::string& base);

// Reads BASE_b_c into table; every file must agree with the header. Throws
// run_error (status 1) naming the file, line and reason.
void read_result_file(const std::string& base, const result_files_header& h, int block,
                      int cls, report_table_input& table);

// The whole "-report FILE -from BASE" job (BASE as find_result_base, in
// report/result_sets, takes it).
void report_from_result_files(const std::string& html_path, const std::string& base);

}  // namespace oligotally
