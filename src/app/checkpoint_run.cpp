// The chains of a run with checkpoints: a single chain, or several on threads.
#include "app/checkpoint_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/checkpoints.h"
#include "app/stop_signals.h"
#include "engine/chain_checkpoint.h"
#include "util/clock.h"
#include "util/error.h"

namespace oligotally {

namespace {

// Writes the checkpoint of the chain with its genomes before (global)
// genome `next` finished, and ends the run when a stop signal came.
void save_and_maybe_stop(const chain_context& d, const chain_state& chain, int next) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans.front();
    checkpoints.save(0, chain, d.random_counts.data(), d.cells, next - plan.first_genome,
                     checkpoints.position());
    checkpoints.deadline() = wall_seconds() + d.settings.checkpoint_every;
    const int sig = stop_signal.load();
    if (sig == 0) return;
    const shuffle_position& pos = checkpoints.position();
    throw run_error(stopped_status(sig),
                    std::string("Stopped by ") + signal_name(sig) + ": checkpoint " +
                        checkpoints.path() + " holds genome " + std::to_string(next + 1) + " of " +
                        std::to_string(plan.first_genome + plan.genomes) + ", round " +
                        std::to_string(pos.round) + ", " + std::to_string(pos.countdown) +
                        " switches to go; run the same command with -resume to continue");
}

// Puts a saved chain's codes and class lists into index and letters (built
// over the real genome), refusing a state that does not fit them or lacks
// what the report needs.
void check_saved_chain(const chain_context& d, const chain_checkpoint& saved, context_index& index,
                       std::vector<char>& letters) {
    const std::string& path = d.checkpoints->path();
    // The genome in progress stands where this run's shuffle can be: a
    // round it makes, no more attempts left than a round has (a larger
    // count would run on for ever).
    auto refuse = [&](const std::string& why) {
        throw run_error(status_bad_settings, "Error: checkpoint " + path + " does not fit this run (" +
                                                 why + "); refusing to resume from it");
    };
    const int64_t rounds = std::max<int64_t>(d.plan.rounds, 0);
    if (saved.round > rounds)
        refuse("round " + std::to_string(saved.round) + " of a genome of " + std::to_string(rounds) +
               " rounds");
    if (saved.countdown > d.plan.per_round)
        refuse(std::to_string(saved.countdown) + " switches to go in a round of " +
               std::to_string(d.plan.per_round));
    for (const saved_mark& m : saved.marks)
        if (m.mark.rounds_left > rounds ||
            (d.plan.per_round <= INT32_MAX &&
             (m.mark.to_go < 0 || static_cast<uint64_t>(m.mark.to_go) > d.plan.per_round)))
            refuse("a progress line of genome " + std::to_string(m.genome) + " counts " +
                   std::to_string(m.mark.to_go) + " switches to go, " +
                   std::to_string(m.mark.rounds_left) + " rounds left");
    restore_class_lists(path, saved, index, d.store, letters);
    if (saved.previous_codes.size() != d.real_codes.size() ||
        saved.diagnostics.size() !=
            (d.real_codes.empty() ? 0u : static_cast<size_t>(saved.genomes_done)))
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " does not hold what the report needs; "
                                                 "refusing to resume from it");
}

// The resume's line for a checkpoint of a run that had made every genome
// (stopped after its last checkpoint, or ended): nothing is left to shuffle,
// and the statistics and files are made again from the saved counts, the
// same as the run's.
void print_finished_run(const std::string& path, int genomes) {
    std::printf("Resuming from checkpoint %s: the run had finished, all %d randomised genomes "
                "made; its files are written again from the checkpoint\n",
                path.c_str(), genomes);
}

}  // namespace

