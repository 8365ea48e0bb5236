// The index page of a report on several analyses.
#include "report/index_page.h"

#include <optional>
#include <string_view>
#include <vector>

#include "report/page_sections.h"
#include "report/page_text.h"
#include "report/report.h"
#include "report/result_reader.h"
#include "report/result_sets.h"
#include "util/output_file.h"

namespace oligotally {

namespace {

// Turns one or several result sets into HTML reports: a single set becomes one page at the
// requested path, several become a page each plus an index that links them. Page names are built
// from the index path and the analysis name cut out of each result base, and the index links to
// them by bare file name. With several sets the pages are written first and the index last, under
// one output batch, which is committed here only if it was opened here.
std::string file_name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string analysis_report_path(const std::string& html_path, const std::string& analysis_name) {
    // The page's extension, .html or .htm, stays the extension of each
    // analysis's page (whose table report_tsv_path then names alike).
    for (const std::string_view ext : {std::string_view(".html"), std::string_view(".htm")})
        if (html_path.size() > ext.size() &&
            html_path.compare(html_path.size() - ext.size(), ext.size(), ext) == 0)
            return html_path.substr(0, html_path.size() - ext.size()) + "_" + analysis_name +
                   std::string(ext);
    // Also reached by a path that is nothing but an extension, because the size test is strict:
    // ".html" becomes ".html_6_RNA_CODE.html". A path such as "run.txt" keeps its ending inside
    // the name, as "run.txt_6_RNA_CODE.html".
    return html_path + "_" + analysis_name + ".html";
}

void write_report_index(const std::string& html_path, const std::string& title,
                        const std::vector<std::pair<std::string, std::string>>& facts,
                        const std::vector<report_index_entry>& entries) {
    using report_page::escaped;
    std::string o;
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>oligotally report: " +
         escaped(title) + "</title><style>" + report_page::page_style + "</style></head><body>\n<header><h1>oligotally report</h1><p>" +
         escaped(title) + ": " + std::to_string(entries.size()) +
         " analyses counted on the same randomised genomes, each with its own page and table.</p></header>\n";
    o += "<section id=\"analyses\"><h2>The analyses</h2><table class=\"kv\"><thead><tr><th>Analysis</th>"
         "<th>What it counts</th><th>Page</th><th>Table</th><th>Summary</th></tr></thead><tbody>";
    for (const report_index_entry& e : entries) {
        const std::string page = file_name_of(e.html_path), table = file_name_of(e.tsv_path);
        o += "<tr><td>" + escaped(e.name) + "</td><td>" + escaped(e.what) + "</td><td><a href=\"" +
             escaped(page) + "\">" + escaped(page) + "</a></td><td><a href=\"" + escaped(table) + "\">" +
             escaped(table) + "</a></td><td>" + escaped(e.summary) + "</td></tr>";
    }
    o += "</tbody></table></section>\n";
    o += "<section id=\"run\"><h2>The run</h2><table class=\"kv\"><tbody>";
    for (const auto& [label, value] : facts)
        o += "<tr><td>" + escaped(label) + "</td><td>" + escaped(value) + "</td></tr>";
    o += "</tbody></table></section>\n</body></html>\n";
    // The page is built whole in memory and handed over in one piece, so no partly built index
    // reaches the writer.
    report_page::write_page(html_path, o);
}

std::string set_analysis_name(const std::string& base) {
    // The last "_RESULTS_" counts, so a base whose own prefix or directory holds that text is
    // still cut at the final one; 9 is the length of the marker.
    const size_t at = base.rfind("_RESULTS_");
    return at == std::string::npos ? base : base.substr(at + 9);
}

std::vector<std::string> report_from_result_sets(const std::string& html_path, const std::string& given) {
    const std::vector<std::string> bases = find_result_bases(given, "-from");
    // One set needs no index: its page takes the given path itself, without an analysis name
    // added.
    if (bases.size() == 1) {
        report_from_result_files(html_path, bases.front());
        return {html_path, report_tsv_path(html_path)};
    }
    // Every page, the tables and the index appear together, or none.
    std::optional<output_batch> own;
    // A batch the caller has already opened is joined, not replaced, and its commit is left to the
    // caller.
    if (open_output_batch.load() == nullptr) own.emplace();
    std::vector<std::string> written;
    std::vector<report_index_entry> entries;
    for (const std::string& base : bases) {
        const std::string name = set_analysis_name(base);
        const std::string page = analysis_report_path(html_path, name);
        report_from_result_files(page, base);
        // Only the header is read again, to describe the analysis in the index; the strands are
        // named only when the header knows them.
        const result_files_header h = read_result_files_header(base);
        std::string what = "words of " + std::to_string(h.n) + " letters";
        if (h.rc_known) what += h.reverse_complement != 0 ? ", both strands" : ", forward strand";
        entries.push_back({name, what, page, report_tsv_path(page), ""});
        written.push_back(page);
        written.push_back(report_tsv_path(page));
    }
    std::string sets;
    for (const std::string& base : bases) {
        if (!sets.empty()) sets += ", ";
        sets += base;
    }
    write_report_index(html_path, given, {{"Made from", "the result sets of -f " + given + ": " + sets}}, entries);
    written.push_back(html_path);
    // Comes after the index is written, so that the batch holds the complete set of files; an
    // exception earlier never gets this far.
    if (own) own->commit_or_throw();
    return written;
}

}  // namespace oligotally
