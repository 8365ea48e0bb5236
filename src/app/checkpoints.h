// The checkpoints of a run: the resume policy (what a checkpoint must
// match, the -prg files cut back) and the chains' slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/chains.h"
#include "app/run.h"
#include "engine/chain_checkpoint.h"
#include "engine/shuffle.h"
#include "io/checkpoint_file.h"
#include "model/settings.h"

namespace oligotally {

// Throws run_error (status 1, naming the file and its directory) unless
// checkpoints can be written beside path.
void check_checkpoint_directory(const std::string& path);

// The checkpoints of a run: of its single chain (the run's only chain, or
// one chain of several with -chain c), or of several chains on threads, one
// slot each: the file, this run's identity, the state read back for -resume,
// and the sizes of the chains' -prg files at their last checkpoints.
class run_checkpoints {
public:
    // Checkpoints off when s has no -checkpoint. Otherwise makes this run's
    // identity (checksumming the inputs) and, with -resume, reads and
    // verifies the checkpoint file against it. Refuses (run_error, status 2)
    // an existing file without -resume, a missing one with -resume, and any
    // checkpoint that does not verify or is of another run. Writes nothing.
    run_checkpoints(const run_settings& s, int64_t seed_state, const std::vector<chain_plan>& plans);

    bool on() const { return !path_.empty(); }
    bool resuming() const { return resuming_; }
    const std::string& path() const { return path_; }
    // The saved chain i of the plan (valid when resuming).
    const chain_checkpoint& saved_chain(size_t i = 0) const { return data_.chains[i]; }
    // The chain (index in the plan) that makes global genome g.
    size_t chain_of(int g) const;
    // Genomes finished in all slots, and the first genome in genome order
    // that is not (the end of the run's genomes when all are).
    int32_t genomes_finished() const;
    int32_t resume_genome() const;

    // Resuming: checks every -prg file against the recorded sizes (a file
    // shorter than recorded is refused, status 2) and then cuts each back to
    // its recorded size (a file that did not exist is removed).
    void cut_back_random_genome_files(const run_settings& s);

    // After (global) genome g's -prg file was written (by g's chain's thread):
    // its size goes into the chain's next checkpoint.
    void random_genome_written(const run_settings& s, int g);

    // Writes a checkpoint with chain i's slot renewed: genomes_done finished
    // genomes of the chain (their tables at counts), the genome in progress
    // at pos. The chain's random source must have nothing drawn ahead.
    // Several chains may save at once: each renews its own slot, and the
    // file is written under a lock.
    void save(size_t i, const chain_state& chain, const int32_t* counts, uint64_t cells,
              int32_t genomes_done, const shuffle_position& pos);

    // Resuming, once saved chain i's count tables are copied to the run's
    // tables at `tables`: the slot's copy goes, and its checkpoints write
    // the tables from there.
    void tables_in_place(size_t i, const int32_t* tables);

    // Writes the checkpoint as it stands (before any chain of several has
    // started).
    void write_as_it_is();

    // Where chain i's genome in progress stands, when its next timed
    // checkpoint is due (monotonic seconds), and with several chains the
    // progress lines of its finished genomes. Only chain i's thread uses it.
    struct chain_place {
        shuffle_position position;
        double deadline = 0;
        std::vector<saved_mark> finished_marks;
        const std::vector<shuffle_mark>* current_marks = nullptr;  // the genome in progress
        int32_t current_genome = 0;
        chain_checkpoint scratch;  // the slot being made
    };
    chain_place& place(size_t i) { return places_[i]; }
    // Single chain: its place.
    shuffle_position& position() { return places_.front().position; }
    double& deadline() { return places_.front().deadline; }

private:
    std::string path_;
    int first_genome_ = 0;  // the first chain's first genome (global number)
    bool resuming_ = false;
    checkpoint_data data_;
    std::vector<int64_t> written_sizes_;  // per genome: its -prg file's size once written
    std::vector<chain_place> places_;
    std::vector<int32_t> chain_ends_;  // per chain: its end (global genome number)
    std::mutex mutex_;
};

}  // namespace oligotally
