// Writing the report: the page put together from its sections, and the
// tab-separated table beside it.
#include "report/report.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engine/word_counts.h"
#include "model/settings.h"
#include "report/diagnostics_section.h"
#include "report/mixing_sections.h"
#include "report/page_sections.h"
#include "report/page_text.h"
#include "report/summary_section.h"
#include "report/svg_plots.h"
#include "report/tsv.h"
#include "util/error.h"
#include "util/output_file.h"

namespace oligotally {

using namespace report_page;

// Turns one finished run into an HTML page and a TSV beside it. write_report takes the twenty
// tables one at a time through r.load_table, analyses and measures each, streams its rows to the
// TSV and keeps only a table_result with the counts, the plot points and a ready HTML section. The
// page is put together after the TSV is closed, because the summary and the overview stand before
// the table sections yet need the results of all twenty. load_run_table is a loader for a run held
// in memory, picking one table's column out of arrays interleaved by word.
std::string report_tsv_path(const std::string& html_path) {
    // The suffix test is case-sensitive and wants at least one character before the suffix:
    // out.html gives out.tsv, while a path that is just .html, or one ending in .HTML, keeps its
    // name and gets .tsv appended.
    for (const std::string_view ext : {std::string_view(".html"), std::string_view(".htm")})
        if (html_path.size() > ext.size() &&
            html_path.compare(html_path.size() - ext.size(), ext.size(), ext) == 0)
            return html_path.substr(0, html_path.size() - ext.size()) + ".tsv";
    return html_path + ".tsv";
}

// Vectors for figures the run lacks are left as they came, so t has to arrive empty; the size of a
// vector is how later code tells whether a figure is known.
void load_run_table(const run_tables_view& run, int block, int cls, report_table_input& t) {
    const uint64_t words = run.words;
    const word_statistics& st = *run.stats;
    t.real.resize(words);
    t.mean.resize(words);
    t.sd.resize(words);
    t.p_upper.resize(words);
    t.z.resize(words);
    t.hits_upper.resize(words);
    t.hits_lower.resize(words);
    // The arrays hold one word's cells side by side, block by block: block 2, class 3 is cell 13
    // of each word, so consecutive words of a table lie cells_per_word apart.
    const uint64_t offset = static_cast<uint64_t>(block * 5 + cls);
    for (uint64_t w = 0; w < words; ++w) {
        const uint64_t cell = w * cells_per_word + offset;
        t.real[w] = run.real[cell];
        t.mean[w] = st.nmer_mean[cell];
        t.sd[w] = st.nmer_std[cell];
        t.p_upper[w] = st.nmer_pval[cell];
        t.z[w] = st.nmer_zscore[cell];
        t.hits_upper[w] = run.hits_upper[cell];
        t.hits_lower[w] = run.hits_lower[cell];
    }
    if (!run.ess.empty()) {
        t.ess.resize(words);
        t.rhat.resize(words);
        t.ess_shuffled.resize(words);
        t.rhat_shuffled.resize(words);
        for (uint64_t w = 0; w < words; ++w) {
            const uint64_t cell = w * cells_per_word + offset;
            t.ess[w] = run.ess[cell];
            t.rhat[w] = run.rhat[cell];
            // NaN stands in for a shuffled measure the run did not make, so that the shuffled
            // vectors keep one entry per word and can be indexed like ess and rhat.
            t.ess_shuffled[w] = run.ess_shuffled.empty() ? std::nan("") : run.ess_shuffled[cell];
            t.rhat_shuffled[w] = run.rhat_shuffled.empty() ? std::nan("") : run.rhat_shuffled[cell];
        }
        // start_shift is taken over only together with the ESS; without an ESS it stays empty even
        // if the run has it.
        if (!run.start_shift.empty()) {
            t.start_shift.resize(words);
            for (uint64_t w = 0; w < words; ++w) t.start_shift[w] = run.start_shift[w * cells_per_word + offset];
        }
    }
}

// Throws run_error when the TSV cannot be opened or closed. The returned summary carries the
// one-line text made from the table counts and the significance section.
report_summary write_report(const report_request& r) {
    const std::string tsv_path = report_tsv_path(r.html_path);
    output_file tsv;
    if (!tsv.open(tsv_path, "w"))
        throw run_error(status_file_error, "Could not write report file " + r.html_path + ": its table " + tsv_path + ": " + tsv.reason());
    // The page and its TSV appear together, or neither.
    std::optional<output_batch> own;
    // With a batch already open, own stays empty and the commit at the end is skipped, which
    // leaves the moment of publishing to the outer batch.
    if (open_output_batch.load() == nullptr) own.emplace();

    tsv_writer t(tsv);
    tsv_header(t, report_tsv_columns());
    std::vector<table_result> tables(20);
    bool have_lower = true, have_corrected = true;
    // Per word, whether some table finds it significant (summary_section.h).
    std::vector<uint8_t> flags(word_count(r.n), 0);
    report_table_input in;
    table_analysis an;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            in = report_table_input{};
            // The input was emptied just before because a loader such as load_run_table resizes
            // only what its source has; leftovers of the previous table would pass the size tests
            // below as known figures.
            r.load_table(b, c, in);
            analyse_table(in, r.G, an);
            // An empty hits vector means the source does not know that tail. The page-wide flags
            // are the AND over the tables, so a single table without the counts turns the figure
            // off in the summary and the overview, while its neighbours' own sections still show
            // it.
            const bool lower = in.hits_lower.size() == in.real.size();
            const bool corrected = in.hits_upper.size() == in.real.size();
            have_lower = have_lower && lower;
            have_corrected = have_corrected && corrected;
            table_result& res = tables[static_cast<size_t>(b * 5 + c)];
            res.block = b;
            res.cls = c;
            res.words = in.real.size();
            res.ranked = an.ranked;
            res.fixed = an.fixed;
            res.absent = an.absent;
            res.significant = an.significant;
            res.significant_lower = an.significant_lower;
            res.infinite_over = an.infinite_over.size();
            res.infinite_under = an.infinite_under.size();
            for (size_t w = 0; w < in.real.size(); ++w) {
                // Words of infinite z have no place on a finite axis; they are left out of the
                // points and reported through infinite_over and infinite_under instead.
                if (an.kind[w] != word_kind::ranked || !std::isfinite(in.z[w]) || std::isnan(in.mean[w]))
                    continue;
                // x and y grow together, so index i is the same word in both; the plots rely on
                // that pairing.
                res.x.push_back(static_cast<float>(log2_ratio(in.real[w], in.mean[w])));
                res.y.push_back(static_cast<float>(in.z[w]));
            }
            // table_section prints the z-based counts of res, which are not set in this loop, so
            // the calls that fill res have to come before it.
            measure_table(res, in, an, r.G);
            gather_summary(res, in, an, r.G, lower, corrected, flags);
            tsv_rows(t, report_tsv_columns(), b, c, r.n, in, an, lower, corrected);
            // A table without a line of its own in the check gets the statement for the whole run,
            // so the calibration plot is not left without a verdict.
            std::string z_check = false_discovery_line(r.false_discoveries, b, c);
            if (z_check.empty()) z_check = z_trust_statement(r.false_discoveries, r.chain_lengths.size());
            table_section(res, in, an, r.n, lower, corrected, r.G, z_check);
        }
    // Rows still buffered in the writer have to reach the file before it closes, and the result of
    // the close is tested because a full disk may show only then.
    t.flush();
    if (!tsv.close())
        throw run_error(status_file_error, "Could not write report file " + r.html_path + ": its table " + tsv_path + ": " + tsv.reason());

