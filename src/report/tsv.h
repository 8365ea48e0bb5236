// The report's tab-separated table: one row per word of every table.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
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

// The rows of table (b, c), each beginning with prefix (empty, or fields
// that end in a tab, as the study's sample name).
void tsv_rows(tsv_writer& t, int b, int c, int n, const report_table_input& in,
              const table_analysis& an, bool have_lower, bool have_corrected,
              std::string_view prefix = {});

}  // namespace oligotally::report_page
