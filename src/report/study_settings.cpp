// The settings table of a study's page: what each sample's result files
// record and, from the report found beside them, what they do not, when
// that report is of the same run.
#include <initializer_list>
#include <string_view>

#include "report/study_settings.h"

#include "report/page_text.h"

namespace oligotally::study_page {

namespace {

using report_page::escaped;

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

}  // namespace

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

}  // namespace oligotally::study_page
