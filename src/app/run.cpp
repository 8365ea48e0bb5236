// The run, phase by phase.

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

#include "app/cds_inputs.h"
#include "app/chain_runner.h"
#include "app/checkpoint_run.h"
#include "app/checkpoints.h"
#include "app/compare.h"
#include "app/count_lines.h"
#include "app/merge.h"
#include "app/options.h"
#include "app/run.h"
#include "app/run_checks.h"
#include "app/run_locks.h"
#include "app/run_report.h"
#include "app/stop_signals.h"
#include "engine/random.h"
#include "engine/word_counts.h"
#include "io/checkpoint_file.h"
#include "io/codon_usage_file.h"
#include "io/exon_reader.h"
#include "io/result_files.h"
#include "report/index_page.h"
#include "report/report.h"
#include "report/result_reader.h"
#include "util/clock.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/terminal.h"

namespace oligotally {

namespace {

// The inputs: the codon groups and the exons. The groups come from the
// codon usage file or the genetic code (-gc); with "-cec" the frequencies are
// measured on the one pass over the exon file that also fills the store (and
// written before the exons are reported); then the map from group symbols
// to groups.
void load_inputs(run_data& d) {
    run_settings& s = d.settings;
    load_codon_groups(s, d.codon_usage);  // with -cec, the template of the measured table
    warn_unlisted_codons(codon_groups_source(s), d.codon_usage);
    if (cds_selection(s)) {
        // Coding sequences chosen before the run takes them.
        codon_counts counts{};
        const exon_file_reading reading =
            take_coding_sequences(s, d.codon_usage, d.store, s.create_empirical_codon_usage ? &counts : nullptr,
                                  d.cds_summary);
        d.cds_chosen = true;
        if (s.create_empirical_codon_usage) write_empirical_codon_usage(counts, empirical_file_name(s), d.codon_usage);
        report_exon_file(s, d.store, reading);
    } else if (s.create_empirical_codon_usage) {
        codon_counts counts{};
        const exon_file_reading reading = read_exon_records(s, d.store, &counts);
        // The chains of one run, started as separate jobs, each write the
        // same table: under a temporary name of their own, renamed onto the
        // one name in turn.
        const std::string path = empirical_file_name(s);
        write_empirical_codon_usage(counts, path, d.codon_usage,
                                    s.chain_given ? path + ".chain" + std::to_string(s.chain) + ".tmp"
                                                  : std::string());
        report_exon_file(s, d.store, reading);
    } else {
        read_exon_file(s, d.store);
    }
    fill_index_map(d.codon_usage, d.index_map);
    warn_other_letters(s, d.store);
    warn_partial_codons(s, d.store);
}

// What the report says of the real genome's index; with a report, the codes
// its genomes are compared with.
void describe_index(run_data& d, const context_index& ix) {
    d.movable_codons = 0;
    if (!d.settings.report_filename.empty()) d.real_codes.assign(ix.slot.size(), run_data::no_code);
    for (size_t k = 0; k < ix.slot.size(); ++k) {
        if (!(ix.slot[k] & context_index::filed_bit)) continue;
        ++d.movable_codons;
        if (!d.real_codes.empty())
            d.real_codes[k] = static_cast<uint8_t>(ix.slot[k] & context_index::code_mask);
    }
    d.classes_used = d.largest_class = 0;
    for (uint32_t c = 0; c < ix.lists.count(); ++c) {
        const uint32_t size = ix.lists[c].size;
        if (size == 0) continue;
        ++d.classes_used;
        d.largest_class = std::max<uint64_t>(d.largest_class, size);
    }
}

// The state chain `i` of the plan starts from: its seed, the real letters
// (the last chain takes the store's own) and the context index over them.
void start_chain(run_data& d, size_t i) {
    d.chains.clear();
    chain_state& chain = d.chains.emplace_back(d.chain_plans[i].seed);
    build_context_index(d.store, make_codon_group_map(d.codon_usage, d.index_map), chain.index);
    if (i == 0) describe_index(d, chain.index);
}

// Word counts of the real exons.
void count_real_exons(run_data& d) {
    d.real_counts.assign(d.cells, 0);
    for (uint64_t k = 0; k < d.store.count(); ++k) {
        count_analyses(d.store.sequence(k), d.real_counts.data(), d.layout, d.settings.positionblock);
        if (d.settings.quiet) continue;
        print_real_count_line(static_cast<int>(k));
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

void compute_statistics(run_data& d) {
    std::printf("finished updating nmer counts, now on to statistics\n");
    d.stats.assign(d.analyses.size(), {});
    for (size_t a = 0; a < d.analyses.size(); ++a)
        compute_word_statistics(d.real_counts.data() + d.layout.offset[a],
                                d.random_counts.data() + d.layout.offset[a], d.layout.size[a],
                                d.settings.num_random_genomes, d.stats[a], d.cells);
}

void write_results(const run_data& d) {
    for (size_t a = 0; a < d.analyses.size(); ++a)
        write_result_files(d.analyses[a], d.real_counts.data() + d.layout.offset[a],
                           d.random_counts.data() + d.layout.offset[a], d.stats[a], d.cells);
}

}  // namespace

bool start_run(int argc, const char* const* argv, run_settings& s) {
    set_default_settings(s);
    if (process_input_args(argc, argv, s) != scan_outcome::run) return false;
    check_names(s);
    s.out_base = s.out_filename;
    compose_output_base_name(s);
    if (s.compare) {
        // A study of the result files of several earlier runs; no run.
        if (s.report_filename.empty())
            throw run_error(status_bad_settings,
                            "Error: -compare needs -report <file.html> to name the study page to write");
        if (!s.report_from.empty() || s.merge)
            throw run_error(status_bad_settings,
                            "Error: -compare reads the result files it names: give neither -from nor -merge with it");
        std::vector<named_file> inputs;
        for (const std::string& b : s.compare_bases) add_result_files(inputs, b, "result file");
        check_outputs_spare_inputs(inputs, {{"study page", s.report_filename},
                                            {"study table", report_tsv_path(s.report_filename)}});
        return true;
    }
    if (!s.report_from.empty()) {
        // A report on the result files of an earlier run; no run.
        if (s.report_filename.empty())
            throw run_error(status_bad_settings,
                            "Error: -from needs -report <file.html> to name the report to write");
        std::vector<named_file> inputs;
        add_result_files(inputs, s.report_from, "result file");
        check_outputs_spare_inputs(inputs, {{"report", s.report_filename},
                                            {"report's table", report_tsv_path(s.report_filename)}});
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
    if (s.compare) return run_kind::compare;
    if (!s.report_from.empty()) return run_kind::report;
    if (s.merge) return run_kind::merge;
    if (s.seed_given) {
        d.seed = s.seed;
    } else if (s.resume && !s.checkpoint_filename.empty()) {
        // A run seeded from the clock continues with the seed it started
        // from: the chains it had not started yet take their seeds from it.
        if (const auto saved = read_checkpoint_seed(s.checkpoint_filename)) d.seed = *saved;
    }
    if (s.attempts > 0) d.attempts_limit = static_cast<uint64_t>(s.attempts);
    set_analyses_of_run(d);
    set_chain_plans(d);
    // A seed whose first generator step would leave the random source out
    // of its range is refused before any work (its table index could leave
    // the table). Chain 0 draws from the run's seed; every other chain's
    // seed is in range by its making, and checked all the same.
    for (const chain_plan& p : d.chain_plans)
        if (!random_source::seed_in_range(p.seed))
            throw run_error(
                status_bad_settings,
                "Error: -seed " + std::to_string(p.seed) +
                    ": out of range; -seed takes a whole number from " +
                    std::to_string(random_source::lowest_seed_of_the_span) + " to " +
                    std::to_string(random_source::highest_seed_of_the_span) +
                    " (beyond them, only one whose first step keeps the random source in its "
                    "range, which this one leaves)");
    return run_kind::phases;
}

void set_analyses_of_run(run_data& d) {
    const std::vector<analysis> all = run_analyses(d.settings);
    d.analyses.clear();
    // One analysis is the run's own settings, its names as the run composed them.
    if (all.size() == 1) d.analyses.push_back(d.settings);
    else
        for (const analysis& a : all) d.analyses.push_back(analysis_settings(d.settings, a));
    d.layout = make_count_layout(all);
    d.cells = d.layout.cells;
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
    // Once the inputs are read and the run will go on to its genomes.
    note_unnamed_results(d.analyses);
    make_random_genomes(d, observer);
    done(run_phase::chain);
    if (d.settings.chain_given) {
        now("writing the part file");
        write_chain_part(d.settings, d.chain_plans.front(), d.seed, d.store, d.real_counts.data(),
                         d.random_counts.data(), d.cds_chosen ? &d.cds_summary : nullptr);
        wrote(1);
        done(run_phase::part_file);
    } else {
        now("statistics");
        compute_statistics(d);
        done(run_phase::statistics);
        now("writing the result files");
        write_results(d);
        wrote(20 * static_cast<int>(d.analyses.size()));
        done(run_phase::result_files);
        if (!d.settings.report_filename.empty()) {
            now("writing the report");
            const report_summary summary = write_run_report(d);
            if (meter != nullptr && !summary.text.empty()) meter->add_to_summary(summary.text);
            wrote(d.analyses.size() == 1 ? 2 : 2 * static_cast<int>(d.analyses.size()) + 1);
        }
    }
    commit_open_outputs();
    std::printf("finished everything\n");
}

int run_oligotally(int argc, const char* const* argv) {
    int status = status_ok;
    run_data d;
    // The terminal's line: on when standard error is a terminal or with
    // "-progress", once the command line is read.
    std::optional<progress_meter> meter;
    // Held from before the first file is read to after the last is written.
    run_locks locks;
    // The run's files wait here until it has succeeded; a run that fails
    // removes them (and puts its randomised exon files back).
    output_batch outputs;
    run_kind kind = run_kind::nothing;
    try {
        kind = read_settings(argc, argv, d);
        if (kind == run_kind::phases) {
            check_run_spares_inputs(d.settings, d.analyses);
            if (!d.settings.checkpoint_filename.empty())
                check_checkpoint_directory(d.settings.checkpoint_filename);
            lock_run_outputs(d.settings, d.chain_plans.front().first_genome,
                             d.chain_plans.size() == 1 ? d.chain_plans.front().genomes : 0, locks);
            // Every analysis writes under a base of its own.
            for (const run_settings& a : d.analyses) locks.take(a.out_filename, "output base");
        }
        if (kind == run_kind::report || kind == run_kind::compare)
            locks.take_where_writable(d.settings.report_filename, "report");
        if (kind != run_kind::nothing) {
            meter.emplace(d.settings.progress || isatty(STDERR_FILENO) == 1);
            if (meter->active()) d.progress = &*meter;
        }
        switch (kind) {
            case run_kind::nothing: break;
            case run_kind::merge:
                // A signal takes the temporary and lock files with it.
                install_stop_handlers(false);
                meter->set_phase("merging the part files");
                merge_parts(d.settings, &*meter, &locks);
                meter->file_written(d.settings.report_filename.empty() ? 20 : 22);
                break;
            case run_kind::report:
                install_stop_handlers(false);
                meter->set_phase("writing the report");
            {
                // A base of several analyses: a report of each, then the index.
                const std::vector<std::string> files =
                    report_from_result_sets(d.settings.report_filename, d.settings.report_from);
                commit_open_outputs();
                meter->file_written(static_cast<int>(files.size()));
                for (size_t k = 0; k + 1 < files.size(); k += 2)
                    std::printf("wrote %s and %s\n", files[k].c_str(), files[k + 1].c_str());
                if (files.size() % 2 == 1) std::printf("wrote %s\n", files.back().c_str());
                break;
            }
            case run_kind::compare:
                install_stop_handlers(false);
                meter->set_phase("writing the study");
            {
                const std::vector<std::string> files =
                    compare_result_files(d.settings.compare_bases, d.settings.report_filename);
                meter->file_written(static_cast<int>(files.size()));
                for (size_t k = 0; k + 1 < files.size(); k += 2)
                    std::printf("wrote %s and %s\n", files[k].c_str(), files[k + 1].c_str());
                if (files.size() % 2 == 1) std::printf("wrote %s\n", files.back().c_str());
                break;
            }
            case run_kind::phases:
                install_stop_handlers(!d.settings.checkpoint_filename.empty());
                // A run with checkpoints keeps its randomised exon files
                // whatever happens: the checkpoint records them.
                if (!d.settings.checkpoint_filename.empty()) outputs.keep_renamed();
                run_phases(d);
                break;
        }
        outputs.commit_or_throw();
    } catch (const run_error& e) {
        print_message(e.what());
        status = e.status;
    } catch (const std::bad_alloc&) {
        print_message(kind == run_kind::compare
                          ? "Error: not enough memory for this study (see the word length and the "
                            "number of samples)"
                          : "Error: not enough memory for this run (see -s, -r and the exon file's "
                            "size)");
        status = status_bad_settings;
    }
    if (std::fflush(stdout) != 0 && status == status_ok) status = status_file_error;
    if (meter) meter->finish(status);
    return status;
}

}  // namespace oligotally
