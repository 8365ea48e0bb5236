// The run, phase by phase.
#include "run.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <thread>

#include "checkpoint.h"
#include "part_file.h"
#include "report.h"
#include "result_files.h"
#include "shuffle.h"
#include "word_counts.h"

namespace oligotally {

namespace {

// "Counting ... exon # %d" lines, many per genome: formatted by hand into
// the stdout buffer.
void print_count_line(const char* prefix, size_t prefix_len, int a, bool two, int b) {
    static constexpr char mid[] = ", currently on exon # ";
    char line[128];
    // The first number ends early enough for the middle, the second number
    // (at most 11 characters) and the line feed to fit.
    char* const first_end = line + sizeof line - (sizeof mid - 1) - 12;
    std::memcpy(line, prefix, prefix_len);
    char* p = line + prefix_len;
    p = std::to_chars(p, first_end, a).ptr;
    if (two) {
        std::memcpy(p, mid, sizeof mid - 1);
        p += sizeof mid - 1;
        p = std::to_chars(p, line + sizeof line - 1, b).ptr;
    }
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

// The inputs: the codon groups and the exons. The groups come from the
// codon usage file or the genetic code (-gc); with "-cec" the frequencies are
// measured on the one pass over the exon file that also fills the store (and
// written before the exons are reported); then the map from group symbols
// to groups.
void load_inputs(run_data& d) {
    run_settings& s = d.settings;
    load_codon_groups(s, d.codon_usage);  // with -cec, the template of the measured table
    warn_unlisted_codons(codon_groups_source(s), d.codon_usage);
    if (s.create_empirical_codon_usage) {
        codon_counts counts{};
        const exon_file_reading reading = read_exon_records(s, d.store, &counts);
        write_empirical_codon_usage(counts, empirical_file_name(s), d.codon_usage);
        report_exon_file(s, d.store, reading);
    } else {
        read_exon_file(s, d.store);
    }
    fill_index_map(d.codon_usage, d.index_map);
    warn_other_letters(s, d.store);
}

// What the report says of the real genome's index; with a report, the codes
// its genomes are compared with.
void describe_index(run_data& d, const context_index& ix) {
    d.movable_codons = 0;
    if (!d.settings.report_filename.empty()) d.real_codes.assign(ix.slot.size(), run_data::no_code);
    for (size_t k = 0; k < ix.slot.size(); ++k) {
        if (!(ix.slot[k] & context_index::filed_bit)) continue;
        ++d.movable_codons;
        if (!d.real_codes.empty()) d.real_codes[k] = ix.slot[k] & context_index::code_mask;
    }
    d.classes_used = d.largest_class = 0;
    for (uint32_t c = 0; c < ix.lists.count(); ++c) {
        const uint32_t size = ix.lists[c].size;
        if (size == 0) continue;
        ++d.classes_used;
        d.largest_class = std::max<uint64_t>(d.largest_class, size);
    }
}

// Codon slots of the chain's genome that differ from the real genome and
// from the chain's previous genome (which it then replaces).
genome_diagnostics compare_genome(const run_data& d, chain_state& chain) {
    genome_diagnostics g;
    const uint8_t* real = d.real_codes.data();
    uint8_t* previous = chain.previous_codes.data();
    const uint8_t* slot = chain.index.slot.data();
    for (size_t k = 0; k < d.real_codes.size(); ++k) {
        if (real[k] == run_data::no_code) continue;
        const uint8_t code = slot[k] & context_index::code_mask;
        g.differ_real += code != real[k];
        g.differ_previous += code != previous[k];
        previous[k] = code;
    }
    return g;
}

// Before chain c starts from the real genome: its previous genome is the
// real one. After it: its genomes' diagnostics and its tally into the run's
// record (each chain writes its own range).
void prepare_record(const run_data& d, chain_state& chain) {
    chain.previous_codes = d.real_codes;
    chain.diagnostics.clear();
    chain.tally = {};
}
void keep_record(run_data& d, const chain_plan& c, const chain_state& chain, shuffle_tally& tally) {
    for (size_t k = 0; k < chain.diagnostics.size(); ++k) {
        genome_diagnostics g = chain.diagnostics[k];
        g.chain = c.chain;
        d.diagnostics.genomes[static_cast<size_t>(c.first_genome - d.first_table_genome) + k] = g;
    }
    tally = chain.tally;
}

// The state chain `i` of the plan starts from: its seed, the real letters
// (the last chain takes the store's own) and the context index over them.
void start_chain(run_data& d, size_t i) {
    d.chains.clear();
    chain_state& chain = d.chains.emplace_back(d.chain_plans[i].seed);
    build_context_index(d.store, make_codon_group_map(d.codon_usage, d.index_map), chain.index);
    if (i == 0) describe_index(d, chain.index);
}

void hand_letters_to_chain(run_data& d, size_t i) {
    chain_state& chain = d.chains.front();
    if (i + 1 == d.chain_plans.size()) chain.genome = std::move(d.store.genome);
    else chain.genome = d.store.genome;
}

// "-burnin B": B rounds of switch attempts on a chain's letters before its
// first genome. Its progress lines are not printed; its attempts count in
// the chain's tally.
void burn_in(const run_data& d, chain_state& chain, int first_genome) {
    if (d.settings.burnin <= 0) return;
    std::vector<shuffle_mark> unprinted;
    chain.tally += shuffle_genome(first_genome, d.settings.burnin, switches_per_round(d.store.length()),
                                  chain.random, chain.index, d.store, chain.genome, &unprinted);
}

// Word counts of the real exons.
void count_real_exons(run_data& d) {
    d.cells = word_count(d.settings.nmer_size) * cells_per_word;
    d.real_counts.assign(d.cells, 0);
    static constexpr char line[] = "Counting real exons, currently on exon # ";
    for (uint64_t k = 0; k < d.store.count(); ++k) {
        update_nmer_count(d.store.sequence(k), d.real_counts.data(), d.settings);
        if (d.settings.quiet) continue;
        print_count_line(line, sizeof line - 1, static_cast<int>(k), false, 0);
        std::fflush(stdout);
    }
}

// Switch attempts per genome.
void set_up_shuffle(run_data& d) {
    const uint64_t N = d.store.length();
    d.plan = {d.settings.random_switches, switches_per_round(N)};
    if (d.attempts_limit > 0) d.plan = {1, d.attempts_limit};
    std::printf("iter: %i\n", static_cast<int>(N));
    if (d.plan.rounds == 0 && d.settings.num_random_genomes > 0) {
        static constexpr char warning[] = "Warning: -rs 0: every randomised genome equals the real one";
        if (d.progress != nullptr)
            d.progress->warn(warning);
        else
            std::fprintf(stderr, "%s\n", warning);
    }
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
    const double one = chain_bytes(d.chains.front().index, d.store.length());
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
    // With checkpoints a resumed chain goes on from its slot; one that had
    // finished only gives its record.
    if (d.checkpoints) start_checkpointed_chains(d, printer);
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
                prepare_record(d, chain);
                if (!d.checkpoints) burn_in(d, chain, c.first_genome);
                const int first = d.checkpoints ? resume_chain(d, i, chain) : c.first_genome;
                const uint64_t first_table = static_cast<uint64_t>(first - d.first_table_genome);
                run_chain(d, chain, first, c.first_genome + c.genomes,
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
    if (stopped) stop_chains(d);
    for (const shuffle_tally& t : tallies) d.tally += t;
}

// The randomised genomes, each counted into its own table: one chain, or
// several on threads; a run of one chain of several holds the tables of its
// genomes only.
void make_random_genomes(run_data& d, run_observer* observer) {
    const int32_t threads = d.chain_plans.size() > 1 ? chain_threads(d) : 1;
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
    prepare_record(d, chain);
    if (!d.checkpoints) burn_in(d, chain, c.first_genome);
    // With checkpoints the chain starts where its checkpoint left it.
    const int first = d.checkpoints ? start_checkpointed_chain(d, chain) : c.first_genome;
    if (d.progress != nullptr && first > c.first_genome)
        d.progress->skip(first - c.first_genome,
                         static_cast<uint64_t>(first - c.first_genome) *
                             static_cast<uint64_t>(std::max<int64_t>(d.plan.rounds, 0)) * d.plan.per_round);
    run_chain(d, chain, first, c.first_genome + c.genomes,
              d.random_counts.data() + static_cast<uint64_t>(first - c.first_genome) * d.cells,
              observer);
    keep_record(d, c, chain, d.tally);
}

void compute_statistics(run_data& d) {
    std::printf("finished updating nmer counts, now on to statistics\n");
    compute_word_statistics(d.real_counts.data(), d.random_counts.data(), d.cells,
                            d.settings.num_random_genomes, d.stats);
}

void write_results(const run_data& d) {
    write_result_files(d.settings, d.real_counts.data(), d.random_counts.data(), d.stats);
}

}  // namespace

void print_rand_count_line(int g, int exon) {
    static constexpr char line[] = "Counting rand exons in rand genome # ";
    print_count_line(line, sizeof line - 1, g, true, exon);
}

bool start_run(int argc, const char* const* argv, run_settings& s) {
    set_default_settings(s);
    if (process_input_args(argc, argv, s) == scan_outcome::usage) return false;
    s.out_base = s.out_filename;
    compose_output_base_name(s);
    if (!s.report_from.empty()) {
        // A report on the result files of an earlier run; no run.
        if (s.report_filename.empty())
            throw run_error(status_bad_settings,
                            "Error: -from needs -report <file.html> to name the report to write");
        return true;
    }
    if (!s.report_filename.empty() && s.chain_given)
        throw run_error(status_bad_settings,
                        "Error: -report needs the whole run: a -chain run writes its part file, "
                        "give -report to the -merge of the parts");
    if (s.merge) return true;  // the merge reads part files and checks them itself
    check_settings(s);
    check_output_places(s);
    return true;
}

run_kind read_settings(int argc, const char* const* argv, run_data& d) {
    run_settings& s = d.settings;
    d.seed = random_source::clock_now();
    d.start_seconds = wall_seconds();
    d.command_line.assign(argv, argv + argc);
    if (!start_run(argc, argv, s)) return run_kind::nothing;
    if (!s.report_from.empty()) return run_kind::report;
    if (s.merge) return run_kind::merge;
    if (s.seed_given) d.seed = s.seed;
    if (s.attempts > 0) d.attempts_limit = static_cast<uint64_t>(s.attempts);
    set_chain_plans(d);
    return run_kind::phases;
}

void set_chain_plans(run_data& d) {
    // One chain makes every genome from the run's seed; several chains each
    // have a seed of their own.
    const run_settings& s = d.settings;
    if (d.several_chains())
        d.chain_plans = plan_chains(s, d.seed);
    else
        d.chain_plans = {{0, d.seed, 0, s.num_random_genomes > 0 ? s.num_random_genomes : 0}};
}

void run_chain(const run_data& d, chain_state& chain, int first, int end, int32_t* tables,
               run_observer* observer, genome_printer* printer, const std::atomic<bool>* stop) {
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
    for (int g = first; g < end; ++g) {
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
            update_nmer_count(chain.sequence(store, k), table, s);
            if (printer == nullptr && !s.quiet) print_rand_count_line(g, static_cast<int>(k));
        }
        if (meter != nullptr) meter->genome_done();
        if (observer != nullptr) observer->genome_counted(g);
        // The checkpoint first: it keeps the genome's lines, which the
        // printer frees once printed.
        if (d.checkpoints) checkpoint_genome(d, chain, g, printer != nullptr ? marks : nullptr);
        if (printer != nullptr) printer->done(g);
    }
}

void run_phases(run_data& d, run_observer* observer) {
    auto done = [&](run_phase phase) {
        if (observer != nullptr) observer->phase_done(phase, d);
    };
    progress_meter* meter = d.progress;
    auto now = [meter](const char* phase) {
        if (meter != nullptr) meter->set_phase(phase);
    };
    auto wrote = [meter](int files) {
        if (meter != nullptr) meter->file_written(files);
    };
    // A checkpoint to resume from is verified before any file is written.
    if (!d.settings.checkpoint_filename.empty())
        d.checkpoints = std::make_shared<run_checkpoints>(d.settings, d.seed, d.chain_plans);
    now("reading the inputs");
    load_inputs(d);
    if (d.settings.create_empirical_codon_usage) wrote(1);
    done(run_phase::inputs);
    now("building the context index");
    start_chain(d, 0);
    done(run_phase::index);
    now("counting the real exons");
    count_real_exons(d);
    done(run_phase::real_counts);
    set_up_shuffle(d);
    done(run_phase::shuffle_set_up);
    make_random_genomes(d, observer);
    done(run_phase::chain);
    if (d.settings.chain_given) {
        now("writing the part file");
        write_chain_part(d.settings, d.chain_plans.front(), d.seed, d.store, d.real_counts.data(),
                         d.random_counts.data());
        wrote(1);
        done(run_phase::part_file);
    } else {
        now("statistics");
        compute_statistics(d);
        done(run_phase::statistics);
        now("writing the result files");
        write_results(d);
        wrote(20);
        done(run_phase::result_files);
        if (!d.settings.report_filename.empty()) {
            now("writing the report");
            const report_summary summary = write_run_report(d);
            if (meter != nullptr && !summary.text.empty()) meter->add_to_summary(summary.text);
            wrote(2);
        }
    }
    std::printf("finished everything\n");
}

int run_oligotally(int argc, const char* const* argv) {
    int status = status_ok;
    run_data d;
    // The terminal's line: on when standard error is a terminal or with
    // "-progress", once the command line is read.
    std::optional<progress_meter> meter;
    try {
        const run_kind kind = read_settings(argc, argv, d);
        if (kind != run_kind::nothing) {
            meter.emplace(d.settings.progress || isatty(STDERR_FILENO) == 1);
            if (meter->active()) d.progress = &*meter;
        }
        switch (kind) {
            case run_kind::nothing: break;
            case run_kind::merge:
                meter->set_phase("merging the part files");
                merge_parts(d.settings, &*meter);
                meter->file_written(d.settings.report_filename.empty() ? 20 : 22);
                break;
            case run_kind::report:
                meter->set_phase("writing the report");
                report_from_result_files(d.settings.report_filename, d.settings.report_from);
                meter->file_written(2);
                std::printf("wrote %s and %s\n", d.settings.report_filename.c_str(),
                            report_tsv_path(d.settings.report_filename).c_str());
                break;
            case run_kind::phases:
                install_stop_handlers(!d.settings.checkpoint_filename.empty());
                run_phases(d);
                break;
        }
    } catch (const run_error& e) {
        std::printf("%s\n", e.what());
        status = e.status;
    } catch (const std::bad_alloc&) {
        std::printf("Error: not enough memory for this run (see -s, -r and the exon file's "
                    "size)\n");
        status = status_bad_settings;
    }
    if (std::fflush(stdout) != 0 && status == status_ok) status = status_file_error;
    if (meter) meter->finish(status);
    return status;
}

}  // namespace oligotally
