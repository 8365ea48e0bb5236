// The chain of a run with checkpoints.
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "checkpoint.h"

namespace oligotally {

namespace {

// Seconds on a clock that does not jump when the system time is set, so such a change neither
// hastens nor delays a timed checkpoint. Only differences between two readings mean anything.
double monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Writes the checkpoint of the chain with its genomes before (global)
// genome `next` finished, and ends the run when a stop signal came.
void save_and_maybe_stop(const run_data& d, const chain_state& chain, int next) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans.front();
    // Genome numbers are global but the checkpoint counts within the chain: with first_genome 20
    // and next 23, three genomes are saved as finished.
    checkpoints.save(chain, d.random_counts.data(), d.cells, next - plan.first_genome,
                     checkpoints.position);
    checkpoints.deadline = monotonic_now() + d.settings.checkpoint_every;
    // Read only after the save, so the state is already in the file when the exception ends the
    // run.
    const int sig = stop_signal.load();
    if (sig == 0) return;
    const shuffle_position& pos = checkpoints.position;
    throw run_error(stopped_status(sig),
                    std::string("Stopped by ") + signal_name(sig) + ": checkpoint " +
                        checkpoints.path() + " holds genome " + std::to_string(next) + " of " +
                        std::to_string(plan.first_genome + plan.genomes) + ", round " +
                        std::to_string(pos.round) + ", " + std::to_string(pos.countdown) +
                        " switches to go; run the same command with -resume to continue");
}

}  // namespace

int start_checkpointed_chain(run_data& d, chain_state& chain) {
    run_checkpoints& checkpoints = *d.checkpoints;
    const chain_plan& plan = d.chain_plans.front();
    // A genome starts at round 0 with a full round of attempts left. This comes before the first
    // save, which writes the position.
    checkpoints.position = {0, d.plan.per_round};
    if (!checkpoints.resuming()) {
        // From here on a restart is a resume, which knows what the -prg
        // files held before this run.
        save_and_maybe_stop(d, chain, plan.first_genome);
        return plan.first_genome;
    }
    const chain_checkpoint& saved = checkpoints.saved_chain();
    // Throws when the saved state does not fit the index. This and the next check come before the
    // -prg files are cut back, so a refused checkpoint leaves them as they were.
    restore_class_lists(checkpoints.path(), saved, chain.index, d.store, chain.genome);
    // Without report data previous_codes is empty and no diagnostics may be saved; with it, three
    // finished genomes need exactly three entries.
    if (saved.previous_codes.size() != chain.previous_codes.size() ||
        saved.diagnostics.size() !=
            (chain.previous_codes.empty() ? 0u : static_cast<size_t>(saved.genomes_done)))
        throw run_error(status_bad_settings, "Error: checkpoint " + checkpoints.path() +
                                                 " does not hold what the report needs; "
                                                 "refusing to resume from it");
    checkpoints.cut_back_random_genome_files(d.settings);
    chain.random.restore(saved.random);
    std::copy(saved.counts.begin(), saved.counts.end(), d.random_counts.begin());
    chain.tally = saved.tally;
    chain.diagnostics = saved.diagnostics;
    chain.previous_codes = saved.previous_codes;
    checkpoints.position = {saved.round, saved.countdown};
    const int next = plan.first_genome + saved.genomes_done;
    std::printf("Resuming from checkpoint %s: genome %d of %d, round %lld, %llu switches to go\n",
                checkpoints.path().c_str(), next, plan.first_genome + plan.genomes,
                static_cast<long long>(saved.round), static_cast<unsigned long long>(saved.countdown));
    checkpoints.deadline = monotonic_now() + d.settings.checkpoint_every;
    // Tables, random state and position are all in place by now, so a signal that came during the
    // restore can save them again and stop.
    if (stop_signal.load() != 0) save_and_maybe_stop(d, chain, next);
    return next;
}

void shuffle_with_checkpoints(const run_data& d, chain_state& chain, int g,
                              std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress) {
    run_checkpoints& checkpoints = *d.checkpoints;
    // A false return means the genome was interrupted by the signal or the deadline. The save then
    // either throws, which ends the loop, or sets a new deadline, and the same genome goes on from
    // the kept position.
    while (!shuffle_genome(g, d.plan.rounds, d.plan.per_round, chain.random, chain.index, d.store,
                           chain.genome, marks, progress, checkpoints.position,
                           {&stop_signal, checkpoints.deadline}, chain.tally))
        save_and_maybe_stop(d, chain, g);
}

void checkpoint_genome(const run_data& d, chain_state& chain, int g) {
    run_checkpoints& checkpoints = *d.checkpoints;
    if (d.settings.print_random_genomes) checkpoints.random_genome_written(d.settings, g);
    // Genome g now counts as finished, so the position must be the start of the next one before
    // the save; otherwise a resumed run would begin genome g + 1 with g's used-up countdown.
    checkpoints.position = {0, d.plan.per_round};
    save_and_maybe_stop(d, chain, g + 1);
}

}  // namespace oligotally
