// The report: one self-contained HTML page (inline SVG and CSS, readable
// with JavaScript off) and a tab-separated table for scripts, made from the
// twenty block/class tables of a run or of its result files.
// The statistics it adds are in statistics.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/word_statistics.h"
#include "report/false_discovery.h"
#include "report/statistics.h"

namespace oligotally {

// The run as the page shows it: facts as (label, plain text) pairs, and
// sentences saying what the source cannot give.
struct report_run_facts {
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<std::string> missing;
};

// The coding sequences when they were checked and chosen before the run
// took them (a genome and its annotation, or a CDS FASTA of every isoform):
// what was read and kept, and what was dropped by reason with the first few
// names. Not shown when `shown` is false.
struct report_cds_choice {
    bool shown = false;
    std::string source;  // what they were read from
    std::string read, kept;  // "9 transcripts of 6 genes", "5 transcripts of 5 genes"
    struct reason {
        std::string why, count, first;
    };
    std::vector<reason> dropped;
};

struct report_request {
    std::string html_path;
    std::string title;  // what the page is about (the result base name)
    int n = 0;
    int G = 0;
    bool reverse_complement = false;  // counts include reverse complements
    // The chains' lengths in genome order when the per-genome counts are at
    // hand (and with them each word's ESS and R-hat); empty when not.
    std::vector<int32_t> chain_lengths;
    int64_t rounds = -1;              // -rs of the genomes; -1 when not known
    uint64_t attempts_per_genome = 0; // switch attempts per genome; 0 when not known
    uint64_t attempts_per_round = 0;  // N ln N; 0 when not known
    int64_t burnin = 0;               // -burnin rounds before each chain's first genome
    report_run_facts run;
    report_cds_choice cds;
    const chain_diagnostics* diagnostics = nullptr;  // null: not recorded
    // The false-discovery check on the run's own genomes; null when the
    // per-genome counts are not at hand.
    const false_discovery_check* false_discoveries = nullptr;
    // Fills table (block, class); called once per table, block outer.
    std::function<void(int block, int cls, report_table_input& table)> load_table;
};

// FILE.html or FILE.htm with .tsv in place of .html or .htm (any other name
// with .tsv appended).
std::string report_tsv_path(const std::string& html_path);

// What the page concludes, for the summary line on standard error.
struct report_summary {
    std::string text;  // e.g. "q < 0.05: 0 over, 0 under; ...; the smallest q this G allows 0.0476 ..."
};

// Writes the page and the TSV. Throws run_error (status 1) when either cannot
// be written; neither file then stays.
report_summary write_report(const report_request& request);

// The tables of a finished run, as load_table gives them: the real counts,
// the statistics in count table layout, and the tail hits of every cell
// (count_tail_hits).
struct run_tables_view {
    const int32_t* real = nullptr;
    uint64_t words = 0;
    const word_statistics* stats = nullptr;
    std::vector<int32_t> hits_upper, hits_lower;
    std::vector<double> ess, rhat;  // per cell; empty when not measured
    std::vector<double> ess_shuffled, rhat_shuffled;
    std::vector<double> start_shift;  // per cell; empty when not measured
};
void load_run_table(const run_tables_view& run, int block, int cls, report_table_input& table);

}  // namespace oligotally
