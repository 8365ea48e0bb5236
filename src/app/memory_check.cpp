// The memory a run needs: its count and statistic tables over all its
// analyses, against what the machine and its limits leave it (declared in
// run_checks.h).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/run_checks.h"
#include "engine/word_counts.h"
#include "util/error.h"
#include "util/text.h"

namespace oligotally {

namespace {

std::vector<analysis> analyses_of(const run_settings& s) { return run_analyses(s); }

double words_of(const analysis& a) {
    return a.nmer_size < 0 ? 0.0 : std::ldexp(1.0, 2 * a.nmer_size);
}

// What the analyses need besides their count tables: the four statistic
// tables of every analysis, the word strings of the largest; with a report
// (made one analysis after the other), the largest's two tail counts per
// cell, one table's columns and analysis, and the points of all twenty plots
// (about 250 bytes a word).
double statistics_bytes(const run_settings& s, const std::vector<analysis>& all) {
    double stats = 0, largest = 0, strings = 0;
    for (const analysis& a : all) {
        const double words = words_of(a);
        stats += words * static_cast<double>(cells_per_word) * 8.0 * 4.0;
        largest = std::max(largest, words);
        strings = std::max(strings, words * (a.nmer_size > 0 ? a.nmer_size + 1.0 : 1.0));
    }
    const double report = s.report_filename.empty()
                              ? 0.0
                              : largest * static_cast<double>(cells_per_word) * 8.0 + largest * 250.0;
    return stats + strings + report;
}

double genomes_of(const run_settings& s) {
    return s.num_random_genomes > 0 ? s.num_random_genomes : 0;
}

// The analysis with the largest tables (the longest words).
analysis largest_analysis(const run_settings& s) {
    const std::vector<analysis> all = analyses_of(s);
    analysis best = all.front();
    for (const analysis& a : all)
        if (a.nmer_size > best.nmer_size) best = a;
    return best;
}

}  // namespace

double table_bytes_needed(const run_settings& s) {
    // Real counts, G genome tables and the statistic tables of every
    // analysis, the word strings of the largest; the exon store and the index grow with the
    // genome and are small beside these for any n worth running.
    const std::vector<analysis> all = analyses_of(s);
    double cells = 0;
    for (const analysis& a : all) cells += words_of(a) * static_cast<double>(cells_per_word);
    const double extra = statistics_bytes(s, all);
    const double genomes = genomes_of(s);
    if (s.chain_given) {
        // A part run holds its own chain's genomes and makes no statistics.
        const int32_t chains = std::max(s.chains, 1);
        const double own = std::ceil(genomes / chains);
        return cells * 4.0 * (1.0 + own);
    }
    return cells * 4.0 * (1.0 + genomes) + extra;
}

double usable_memory() {
    double usable = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                    static_cast<double>(sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            usable = std::min(usable, static_cast<double>(lim.rlim_cur));
    }
    return usable;
}

namespace {

// A field of /proc/self/status in bytes ("VmSize:", "VmData:", "VmRSS:"),
// 0 when it cannot be read.
double process_bytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double bytes = 0;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, len) == 0) {
            bytes = std::strtod(line + len, nullptr) * 1024.0;
            break;
        }
    std::fclose(f);
    return bytes;
}

}  // namespace

double memory_left() {
    double left = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                      static_cast<double>(sysconf(_SC_PAGESIZE)) -
                  process_bytes("VmRSS:");
    const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    for (const auto& [resource, field] : limits) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            left = std::min(left, static_cast<double>(lim.rlim_cur) - process_bytes(field));
    }
    return std::max(left, 0.0);
}

bool address_space_limited() {
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) return true;
    }
    return false;
}

double bytes_after_the_index(const run_settings& s, uint64_t genomes, uint64_t codon_slots) {
    const std::vector<analysis> all = analyses_of(s);
    double cells = 0, largest = 0, extra = 0;
    for (const analysis& a : all) {
        const double words = words_of(a);
        cells += words * static_cast<double>(cells_per_word);
        largest = std::max(largest, words);
    }
    // The statistics and the word strings of the result files.
    run_settings plain = s;
    plain.report_filename.clear();
    extra = statistics_bytes(plain, all);
    // The genome tables; the buffers of the files written, a checkpoint's
    // write buffer, the standard streams and the allocator's own share.
    double need = cells * 4.0 * static_cast<double>(genomes) + 4.0 * 1024 * 1024;
    if (s.chain_given) return need;
    need += extra;
    // The report: the previous genome's codes, two tail counts per cell, the
    // chains' mixing measures (four per cell), one table's columns and
    // analysis, the plots' points, the page and its threads' work space; of
    // several analyses, the largest's, and its genome tables gathered.
    if (!s.report_filename.empty()) {
        const double big = largest * static_cast<double>(cells_per_word);
        need += static_cast<double>(codon_slots) + big * 8.0 + big * 32.0 + largest * 250.0 +
                16.0 * 1024 * 1024;
        if (all.size() > 1) need += big * 4.0 * static_cast<double>(genomes);
    }
    return need;
}

void check_memory_left(const run_settings& s, uint64_t genomes, uint64_t codon_slots) {
    const double need = bytes_after_the_index(s, genomes, codon_slots);
    const double left = memory_left();
    if (need > left)
        throw run_error(status_bad_settings,
                        "Error: the randomised genomes' count tables, the statistics and the "
                        "output of this run need " + human_bytes(need) + " beside its exons and "
                        "their index, more than the " + human_bytes(left) +
                        " of memory left to it (see -s, -r and the exon file's size)");
}


void check_table_memory(const run_settings& s) {
    const double need = table_bytes_needed(s);
    const double have = usable_memory();
    if (need <= have) return;
    const std::vector<analysis> all = analyses_of(s);
    if (all.size() == 1)
        throw run_error(status_bad_settings,
                        "Error: the count and statistic tables for -s " +
                            std::to_string(s.nmer_size) + " and -r " +
                            std::to_string(s.num_random_genomes) + " need " +
                            human_bytes(need) + ", more than the " + human_bytes(have) +
                            " of memory this run may use");
    // Of several analyses, the largest is named with what it needs alone.
    run_settings one = s;
    const analysis big = largest_analysis(s);
    one.analyses = {big};
    one.nmer_size = big.nmer_size;
    one.reverse_complement = big.reverse_complement;
    throw run_error(status_bad_settings,
                    "Error: the count and statistic tables of the " + std::to_string(all.size()) +
                        " analyses of -s " + word_lengths_text(s) + " and -rc " + strands_text(s) +
                        " with -r " + std::to_string(s.num_random_genomes) + " need " +
                        human_bytes(need) + ", more than the " + human_bytes(have) +
                        " of memory this run may use; the largest, -s " +
                        std::to_string(big.nmer_size) + " -rc " +
                        std::to_string(big.reverse_complement) + ", needs " +
                        human_bytes(table_bytes_needed(one)) + " of it");
}

}  // namespace oligotally
