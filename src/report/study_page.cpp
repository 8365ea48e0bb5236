// Writing a study: the tab-separated table of every sample's words and the
// page with a heatmap per block/class table.
#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <limits>
#include <initializer_list>
#include <numeric>
#include <string_view>

#include "report/study.h"

#include "report/study_clustering.h"

#include "model/settings.h"
#include "model/word_codes.h"
#include "report/page_sections.h"
#include "report/page_text.h"
#include "report/report.h"
#include "report/tsv.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/text.h"

namespace oligotally {

namespace {

using report_page::escaped;
using report_page::relative_link;
using report_page::tsv_writer;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr int tables = 20;

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// A z for the page: a real minus sign, "n/a" when unknown.
std::string z_text(double z) {
    if (std::isnan(z)) return "n/a";
    if (std::isinf(z)) return z > 0 ? "+\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";
    std::string s = fmt("%.2f", z);
    if (s[0] == '-') s = "\xe2\x88\x92" + s.substr(1);
    return s;
}

std::string word_text(uint32_t code, int n) {
    std::vector<char> w(static_cast<size_t>(n) + 1);
    num2str(static_cast<int>(code), n, w.data());
    return std::string(w.data(), static_cast<size_t>(n));
}

// What the page keeps of a sample: z and q of every word of every table
// (table outer, word inner).
struct sample_values {
    std::vector<double> z, q;
    std::vector<uint8_t> marks;  // mark_q, mark_z: where the word is significant in the sample
    bool q_known[tables] = {};
    uint64_t significant[tables] = {};
};

// A heatmap cell's marks: the word's empirical q (q or q_lower) below 0.05
// in the sample, and its z-based q (q_z_upper or q_z_lower) below 0.05.
constexpr uint8_t mark_q = 1, mark_z = 2;

// The marks of a table's words.
void mark_words(const table_analysis& an, bool have_lower, bool have_corrected, uint8_t* marks) {
    for (size_t w = 0; w < an.kind.size(); ++w) {
        uint8_t m = 0;
        if (an.kind[w] == word_kind::ranked) {
            if ((have_corrected && an.q[w] < 0.05) || (have_lower && an.q_lower[w] < 0.05)) m |= mark_q;
            if (an.q_z_upper[w] < 0.05 || an.q_z_lower[w] < 0.05) m |= mark_z;
        }
        marks[w] = m;
    }
}

// A diverging colour for z on a scale of +-limit: blue below 0, white at 0,
// red above.
std::string z_colour(double z, double limit) {
    const double t = std::clamp(z / limit, -1.0, 1.0);
    // ends: #2166ac (z = -limit) and #b2182b (z = +limit)
    const double end[2][3] = {{0x21, 0x66, 0xac}, {0xb2, 0x18, 0x2b}};
    const double* e = t < 0 ? end[0] : end[1];
    const double a = std::fabs(t);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(255 + (e[0] - 255) * a)),
                  static_cast<int>(std::lround(255 + (e[1] - 255) * a)),
                  static_cast<int>(std::lround(255 + (e[2] - 255) * a)));
    return buf;
}

std::string num1(double v) { return fmt("%.1f", v); }

// The words of one table that its heatmap shows: finite z in every sample,
// the largest variance of z across the samples first (ties by word code),
// at most study_heatmap_words; then ordered by their mean z, highest first.
std::vector<uint32_t> varying_words(const std::vector<sample_values>& v, size_t table, uint64_t words,
                                    uint64_t& finite_in_all) {
    struct candidate {
        uint32_t word;
        double variance, mean;
    };
    std::vector<candidate> c;
    const double m = static_cast<double>(v.size());
    for (uint64_t w = 0; w < words; ++w) {
        double sum = 0, sum2 = 0;
        bool finite = true;
        for (const sample_values& s : v) {
            const double z = s.z[table * words + w];
            if (!std::isfinite(z)) {
                finite = false;
                break;
            }
            sum += z;
            sum2 += z * z;
        }
        if (!finite) continue;
        const double mean = sum / m;
        c.push_back({static_cast<uint32_t>(w), std::max(0.0, sum2 / m - mean * mean), mean});
    }
    finite_in_all = c.size();
    const size_t keep = std::min<size_t>(c.size(), study_heatmap_words);
    std::partial_sort(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(keep), c.end(),
                      [](const candidate& a, const candidate& b) {
                          return a.variance != b.variance ? a.variance > b.variance : a.word < b.word;
                      });
    c.resize(keep);
    std::sort(c.begin(), c.end(), [](const candidate& a, const candidate& b) {
        return a.mean != b.mean ? a.mean > b.mean : a.word < b.word;
    });
    std::vector<uint32_t> out;
    for (const candidate& x : c) out.push_back(x.word);
    return out;
}

