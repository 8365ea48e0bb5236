// The report's tab-separated table: one row per word of every table, in the
// columns of one list.
#include "report/tsv.h"

#include <string>
#include <vector>

#include "model/word_codes.h"

namespace oligotally::report_page {

namespace {

// A value of a per-word vector the input may leave empty (ESS and R-hat
// without per-genome counts): not-a-number there.
double at_or_nan(const std::vector<double>& v, size_t w) { return w < v.size() ? v[w] : std::nan(""); }

// The columns after the first eleven: six significant digits, NA where the
// value is unknown (not a number).
void general_or_na(tsv_writer& t, double v) { t.number(v, false, !std::isnan(v)); }

// Each captureless lambda converts to the plain function pointer in tsv_column, so the list can be
// constexpr. The flag handed to number() decides between value and NA, but the element is indexed
// before the flag is looked at, so p_lower, p_corrected and q need an entry for every word even
// when flagged unknown. Only ess and rhat may be shorter than the table. A not-a-number mean
// prints as NaN, whereas a not-a-number ess goes through general_or_na and prints as NA.
constexpr tsv_column report_columns[] = {
    {"block", [](tsv_writer& t, const tsv_row& r) { t.integer(r.block); }},
    {"class", [](tsv_writer& t, const tsv_row& r) { t.integer(r.cls); }},
    {"word", [](tsv_writer& t, const tsv_row& r) { t.text(r.word); }},
    {"real", [](tsv_writer& t, const tsv_row& r) { t.integer(r.in.real[r.w]); }},
    {"mean", [](tsv_writer& t, const tsv_row& r) { t.number(r.in.mean[r.w], true); }},
    {"std", [](tsv_writer& t, const tsv_row& r) { t.number(r.in.sd[r.w], true); }},
    {"z", [](tsv_writer& t, const tsv_row& r) { t.number(r.in.z[r.w], true); }},
    {"p_upper", [](tsv_writer& t, const tsv_row& r) { t.number(r.in.p_upper[r.w], true); }},
    {"p_lower", [](tsv_writer& t, const tsv_row& r) { t.number(r.an.p_lower[r.w], true, r.have_lower); }},
    {"p_corrected",
     [](tsv_writer& t, const tsv_row& r) { t.number(r.an.p_corrected[r.w], false, r.have_corrected); }},
    {"q", [](tsv_writer& t, const tsv_row& r) { t.number(r.an.q[r.w], false, r.have_corrected); }},
    {"ess", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, at_or_nan(r.in.ess, r.w)); }},
    {"rhat", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, at_or_nan(r.in.rhat, r.w)); }},
    {"p_corrected_lower", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.p_corrected_lower[r.w]); }},
    {"q_lower", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.q_lower[r.w]); }},
    {"p_z_upper", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.p_z_upper[r.w]); }},
    {"p_z_lower", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.p_z_lower[r.w]); }},
    {"q_z_upper", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.q_z_upper[r.w]); }},
    {"q_z_lower", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.q_z_lower[r.w]); }},
    {"p_two_sided", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.p_two_sided[r.w]); }},
    {"q_two_sided", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.q_two_sided[r.w]); }},
    {"p_z_two_sided", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.p_z_two_sided[r.w]); }},
    {"q_z_two_sided", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.q_z_two_sided[r.w]); }},
    {"log2_ratio", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.log2_ratio[r.w]); }},
    {"mcse_mean", [](tsv_writer& t, const tsv_row& r) { general_or_na(t, r.an.mcse_mean[r.w]); }},
};

constexpr size_t report_column_count = sizeof report_columns / sizeof report_columns[0];

}  // namespace

// The span views an array of static storage, so callers may keep it for the whole program.
std::span<const tsv_column> report_tsv_columns() { return report_columns; }

std::span<const tsv_column> study_tsv_columns() {
    // Built once, on the first call, and kept static because the returned span points into its
    // storage; initialisation of a local static is thread-safe.
    static const std::vector<tsv_column> columns = [] {
        std::vector<tsv_column> c;
        // One slot for sample plus the report's 25 columns, so the vector allocates once.
        c.reserve(1 + report_column_count);
        c.push_back({"sample", [](tsv_writer& t, const tsv_row& r) { t.text(r.sample); }});
        // Copying the whole list keeps the study's columns in step with the report's when one is
        // added or moved.
        c.insert(c.end(), std::begin(report_columns), std::end(report_columns));
        return c;
    }();
    return columns;
}

void tsv_header(tsv_writer& t, std::span<const tsv_column> columns) {
    for (size_t k = 0; k < columns.size(); ++k) {
        // The tab goes before every field but the first, so no line ends in a stray tab; tsv_rows
        // does the same.
        if (k > 0) t.text("\t");
        t.text(columns[k].name);
    }
    t.end_line();
}

// The length of in.real sets the number of rows, and the same index w reads the other per-word
// vectors.
void tsv_rows(tsv_writer& t, std::span<const tsv_column> columns, int b, int c, int n,
              const report_table_input& in, const table_analysis& an, bool have_lower,
              bool have_corrected, std::string_view sample) {
    std::vector<char> word(static_cast<size_t>(n) + 1);
    // Positional initialisation: the values must follow the member order of tsv_row, with word and
    // w filled in per row.
    tsv_row row{sample, b, c, {}, 0, in, an, have_lower, have_corrected};
    for (size_t w = 0; w < in.real.size(); ++w) {
        num2str(static_cast<int>(w), n, word.data());
        // The view points into the buffer that the next word overwrites; that is fine because
        // text() copies the letters at once.
        row.word = std::string_view(word.data(), static_cast<size_t>(n));
        row.w = w;
        for (size_t k = 0; k < columns.size(); ++k) {
            if (k > 0) t.text("\t");
            columns[k].field(t, row);
        }
        // This writes to the file only once the buffer holds at least 1048576 bytes, so the caller
        // has to flush() after the last table.
        t.end_line();
    }
}

}  // namespace oligotally::report_page
