// The -compare mode: several samples' result files, read as -from reads
// one sample's, checked against each other and written as one study.
#include "app/compare.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/run_checks.h"
#include "report/index_page.h"
#include "report/report.h"
#include "report/result_reader.h"
#include "report/result_sets.h"
#include "report/report_run_facts.h"
#include "report/study.h"
#include "util/error.h"
#include "util/text.h"

namespace oligotally {

namespace {

// BASE without a final _RESULTS_<n>_<RNA|DNA>_CODE (BASE itself when it has
// none): the -f value the run was given.
std::string run_base(const std::string& base) {
    const size_t at = base.rfind("_RESULTS_");
    if (at == std::string::npos) return base;
    const std::string tail = base.substr(at + 9);
    size_t digits = 0;
    while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') ++digits;
    if (digits == 0) return base;
    const std::string code = tail.substr(digits);
    if (code != "_RNA_CODE" && code != "_DNA_CODE") return base;
    return base.substr(0, at);
}

// The sample's own report: BASE.html, or the run's -f value with .html, the
// name the workflow gives it. Returned relative to the study page's
// directory (found: as it was found); empty when neither exists.
std::string find_report(const std::string& base, const std::string& html_path,
                        std::string& looked_for, std::string& found) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates = {run_base(base) + ".html"};
    // Of a run of several analyses, the page of this one, when it is there.
    std::error_code exists;
    if (run_base(base) != base) {
        const std::string own = analysis_report_path(run_base(base) + ".html", set_analysis_name(base));
        if (fs::is_regular_file(own, exists)) candidates.insert(candidates.begin(), own);
    }
    if (candidates.front() != base + ".html") candidates.push_back(base + ".html");
    looked_for.clear();
    for (const std::string& c : candidates) {
        if (!looked_for.empty()) looked_for += " and ";
        looked_for += c;
        std::error_code ec;
        if (!fs::is_regular_file(c, ec)) continue;
        found = c;
        fs::path page_dir = fs::path(html_path).parent_path();
        if (page_dir.empty()) page_dir = ".";
        const fs::path rel = fs::relative(fs::path(c), page_dir, ec);
        if (ec || rel.empty()) return fs::absolute(c, ec).string();
        return rel.generic_string();
    }
    return {};
}

[[noreturn]] void refuse(const std::string& why) {
    throw run_error(status_bad_settings, "Error: -compare: " + why);
}

}  // namespace

std::string study_sample_name(const std::string& base) {
    const std::string b = run_base(base);
    const size_t slash = b.find_last_of('/');
    std::string name = slash == std::string::npos ? b : b.substr(slash + 1);
    return name.empty() ? base : name;
}

