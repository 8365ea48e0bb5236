// Checkpoints: the state a run depends on, written atomically to a file, so
// that a stopped run continues from it and ends byte for byte like a run
// that was never stopped.
//
// The file holds, after a magic line and the format version, the run's
// identity (the exon file's and codon table's sizes and checksums and every
// setting, as name/value pairs), the size each randomised exon file had, and
// a list of chains; each chain holds its genome range and progress (genomes
// done, the round and attempts left of the genome in progress), its random
// source (generator state and stream position), every codon slot's code,
// every class list's members in list order, and the count tables of its
// finished genomes (and what the report records of them), and the shuffle
// progress lines of its genomes that a run of several chains prints later,
// in genome order. A chain that has not started holds no codon slot. A CRC-32 over
// everything before it ends the file. Numbers are little-endian.
#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oligotally.h"
#include "random.h"
#include "run.h"

namespace oligotally {

constexpr uint32_t checkpoint_version = 2;

// What identifies a run: name/value pairs in a fixed order.
using run_identity = std::vector<std::pair<std::string, std::string>>;

// A shuffle progress line of (global) genome `genome`.
struct saved_mark {
    int32_t genome = 0;
    shuffle_mark mark{};
};

// The saved state of one chain of randomised genomes.
struct chain_checkpoint {
    int32_t chain = 0;           // chain number
    int32_t first_genome = 0;    // global number (0-based) of its first genome
    int32_t genomes = 0;         // genomes it makes
    int32_t genomes_done = 0;    // finished: shuffled, written and counted
    int64_t round = 0;           // round of the genome in progress
    uint64_t countdown = 0;      // attempts left in that round
    random_source::state random;
    std::vector<uint8_t> codes;  // codon code of every codon slot (codon index order)
    // Class lists, one entry per non-empty class in increasing class number:
    // the class number and its member count; members, list after list.
    std::vector<std::pair<uint32_t, uint32_t>> lists;
    std::vector<uint32_t> members;
    std::vector<int32_t> counts;  // genomes_done count tables, one after the other
    // For the report: what the chain's shuffles did, and with -report the
    // diagnostics of its finished genomes and the codes of its last one.
    shuffle_tally tally;
    std::vector<genome_diagnostics> diagnostics;
    std::vector<uint8_t> previous_codes;
    // With several chains in one run: the shuffle progress lines of its
    // finished genomes and of the genome in progress so far.
    std::vector<saved_mark> marks;

