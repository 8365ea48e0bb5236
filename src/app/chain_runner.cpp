// The chains of randomised genomes: one in the main thread, or several on
// threads of their own, each genome shuffled, written, counted and recorded.
#include "app/chain_runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "app/checkpoint_run.h"
#include "app/checkpoints.h"
#include "app/count_lines.h"
#include "app/run_checks.h"
#include "app/stop_signals.h"
#include "engine/seed_mixer.h"
#include "engine/shuffle.h"
#include "engine/word_counts.h"
#include "io/result_files.h"
#include "util/error.h"
#include "util/test_pause.h"
#include "util/text.h"

namespace oligotally {

namespace {

// Codon slots of the chain's genome that differ from the real genome and
// from the chain's previous genome (which it then replaces).
genome_diagnostics compare_genome(const chain_context& d, chain_state& chain) {
    genome_diagnostics g;
    const uint8_t* real = d.real_codes.data();
    uint8_t* previous = chain.previous_codes.data();
    const uint32_t* slot = chain.index.slot.data();
    for (size_t k = 0; k < d.real_codes.size(); ++k) {
        if (real[k] == run_collected::no_code) continue;
        const uint8_t code = static_cast<uint8_t>(slot[k] & context_index::code_mask);
        g.differ_real += code != real[k];
        g.differ_previous += code != previous[k];
        previous[k] = code;
    }
    return g;
}

// Before chain c starts from the real genome: its previous genome is the
// real one. After it: its genomes' diagnostics and its tally into the run's
// record (each chain writes its own range).
void prepare_record(const std::vector<uint8_t>& real_codes, chain_state& chain) {
    chain.previous_codes = real_codes;
    chain.diagnostics.clear();
    chain.tally = {};
}
void keep_record(run_collected& d, const chain_plan& c, const chain_state& chain, shuffle_tally& tally) {
    for (size_t k = 0; k < chain.diagnostics.size(); ++k) {
        genome_diagnostics g = chain.diagnostics[k];
        g.chain = c.chain;
        d.diagnostics.genomes[static_cast<size_t>(c.first_genome - d.first_table_genome) + k] = g;
    }
    tally = chain.tally;
}

// "-burnin B": B rounds of switch attempts on a chain's letters before its
// first genome. Its progress lines are not printed; its attempts count in
// the chain's tally. It ends with nothing drawn ahead of the random stream,
// so that a checkpoint can save the stream right after it.
void burn_in(const chain_context& d, chain_state& chain, int first_genome) {
    if (d.settings.burnin <= 0) return;
    std::vector<shuffle_mark> unprinted;
    const uint64_t per_round = switches_per_round(d.store.length());
    shuffle_position from{0, per_round};
    shuffle_genome(first_genome, d.settings.burnin, per_round, chain.random, chain.index, d.store,
                   chain.genome, &unprinted, nullptr, from, shuffle_pause{}, chain.tally);
}

void hand_letters_to_chain(run_data& d, size_t i) {
    chain_state& chain = d.chains.front();
    if (i + 1 == d.chain_plans.size()) chain.genome = std::move(d.store.genome);
    else chain.genome = d.store.genome;
}

// Threads the chains of the plan may run on: "-threads", or one per core,
// at most one per chain, fewer when their letters and indexes would not fit
// in memory beside the count tables.
int32_t chain_threads(const run_data& d) {
    const run_settings& s = d.settings;
    const int32_t chains = static_cast<int32_t>(d.chain_plans.size());
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int32_t wanted = std::min(s.threads_given ? s.threads : cores, chains);
    // Besides the count tables, the run keeps the real letters for chains
    // still to start.
    const double fixed = table_bytes_needed(s) + static_cast<double>(d.store.length());
    // A "-serial" chain holds a second state for its part before the real
    // genome.
    const double one = chain_bytes(d.chains.front().index, d.store.length()) * (s.serial ? 2 : 1);
    const double usable = usable_memory();
    const int32_t fit = chains_that_fit(wanted, fixed, one, usable);
    if (fit == 0)
        throw run_error(status_bad_settings,
                        "Error: one chain of this run needs " + human_bytes(one) +
                            " for its letters and context index beside " + human_bytes(fixed) +
                            " for the count tables and the real letters, more than the " +
                            human_bytes(usable) + " of memory this run may use");
    if (fit < wanted)
        std::printf("Running %d chain%s at a time, not %d: each needs %s beside %s for the count "
                    "tables and the real letters, of the %s of memory this run may use\n",
                    fit, fit == 1 ? "" : "s", wanted, human_bytes(one).c_str(),
                    human_bytes(fixed).c_str(), human_bytes(usable).c_str());
    return fit;
}

// Several chains on threads of their own, each from the real letters with
// its own seed, counting into its range of the tables; the main thread
// prints every genome's lines in genome order. A chain that fails stops the
// others at their next genome; the first failure in chain order is the
// run's.
void make_chains_in_threads(run_data& d, int32_t threads) {
    const std::vector<chain_plan>& plans = d.chain_plans;
    std::vector<shuffle_tally> tallies(plans.size());
    const codon_group_map groups = make_codon_group_map(d.codon_usage, d.index_map);
    int32_t genomes = 0;
    for (const chain_plan& c : plans) genomes += c.genomes;
    genome_printer printer(d.first_table_genome, genomes, d.store.count(), d.settings.quiet);
    std::vector<std::exception_ptr> failure(plans.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const chain_context ctx = chain_context_of(d);
    // With checkpoints a resumed chain goes on from its slot; one that had
    // finished only gives its record.
    if (d.checkpoints) start_checkpointed_chains(ctx, d.chains.front().index, printer);
    auto work = [&] {
        for (size_t i; !failed && (i = next.fetch_add(1)) < plans.size();) {
            const chain_plan& c = plans[i];
            if (c.genomes == 0) continue;
            try {
                if (d.checkpoints && d.checkpoints->resuming() &&
                    d.checkpoints->saved_chain(i).genomes_done == c.genomes) {
                    const chain_checkpoint& saved = d.checkpoints->saved_chain(i);
                    chain_state finished(c.seed);
                    finished.tally = saved.tally;
                    finished.diagnostics = saved.diagnostics;
                    keep_record(d, c, finished, tallies[i]);
                    continue;
                }
                // Chain 0 has the state the run built; the others build theirs.
                std::optional<chain_state> own;
                if (i > 0) {
                    own.emplace(c.seed);
                    build_context_index(d.store, groups, own->index);
                }
                chain_state& chain = i > 0 ? *own : d.chains.front();
                chain.genome = d.store.genome;
                prepare_record(d.real_codes, chain);
                // A chain resumed from its saved state had its burn-in.
                if (!d.checkpoints || !d.checkpoints->resuming() || !d.checkpoints->saved_chain(i).started())
                    burn_in(ctx, chain, c.first_genome);
                const int first = d.checkpoints ? resume_chain(ctx, i, chain) : c.first_genome;
                const uint64_t first_table = static_cast<uint64_t>(first - d.first_table_genome);
                if (d.settings.serial)
                    run_serial_chain(ctx, c, chain, d.random_counts.data() + first_table * d.cells, nullptr,
                                     &printer, &failed);
                else
                    run_chain(ctx, chain, first, c.first_genome + c.genomes,
                              d.random_counts.data() + first_table * d.cells, nullptr, &printer,
                              &failed);
                keep_record(d, c, chain, tallies[i]);
                if (i == 0) d.chains.front() = chain_state(c.seed);  // its memory goes back
            } catch (...) {
                failure[i] = std::current_exception();
                failed = true;
                printer.stop();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
    printer.print_in_order();
    for (std::thread& t : pool) t.join();
    // A chain stopped by a signal has written its slot; any other failure
    // is the run's.
    bool stopped = false;
    for (const std::exception_ptr& e : failure) {
        if (!e) continue;
        try {
            std::rethrow_exception(e);
        } catch (const chain_stopped&) {
            stopped = true;
        }
    }
    if (stopped) stop_chains(ctx);
    for (const shuffle_tally& t : tallies) d.tally += t;
}

}  // namespace

void run_chain(const chain_context& d, chain_state& chain, int first, int end, int32_t* tables,
               run_observer* observer, genome_printer* printer, const std::atomic<bool>* stop, bool backwards) {
    const run_settings& s = d.settings;
    const exon_store& store = d.store;
    progress_meter* meter = d.progress;
    if (meter != nullptr) meter->chain_started();
    struct chain_end {
        progress_meter* m;
        ~chain_end() {
            if (m != nullptr) m->chain_finished();
        }
    } ended{meter};
    // "-quiet": the shuffle's lines are kept here, not printed.
    std::vector<shuffle_mark> unprinted;
    for (int i = first; i < end; ++i) {
        const int g = backwards ? first + end - 1 - i : i;
        if (stop != nullptr && *stop) return;
        std::vector<shuffle_mark>* marks =
            printer != nullptr ? &printer->marks(g) : s.quiet ? &unprinted : nullptr;
        std::atomic<uint64_t>* attempts = meter != nullptr ? meter->attempts() : nullptr;
        if (d.checkpoints)
            shuffle_with_checkpoints(d, chain, g, marks, attempts, printer != nullptr);
        else
            chain.tally += shuffle_genome(g, d.plan.rounds, d.plan.per_round, chain.random,
                                          chain.index, store, chain.genome, marks, attempts);
        unprinted.clear();
        if (!d.real_codes.empty()) chain.diagnostics.push_back(compare_genome(d, chain));
        if (observer != nullptr) observer->genome_shuffled(g);
        if (s.print_random_genomes) {
            write_random_genome(s, store, chain.genome, g);
            if (meter != nullptr) meter->file_written();
        }
        int32_t* table = tables + static_cast<uint64_t>(g - first) * d.cells;
        for (uint64_t k = 0; k < store.count(); ++k) {
            count_analyses(chain.sequence(store, k), table, d.layout, s.positionblock);
            if (printer == nullptr && !s.quiet) print_rand_count_line(g, static_cast<int>(k));
        }
        if (meter != nullptr) meter->genome_done();
        if (observer != nullptr) observer->genome_counted(g);
        // The checkpoint first: it keeps the genome's lines, which the
        // printer frees once printed.
        if (d.checkpoints) checkpoint_genome(d, chain, g, printer != nullptr ? marks : nullptr);
        if (printer != nullptr) printer->done(g);
        pause_point_for_tests();
    }
}

serial_split serial_split_of(const chain_plan& c) {
    serial_split out;
    const uint64_t seed = static_cast<uint64_t>(c.seed);
    const uint64_t place = splitmix64_mix(seed + 0x5e71a1u * splitmix64_gamma);
    out.before = static_cast<int32_t>(place % (static_cast<uint64_t>(std::max(c.genomes, 0)) + 1));
    // A negative seed, as the chains' own seeds beyond chain 0 are
    // (engine/seed_mixer.h): both of the generator's parts set from it.
    const uint64_t z = splitmix64_mix(place + splitmix64_gamma);
    out.back_seed = -static_cast<int64_t>(1 + z % 2147483562u);
    return out;
}

void run_serial_chain(const chain_context& d, const chain_plan& c, chain_state& chain, int32_t* tables,
                      run_observer* observer, genome_printer* printer, const std::atomic<bool>* stop) {
    const serial_split split = serial_split_of(c);
    const int first = c.first_genome, real_at = c.first_genome + split.before;
    if (split.before > 0) {
        chain_state back(split.back_seed);
        back.index = chain.index;
        back.genome = chain.genome;
        prepare_record(d.real_codes, back);
        run_chain(d, back, first, real_at, tables, observer, printer, stop, true);
        // Its genomes' record in genome order, as the tables are.
        std::reverse(back.diagnostics.begin(), back.diagnostics.end());
        chain.diagnostics = std::move(back.diagnostics);
        chain.tally += back.tally;
        if (stop != nullptr && *stop) return;
    }
    run_chain(d, chain, real_at, c.first_genome + c.genomes,
              tables + static_cast<uint64_t>(split.before) * d.cells, observer, printer, stop);
}

// The randomised genomes, each counted into its own table: one chain, or
// several on threads; a run of one chain of several holds the tables of its
// genomes only.
void make_random_genomes(run_data& d, run_observer* observer) {
    const int32_t threads = d.chain_plans.size() > 1 ? chain_threads(d) : 1;
    // What the run allocates from here on, against what is left to it now
    // (the chains on threads are counted by chain_threads).
    uint64_t planned = 0;
    for (const chain_plan& c : d.chain_plans) planned += static_cast<uint64_t>(c.genomes);
    check_memory_left(d.settings, planned, d.chains.front().index.slot.size());
    if (d.several_chains())
        for (const chain_plan& c : d.chain_plans) print_chain_line(c, d.settings.chains);
    int32_t genomes = 0;
    for (const chain_plan& c : d.chain_plans) genomes += c.genomes;
    d.first_table_genome = d.chain_plans.front().first_genome;
    d.random_counts.assign(static_cast<uint64_t>(genomes) * d.cells, 0);
    d.diagnostics.positions = d.movable_codons;
    if (d.progress != nullptr)
        d.progress->start_genomes(genomes, static_cast<uint64_t>(genomes) *
                                               static_cast<uint64_t>(std::max<int64_t>(d.plan.rounds, 0)) *
                                               d.plan.per_round);
    if (!d.real_codes.empty()) d.diagnostics.genomes.assign(static_cast<size_t>(genomes), {});
    if (d.chain_plans.size() > 1) {
        make_chains_in_threads(d, threads);
        return;
    }
    const chain_plan& c = d.chain_plans.front();
    hand_letters_to_chain(d, 0);
    chain_state& chain = d.chains.front();
    const chain_context ctx = chain_context_of(d);
    prepare_record(d.real_codes, chain);
    // A resumed chain's saved state is after its burn-in (the first
    // checkpoint is written once the burn-in is done).
    if (!d.checkpoints || !d.checkpoints->resuming()) burn_in(ctx, chain, c.first_genome);
    // With checkpoints the chain starts where its checkpoint left it.
    const int first = d.checkpoints ? start_checkpointed_chain(ctx, chain) : c.first_genome;
    if (d.progress != nullptr && first > c.first_genome)
        d.progress->skip(first - c.first_genome,
                         static_cast<uint64_t>(first - c.first_genome) *
                             static_cast<uint64_t>(std::max<int64_t>(d.plan.rounds, 0)) * d.plan.per_round);
    if (d.settings.serial)
        run_serial_chain(ctx, c, chain, d.random_counts.data(), observer);
    else
        run_chain(ctx, chain, first, c.first_genome + c.genomes,
                  d.random_counts.data() + static_cast<uint64_t>(first - c.first_genome) * d.cells,
                  observer);
    keep_record(d, c, chain, d.tally);
}

}  // namespace oligotally
