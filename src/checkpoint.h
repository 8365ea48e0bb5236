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
// finished genomes (and what the report records of them). A CRC-32 over
// everything before it ends the file. Numbers are little-endian.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oligotally.h"
#include "random.h"
#include "run.h"

namespace oligotally {

constexpr uint32_t checkpoint_version = 1;

// What identifies a run: name/value pairs in a fixed order.
using run_identity = std::vector<std::pair<std::string, std::string>>;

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

// The checkpoints of a run of a single chain (the run's only chain, or one
// chain of several with -chain c): the file, this run's identity, the state
// read back for -resume, and the sizes of the chain's -prg files at the last
// checkpoint.
class run_checkpoints {
public:
    // Checkpoints off when s has no -checkpoint. Otherwise makes this run's
    // identity (checksumming the inputs) and, with -resume, reads and
    // verifies the checkpoint file against it. Refuses (run_error, status 2)
    // an existing file without -resume, a missing one with -resume, and any
    // checkpoint that does not verify or is of another run. Writes nothing.
    run_checkpoints(const run_settings& s, int64_t seed_state, const chain_plan& plan);

    bool on() const { return !path_.empty(); }
    bool resuming() const { return resuming_; }
    const std::string& path() const { return path_; }
    // The saved chain (valid when resuming).
    const chain_checkpoint& saved_chain() const { return data_.chains.front(); }

    // Resuming: checks every -prg file against the recorded sizes (a file
    // shorter than recorded is refused, status 2) and then cuts each back to
    // its recorded size (a file that did not exist is removed).
    void cut_back_random_genome_files(const run_settings& s);

    // After (global) genome g's -prg file was written.
    void random_genome_written(const run_settings& s, int g);

    // Writes a checkpoint of the chain: genomes_done finished genomes of the
    // chain (their tables at counts), the genome in progress at pos. The chain's random
    // source must have nothing drawn ahead.
    void save(const chain_state& chain, const int32_t* counts, uint64_t cells,
              int32_t genomes_done, const shuffle_position& pos);

    // Where the chain's genome in progress stands, and when the next timed
    // checkpoint is due (monotonic seconds).
    shuffle_position position;
    double deadline = 0;

private:
    std::string path_;
    int first_genome_ = 0;  // the chain's first genome (global number)
    bool resuming_ = false;
    checkpoint_data data_;
};

// The single chain of a run with checkpoints (d.checkpoints), in three
// steps that run_chain takes. Before the chain: with -resume, puts the
// saved state into chain and the count tables and prints the "Resuming from
// checkpoint" line; otherwise writes a first checkpoint. Returns the genome
// to go on with.
int start_checkpointed_chain(run_data& d, chain_state& chain);

// Genome g's shuffle (from the resumed place for the first one), with a
// checkpoint every d.settings.checkpoint_every seconds.
void shuffle_with_checkpoints(const run_data& d, chain_state& chain, int g,
                              std::vector<shuffle_mark>* marks, std::atomic<uint64_t>* progress);

// After genome g is written and counted: its checkpoint.
void checkpoint_genome(const run_data& d, chain_state& chain, int g);

// After a stop signal each of them writes its checkpoint and throws
// run_error with status 128 + the signal's number and the one line that says
// so.

}  // namespace oligotally