// Rough width in pixels of a label at 11 px.
double label_width(const std::string& s) { return 6.4 * static_cast<double>(s.size()); }

void heatmap(std::string& o, const std::vector<study_sample>& samples, const std::vector<sample_values>& v,
             const std::vector<size_t>& order, const std::vector<uint32_t>& words, size_t table,
             uint64_t word_count_n, int n, const std::string& what) {
    constexpr double cell_w = 16, cell_h = 18;
    double names = 40;
    for (const study_sample& s : samples) names = std::max(names, label_width(s.name));
    names = std::min(names, 260.0) + 10;
    const double top = 8 + 7.0 * n + 8;
    const double legend_w = 150;
    const double width = names + cell_w * static_cast<double>(words.size()) + 24 + legend_w;
    const double height = std::max(top + cell_h * static_cast<double>(order.size()) + 8, top + 92.0);
    double limit = 1;
    for (size_t s : order)
        for (uint32_t w : words) limit = std::max(limit, std::fabs(v[s].z[table * word_count_n + w]));
    o += "<svg class=\"heatmap\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num1(width) +
         "\" height=\"" + num1(height) + "\" viewBox=\"0 0 " + num1(width) + " " + num1(height) +
         "\" role=\"img\" aria-label=\"" + escaped("z of the words that vary most, " + what) + "\">";
    // word labels, rotated
    for (size_t k = 0; k < words.size(); ++k) {
        const double x = names + cell_w * static_cast<double>(k) + cell_w / 2 + 4;
        o += "<text class=\"wd\" x=\"" + num1(x) + "\" y=\"" + num1(top - 4) + "\" transform=\"rotate(-90 " +
             num1(x) + " " + num1(top - 4) + ")\">" + word_text(words[k], n) + "</text>";
    }
    for (size_t row = 0; row < order.size(); ++row) {
        const size_t s = order[row];
        const double y = top + cell_h * static_cast<double>(row);
        std::string name = samples[s].name;
        if (name.size() > 40) name = name.substr(0, 38) + "\xe2\x80\xa6";
        o += "<text class=\"sm\" x=\"" + num1(names - 6) + "\" y=\"" + num1(y + 13) + "\" text-anchor=\"end\">" +
             escaped(name) + "</text>";
        for (size_t k = 0; k < words.size(); ++k) {
            const double z = v[s].z[table * word_count_n + words[k]];
            const uint8_t mark = v[s].marks[table * word_count_n + words[k]];
            const double x = names + cell_w * static_cast<double>(k);
            o += "<rect class=\"cell\" x=\"" + num1(x) + "\" y=\"" + num1(y) +
                 "\" width=\"" + num1(cell_w - 1) + "\" height=\"" + num1(cell_h - 1) + "\" fill=\"" +
                 z_colour(z, limit) + "\"><title>" + escaped(samples[s].name) + " " + word_text(words[k], n) +
                 ": z = " + z_text(z) + ((mark & mark_q) != 0 ? "; q &lt; 0.05" : "") +
                 ((mark & mark_z) != 0 ? "; z-based q &lt; 0.05" : "") + "</title></rect>";
            // Significant in the sample: a dot by the empirical q, a ring by
            // the z-based q alone.
            const std::string cx = num1(x + (cell_w - 1) / 2), cy = num1(y + (cell_h - 1) / 2);
            if ((mark & mark_q) != 0)
                o += "<circle class=\"qmark\" cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"3.2\"/>";
            else if ((mark & mark_z) != 0)
                o += "<circle class=\"zmark\" cx=\"" + cx + "\" cy=\"" + cy + "\" r=\"3.4\"/>";
        }
    }
    // the colour scale
    const double lx = names + cell_w * static_cast<double>(words.size()) + 24;
    o += "<g class=\"legend\"><text x=\"" + num1(lx) + "\" y=\"" + num1(top + 10) + "\">z</text>";
    constexpr int steps = 11;
    for (int k = 0; k < steps; ++k) {
        const double z = limit * (2.0 * k / (steps - 1) - 1.0);
        o += "<rect x=\"" + num1(lx + 10.0 * k) + "\" y=\"" + num1(top + 16) + "\" width=\"10\" height=\"12\" fill=\"" +
             z_colour(z, limit) + "\"/>";
    }
    o += "<text x=\"" + num1(lx) + "\" y=\"" + num1(top + 42) + "\">" + z_text(-limit) + "</text><text x=\"" +
         num1(lx + 55) + "\" y=\"" + num1(top + 42) + "\" text-anchor=\"middle\">0</text><text x=\"" + num1(lx + 110) +
         "\" y=\"" + num1(top + 42) + "\" text-anchor=\"end\">" + z_text(limit) + "</text>" +
         "<circle class=\"qmark key\" cx=\"" + num1(lx + 4) + "\" cy=\"" + num1(top + 58) + "\" r=\"3.2\"/><text x=\"" +
         num1(lx + 12) + "\" y=\"" + num1(top + 62) + "\">q &lt; 0.05</text><circle class=\"zmark key\" cx=\"" +
         num1(lx + 4) + "\" cy=\"" + num1(top + 76) + "\" r=\"3.4\"/><text x=\"" + num1(lx + 12) + "\" y=\"" +
         num1(top + 80) + "\">z-based q &lt; 0.05 only</text></g></svg>";
}

