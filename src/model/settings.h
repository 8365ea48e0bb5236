// Run settings: what the command line sets, as plain data, and the names
// derived from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oligotally {

// One analysis of a run: the words of one length counted on one or both
// strands. Each analysis has its own count tables, statistics and twenty
// result files; all of a run's analyses count the same randomised genomes.
struct analysis {
    int32_t nmer_size = 0;           // word length n
    int32_t reverse_complement = 0;  // "-rc" value: non-zero counts both strands
    bool operator==(const analysis&) const = default;
};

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
    bool usage_requested = false;      // "-h" or "-help" stood as an option
    bool help_requested = false;       // "--help": every option, grouped by task
    bool man_requested = false;        // "--man": the manual page in roff
    bool version_requested = false;    // "--version"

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
    bool compare = false;              // "-compare": a study of several samples' result files
    std::vector<std::string> compare_bases;  // the result base names named after "-compare"
    bool progress = false;             // "-progress": the progress line even when stderr is no terminal
    bool quiet = false;                // "-quiet": no per-record, per-exon or shuffle lines

    std::string checkpoint_filename;   // "-checkpoint": checkpoints on, written here
    int32_t checkpoint_every = 600;    // "-checkpoint-every": seconds between checkpoints in a genome
    bool checkpoint_every_given = false;
    bool resume = false;               // "-resume": continue from the checkpoint

    int64_t burnin = 0;                // "-burnin": rounds before each chain's first genome
    int64_t attempts = 0;              // "-attempts": switch attempts per genome in place of -rs rounds (0: -rs)
    // "-serial": Besag and Clifford's serial construction; the real genome at
    // a uniformly drawn place of each chain (app/chain_runner.h).
    bool serial = false;

    // Coding sequences from a genome and its annotation, and their choice.
    std::string genome_filename;       // "-genome": the genome FASTA (in place of -i)
    std::string annotation_filename;   // "-annotation": its GFF3 or GTF
    std::string transcripts;           // "-transcripts": longest, all or canonical (empty: not given)
    std::string cds_check;             // "-cds-check": default, strict or none (empty: not given)
    bool one_per_gene = false;         // "-one-per-gene": with -i, the longest CDS of each gene
    std::string write_cds_filename;    // "-write-cds": the coding sequences taken, as FASTA

    // "-s" and "-rc" as lists: the word lengths and strand values named, in
    // the order given (empty: the single value above). set_analyses makes
    // the run's analyses from them.
    std::vector<int32_t> word_lengths;
    std::vector<int32_t> strand_values;
    // The run's analyses, word length outer and strand value inner, both in
    // increasing order; nmer_size and reverse_complement are those of the
    // first. One analysis for a single -s and -rc.
    std::vector<analysis> analyses;
};


// Sets the three defaults the run sequence sets before parsing: n = 6,
// G = 20, 3 rounds.
void set_default_settings(run_settings& s);

// Appends "_RESULTS_", n and "_DNA_CODE" (reverse_complement exactly 1) or
// "_RNA_CODE" to out_filename.
void compose_output_base_name(run_settings& s);

// The run's coding sequences come from -genome and -annotation, not -i.
inline bool genome_input(const run_settings& s) { return !s.genome_filename.empty() || !s.annotation_filename.empty(); }

// The coding sequences are chosen or checked before the run takes them
// (-genome, -one-per-gene or -cds-check).
inline bool cds_choice(const run_settings& s) {
    return genome_input(s) || s.one_per_gene || !s.cds_check.empty();
}

// The coding sequences pass through the choice (cds_choice), or are written
// out as taken (-write-cds).
inline bool cds_selection(const run_settings& s) { return cds_choice(s) || !s.write_cds_filename.empty(); }

// The name the results give the input ("infile="): the -i file, or the
// genome.
inline const std::string& exon_source_name(const run_settings& s) {
    return genome_input(s) ? s.genome_filename : s.fasta_filename;
}

// Fills s.analyses from the lists of -s and -rc (or their single values)
// and sets nmer_size and reverse_complement to the first analysis's.
void set_analyses(run_settings& s);

// The analyses a run with these settings makes: s.analyses when it holds
// several, else the one of s.nmer_size and s.reverse_complement (which
// settings made by hand may have set alone).
std::vector<analysis> run_analyses(const run_settings& s);

// The settings of analysis a of a run: s with a's word length and strand
// value, and out_filename composed from out_base for a.
run_settings analysis_settings(const run_settings& s, const analysis& a);

// "-s" and "-rc" of a run as text: the single value, or the list of its
// analyses' distinct values joined by commas ("4,6,8", "0,1").
std::string word_lengths_text(const run_settings& s);
std::string strands_text(const run_settings& s);

// An analysis's name in its result files' names: "<n>_RNA_CODE" or
// "<n>_DNA_CODE" (strand value exactly 1).
std::string analysis_name(const analysis& a);

// Number of word codes, 4^n truncated (0 for negative n).
uint64_t word_count(int n);

// The file -cec writes: the codon usage file's name followed by
// "_EMPIRICAL"; with -gc N, beside the result files: the -f value followed
// by "_gc<N>_EMPIRICAL".
std::string empirical_file_name(const run_settings& s);

}  // namespace oligotally
