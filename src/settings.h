// Run settings: the command line, the defaults, the checks a run makes
// before it allocates anything, and the error a run ends with.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oligotally {

// A run that cannot go on. The message is printed on standard output as one
// line; status is the exit status: 1 for a file that cannot be opened, read
// or written, 2 for unusable settings.
struct run_error : std::runtime_error {
    int status;
    run_error(int exit_status, const std::string& message)
        : std::runtime_error(message), status(exit_status) {}
};

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_file_error = 1;
constexpr int status_bad_settings = 2;

// The run settings: built-in initial values, written only at start-up.
struct run_settings {
    int32_t nmer_size = 0;             // "-s": word length n
    int32_t num_random_genomes = 0;    // "-r": randomised genomes G
    int64_t random_switches = 0;       // "-rs": shuffle rounds per genome
    int64_t numOfExons = 0;            // "-numExons": records to read
    int64_t maxExonLength = 0;         // "-maxExon": longest line accepted
    int32_t reverse_complement = 0;    // "-rc": non-zero counts both strands
    bool short_output = true;          // "-lo" (inverted): the short layout
    bool create_empirical_codon_usage = false;  // "-cec"
    bool print_random_genomes = false;  // set by "-prg"
    int32_t positionblock = 50;        // length of the start/middle/end blocks
    std::string fasta_filename;        // "-i": the exon file
    std::string codon_usage_filename;  // "-cuf": the codon usage file
    std::string out_filename;          // "-f": result base name (then suffixed)
    std::string random_genome_filename;  // "-prg": randomised exon base name

    bool numOfExons_given = false;     // "-numExons" took a value
    bool maxExonLength_given = false;  // "-maxExon" took a value
    bool seed_given = false;           // "-seed" took a value
    int64_t seed = 0;                  // "-seed": the clock reading to use
    int32_t genetic_code = 0;          // "-gc": NCBI genetic code N (0: groups from -cuf)
    bool usage_requested = false;      // "-h", "-help" or "--help" stood as an option

    int32_t chains = 1;                // "-chains": independent chains K
    int32_t chain = 0;                 // "-chain": run only this chain, write its part
    bool chain_given = false;          // "-chain" took a value
    int32_t threads = 0;               // "-threads": threads in all (0: one per core)
    bool threads_given = false;        // "-threads" took a value
    bool merge = false;                // "-merge": merge part files
    std::vector<std::string> merge_parts;  // the part files named after "-merge"
    std::string out_base;              // "-f" as given, before compose_output_base_name
    std::string report_filename;       // "-report": the HTML report (and its .tsv)
    std::string report_from;           // "-from": result base name to report on, instead of a run
    bool progress = false;             // "-progress": the progress line even when stderr is no terminal
    bool quiet = false;                // "-quiet": no per-record, per-exon or shuffle lines

    std::string checkpoint_filename;   // "-checkpoint": checkpoints on, written here
    int32_t checkpoint_every = 600;    // "-checkpoint-every": seconds between checkpoints in a genome
    bool checkpoint_every_given = false;
    bool resume = false;               // "-resume": continue from the checkpoint

    int64_t burnin = 0;                // "-burnin": rounds before each chain's first genome
    int64_t attempts = 0;              // "-attempts": switch attempts per genome in place of -rs rounds (0: -rs)
};

// The usage text printed by "-h" (no final newline).
extern const char* const usage_text;

// Sets the three defaults the run sequence sets before parsing: n = 6,
// G = 20, 3 rounds.
void set_default_settings(run_settings& s);

// One option of the command line. The scan looks arguments up in a table of
// these; an option is one whole argument, matched byte for byte.
struct option_row {
    enum value_kind {
        flag,    // takes no value
        text,    // takes the next argument, whatever it holds
        number,  // takes the next argument as a whole number from min to max
        words,   // takes every following argument that does not begin with '-'
    };
    const char* name;
    value_kind kind;
    int64_t min;
    int64_t max;
    // The value's place holder in the missing-value line
    // "Error :need to correct <name> <placeholder> flag".
    const char* placeholder;
    // Applies the option: text is the value (nullptr for a flag, and for
    // the first call of a words option, which is then called once per
    // word); number is the value of a number option.
    void (*apply)(run_settings& s, const char* text, int64_t number);
};

// The option table, and the row of an argument (nullptr when it is none).
const std::vector<option_row>& option_table();
const option_row* find_option(std::string_view argument);

// The known option closest to an unknown argument (a different case, a
// prefix of it, or a near miss), nullptr when none is close.
const option_row* closest_option(std::string_view argument);

enum class scan_outcome {
    run,    // the settings are read; the run goes on
    usage,  // the usage text was printed; the run ends with status 0
};

// Scans the argument vector after the invocation name. Every value is
// checked when it is taken; a value is never examined again as an option.
// "-h" ("-help", "--help") anywhere an option may stand prints the usage
// text and wins over everything else on the command line. Otherwise the
// first unknown option, stray argument, missing or unusable value is
// thrown as run_error (status 2) after the whole vector is scanned, and
// nothing else is done.
scan_outcome process_input_args(int argc, const char* const* argv, run_settings& s);

// Appends "_RESULTS_", n and "_DNA_CODE" (reverse_complement exactly 1) or
// "_RNA_CODE" to out_filename.
void compose_output_base_name(run_settings& s);

// Bytes the count and statistic tables of these settings need.
double table_bytes_needed(const run_settings& s);

// Refuses settings a run cannot use (throws run_error, status 2): no exon
// file, no codon usage file, n above 15, tables beyond this machine's memory.
void check_settings(const run_settings& s);

// Memory a run may use: the physical memory, or less under a limit on the
// address space or the data segment.
double usable_memory();

// A size in bytes as "%.1f MiB" or "%.1f GiB".
std::string human_bytes(double bytes);

// Refuses (run_error, status 2) a run whose count and statistic tables need
// more memory than this machine lets the run use.
void check_table_memory(const run_settings& s);

// Number of word codes, 4^n truncated (0 for negative n).
uint64_t word_count(int n);

// Checks, before any input is read, that the directories the run will
// write into exist and can be written: the result files', the randomised
// exon files' (-prg) and the empirical codon usage file's (-cec). Throws
// run_error (status 1) with the message the failed open would give.
// Creates nothing.
void check_output_places(const run_settings& s);

// The file -cec writes: the codon usage file's name followed by
// "_EMPIRICAL"; with -gc N, beside the result files: the -f value followed
// by "_gc<N>_EMPIRICAL".
std::string empirical_file_name(const run_settings& s);

}  // namespace oligotally
