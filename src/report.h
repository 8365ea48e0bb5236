// The report: one self-contained HTML page (inline SVG and CSS, readable
// with JavaScript off) and a tab-separated table for scripts, made from the
// twenty block/class tables of a run or of its result files.
//
// Per table and word the report adds to the result files' statistics:
//   p_lower      the lower-tail empirical p-value, the share of randomised
//                genomes whose count is at most the real count;
//   p_corrected  (b + 1) / (G + 1), with b the genomes whose count is at
//                least the real count (the result files' p-value is b / G),
//                so that a permutation p-value is never 0;
//   q            the Benjamini-Hochberg q-value of p_corrected over all 4^n
//                words of the table.
//   p_corrected_lower and q_lower
//                the same for the lower tail, from the genomes whose count
//                is at most the real count;
//   p_z_upper, p_z_lower and q_z_upper, q_z_lower
//                the normal approximation's tail p-values from z, and their
//                q-values over the words whose random counts are near
//                normal (mean at least z_q_min_mean, std not 0);
//   ess, rhat    how well the chains mixed for the word (see mixing.h),
//                when the per-genome counts are at hand.
// Words whose count the null model leaves unchanged (every randomised genome
// has the real count) are counted and named, not ranked; they take part in
// the empirical q-values with p-values 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "output_functions.h"

namespace oligotally {

// ---------------------------------------------------------------- statistics

// (number of entries with v[k] <= x) / m.
double lower_tail_pvalue(const int32_t* v, int m, int32_t x);

// (hits + 1) / (G + 1).
double corrected_pvalue(int64_t hits, int64_t G);

// Benjamini-Hochberg step-up q-values of p[0..m-1] into q: the smallest
// p(j) * m / j over the ranks j at or above the word's rank, at most 1. Tied
// p-values get the same q. A not-a-number p gives a not-a-number q and does
// not count in m.
void benjamini_hochberg(const double* p, size_t m, double* q);

// The number of genomes b behind an upper-tail p-value printed with four
// decimals (b / G rounded), or -1 when four decimals cannot tell it (G of
// 10,000 or more, or p no such fraction).
int64_t hits_from_pvalue(double p, int G);

// Genomes whose count is at least (upper) and at most (lower) the real
// count, for every cell of the tables (rand holds the genomes' tables one
// after the other, `cells` counters each).
void count_tail_hits(const int32_t* real, const int32_t* rand, uint64_t cells, int G,
                     std::vector<int32_t>& upper, std::vector<int32_t>& lower);

// ---------------------------------------------------------------- one table

// One block/class table in word code order.
struct report_table_input {
    std::vector<int32_t> real;
    std::vector<double> mean, sd, p_upper, z;
    std::vector<int32_t> hits_upper;  // b per word; empty when not known
    std::vector<int32_t> hits_lower;  // genomes at most the real count; empty when not known
    std::vector<double> ess, rhat;    // per word; empty when not known
    std::vector<double> ess_shuffled, rhat_shuffled;  // per word: of its counts in a shuffled order
};

// Words of a smaller mean random count than this take no part in the
// z-based q-values: their counts are too far from normal.
constexpr double z_q_min_mean = 10;

// (b + 1) / (G + 1) per word: b of the upper or the lower tail.
std::vector<double> tail_corrected_pvalues(const std::vector<int32_t>& hits, int G);

enum class word_kind : uint8_t {
    ranked,  // the null model moves its count
    fixed,   // every randomised genome has the real count, which is not 0
    absent,  // count 0 in the real and in every randomised genome
};

constexpr int report_top_words = 15;

struct table_analysis {
    std::vector<double> p_lower, p_corrected, q;  // not-a-number where unknown
    std::vector<double> p_corrected_lower, q_lower;
    std::vector<double> p_z_upper, p_z_lower, q_z_upper, q_z_lower;
    uint64_t significant_lower = 0;     // q_lower below 0.05
    std::vector<word_kind> kind;
    uint64_t ranked = 0, fixed = 0, absent = 0;
    uint64_t significant = 0;           // q below 0.05
    std::vector<uint32_t> top_over;     // highest finite z first (z > 0), at most 15
    std::vector<uint32_t> top_under;    // lowest finite z first (z < 0), at most 15
    // Ranked words of std 0 whose every randomised genome has one and the
    // same count, other than the real one: z is infinite and ranks nothing.
    std::vector<uint32_t> infinite_over, infinite_under;
};

// Derives the added columns, the kinds and the rankings of one table. The
// rankings order ranked words of finite z by z, then by p_corrected, then by
// word code.
void analyse_table(const report_table_input& in, int G, table_analysis& out);

// ---------------------------------------------------------------- the page

// The run as the page shows it: facts as (label, plain text) pairs, and
// sentences saying what the source cannot give.
struct report_run_facts {
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<std::string> missing;
};

// Per randomised genome, the codon positions (of those the shuffle may move)
// that differ from the real genome and from the previous genome of its chain
// (the real genome for a chain's first).
struct genome_diagnostics {
    int chain = 0;
    uint64_t differ_real = 0;
    uint64_t differ_previous = 0;
};

struct chain_diagnostics {
    uint64_t positions = 0;  // movable codon positions compared
    std::vector<genome_diagnostics> genomes;  // in genome number order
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
    const chain_diagnostics* diagnostics = nullptr;  // null: not recorded
    // Fills table (block, class); called once per table, block outer.
    std::function<void(int block, int cls, report_table_input& table)> load_table;
};

// A count with thousands separators: 1,234,567.
std::string thousands(uint64_t v);

// FILE.html with .tsv in place of .html (or .tsv appended).
std::string report_tsv_path(const std::string& html_path);

// What the page concludes, for the summary line on standard error.
struct report_summary {
    std::string text;  // e.g. "smallest q 0.977 at G = 20; G needed ..."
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
};
void load_run_table(const run_tables_view& run, int block, int cls, report_table_input& table);

// ---------------------------------------------------------------- result files

// What the twenty result files BASE_0_0 .. BASE_3_4 hold in common.
struct result_files_header {
    bool long_layout = false;
    int n = 0;
    int G = 0;
    std::string infile;
    bool rounds_known = false;  // short layout
    int64_t rounds = 0;
    bool rc_known = false;      // long layout
    int32_t reverse_complement = 0;
};

// Reads the header of BASE_0_0 and checks the word lines' count. Throws
// run_error (status 1) naming the file, line and reason.
result_files_header read_result_files_header(const std::string& base);

// Reads BASE_b_c into table; every file must agree with the header. Throws
// run_error (status 1) naming the file, line and reason.
void read_result_file(const std::string& base, const result_files_header& h, int block,
                      int cls, report_table_input& table);

// The whole "-report FILE -from BASE" job.
void report_from_result_files(const std::string& html_path, const std::string& base);

}  // namespace oligotally
