// The report's tab-separated table: one row per word of every table.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "report/statistics.h"
#include "util/output_file.h"

namespace oligotally::report_page {

class tsv_writer {
public:
    explicit tsv_writer(output_file& out) : out_(out) { buf_.reserve(limit + 4096); }
    void text(std::string_view s) { buf_.append(s); }
    void integer(int64_t v) {
        char tmp[24];
        buf_.append(tmp, static_cast<size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
    }
    // Fixed with four decimals, or general with six digits; NA when unknown.
    void number(double v, bool fixed4, bool known = true) {
        if (!known) return buf_.append("NA"), void();
        if (std::isnan(v)) return buf_.append("NaN"), void();
        if (std::isinf(v)) return buf_.append(v > 0 ? "Inf" : "-Inf"), void();
        char tmp[400];
        auto r = fixed4 ? std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 4)
                        : std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 6);
        buf_.append(tmp, static_cast<size_t>(r.ptr - tmp));
    }
    void end_line() {
        buf_.push_back('\n');
        if (buf_.size() >= limit) flush();
    }
    void flush() {
        out_.write(buf_);
        buf_.clear();
    }

private:
    static constexpr size_t limit = 1 << 20;
    output_file& out_;
    std::string buf_;
};

// One word of one table as the TSV's columns see it.
struct tsv_row {
    std::string_view sample;  // the study's sample name; empty in the report
    int block = 0, cls = 0;
    std::string_view word;
    size_t w = 0;  // the word's code: its index into in and an
    const report_table_input& in;
    const table_analysis& an;
    bool have_lower = false, have_corrected = false;  // p_lower, p_corrected and q known
};

// A column: its name in the header line and how it writes a row's field.
// The header and every row are written from one list of these, so that a
// column added or moved moves in both.
struct tsv_column {
    std::string_view name;
    void (*field)(tsv_writer& t, const tsv_row& row);
};

// The report's columns: block, class, word, the result files' statistics,
// then the report's own (report/statistics.h), in the order written.
std::span<const tsv_column> report_tsv_columns();
// The study's: sample, then every column of the report.
std::span<const tsv_column> study_tsv_columns();

// The header line: the columns' names, tab-separated.
void tsv_header(tsv_writer& t, std::span<const tsv_column> columns);

// The rows of table (b, c) in the given columns, one per word in code
// order; sample fills the study's sample column.
void tsv_rows(tsv_writer& t, std::span<const tsv_column> columns, int b, int c, int n,
              const report_table_input& in, const table_analysis& an, bool have_lower,
              bool have_corrected, std::string_view sample = {});

}  // namespace oligotally::report_page