int start_checkpointed_chain(const chain_context& d, chain_state& chain) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans.front();
    checkpoints.position() = {0, d.plan.per_round};
    if (!checkpoints.resuming()) {
        // From here on a restart is a resume, which knows what the -prg
        // files held before this run.
        save_and_maybe_stop(d, chain, plan.first_genome);
        return plan.first_genome;
    }
    const chain_checkpoint& saved = checkpoints.saved_chain();
    check_saved_chain(d, saved, chain.index, chain.genome);
    checkpoints.cut_back_random_genome_files(d.settings);
    chain.random.restore(saved.random);
    std::copy(saved.counts.begin(), saved.counts.end(), d.random_counts.begin());
    checkpoints.tables_in_place(0, d.random_counts.data());
    chain.tally = saved.tally;
    chain.diagnostics = saved.diagnostics;
    chain.previous_codes = saved.previous_codes;
    checkpoints.position() = {saved.round, saved.countdown};
    const int next = plan.first_genome + saved.genomes_done;
    // Genomes are numbered from 1, as the progress line and -prg number them.
    if (saved.genomes_done >= plan.genomes)
        print_finished_run(checkpoints.path(), plan.genomes);
    else
        std::printf("Resuming from checkpoint %s: genome %d of %d, round %lld, %llu switches to go\n",
                    checkpoints.path().c_str(), next + 1, plan.first_genome + plan.genomes,
                    static_cast<long long>(saved.round),
                    static_cast<unsigned long long>(saved.countdown));
    checkpoints.deadline() = wall_seconds() + d.settings.checkpoint_every;
    if (stop_signal.load() != 0) save_and_maybe_stop(d, chain, next);
    return next;
}

// Chain i of several: its checkpoint with genomes before (global) genome
// `next` finished; after a stop signal the chain ends there.
void save_chain_and_maybe_stop(const chain_context& d, size_t i, const chain_state& chain, int next) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans[i];
    run_checkpoints::chain_place& place = checkpoints.place(i);
    const uint64_t first_table = static_cast<uint64_t>(plan.first_genome - d.first_table_genome);
    checkpoints.save(i, chain, d.random_counts.data() + first_table * d.cells, d.cells,
                     next - plan.first_genome, place.position);
    place.deadline = wall_seconds() + d.settings.checkpoint_every;
    if (stop_signal.load() != 0) throw chain_stopped{};
}

void start_checkpointed_chains(const chain_context& d, const context_index& real_index,
                               genome_printer& printer) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const std::vector<chain_plan>& plans = d.chain_plans;
    if (!checkpoints.resuming()) {
        // Every chain not started: from here on a restart is a resume, which
        // knows what the -prg files held before this run.
        for (size_t i = 0; i < plans.size(); ++i)
            checkpoints.place(i).position = {0, d.plan.per_round};
        checkpoints.write_as_it_is();
        if (stop_signal.load() != 0) stop_chains(d);
        return;
    }
    // Every saved chain is checked against the real genome's index before
    // any file changes.
    const context_index& real = real_index;
    for (size_t i = 0; i < plans.size(); ++i) {
        const chain_checkpoint& saved = checkpoints.saved_chain(i);
        if (!saved.started()) continue;
        context_index probe = real;
        std::vector<char> letters = d.store.genome;
        check_saved_chain(d, saved, probe, letters);
    }
    checkpoints.cut_back_random_genome_files(d.settings);
    const int32_t from = checkpoints.resume_genome();
    printer.start_at(from);
    int32_t finished = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
        const chain_checkpoint& saved = checkpoints.saved_chain(i);
        const uint64_t first_table =
            static_cast<uint64_t>(saved.first_genome - d.first_table_genome);
        std::copy(saved.counts.begin(), saved.counts.end(),
                  d.random_counts.begin() + static_cast<std::ptrdiff_t>(first_table * d.cells));
        checkpoints.tables_in_place(i, d.random_counts.data() + first_table * d.cells);
        run_checkpoints::chain_place& place = checkpoints.place(i);
        place.position = saved.started() ? shuffle_position{saved.round, saved.countdown}
                                         : shuffle_position{0, d.plan.per_round};
        const int32_t current = saved.first_genome + saved.genomes_done;
        for (const saved_mark& m : saved.marks)
            if (m.genome < current) place.finished_marks.push_back(m);
        // The lines of the finished genomes from the resume point on are
        // printed again; the genome in progress starts with its lines so far.
        const int32_t end_of_chain = saved.first_genome + saved.genomes;
        for (int32_t g = std::max(saved.first_genome, from); g <= current && g < end_of_chain; ++g) {
            std::vector<shuffle_mark>& marks = printer.marks(g);
            for (const saved_mark& m : saved.marks)
                if (m.genome == g) marks.push_back(m.mark);
            if (g < current) printer.done(g);
        }
        finished += saved.genomes_done;
    }
    const int32_t end = plans.back().first_genome + plans.back().genomes;
    if (finished >= end - d.first_table_genome)
        print_finished_run(checkpoints.path(), finished);
    else
        std::printf("Resuming from checkpoint %s: genome %d of %d, %d of %d genomes finished by "
                    "%zu chains\n",
                    checkpoints.path().c_str(), from + 1, end, finished,
                    end - d.first_table_genome, plans.size());
    if (d.progress != nullptr && finished > 0)
        d.progress->skip(finished, static_cast<uint64_t>(finished) *
                                       static_cast<uint64_t>(std::max<int64_t>(d.plan.rounds, 0)) *
                                       d.plan.per_round);
    if (stop_signal.load() != 0) stop_chains(d);
}