    // A chain of several that had not started: it starts from the real genome.
    bool started() const { return !codes.empty(); }
};

struct checkpoint_data {
    run_identity identity;
    std::vector<int64_t> prg_sizes;  // per global genome: bytes of its -prg file, -1 none
    std::vector<chain_checkpoint> chains;
};

// The identity of a run with these settings on these inputs. `seed` is the
// seed the first chain starts from (the clock reading form); the checksums
// are those of the exon file and the codon usage file. Throws run_error
// (status 1) when an input file cannot be read.
run_identity make_run_identity(const run_settings& s, int64_t seed);

// Writes data to path atomically: to path + ".tmp" in the same directory,
// flushed and synced, then renamed over path, then the directory synced.
// Throws run_error (status 1, the file named) on any failure; path is then
// the previous checkpoint, untouched.
void write_checkpoint(const std::string& path, const checkpoint_data& data);

// Throws run_error (status 1, naming the file and its directory) unless
// checkpoints can be written beside path.
void check_checkpoint_directory(const std::string& path);

// A test hook: called after the temporary file is complete and synced and
// before it is renamed over the checkpoint.
extern void (*checkpoint_before_rename)(const std::string& temporary);

// Reads and verifies the checkpoint at path: size, magic, version, checksum,
// then every length against what is left. Throws run_error (status 2, the
// file named, what is wrong) when it does not verify.
checkpoint_data read_checkpoint(const std::string& path);

// Compares a checkpoint's identity with this run's; throws run_error
// (status 2) naming the file and the first setting or input that differs.
// A run without -seed takes the checkpoint's seed: "seed" is compared only
// when the run was given one.
void check_identity(const std::string& path, const run_identity& saved,
                    const run_identity& now, bool seed_given);

// The seed recorded in an identity.
int64_t identity_seed(const run_identity& id);

// ---------------------------------------------------------------- the index

// Copies every slot's code and every class list's members, in list order.
void save_class_lists(const context_index& index, chain_checkpoint& state);

// Puts codes and class lists into an index built over the real exons: the
// codes replace the slots' codes, every list is laid out again with its
// members in the saved order, and letters (the real genome, laid out as
// store.genome) are set from the codes. Throws run_error (status 2, naming path) unless the saved state
// fits the index: the same slots, every filed slot in exactly one list, the
// list of its class under the saved codes, each code of the slot's own
// amino-acid group, slots that never move unchanged.
void restore_class_lists(const std::string& path, const chain_checkpoint& state,
                         context_index& index, const exon_store& store,
                         std::vector<char>& letters);

// ---------------------------------------------------------------- stopping

// Set by SIGINT or SIGTERM (the signal's number) once stop handlers are in
// place; read by the shuffle at every attempt.
extern std::atomic<int> stop_signal;

// Installs handlers for SIGINT and SIGTERM. With checkpoints the first
// signal only sets stop_signal, so that the run can finish its attempt and
// write a checkpoint; without, it removes a result file being written (and
// cuts back an appended file) and ends the process as the signal would. A
// second signal always ends the process at once.
void install_stop_handlers(bool checkpoints);

// The exit status of a run stopped by signal sig: 128 + sig.
inline int stopped_status(int sig) { return 128 + sig; }

// "SIGINT", "SIGTERM".
const char* signal_name(int sig);

}  // namespace oligotally

namespace oligotally {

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
    size_t chain_count() const { return data_.chains.size(); }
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

// The single chain of a run with checkpoints (d.checkpoints), in three
// steps that run_chain takes. Before the chain: with -resume, puts the
// saved state into chain and the count tables and prints the "Resuming from
// checkpoint" line; otherwise writes a first checkpoint. Returns the genome
// to go on with.
int start_checkpointed_chain(run_data& d, chain_state& chain);

// Several chains on threads with checkpoints. Before the threads: with
// -resume, verifies every saved chain against the real genome's index,
// cuts the -prg files back, puts the finished genomes' tables in place,
// gives the printer the finished genomes' lines from the resume point on
// and prints the "Resuming from checkpoint" line; otherwise writes a first
// checkpoint.
void start_checkpointed_chains(run_data& d, genome_printer& printer);

// In chain i's thread, chain built over the real genome: puts chain i's
// saved state into it (when it had started) and returns the genome to go
// on with (the chain's end when it had finished).
int resume_chain(const run_data& d, size_t i, chain_state& chain);

// After a stop signal, once every thread has ended: the run's status and
// the one line that says so.
[[noreturn]] void stop_chains(const run_data& d);

// Thrown in a chain's thread once its checkpoint after a stop signal is
// written.
struct chain_stopped {};

// Genome g's shuffle (from the resumed place for the first one), with a
// checkpoint every d.settings.checkpoint_every seconds. marks: where the
// genome's progress lines are kept (several chains).
void shuffle_with_checkpoints(const run_data& d, chain_state& chain, int g,
                              std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress,
                              bool kept_marks = false);

// After genome g is written and counted: its checkpoint. kept_marks: its
// progress lines, kept to be printed later (several chains).
void checkpoint_genome(const run_data& d, chain_state& chain, int g,
                       const std::vector<shuffle_mark>* kept_marks = nullptr);

// After a stop signal the single chain's steps write its checkpoint and
// throw run_error with status 128 + the signal's number and the one line that
// says so; a chain of several writes its slot and throws chain_stopped.

}  // namespace oligotally
