// Independent chains ("-chains K"): the G randomised genomes of a run made by
// K chains, each starting from the real genome with a seed of its own.
// Chain c makes a contiguous range of the global genome numbers (see
// chain_range), so the run's tables, statistics and files are those of one
// chain of genomes in global order, whichever thread or machine made them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/context_index.h"
#include "model/exon_store.h"
#include "model/coding_sequences.h"
#include "model/settings.h"
#include "engine/shuffle.h"

namespace oligotally {

// One chain of a run: its number, seed and range of genomes.
struct chain_plan {
    int32_t chain = 0;
    int64_t seed = 0;
    int32_t first_genome = 0;  // 0-based global number
    int32_t genomes = 0;
};

// The chains a run makes: all K of them, or only s.chain when "-chain" was
// given. run_seed is chain 0's seed.
std::vector<chain_plan> plan_chains(const run_settings& s, int64_t run_seed);

// Prints the line naming a chain, its seed and its genomes, e.g.
// "chain 1 of 3: seed 1386384010, randomised genomes 4 to 5".
void print_chain_line(const chain_plan& c, int32_t chains);

// Memory one running chain holds: its letters and its context index (as
// built for the real genome), room for the index's pool to be laid out
// afresh beside the old one, the codes of its genome before, and its
// thread's stack and malloc arena.
double chain_bytes(const context_index& index, uint64_t letters);

// How many of `wanted` chains can run at once when each holds chain_bytes
// and the run holds fixed_bytes besides: wanted when all fit in usable_bytes,
// fewer when not, 0 when not even one does.
int32_t chains_that_fit(int32_t wanted, double fixed_bytes, double chain_bytes,
                        double usable_bytes);

// The lines of the genomes that chains on several threads make, printed on
// one thread in global genome order: genome g's shuffle progress lines, then
// its "Counting rand exons" lines, as the single chain prints them. A chain
// keeps each genome's progress marks here while it makes the genome and says
// when the genome is counted; print_in_order prints every genome as soon as
// it and all genomes before it are done.
class genome_printer {
public:
    // quiet: the lines are waited for but not printed ("-quiet").
    genome_printer(int32_t first_genome, int32_t genomes, uint64_t exons, bool quiet = false);

    // Where the shuffle of genome g keeps its marks (only g's chain writes).
    std::vector<shuffle_mark>& marks(int32_t g) {
        return genomes_[static_cast<size_t>(g - first_)].marks;
    }
    // Printing starts at genome g (a resumed run): the genomes before it
    // were printed by the run that was stopped.
    void start_at(int32_t g) { start_ = static_cast<size_t>(g - first_); }
    // Genome g is counted: its lines may be printed.
    void done(int32_t g);
    // A chain failed: nothing more is printed once the genomes done before
    // the first missing one are.
    void stop();
    // Prints genome after genome in order until all are printed or stop()
    // was called and the next genome is not done; returns whether all were.
    bool print_in_order();

private:
    struct genome {
        std::vector<shuffle_mark> marks;
        bool done = false;
    };
    int32_t first_;
    size_t start_ = 0;
    uint64_t exons_;
    bool quiet_;
    std::vector<genome> genomes_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Writes the part file of the one chain of plan ("-chain"): s.out_base +
// ".part", identified by the checksums of the exon and codon usage files
// (with -genome, taken gives those of the coding sequences taken).
void write_chain_part(const run_settings& s, const chain_plan& chain, int64_t run_seed,
                      const exon_store& store, const int32_t* real, const int32_t* tables,
                      const cds_selection_summary* taken = nullptr);

}  // namespace oligotally