// The dendrogram of the samples: leaves at the bottom in `order`, merge
// heights upward.
void dendrogram_plot(std::string& o, const std::vector<study_sample>& samples, const dendrogram& d) {
    const size_t m = samples.size();
    constexpr double leaf_w = 28, plot_h = 160, left = 50, top = 14;
    double names = 40;
    for (const study_sample& s : samples) names = std::max(names, label_width(s.name));
    names = std::min(names, 260.0);
    const double width = left + leaf_w * static_cast<double>(m) + 20;
    const double height = top + plot_h + names + 16;
    double max_h = 0;
    for (double h : d.height)
        if (std::isfinite(h)) max_h = std::max(max_h, h);
    if (max_h <= 0) max_h = 1;
    std::vector<double> x(m + d.merges.size()), y(m + d.merges.size());
    for (size_t k = 0; k < m; ++k) {
        x[d.order[k]] = left + leaf_w * (static_cast<double>(k) + 0.5);
        y[d.order[k]] = top + plot_h;
    }
    o += "<svg class=\"dendrogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num1(width) + "\" height=\"" +
         num1(height) + "\" viewBox=\"0 0 " + num1(width) + " " + num1(height) +
         "\" role=\"img\" aria-label=\"the samples clustered by their z profiles\"><g class=\"tree\">";
    for (size_t k = 0; k < d.merges.size(); ++k) {
        const auto [a, b] = d.merges[k];
        const double h = std::isfinite(d.height[k]) ? d.height[k] : max_h;
        const size_t node = m + k;
        x[node] = (x[a] + x[b]) / 2;
        y[node] = top + plot_h - plot_h * h / max_h;
        o += "<polyline points=\"" + num1(x[a]) + "," + num1(y[a]) + " " + num1(x[a]) + "," + num1(y[node]) + " " +
             num1(x[b]) + "," + num1(y[node]) + " " + num1(x[b]) + "," + num1(y[b]) + "\"><title>height " +
             fmt("%.3f", h) + "</title></polyline>";
    }
    o += "</g><g class=\"ax\"><line x1=\"" + num1(left - 8) + "\" y1=\"" + num1(top) + "\" x2=\"" + num1(left - 8) +
         "\" y2=\"" + num1(top + plot_h) + "\"/></g><text x=\"" + num1(left - 12) + "\" y=\"" + num1(top + 4) +
         "\" text-anchor=\"end\">" + fmt("%.2f", max_h) + "</text><text x=\"" + num1(left - 12) + "\" y=\"" +
         num1(top + plot_h) + "\" text-anchor=\"end\">0</text>";
    for (size_t k = 0; k < m; ++k) {
        const size_t s = d.order[k];
        const double lx = x[s] + 4, ly = top + plot_h + 8;
        std::string name = samples[s].name;
        if (name.size() > 40) name = name.substr(0, 38) + "\xe2\x80\xa6";
        o += "<text class=\"leaf\" x=\"" + num1(lx) + "\" y=\"" + num1(ly) + "\" text-anchor=\"end\" transform=\"rotate(-90 " +
             num1(lx) + " " + num1(ly) + ")\">" + escaped(name) + "</text>";
    }
    o += "</svg>";
}