int resume_chain(const chain_context& d, size_t i, chain_state& chain) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans[i];
    run_checkpoints::chain_place& place = checkpoints.place(i);
    place.deadline = wall_seconds() + d.settings.checkpoint_every;
    if (stop_signal.load() != 0) throw chain_stopped{};
    if (!checkpoints.resuming()) return plan.first_genome;
    const chain_checkpoint& saved = checkpoints.saved_chain(i);
    if (!saved.started()) return plan.first_genome;
    restore_class_lists(checkpoints.path(), saved, chain.index, d.store, chain.genome);
    chain.random.restore(saved.random);
    chain.tally = saved.tally;
    chain.diagnostics = saved.diagnostics;
    chain.previous_codes = saved.previous_codes;
    return plan.first_genome + saved.genomes_done;
}

[[noreturn]] void stop_chains(const chain_context& d) {
    // resume_genome and genomes_finished read the slots without the lock, so no thread may still
    // be saving when this is called.
    const run_checkpoints& checkpoints = *d.checkpoints;
    const int sig = stop_signal.load();
    const chain_plan& last = d.chain_plans.back();
    const int32_t end = last.first_genome + last.genomes;
    throw run_error(stopped_status(sig),
                    std::string("Stopped by ") + signal_name(sig) + ": checkpoint " +
                        checkpoints.path() + " holds genome " +
                        std::to_string(checkpoints.resume_genome() + 1) + " of " +
                        std::to_string(end) + ", " + std::to_string(checkpoints.genomes_finished()) +
                        " of " + std::to_string(end - d.first_table_genome) +
                        " genomes finished by " + std::to_string(d.chain_plans.size()) +
                        " chains; run the same command with -resume to continue");
}

void shuffle_with_checkpoints(const chain_context& d, chain_state& chain, int g,
                              std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress,
                              bool kept_marks) {
    run_checkpoints& checkpoints = *d.checkpoints;
    if (!kept_marks) {
        while (!shuffle_genome(g, d.plan.rounds, d.plan.per_round, chain.random, chain.index,
                               d.store, chain.genome, marks, progress, checkpoints.position(),
                               {&stop_signal, checkpoints.deadline()}, chain.tally))
            save_and_maybe_stop(d, chain, g);
        return;
    }
    const size_t i = checkpoints.chain_of(g);
    run_checkpoints::chain_place& place = checkpoints.place(i);
    place.current_genome = g;
    place.current_marks = marks;
    while (!shuffle_genome(g, d.plan.rounds, d.plan.per_round, chain.random, chain.index, d.store,
                           chain.genome, marks, progress, place.position,
                           {&stop_signal, place.deadline}, chain.tally))
        save_chain_and_maybe_stop(d, i, chain, g);
}

void checkpoint_genome(const chain_context& d, chain_state& chain, int g,
                       const std::vector<shuffle_mark>* kept_marks) {
    run_checkpoints& checkpoints = *d.checkpoints;
    if (d.settings.print_random_genomes) checkpoints.random_genome_written(d.settings, g);
    if (kept_marks == nullptr) {
        checkpoints.position() = {0, d.plan.per_round};
        save_and_maybe_stop(d, chain, g + 1);
        return;
    }
    const size_t i = checkpoints.chain_of(g);
    run_checkpoints::chain_place& place = checkpoints.place(i);
    for (const shuffle_mark& m : *kept_marks) place.finished_marks.push_back({g, m});
    place.current_marks = nullptr;
    place.position = {0, d.plan.per_round};
    save_chain_and_maybe_stop(d, i, chain, g + 1);
}

}  // namespace oligotally