namespace {

// A study holds every sample's z, q and significance marks (17 bytes a cell,
// twenty cells a word) and works on one table of one sample at a time (its
// columns, statistics and rows, about 250 bytes a word), beside the
// program's own few megabytes (measured under ulimit -v at n = 8). A study that would not fit is refused before
// any table is read, with the reason, rather than failing part way.
void check_study_memory(size_t samples, int n) {
    const double words = std::ldexp(1.0, 2 * n);
    const double need = static_cast<double>(samples) * 17.0 * 20.0 * words + 250.0 * words +
                        3.0 * 1024 * 1024;
    const double left = memory_left();
    if (need > left)
        refuse("the study of " + std::to_string(samples) + " samples of words of " + std::to_string(n) +
               " letters needs " + human_bytes(need) + ", more than the " + human_bytes(left) +
               " of memory left to it (see the word length and the number of samples)");
}

// The study of one analysis of the samples (found: each sample's result base).
void compare_one_analysis(const std::vector<std::string>& bases, const std::vector<std::string>& found,
                          const std::string& html_path) {
    study_request r;
    r.html_path = html_path;
    r.samples.resize(bases.size());
    for (size_t k = 0; k < bases.size(); ++k) {
        study_sample& s = r.samples[k];
        s.base = found[k];
        s.header = read_result_files_header(s.base);
        s.name = study_sample_name(s.base);
    }
    // Samples that cannot be compared word by word are refused before
    // anything is written.
    const study_sample& first = r.samples.front();
    for (const study_sample& s : r.samples) {
        if (s.header.n != first.header.n)
            refuse("the samples count words of different lengths: " + first.base + " of " +
                   std::to_string(first.header.n) + " letters, " + s.base + " of " +
                   std::to_string(s.header.n));
        if (s.header.G < 1)
            refuse("the sample " + s.base + " has no randomised genomes (num_random_genomes=0)");
    }
    // The long layout records the strands counted (-rc); the short one does not.
    const study_sample* rc_known = nullptr;
    for (const study_sample& s : r.samples) {
        if (!s.header.rc_known) continue;
        if (rc_known != nullptr && rc_known->header.reverse_complement != s.header.reverse_complement)
            refuse("the samples count different strands: " + rc_known->base + " with -rc " +
                   std::to_string(rc_known->header.reverse_complement) + ", " + s.base + " with -rc " +
                   std::to_string(s.header.reverse_complement));
        rc_known = &s;
    }
    // Names: the base names' last parts, or the whole base names where two
    // samples would share a name.
    std::set<std::string> names;
    bool unique = true;
    for (const study_sample& s : r.samples) unique = names.insert(s.name).second && unique;
    if (!unique)
        for (study_sample& s : r.samples) s.name = s.base;
    check_study_memory(r.samples.size(), first.header.n);
    for (study_sample& s : r.samples) {
        std::string report_path;
        s.report_link = find_report(s.base, html_path, s.report_looked_for, report_path);
        if (!report_path.empty()) s.run_facts = read_report_run_facts(report_path);
    }

    r.n = first.header.n;
    r.load_table = [&r](size_t s, int b, int c, report_table_input& t) {
        read_result_file(r.samples[s].base, r.samples[s].header, b, c, t);
    };
    write_study_report(r);
}

}  // namespace

std::vector<std::string> compare_result_files(const std::vector<std::string>& bases,
                                              const std::string& html_path) {
    if (bases.size() < 2)
        refuse("a study needs the result base names of two or more samples, " +
               std::to_string(bases.size()) + " given");
    std::set<std::string> seen;
    for (const std::string& b : bases)
        if (!seen.insert(b).second) refuse("the sample " + b + " is named twice");
    // A sample may be named by its run's -f value, which stands for every
    // analysis of that run; two names of one sample are one sample named
    // twice.
    std::vector<std::vector<std::string>> sets;
    seen.clear();
    for (const std::string& b : bases) {
        sets.push_back(find_result_bases(b, "-compare"));
        for (const std::string& s : sets.back())
            if (!seen.insert(s).second) refuse("the sample " + s + " is named twice (as " + b + ")");
    }
    bool single = true;
    for (const auto& s : sets) single = single && s.size() == 1;
    if (single) {
        std::vector<std::string> found;
        for (const auto& s : sets) found.push_back(s.front());
        compare_one_analysis(bases, found, html_path);
        return {html_path, report_tsv_path(html_path)};
    }
    // Several analyses: every sample must have the same ones, each compared
    // in a study of its own.
    auto names_of = [](const std::vector<std::string>& s) {
        std::string names;
        for (const std::string& b : s) names += (names.empty() ? "" : ", ") + set_analysis_name(b);
        return names;
    };
    for (size_t k = 1; k < sets.size(); ++k)
        if (names_of(sets[k]) != names_of(sets[0]))
            refuse("the samples hold different analyses: " + bases[0] + " " + names_of(sets[0]) + "; " +
                   bases[k] + " " + names_of(sets[k]));
    std::vector<std::string> written;
    std::vector<report_index_entry> entries;
    for (size_t a = 0; a < sets[0].size(); ++a) {
        std::vector<std::string> found;
        for (const auto& s : sets) found.push_back(s[a]);
        const std::string name = set_analysis_name(found.front());
        const std::string page = analysis_report_path(html_path, name);
        compare_one_analysis(bases, found, page);
        entries.push_back({name, "the study of " + std::to_string(bases.size()) + " samples", page,
                           report_tsv_path(page), ""});
        written.push_back(page);
        written.push_back(report_tsv_path(page));
    }
    std::string samples;
    for (const std::string& b : bases) samples += (samples.empty() ? "" : " ") + b;
    write_report_index(html_path, "study of " + samples, {{"Samples (-compare)", samples}}, entries);
    written.push_back(html_path);
    return written;
}

}  // namespace oligotally