// The value of a sample's first run fact whose label begins with one of
// the prefixes; empty when none.
std::string fact(const study_sample& s, std::initializer_list<std::string_view> prefixes) {
    for (const auto& [label, value] : s.run_facts)
        for (std::string_view p : prefixes)
            if (std::string_view(label).substr(0, p.size()) == p) return value;
    return {};
}

// The value given to an option on a command line as the report shows it
// (words separated by spaces); empty when not given.
std::string option_value(const std::string& command_line, std::string_view option) {
    size_t at = 0;
    while ((at = command_line.find(option, at)) != std::string::npos) {
        const size_t end = at + option.size();
        const bool word = (at == 0 || command_line[at - 1] == ' ') && end < command_line.size() && command_line[end] == ' ';
        if (word) {
            const size_t stop = command_line.find(' ', end + 1);
            return command_line.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
        }
        at = end;
    }
    return {};
}

// Whether a sample's report is of the run its result files come from: the
// same G and the same exon file. The reason when not; empty when it is.
std::string other_run(const study_sample& s) {
    const std::string g = fact(s, {"Randomised genomes G"});
    if (!g.empty() && g != std::to_string(s.header.G))
        return "G = " + g + " there, " + std::to_string(s.header.G) + " in the result files";
    const std::string exons = fact(s, {"Exon file"});
    if (!exons.empty() && s.header.infile != "-" && exons.compare(0, s.header.infile.size(), s.header.infile) != 0)
        return "its exon file is " + exons + ", the result files name " + s.header.infile;
    return {};
}

// Each sample's settings: what its result files record, and from its own
// report (found beside them) what they do not.
void settings_table(std::string& o, const std::vector<study_sample>& samples) {
    const std::string none = "<td class=\"none\" title=\"not recorded in the result files; the run's own "
                             "report (-report) records it\">not recorded</td>";
    auto cell = [&none](const std::string& v) { return v.empty() ? none : "<td>" + escaped(v) + "</td>"; };
    o += "<table class=\"settings\"><caption>Each sample's settings, from its result files and its own report "
         "where one was found</caption><thead><tr><th>sample</th><th>exon file</th><th>codon table or -gc</th>"
         "<th>exons</th><th>G</th><th>rounds per genome</th><th>strands</th><th>chains and seeds</th>"
         "<th>command line</th></tr></thead><tbody>";
    for (const study_sample& given : samples) {
        study_sample x = given;
        const std::string mismatch = x.run_facts.empty() ? std::string() : other_run(x);
        if (!mismatch.empty()) x.run_facts.clear();
        const std::string command = fact(x, {"Command line"});
        std::string exon_file = fact(x, {"Exon file"});
        if (exon_file.empty()) exon_file = x.header.infile + " (as its result files name it)";
        std::string exons = fact(x, {"Exons"});
        const std::string limit = option_value(command, "-numExons");
        if (!exons.empty() && !limit.empty()) exons += " (-numExons " + limit + ")";
        std::string rounds = x.header.rounds_known ? "-rs " + std::to_string(x.header.rounds) : std::string();
        const std::string rounds_fact =
            fact(x, {"Rounds per genome", "Switch attempts per genome", "Shuffle rounds per genome"});
        if (!rounds_fact.empty()) rounds = rounds_fact;
        std::string strands = x.header.rc_known ? (x.header.reverse_complement != 0
                                                       ? "both (-rc " + std::to_string(x.header.reverse_complement) + ")"
                                                       : std::string("forward only"))
                                                : fact(x, {"Strands"});
        const std::string burnin = fact(x, {"Burn-in"});
        if (!burnin.empty()) rounds += (rounds.empty() ? "" : "; ") + std::string("burn-in ") + burnin;
        o += "<tr><td class=\"w\">" + escaped(x.name) + "</td>" + cell(exon_file) +
             cell(fact(x, {"Codon groups", "Codon usage file", "Codon usage template"})) + cell(exons) + "<td>" +
             std::to_string(x.header.G) + "</td>" + cell(rounds) + cell(strands) +
             cell(fact(x, {"Chain and seed", "Chains and seeds"}));
        if (!command.empty())
            o += "<td><code>" + escaped(command) + "</code></td>";
        else if (!mismatch.empty())
            o += "<td class=\"missing\">its report is of another run (" + escaped(mismatch) + "): not used</td>";
        else if (!x.run_facts.empty())
            o += "<td>" + escaped(fact(x, {"Made from", "Merged from"})) + "</td>";
        else
            o += "<td class=\"none\">no report found</td>";
        o += "</tr>";
    }
    o += "</tbody></table>";
}

