// Independent chains: their plan, their run and their part files.

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "app/chains.h"
#include "app/count_lines.h"
#include "engine/seed_mixer.h"
#include "engine/word_counts.h"
#include "io/part_file.h"
#include "util/error.h"

namespace oligotally {

// Divides a run's randomised genomes among chains, estimates how many chains fit in memory, prints
// the genomes' lines in order and saves one chain's results to a part file. plan_chains makes the
// plans that print_chain_line shows and write_chain_part copies into its header. In
// genome_printer, a chain fills a genome's marks and then calls done, while print_in_order waits
// for each genome in turn. The done flags and stopped_ change under mutex_; the marks carry no
// lock of their own, so a chain must have finished writing them before it calls done.
std::vector<chain_plan> plan_chains(const run_settings& s, int64_t run_seed) {
    // Seeds are derived for all s.chains chains even when only one is kept, so a chain run by
    // itself has the seed it has in the whole run: with 3 chains and "-chain 1" the plan is one
    // entry with seeds[1].
    const std::vector<int64_t> seeds = chain_seeds(run_seed, s.chains);
    std::vector<chain_plan> plan;
    for (int32_t c = 0; c < s.chains; ++c) {
        if (s.chain_given && c != s.chain) continue;
        const auto [first, genomes] = chain_range(s.num_random_genomes, s.chains, c);
        plan.push_back({c, seeds[static_cast<size_t>(c)], first, genomes});
    }
    return plan;
}

void print_chain_line(const chain_plan& c, int32_t chains) {
    std::printf("chain %d of %d: seed %lld, ", c.chain, chains, static_cast<long long>(c.seed));
    if (c.genomes == 0) std::printf("no randomised genome\n");
    else if (c.genomes == 1) std::printf("randomised genome %d\n", c.first_genome + 1);
    else
        std::printf("randomised genomes %d to %d\n", c.first_genome + 1,
                    c.first_genome + c.genomes);
}

double chain_bytes(const context_index& ix, uint64_t letters) {
    // The pool twice: laying it out afresh holds the old one and the new.
    const double index = static_cast<double>(ix.bytes()) + static_cast<double>(ix.lists.pool_bytes());
    // The codes of the genome before (one byte per codon), for the report.
    const double previous_codes = static_cast<double>(letters) / 3;
    // The chain's thread: its stack, and the malloc arena the C library
    // reserves for a thread (address space that a limit on it counts).
    rlimit stack{};
    // An unlimited or unreadable stack limit counts as 8 MiB; the infinite value taken as a size
    // would make no chain fit.
    const double stack_bytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                   ? static_cast<double>(stack.rlim_cur)
                                   : 8.0 * 1048576;
    const double thread = stack_bytes + 64.0 * 1048576;
    return static_cast<double>(letters) + index + previous_codes + thread;
}

int32_t chains_that_fit(int32_t wanted, double fixed_bytes, double one_chain, double usable) {
    // This test comes first so that 0 means not even one chain fits.
    if (fixed_bytes + one_chain > usable) return 0;
    if (one_chain <= 0) return wanted;
    const double fit = std::floor((usable - fixed_bytes) / one_chain);
    // The comparison is made in double, so a quotient too large for int32_t is never cast. With
    // wanted 8, fixed 2, one chain 3 and usable 12, floor(10 / 3) lets 3 chains run.
    return fit >= wanted ? wanted : static_cast<int32_t>(fit);
}

// genomes_ gets its final size here, so the references that marks() hands to the chains stay valid
// while the printer works. A negative count gives an empty list.
genome_printer::genome_printer(int32_t first_genome, int32_t genomes, uint64_t exons, bool quiet)
    : first_(first_genome), exons_(exons), quiet_(quiet),
      genomes_(static_cast<size_t>(std::max(genomes, 0))) {}

void genome_printer::done(int32_t g) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the printer cannot miss the change between testing the flag
        // and going to sleep.
        genomes_[static_cast<size_t>(g - first_)].done = true;
    }
    changed_.notify_all();
}

void genome_printer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool genome_printer::print_in_order() {
    for (size_t i = start_; i < genomes_.size(); ++i) {
        genome& next = genomes_[i];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return next.done || stopped_; });
            // done is looked at before the stop matters: a genome that was finished when stop()
            // came is still printed, and only a missing one ends the loop.
            if (!next.done) return false;
        }
        const int g = first_ + static_cast<int>(i);
        if (!quiet_) {
            // Printed without the lock, so slow output does not hold up chains that call done.
            for (const shuffle_mark& m : next.marks) print_shuffle_mark(g, m);
            for (uint64_t k = 0; k < exons_; ++k) print_rand_count_line(g, static_cast<int>(k));
        }
        // The swap gives the memory back at once; clear() would keep the capacity of each printed
        // genome.
        std::vector<shuffle_mark>().swap(next.marks);
    }
    return true;
}

void write_chain_part(const run_settings& s, const chain_plan& chain, int64_t run_seed,
                      const exon_store& store, const int32_t* real, const int32_t* tables,
                      const cds_selection_summary* taken) {
    part_header h;
    if (genome_input(s) && taken != nullptr) {
        // The coding sequences taken from the genome: what the parts of one
        // run must share.
        h.exon_file_bytes = taken->taken_bytes;
        h.exon_file_crc = taken->taken_crc;
    } else {
        std::tie(h.exon_file_bytes, h.exon_file_crc) = file_checksum(s.fasta_filename);
    }
    // With -gc the groups come from the genetic code, not from a file.
    if (!s.codon_usage_filename.empty())
        std::tie(h.codon_file_bytes, h.codon_file_crc) = file_checksum(s.codon_usage_filename);
    h.empirical_codon_usage = s.create_empirical_codon_usage;
    h.genetic_code = static_cast<int32_t>(s.genetic_code);
    h.nmer_size = s.nmer_size;
    h.num_random_genomes = s.num_random_genomes;
    h.random_switches = s.random_switches;
    h.reverse_complement = s.reverse_complement;
    h.exons = static_cast<int64_t>(store.count());
    h.letters = store.length();
    h.run_seed = run_seed;
    h.chains = s.chains;
    h.chain = chain.chain;
    h.chain_seed = chain.seed;
    h.first_genome = chain.first_genome;
    h.genomes = chain.genomes;
    h.analyses = run_analyses(s);
    h.cells = make_count_layout(h.analyses).cells;
    h.burnin = s.burnin;
    h.attempts = s.attempts;
    // A part that needs nothing of version 2 is written as version 1, byte
    // for byte what builds before it wrote (and can merge).
    if (h.analyses.size() == 1 && h.burnin == 0 && h.attempts == 0) {
        h.version = 1;
        h.analyses.clear();
    }
    h.exon_file_name = exon_source_name(s);
    const std::string path = s.out_base + ".part";
    write_part_file(path, h, real, tables);
    std::printf("wrote part file %s\n", path.c_str());
}

}  // namespace oligotally
