// The merge of part files into the result files of their run.
#include "app/merge.h"

#include <algorithm>
#include <map>
#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "app/progress.h"
#include "app/run_checks.h"
#include "app/run_locks.h"
#include "app/run_report.h"
#include "engine/seed_mixer.h"
#include "engine/word_counts.h"
#include "engine/word_statistics.h"
#include "io/part_file.h"
#include "io/result_files.h"
#include "util/error.h"
#include "util/output_file.h"
#include "util/test_pause.h"

namespace oligotally {

namespace {

// Genomes a to b (1-based) as the progress lines name them.
std::string genome_span(int32_t first, int32_t count) {
    // first is 0-based: first 4 with count 3 gives "randomised genomes 5 to 7". A count of 0 would
    // otherwise print a span that runs backwards.
    if (count == 0) return "no randomised genome";
    if (count == 1) return "randomised genome " + std::to_string(first + 1);
    return "randomised genomes " + std::to_string(first + 1) + " to " +
           std::to_string(first + count);
}

}  // namespace

// Cheap checks come first: headers, chain numbers, seeds, file sizes, memory and output names are
// settled before the count tables are allocated or a part's counts are read. Then the counts are
// loaded, the statistics made, the files written and, last, committed. The parts may be given in
// any order. meter and locks may be null.
void merge_parts(run_settings& s, progress_meter* meter, run_locks* locks) {
    if (s.merge_parts.empty())
        throw run_error(status_bad_settings, "Error: -merge needs the part files to merge");

    // Headers first: every part must be readable and of one run.
    std::vector<part_header> headers;
    headers.reserve(s.merge_parts.size());
    for (const std::string& path : s.merge_parts) headers.push_back(read_part_header(path));
    // A reference into the vector, used to the end of the function, so headers must not grow or be
    // reordered after this.
    const part_header& first = headers[0];
    const auto reference = first.run_fields();
    for (size_t p = 1; p < headers.size(); ++p) {
        const auto fields = headers[p].run_fields();
        // Fields are paired by position, and the first that differs is named with both values.
        for (size_t f = 0; f < fields.size(); ++f)
            if (fields[f].second != reference[f].second)
                throw run_error(status_bad_settings,
                                "Error: part file " + s.merge_parts[p] +
                                    " does not belong to the run of part file " +
                                    s.merge_parts[0] + ": its " + fields[f].first + " is " +
                                    fields[f].second + ", there " + reference[f].second);
    }
    const int32_t K = first.chains;
    // The chains given, by number: nothing of the size of K (a header's
    // field) is made before every chain is known to be there.
    std::map<int32_t, size_t> given;
    for (size_t p = 0; p < headers.size(); ++p) {
        // emplace keeps the earlier entry when the chain is already there, so the iterator leads
        // to the first of the two files and the message can name both.
        const auto [at, fresh] = given.emplace(headers[p].chain, p);
        if (!fresh)
            throw run_error(status_bad_settings,
                            "Error: part files " + s.merge_parts[at->second] + " and " + s.merge_parts[p] +
                                " are both chain " + std::to_string(headers[p].chain) + " of " +
                                std::to_string(K));
    }
    // Every chain number given is below K (the header's check): the others
    // are missing, listed up to a hundred.
    const int64_t missing_count = K - static_cast<int64_t>(given.size());
    std::string missing;
    int64_t listed = 0;
    // With K = 4 and chains 0 and 2 given, this lists "1, 3". The loop stops once enough are
    // listed, so it takes at most a hundred steps more than there are parts, however large K is.
    for (int32_t c = 0; c < K && listed < std::min<int64_t>(missing_count, 100); ++c)
        if (given.count(c) == 0) missing += (listed++ == 0 ? "" : ", ") + std::to_string(c);
    if (listed < missing_count) missing += ", ... (" + std::to_string(missing_count) + " in all)";
    std::vector<int64_t> part_of_chain;
    if (missing_count == 0) {
        // Reached only when every chain is present, so K equals the number of parts and the table
        // is no larger than the command line justifies.
        part_of_chain.assign(static_cast<size_t>(K), -1);
        for (const auto& [c, p] : given) part_of_chain[static_cast<size_t>(c)] = static_cast<int64_t>(p);
    }
    if (missing_count > 0)
        throw run_error(status_bad_settings,
                        std::string("Error: no part file of chain") +
                            (missing_count > 1 ? "s " : " ") + missing + " (of " +
                            std::to_string(K) + ") was given");

    // Each chain's seed, and every part's size, before any counts are read.
    const std::vector<int64_t> seeds = chain_seeds(first.run_seed, K);
    for (size_t p = 0; p < headers.size(); ++p) {
        const part_header& h = headers[p];
        // The run's fields already agree, so a seed that does not follow from the run's seed is
        // reported as a damaged file, not as a wrong choice of parts.
        if (h.chain_seed != seeds[static_cast<size_t>(h.chain)])
            throw run_error(status_file_error,
                            "Error: part file " + s.merge_parts[p] +
                                " is corrupted: its seed is not the one of chain " +
                                std::to_string(h.chain) + " of its run");
        check_part_size(s.merge_parts[p], h);
    }

    // The run the parts belong to.
    run_settings r;
    // What was counted comes from the parts' header; only how to write it (short output, base
    // name, report, threads) comes from the merge's own settings.
    r.nmer_size = first.nmer_size;
    r.num_random_genomes = first.num_random_genomes;
    r.random_switches = first.random_switches;
    r.reverse_complement = first.reverse_complement;
    r.burnin = first.burnin;
    r.attempts = first.attempts;
    r.short_output = s.short_output;
    r.fasta_filename = first.exon_file_name;
    r.out_filename = s.out_base;
    r.out_base = s.out_base;
    r.report_filename = s.report_filename;
    r.threads = s.threads;
    r.analyses = first.part_analyses();
    compose_output_base_name(r);
    // Must precede the allocation of real and rand, so that tables too large for the machine end
    // in a message with the sizes.
    check_table_memory(r);
    // Each analysis of the parts has its result files under its own name.
    const count_layout layout = make_count_layout(r.analyses);
    // A single analysis uses r and its base name as they are; with several, each gets settings of
    // its own, and its out_filename is what the checks and locks below use.
    std::vector<run_settings> analyses;
    if (r.analyses.size() == 1) analyses.push_back(r);
    else
        for (const analysis& a : r.analyses) analyses.push_back(analysis_settings(r, a));
    {
        // Gathers the names read and the names to be written, the report's table included, so that
        // a clash is found before any output is written.
        std::vector<named_file> inputs, outputs;
        for (const std::string& part : s.merge_parts) inputs.push_back({"part file", part});
        for (const run_settings& a : analyses) add_result_files(outputs, a.out_filename, "result file");
        if (!r.report_filename.empty()) {
            outputs.push_back({"report", r.report_filename});
            outputs.push_back({"report's table", report_tsv_path(r.report_filename)});
        }
        check_outputs_spare_inputs(inputs, outputs);
    }
    // Every analysis has its own base, so each is locked separately, and the report as well.
    if (locks != nullptr) {
        for (const run_settings& a : analyses) locks->take(a.out_filename, "output base");
        if (!r.report_filename.empty()) locks->take(r.report_filename, "report");
    }
    note_unnamed_results(analyses);

    // The cells of one genome over all analyses together, not of one analysis.
    const uint64_t cells = first.cells;
    const uint64_t genomes = r.num_random_genomes > 0 ? static_cast<uint64_t>(r.num_random_genomes) : 0;
    std::vector<int32_t> real(cells);
    // One row of cells per genome, in genome order over the whole run: genome g starts at g *
    // cells.
    std::vector<int32_t> rand(genomes * cells);

    // Chain 0's real counts are the reference; every other part is read in
    // parallel, its real counts into a buffer of its thread, and compared.
    auto load = [&](int32_t c, int32_t* real_dest) {
        const size_t p = static_cast<size_t>(part_of_chain[static_cast<size_t>(c)]);
        const part_header& h = headers[p];
        // Each chain fills the rows of its own genomes: one with first_genome 8 and 4 genomes
        // writes rows 8 to 11. The workers therefore share rand without a lock.
        read_part_counts(s.merge_parts[p], h, real_dest,
                         rand.data() + static_cast<uint64_t>(h.first_genome) * cells);
        // Chain 0 is read straight into real, so comparing it would compare the table with itself.
        if (real_dest != real.data() && !std::equal(real.begin(), real.end(), real_dest))
            throw run_error(status_bad_settings,
                            "Error: part file " + s.merge_parts[p] +
                                " does not belong to the run of part file " +
                                s.merge_parts[static_cast<size_t>(part_of_chain[0])] +
                                ": its real counts differ");
    };
    // Has to finish before a worker starts, since the workers compare against real and only read
    // it from then on.
    load(0, real.data());
    // Chain 0 is done, so at most K - 1 threads are of use: 4 chains and 8 threads give 3 workers.
    // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
    const int32_t workers = std::max(
        1, std::min(K - 1, s.threads > 0 ? s.threads
                                         : static_cast<int32_t>(std::thread::hardware_concurrency())));
    // An exception that left a thread's function would end the program, so each is kept in its
    // chain's slot; a slot is written by one thread only.
    std::vector<std::exception_ptr> failure(static_cast<size_t>(K));
    std::atomic<int32_t> next{1};
    auto worker = [&] {
        std::vector<int32_t> scratch(cells);
        // The atomic step gives each chain to exactly one worker; a worker stops when its number
        // reaches K.
        for (int32_t c; (c = next.fetch_add(1)) < K;) {
            try {
                load(c, scratch.data());
            } catch (...) {
                failure[static_cast<size_t>(c)] = std::current_exception();
            }
        }
    };
    if (K > 1) {
        std::vector<std::thread> pool;
        // This thread works too: when no more threads can be started (a
        // limit on the address space) the ones started so far share the parts.
        try {
            // Counting from 1 leaves out the calling thread, which is itself one of the workers: 3
            // workers mean 2 started threads.
            for (int32_t t = 1; t < workers; ++t) pool.emplace_back(worker);
        } catch (const std::system_error&) {
        }
        worker();
        // After the joins all of rand and all failure slots are written and may be read here.
        for (std::thread& t : pool) t.join();
    }
    // The lowest failed chain is reported, so the message does not depend on which thread failed
    // first.
    for (const std::exception_ptr& e : failure)
        if (e) std::rethrow_exception(e);

    for (int32_t c = 0; c < K; ++c) {
        const size_t p = static_cast<size_t>(part_of_chain[static_cast<size_t>(c)]);
        std::printf("merged chain %d of %d (seed %lld, %s) from part file %s\n", c, K,
                    static_cast<long long>(headers[p].chain_seed),
                    genome_span(headers[p].first_genome, headers[p].genomes).c_str(),
                    s.merge_parts[p].c_str());
    }
    pause_point_for_tests();
    std::printf("finished updating nmer counts, now on to statistics\n");
    std::vector<word_statistics> stats(analyses.size());
    // The last argument is the step between genomes. An analysis's table starts at its offset in
    // every row, so genome g's counts for it are at g * cells + offset[a].
    for (size_t a = 0; a < analyses.size(); ++a)
        compute_word_statistics(real.data() + layout.offset[a], rand.data() + layout.offset[a],
                                layout.size[a], r.num_random_genomes, stats[a], cells);
    for (size_t a = 0; a < analyses.size(); ++a)
        write_result_files(analyses[a], real.data() + layout.offset[a], rand.data() + layout.offset[a],
                           stats[a], cells);
    if (!r.report_filename.empty()) {
        std::vector<std::string> files;
        std::vector<part_header> parts;
        // Puts files and headers into chain order for the report, since the command line may have
        // given them in another.
        for (int32_t c = 0; c < K; ++c) {
            const size_t p = static_cast<size_t>(part_of_chain[static_cast<size_t>(c)]);
            files.push_back(s.merge_parts[p]);
            parts.push_back(headers[p]);
        }
        const report_summary summary =
            write_merge_report(r, analyses, layout, files, parts, real.data(), rand.data(), stats);
        if (meter != nullptr && meter->active() && !summary.text.empty()) meter->add_to_summary(summary.text);
    }
    // Comes after the result files and the report are all written; an exception before this point
    // skips the commit for all of them.
    commit_open_outputs();
    std::printf("finished everything\n");
}

}  // namespace oligotally