    // The TSV beside the page, linked by its file name.
    const size_t slash = tsv_path.find_last_of('/');
    // Only the file name is linked: out/run.tsv becomes run.tsv, so the link still works when page
    // and table are moved together.
    const std::string tsv_link = relative_link(slash == std::string::npos ? tsv_path : tsv_path.substr(slash + 1));
    report_summary summary;
    std::string o;
    o.reserve(1 << 20);
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>oligotally report: " +
         escaped(r.title) + "</title><style>" + page_style + "</style></head><body>\n<header><h1>oligotally report</h1><p>" +
         escaped(r.title) + ": words of " + std::to_string(r.n) + " letters (" +
         with_commas(word_count(r.n)) + " per table) in 4 position blocks \xc3\x97 5 frame classes, "
         "compared with " + std::to_string(r.G) +
         " randomised genomes.</p><nav><a href=\"#summary\">Summary</a><a href=\"#run\">The run</a><a href=\"#chain\">Chain diagnostics</a>"
         "<a href=\"#mixing\">Mixing</a><a href=\"#false-discoveries\">False-discovery check</a><a href=\"#overview\">All twenty tables</a>"
         "<a href=\"#significance\">What this G can show</a><a href=\"#notes\">How to read this page</a>"
         "<a class=\"tsv\" href=\"" + escaped(tsv_link) + "\">The table (TSV)</a></nav></header>\n";
    // The answer first, then the run's details.
    summary_section(o, tables, flags, r, have_lower, have_corrected);
    o += "<section id=\"run\"><h2>The run</h2><table class=\"kv\"><tbody>";
    for (const auto& [label, value] : r.run.facts)
        o += "<tr><td>" + escaped(label) + "</td><td>" + escaped(value) + "</td></tr>";
    o += "</tbody></table>";
    for (const std::string& m : r.run.missing) o += "<p class=\"missing\">" + escaped(m) + "</p>";
    o += "</section>\n";
    if (r.cds.shown) {
        o += "<section id=\"cds\"><h2>Coding sequences</h2><p>Read from " + escaped(r.cds.source) + ": " +
             escaped(r.cds.read) + "; kept " + escaped(r.cds.kept) + ".</p>";
        if (r.cds.dropped.empty()) {
            o += "<p>None was dropped.</p>";
        } else {
            o += "<table class=\"kv\"><thead><tr><th>dropped for</th><th>transcripts</th><th>the first of them</th>"
                 "</tr></thead><tbody>";
            for (const report_cds_choice::reason& d : r.cds.dropped)
                o += "<tr><td>" + escaped(d.why) + "</td><td>" + escaped(d.count) + "</td><td>" + escaped(d.first) +
                     "</td></tr>";
            o += "</tbody></table>";
        }
        o += "</section>\n";
    }
    diagnostics_section(o, r.diagnostics);
    mixing_section(o, tables, r);
    false_discovery_section(o, r.false_discoveries, r);
    overview(o, tables, have_corrected, have_lower, r.G, word_count(r.n));
    // The sections were built inside the loop above, in block and class order, and are only joined
    // here.
    for (const table_result& res : tables) o += res.section;
    // This call fills summary.text, which the next line puts behind the table counts; swapping the
    // two would lose the counts or the separator.
    significance_section(o, tables, r, have_corrected, summary);
    summary.text = summary_counts(tables, have_lower, have_corrected) + (summary.text.empty() ? "" : "; ") + summary.text;
    notes_section(o, r.G, r.reverse_complement, tsv_link);
    o += "</body></html>\n";

    report_page::write_page(r.html_path, o);
    // The commit comes after the page is written, so an error before this point leaves neither
    // file published by this batch.
    if (own) own->commit_or_throw();
    return summary;
}

}  // namespace oligotally

