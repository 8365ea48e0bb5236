// The run sequence: one pass through the phases of a run.
#include "run.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "chains.h"
#include "oligotally.h"
#include "output_functions.h"
#include "part_file.h"
#include "random.h"

namespace oligotally {

namespace {

// "Counting ... exon # %d" lines, many per genome: formatted by hand into
// the stdout buffer.
void print_count_line(const char* prefix, size_t prefix_len, int a, bool two, int b) {
    char line[128];
    std::memcpy(line, prefix, prefix_len);
    char* p = line + prefix_len;
    p = std::to_chars(p, line + sizeof line, a).ptr;
    if (two) {
        static constexpr char mid[] = ", currently on exon # ";
        std::memcpy(p, mid, sizeof mid - 1);
        p += sizeof mid - 1;
        p = std::to_chars(p, line + sizeof line, b).ptr;
    }
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

}  // namespace

void print_rand_count_line(int g, int exon) {
    static constexpr char rand_line[] = "Counting rand exons in rand genome # ";
    print_count_line(rand_line, sizeof rand_line - 1, g, true, exon);
}

namespace {

int run(int argc, const char* const* argv, run_settings& s) {
    // 1-2. Random source and settings.
    init_random_seed();
    if (!start_run(argc, argv, s)) return status_ok;
    if (s.merge) {
        merge_parts(s);
        return status_ok;
    }
    // Several chains, or one chain of several: each chain has a seed of its own.
    const bool chains = s.chains > 1 || s.chain_given;
    const int64_t run_seed = s.seed_given ? s.seed : static_cast<int64_t>(std::time(nullptr));
    const std::vector<chain_plan> plan = chains ? plan_chains(s, run_seed) : std::vector<chain_plan>{};

    // 3, 5. Count and statistic tables; a part run holds its own genomes' tables only.
    const uint64_t cells = word_count(s.nmer_size) * cells_per_word;
    const uint64_t genomes = s.chain_given ? static_cast<uint64_t>(plan[0].genomes)
                             : s.num_random_genomes > 0 ? static_cast<uint64_t>(s.num_random_genomes)
                                                        : 0;
    std::vector<int32_t> nmer_count_real(cells);

    // 4, 6. Codon usage, the letter map and the exons. With -cec the one
    // pass over the exon file also counts the codons of every record, and
    // the measured table is written before the exons are reported.
    codon_usage_table codon_usage{};
    exon_store store;
    if (s.create_empirical_codon_usage) {
        codon_counts counts{};
        const exon_file_reading reading = read_exon_records(s, store, &counts);
        set_codon_usage(counts, s.codon_usage_filename, codon_usage);
        report_exon_file(s, store, reading);
    } else {
        read_codon_usage(s.codon_usage_filename, codon_usage);
        read_exon_file(s, store);
    }
    letter_map index_map{};
    fill_index_map(codon_usage, index_map);
    std::vector<int32_t> nmer_count_rand(genomes * cells);
    warn_other_letters(s, store);

    // 7. Context index over the real exons.
    context_index index;
    build_context_index(store, make_codon_group_map(codon_usage, index_map), index);

    // 8. Real counts.
    static constexpr char real_line[] = "Counting real exons, currently on exon # ";
    for (uint64_t k = 0; k < store.count(); ++k) {
        update_nmer_count(store.sequence(k), nmer_count_real.data(), s);
        print_count_line(real_line, sizeof real_line - 1, static_cast<int>(k), false, 0);
        std::fflush(stdout);
    }

    // 9. Shuffle set-up.
    const uint64_t N = store.length();
    const uint64_t per_round = switches_per_round(N);
    std::printf("iter: %i\n", static_cast<int>(N));

    // 10. The chain of randomised genomes, or several chains.
    if (chains) {
        for (const chain_plan& c : plan) print_chain_line(c, s.chains);
        run_chains(s, plan, make_codon_group_map(codon_usage, index_map), store, index,
                   nmer_count_rand.data(), s.chain_given ? plan[0].first_genome : 0);
        if (s.chain_given) {
            write_chain_part(s, plan[0], run_seed, store, nmer_count_real.data(),
                             nmer_count_rand.data());
            std::printf("finished everything\n");
            return status_ok;
        }
    } else {
        for (int g = 0; g < s.num_random_genomes; ++g) {
            shuffle_genome(g, s.random_switches, per_round, index, store);
            if (s.print_random_genomes) write_random_genome(s, store, g);
            for (uint64_t k = 0; k < store.count(); ++k) {
                update_nmer_count_rand(store.sequence(k), nmer_count_rand.data(), g, k, s);
                print_rand_count_line(g, static_cast<int>(k));
            }
        }
    }

    // 11-13. Statistics and result files.
    std::printf("finished updating nmer counts, now on to statistics\n");
    word_statistics stats;
    compute_word_statistics(nmer_count_real.data(), nmer_count_rand.data(), cells,
                            s.num_random_genomes, stats);
    write_result_files(s, nmer_count_real.data(), nmer_count_rand.data(), stats);

    // 14.
    std::printf("finished everything\n");
    return status_ok;
}

}  // namespace

bool start_run(int argc, const char* const* argv, run_settings& s) {
    set_default_settings(s);
    if (process_input_args(argc, argv, s) == scan_outcome::usage) return false;
    s.out_base = s.out_filename;
    compose_output_base_name(s);
    if (s.merge) return true;  // the merge reads part files and checks them itself
    check_settings(s);
    check_output_places(s);
    if (s.seed_given) seed_random_source(s.seed);
    return true;
}

int run_oligotally(int argc, const char* const* argv) {
    int status;
    run_settings s;
    try {
        status = run(argc, argv, s);
    } catch (const run_error& e) {
        std::printf("%s\n", e.what());
        status = e.status;
    } catch (const std::bad_alloc&) {
        std::printf("Error: not enough memory for this run (see -s, -r and the exon file's "
                    "size)\n");
        status = status_bad_settings;
    }
    if (std::fflush(stdout) != 0 && status == status_ok) status = status_file_error;
    return status;
}

}  // namespace oligotally
