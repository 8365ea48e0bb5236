// A whole run of the tool, phase by phase.
//
// A run passes once through its phases: settings, the inputs (codon usage
// and exons), the context index, the real counts, the shuffle set-up, the chain of
// randomised genomes (shuffle, then count, genome after genome), statistics
// and result files. run_phases runs every phase after the settings; the tool
// (run_oligotally) and the benchmark both go through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/chains.h"
#include "app/progress.h"
#include "engine/context_index.h"
#include "engine/diagnostics.h"
#include "engine/random.h"
#include "engine/shuffle.h"
#include "engine/word_counts.h"
#include "engine/word_statistics.h"
#include "model/codon_usage.h"
#include "model/coding_sequences.h"
#include "model/exon_store.h"
#include "model/settings.h"

namespace oligotally {

// What one chain of randomised genomes changes as it goes: its random
// stream, its letters and its context index. A chain starts from the real
// genome and makes a contiguous range of genomes one after the other, each
// from the one before.
struct chain_state {
    random_source random;
    std::vector<char> genome;  // the chain's letters, laid out as the store's genome
    context_index index;
    shuffle_tally tally;       // what its shuffles did
    // With a report: the codon of each movable slot in the chain's last
    // genome, and per genome how many differ from the real and that genome.
    std::vector<uint8_t> previous_codes;
    std::vector<genome_diagnostics> diagnostics;

    explicit chain_state(int64_t seed) : random(seed) {}

    // Exon k as the chain has it now.
    std::string_view sequence(const exon_store& store, uint64_t k) const {
        return store.sequence_in(genome, k);
    }
};

// Switch attempts for each randomised genome: `rounds` rounds of `per_round`.
struct shuffle_plan {
    int64_t rounds = 0;
    uint64_t per_round = 0;
};

class run_checkpoints;

// What the run reads: its settings and analyses, its inputs and the plans
// of its chains and shuffles. Filled before the chains start; the chains
// only read it.
struct run_inputs {
    run_settings settings;
    int64_t seed = 0;                 // the run's seed: the clock, or "-seed"
    uint64_t attempts_limit = 0;      // non-zero: one round of this many attempts per genome
    std::vector<chain_plan> chain_plans;  // the chains this run makes, in genome order
    codon_usage_table codon_usage{};
    letter_map index_map{};
    exon_store store;                 // its letters go to the last chain once counted
    // The run's analyses: each one's settings (its word length, strands and
    // result names), and where its table lies in a genome's counters.
    std::vector<run_settings> analyses;
    count_layout layout;
    uint64_t cells = 0;               // counters of one genome: every analysis's table
    shuffle_plan plan;
    std::vector<std::string> command_line;
    double start_seconds = 0;         // wall clock at the start
    progress_meter* progress = nullptr;  // the terminal's line, when the tool runs
    // The coding sequences were checked and chosen (-genome, -one-per-gene,
    // -cds-check, -write-cds): what was read, kept and dropped.
    bool cds_chosen = false;
    cds_selection_summary cds_summary;

    // Several chains were asked for, or one chain of several ("-chain").
    bool several_chains() const { return settings.chains > 1 || settings.chain_given; }
};

// What the chains own: the state of the chain being made in the main
// thread (the chains on threads hold theirs), and the checkpoints they
// write.
struct run_chains {
    std::vector<chain_state> chains;  // the chain being made (one at a time)
    std::shared_ptr<run_checkpoints> checkpoints;  // with "-checkpoint"
};

// What the run collects: the counts of the real genome and of every
// randomised genome (each chain writes its own range), their statistics,
// and the report's record of the index and the chains.
struct run_collected {
    std::vector<int32_t> real_counts;
    int32_t first_table_genome = 0;   // genome of random_counts' first table
    std::vector<int32_t> random_counts;  // genome g's table at (g - first_table_genome) * cells
    std::vector<word_statistics> stats;  // per analysis
    uint64_t movable_codons = 0;      // filed slots of the real genome's index
    uint64_t classes_used = 0, largest_class = 0;
    // With a report: the real genome's codon code per codon slot, no_code
    // where the slot cannot move.
    static constexpr uint8_t no_code = 0xff;
    std::vector<uint8_t> real_codes;
    chain_diagnostics diagnostics;
    shuffle_tally tally;
};

// What the phases read and fill: the three parts of a run. A function that
// needs only one part takes that part.
struct run_data : run_inputs, run_chains, run_collected {};

// What the code of a chain takes: of what the run reads, the settings,
// letters and plans it shuffles by (read only); of what the chains own,
// the checkpoints it writes; of what the run collects, the real genome's
// codes that its genomes are compared with and the count tables it counts
// into (each chain its own range, from genome first_table_genome's table
// on). Made by chain_context_of once the tables are laid out.
struct chain_context {
    const run_settings& settings;
    const exon_store& store;
    const std::vector<chain_plan>& chain_plans;
    const shuffle_plan& plan;
    const count_layout& layout;
    uint64_t cells;
    progress_meter* progress;
    run_checkpoints* checkpoints;  // with "-checkpoint"
    const std::vector<uint8_t>& real_codes;
    int32_t first_table_genome;
    std::vector<int32_t>& random_counts;
};
inline chain_context chain_context_of(run_data& d) {
    return {d.settings, d.store, d.chain_plans, d.plan, d.layout, d.cells, d.progress,
            d.checkpoints.get(), d.real_codes, d.first_table_genome, d.random_counts};
}

// The phases of a run after its settings.
enum class run_phase {
    inputs,
    index,
    real_counts,
    shuffle_set_up,
    chain,
    part_file,
    statistics,
    result_files,
};

// Told as a run passes its phases and makes its genomes (the benchmark times
// them). Every call comes from the thread that runs the phase.
struct run_observer {
    virtual ~run_observer() = default;
    virtual void phase_done(run_phase, const run_data&) {}
    virtual void genome_shuffled(int /*genome*/) {}
    virtual void genome_counted(int /*genome*/) {}
};

// The start of a run, before any input is read: the defaults, the command
// line, the output base name, the checks of the settings and of the output
// places. Returns false when the run ends here with status 0 (the usage text
// or the version line was printed); throws run_error when it ends with an
// error.
bool start_run(int argc, const char* const* argv, run_settings& s);

// What a run does once its settings are read.
enum class run_kind {
    nothing,  // the usage text or the version line was printed
    merge,    // "-merge": merge part files
    report,   // "-report FILE -from BASE": a report on earlier result files
    compare,  // "-compare BASE ... -report FILE": a study of several samples' result files
    phases,   // the phases
};

// Settings: start_run on d.settings, then the seed (the clock at the start,
// or "-seed") and the plan of the chains.
run_kind read_settings(int argc, const char* const* argv, run_data& d);

// The run's analyses, from d.settings: their settings and their tables'
// layout.
void set_analyses_of_run(run_data& d);

// The chains the run makes, from d.settings and d.seed, into d.chain_plans.
void set_chain_plans(run_data& d);

// Every phase after the settings, in order. A run of one chain of several
// ("-chain") ends with its part file instead of statistics and result files.
void run_phases(run_data& d, run_observer* observer = nullptr);

// One whole run on the argument vector; returns the exit status.
int run_oligotally(int argc, const char* const* argv);

}  // namespace oligotally