const char* const study_style =
    "svg .wd,svg .leaf{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:10.5px}"
    ".heatmap .cell{stroke:none}.heatmap .cell:hover{stroke:#111;stroke-width:1.5}"
    ".tree polyline{fill:none;stroke:#3b6ea8;stroke-width:1.6}"
    ".qmark{fill:#111;stroke:#fff;stroke-width:.8;pointer-events:none}"
    ".zmark{fill:none;stroke:#111;stroke-width:1.3;pointer-events:none}"
    "table.settings td{text-align:left;vertical-align:top}table.settings code{font-size:11.5px;word-break:break-all}"
    ".scroll{overflow-x:auto}";

}  // namespace

void write_study_report(const study_request& r) {
    const std::string tsv_path = report_tsv_path(r.html_path);
    output_file tsv;
    if (!tsv.open(tsv_path, "w"))
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());
    // The page and its TSV appear together, or neither.
    std::optional<output_batch> own;
    if (open_output_batch.load() == nullptr) own.emplace();

    const size_t m = r.samples.size();
    const uint64_t words = word_count(r.n);
    std::vector<sample_values> values(m);
    tsv_writer t(tsv);
    report_page::tsv_header(t, report_page::study_tsv_columns());
    report_table_input in;
    table_analysis an;
    for (size_t s = 0; s < m; ++s) {
        sample_values& v = values[s];
        v.z.resize(tables * words);
        v.q.assign(tables * words, nan_value);
        v.marks.assign(tables * words, 0);
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c) {
                const size_t table = static_cast<size_t>(b * 5 + c);
                in = report_table_input{};
                r.load_table(s, b, c, in);
                analyse_table(in, r.samples[s].header.G, an);
                const bool lower = in.hits_lower.size() == in.real.size();
                const bool corrected = in.hits_upper.size() == in.real.size();
                report_page::tsv_rows(t, report_page::study_tsv_columns(), b, c, r.n, in, an, lower, corrected,
                                      r.samples[s].name);
                std::copy(in.z.begin(), in.z.end(), v.z.begin() + static_cast<std::ptrdiff_t>(table * words));
                v.q_known[table] = corrected;
                mark_words(an, lower, corrected, v.marks.data() + table * words);
                if (corrected)
                    std::copy(an.q.begin(), an.q.end(), v.q.begin() + static_cast<std::ptrdiff_t>(table * words));
                v.significant[table] = corrected ? an.significant : 0;
            }
    }
    t.flush();
    if (!tsv.close())
        throw run_error(status_file_error, "Could not write report file " + tsv_path + ": " + tsv.reason());

    // The samples' distances over all twenty tables, and their clustering.
    std::vector<double> d(m * m, 0.0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m; ++j) d[i * m + j] = d[j * m + i] = z_profile_distance(values[i].z, values[j].z);
    const dendrogram tree = average_linkage(d, m);

    std::string o;
    o.reserve(1 << 20);
    o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>oligotally study: " +
         std::to_string(m) + " samples</title><style>" + report_page::page_style + study_style +
         "</style></head><body>\n<header><h1>oligotally study</h1><p>" + std::to_string(m) +
         " samples, words of " + std::to_string(r.n) + " letters (" + thousands(words) +
         " per table) in 4 position blocks \xc3\x97 5 frame classes, each sample compared with its own "
         "randomised genomes.</p><nav><a href=\"#samples\">The samples</a><a href=\"#similarity\">Similarity</a>"
         "<a href=\"#tables\">The twenty tables</a><a href=\"#notes\">How to read this page</a></nav></header>\n";

    o += "<section id=\"samples\"><h2>The samples</h2><table class=\"samples\"><thead><tr><th>sample</th>"
         "<th>result files</th><th>exon file</th><th>G</th><th>layout</th><th>words with q &lt; 0.05</th>"
         "<th>report</th></tr></thead><tbody>";
    for (size_t s = 0; s < m; ++s) {
        const study_sample& x = r.samples[s];
        uint64_t significant = 0;
        bool known = true;
        for (size_t k = 0; k < tables; ++k) {
            significant += values[s].significant[k];
            known = known && values[s].q_known[k];
        }
        o += "<tr><td class=\"w\">" + escaped(x.name) + "</td><td class=\"w\">" + escaped(x.base) +
             "_0_0 \xe2\x80\xa6 _3_4</td><td class=\"w\">" + escaped(x.header.infile) + "</td><td>" +
             std::to_string(x.header.G) + "</td><td>" + (x.header.long_layout ? "long" : "short") + "</td><td>" +
             (known ? thousands(significant) : "n/a") + "</td><td class=\"none\">";
        if (!x.report_link.empty())
            o += "<a class=\"report\" href=\"" + escaped(relative_link(x.report_link)) + "\">" + escaped(x.name) +
                 " report</a>";
        else
            o += "none found (looked for " + escaped(x.report_looked_for) + ")";
        o += "</td></tr>";
    }
    o += "</tbody></table>";
    settings_table(o, r.samples);
    o += "</section>\n";

    o += "<section id=\"similarity\"><h2>Similarity of the samples</h2><p>The distance of two samples is the "
         "root mean square difference of their z over every word of the twenty tables whose z is a finite "
         "number in both; the tree joins the closest samples first (average linkage), and every heatmap "
         "below lists the samples in its order, left to right here, top to bottom there.</p><div class=\"scroll\">";
    dendrogram_plot(o, r.samples, tree);
    o += "</div>";
    if (m <= 30) {
        o += "<table class=\"dist\"><caption>Distances</caption><thead><tr><th></th>";
        for (size_t s : tree.order) o += "<th>" + escaped(r.samples[s].name) + "</th>";
        o += "</tr></thead><tbody>";
        for (size_t i : tree.order) {
            o += "<tr><th>" + escaped(r.samples[i].name) + "</th>";
            for (size_t j : tree.order)
                o += "<td>" + (std::isfinite(d[i * m + j]) ? fmt("%.3f", d[i * m + j]) : std::string("n/a")) + "</td>";
            o += "</tr>";
        }
        o += "</tbody></table>";
    }
    o += "</section>\n<div id=\"tables\">";

    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) {
            const size_t table = static_cast<size_t>(b * 5 + c);
            const std::string what = "block " + std::to_string(b) + ", class " + std::to_string(c);
            o += "<section class=\"heat\" id=\"h" + std::to_string(b) + "_" + std::to_string(c) + "\"><h2>Block " +
                 std::to_string(b) + " (" + report_page::block_names[b] + ") \xc2\xb7 class " + std::to_string(c) + " (" +
                 report_page::class_names[c] + ")</h2>";
            uint64_t finite = 0;
            const std::vector<uint32_t> shown = varying_words(values, table, words, finite);
            if (shown.size() < 2) {
                o += "<p class=\"noplot\">No heatmap: " + thousands(finite) +
                     (finite == 1 ? " word has" : " words have") +
                     " a finite z in every sample (a word whose count the null model cannot change has none).</p>";
            } else {
                o += "<p>The " + std::to_string(shown.size()) +
                     " words whose z varies most across the samples (of those with a finite z in every sample), "
                     "by their mean z, highest first.</p><div class=\"scroll\">";
                heatmap(o, r.samples, values, tree.order, shown, table, words, r.n, what);
                o += "</div>";
            }
            // Words of q below 0.05 in every sample.
            std::vector<std::string> unknown;
            for (size_t s = 0; s < m; ++s)
                if (!values[s].q_known[table]) unknown.push_back(r.samples[s].name);
            if (!unknown.empty()) {
                std::string list;
                for (const std::string& u : unknown) list += (list.empty() ? "" : ", ") + u;
                o += "<p class=\"missing\">No q-values for " + escaped(list) +
                     " (its result files cannot tell them), so no word is significant in every sample.</p>";
            } else {
                std::vector<uint32_t> common;
                for (uint64_t w = 0; w < words; ++w) {
                    bool all = true;
                    for (size_t s = 0; s < m && all; ++s) all = values[s].q[table * words + w] < 0.05;
                    if (all) common.push_back(static_cast<uint32_t>(w));
                }
                if (common.empty()) {
                    o += "<p class=\"common\">No word has q &lt; 0.05 in every sample.</p>";
                } else {
                    o += "<table class=\"common\"><caption>" + thousands(common.size()) +
                         (common.size() == 1 ? " word" : " words") + " with q &lt; 0.05 in every sample</caption>";
                    o += "<thead><tr><th>word</th>";
                    for (size_t s : tree.order) o += "<th>z " + escaped(r.samples[s].name) + "</th>";
                    o += "</tr></thead><tbody>";
                    const size_t rows = std::min<size_t>(common.size(), study_common_words_shown);
                    for (size_t k = 0; k < rows; ++k) {
                        o += "<tr><td class=\"w\">" + word_text(common[k], r.n) + "</td>";
                        for (size_t s : tree.order) o += "<td>" + z_text(values[s].z[table * words + common[k]]) + "</td>";
                        o += "</tr>";
                    }
                    o += "</tbody></table>";
                }
                if (common.size() > study_common_words_shown)
                    o += "<p>\xe2\x80\xa6 and " + thousands(common.size() - study_common_words_shown) +
                         " more (all are in the TSV).</p>";
            }
            o += "</section>\n";
        }
    o += "</div><section id=\"notes\"><h2>How to read this page</h2><dl><dt>z and q</dt><dd>As on each sample's "
         "report: z = (N<sub>real</sub> \xe2\x88\x92 mean) / std against the sample's own randomised genomes, and q "
         "the Benjamini-Hochberg q-value of the corrected permutation p-value over the table's words. Words "
         "whose z is not a finite number in some sample (the null model cannot change the word's count there, "
         "or every randomised genome has one same count) are left out of the heatmaps and of the distances.</dd>"
         "<dt>The colours</dt><dd>Red: more frequent than in the randomised genomes, blue: less frequent; each "
         "heatmap's scale runs to the largest |z| it shows.</dd><dt>The marks</dt><dd>A dot: the word is "
         "significant in the sample by its empirical q (q or q<sub>lower</sub> below 0.05); a ring: by the "
         "z-based q alone (q<sub>z</sub> below 0.05 in either tail), which rests on the normal approximation "
         "(each sample's report says whether it can be trusted).</dd><dt>The settings</dt><dd>What a "
         "sample's result files record (the exon file's name, G, and -rs or -rc by layout), and from its own "
         "report the rest; \"not recorded\" where no report of the same run was found beside its result "
         "files.</dd><dt>The tab-separated table</dt><dd>The file "
         "next to this page with .tsv in place of .html holds every word of every table of every sample, the "
         "report's columns after the sample's name.</dd></dl></section>\n</body></html>\n";

    report_page::write_page(r.html_path, o);
    if (own) own->commit_or_throw();
}

}  // namespace oligotally
