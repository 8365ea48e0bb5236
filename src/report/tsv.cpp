// The report's tab-separated table: one row per word of every table.
#include "report/tsv.h"

#include <string>
#include <vector>

#include "model/word_codes.h"

namespace oligotally::report_page {

// Turns a table's parallel column vectors into text lines, one per word in code order, so w is
// both the index into every vector and the code that num2str spells out. The caller's prefix opens
// a line and nineteen fields follow in a fixed order that the header must match. An unknown tail
// prints NA, but its vectors are still indexed and need an entry per word. The last lines stay
// buffered until the caller flushes.
void tsv_rows(tsv_writer& t, int b, int c, int n, const report_table_input& in,
              const table_analysis& an, bool have_lower, bool have_corrected,
              std::string_view prefix) {
    std::vector<char> word(static_cast<size_t>(n) + 1);
    for (size_t w = 0; w < in.real.size(); ++w) {
        num2str(static_cast<int>(w), n, word.data());
        t.text(prefix);
        t.integer(b);
        t.text("\t");
        t.integer(c);
        t.text("\t");
        t.text(word.data());
        t.text("\t");
        t.integer(in.real[w]);
        t.text("\t");
        t.number(in.mean[w], true);
        t.text("\t");
        t.number(in.sd[w], true);
        t.text("\t");
        t.number(in.z[w], true);
        t.text("\t");
        t.number(in.p_upper[w], true);
        t.text("\t");
        t.number(an.p_lower[w], true, have_lower);
        t.text("\t");
        t.number(an.p_corrected[w], false, have_corrected);
        t.text("\t");
        t.number(an.q[w], false, have_corrected);
        // The columns added after the first eleven: NA where not given.
        const double added[] = {
            w < in.ess.size() ? in.ess[w] : std::nan(""),
            w < in.rhat.size() ? in.rhat[w] : std::nan(""),
            an.p_corrected_lower[w], an.q_lower[w], an.p_z_upper[w], an.p_z_lower[w],
            an.q_z_upper[w], an.q_z_lower[w]};
        // NaN here stands for undefined or not given, so these columns print NA where the earlier
        // ones print NaN.
        for (double v : added) {
            t.text("\t");
            t.number(v, false, !std::isnan(v));
        }
        t.end_line();
    }
}

}  // namespace oligotally::report_page
