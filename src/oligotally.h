// oligotally: counts every nucleotide word of length n in a set of exons, by
// position block and frame class, and compares the counts with those of
// randomised genomes made by exchanging synonymous codons that sit between the
// same two flanking codons.
//
// A run moves once through fixed phases (run_oligotally): settings, codon
// usage, exon store, codon context index, real word counts, the chain of
// randomised genomes (shuffle, then count), statistics, result files.
// Everything the program prints goes to standard output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "huge_pages.h"

// ---------------------------------------------------------------- errors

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

// ---------------------------------------------------------------- settings

// The run settings: built-in initial values, written only at start-up.
struct run_settings {
    int32_t nmer_size = 0;             // "-s": word length n
    int32_t num_random_genomes = 0;    // "-r": randomised genomes G
    int64_t random_switches = 0;       // "-rs": shuffle rounds per genome
    int64_t numOfExons = 0;            // "-numExons": records to read
    int64_t maxExonLength = 0;         // "-maxExon": longest line accepted
    int32_t reverse_complement = 0;    // "-rc": non-zero counts both strands
    int32_t short_output = 1;          // "-lo" (inverted): 1 short layout
    int32_t create_empirical_codon_usage = 0;  // "-cec"
    int32_t print_random_genomes = 0;  // set by "-prg"
    int32_t positionblock = 50;        // length of the start/middle/end blocks
    std::string fasta_filename;        // "-i": the exon file
    std::string codon_usage_filename;  // "-cuf": the codon usage file
    std::string out_filename;          // "-f": result base name (then suffixed)
    std::string random_genome_filename;  // "-prg": randomised exon base name

    bool numOfExons_given = false;     // "-numExons" took a value
    bool maxExonLength_given = false;  // "-maxExon" took a value
    bool seed_given = false;           // "-seed" took a value
    int64_t seed = 0;                  // "-seed": the clock reading to use
    bool usage_printed = false;        // "-h" printed the usage text, its last line still open
};

// The usage text printed by "-h" (no final newline).
extern const char* const usage_text;

// Sets the three defaults the run sequence sets before parsing: n = 6,
// G = 20, 3 rounds.
void set_default_settings(run_settings& s);

// Scans the argument vector exactly as the run's option parser does (options
// are whole arguments; the values of "-s", "-numExons" and "-maxExon" are
// examined again as options; a missing value prints its error line and ends
// the scan; "-h" prints the usage text and ends the scan). Returns 0.
int process_input_args(int argc, const char* const* argv, run_settings& s);

// Appends "_RESULTS_", n and "_DNA_CODE" (reverse_complement exactly 1) or
// "_RNA_CODE" to out_filename.
void compose_output_base_name(run_settings& s);

// Bytes the count and statistic tables of these settings need.
double table_bytes_needed(const run_settings& s);

// Refuses settings a run cannot use (throws run_error, status 2): no exon
// file, no codon usage file, n above 15, tables beyond this machine's memory.
void check_settings(const run_settings& s);

// Number of word codes, 4^n truncated (0 for negative n).
uint64_t word_count(int n);

// Lenient base-10 reading of an option value: leading white space, a sign,
// digits; stops at the first other byte; no digits reads as 0.
int64_t parse_lenient_int64(const char* text);
int32_t parse_lenient_int32(const char* text);  // low 32 bits of the above

// ---------------------------------------------------------------- exon store

// All exons laid end to end in file order: exon k holds the genome positions
// start(k) .. cum(k) - 1. Sequences are folded to upper case (a, c, g, t only).
struct exon_store {
    std::vector<char> genome;                          // N letters
    std::vector<uint64_t> real_exon_lengths_cumulative;  // cum(k)
    std::vector<char> names;                           // name lines, end to end
    std::vector<uint64_t> name_ends;                   // end of name k in names
    uint64_t exons_with_other_letters = 0;  // exons holding a non-ACGT byte
    uint64_t exons_with_carriage_returns = 0;

    uint64_t count() const { return real_exon_lengths_cumulative.size(); }
    uint64_t length() const { return genome.size(); }  // N
    uint64_t start(uint64_t k) const {
        return k == 0 ? 0 : real_exon_lengths_cumulative[k - 1];
    }
    std::string_view sequence(uint64_t k) const {
        return {genome.data() + start(k), real_exon_lengths_cumulative[k] - start(k)};
    }
    std::string_view name(uint64_t k) const {
        uint64_t b = k == 0 ? 0 : name_ends[k - 1];
        return {names.data() + b, name_ends[k] - b};
    }
    // Appends one record; the sequence is folded and scanned for other letters.
    void add(std::string_view name_line, std::string_view sequence_line);
};

// Reads the exon file named by fasta_filename into store, printing the
// header line and one "Reading in fasta file" line per record. Where
// "-numExons" or "-maxExon" was not given, the value is taken from the file
// first and written into s. Throws run_error (status 1) when the file cannot
// be opened or read, holds fewer records than numOfExons, has a name line
// without a sequence line or a line longer than maxExonLength, or gives no
// letters at all.
void read_exon_file(run_settings& s, exon_store& store);

// Prints the one warning line for exons holding letters other than A, C, G,
// T (nothing for valid input).
void warn_other_letters(const run_settings& s, const exon_store& store);

// ---------------------------------------------------------------- genetic code

// 21 groups of synonymous codons with their frequencies (room for 22).
struct codon_usage_table {
    char aa_letter[22];
    double freq[22][6];
    char codon[22][6][4];
    int num_codons[22];
};

constexpr int amino_acid_groups = 21;

// index_map: group symbol (a character code) -> group index 0..20.
using letter_map = std::array<int32_t, 1000>;

// Group index of each codon code 0..63 (A/C/G/T codons), -1 when no group
// lists the codon. Same result as nt2aa followed by index_map.
using codon_group_map = std::array<int8_t, 64>;

// Reads 21 groups from the codon usage file at path into table, as formatted
// fields: the group header "%c %d" (symbol, codon count) and per codon
// "%s %lf"; white space after each is skipped, unreadable fields keep the
// table's content. Throws run_error (status 1) when the file cannot be
// opened ("could not open codon_usage_filename"), or a group has more than 6
// codons, a codon is not exactly 3 characters, or a symbol is not a graphic
// 7-bit character.
void read_codon_usage(const std::string& path, codon_usage_table& table);

// Sets index_map[aa_letter[g]] = g for g = 0..20 in order: a symbol shared by
// two groups maps to the later one.
void fill_index_map(const codon_usage_table& table, letter_map& index_map);

// Translates every whole codon of nt (terminated) into aa[k]: the symbol of
// the last group listing it; an unlisted codon leaves aa[k] untouched.
void nt2aa(const codon_usage_table& table, const char* nt, char* aa);

// The codon -> group lookup used by the index and the shuffle.
codon_group_map make_codon_group_map(const codon_usage_table& table,
                                     const letter_map& index_map);

// Counts every whole codon of every sequence line of the exon file (codon at
// offset o counted when o + 3 <= L; codons holding other letters than A, C,
// G, T are not counted), then calls set_codon_usage.
void generate_codon_usage(const std::string& fasta_path,
                          const std::string& template_path,
                          codon_usage_table& table);

// Reads the template codon usage file, replaces each codon's frequency by its
// share of the counted codons of its group (a group with no counted codon
// gets NaN), writes the result to template_path + "_EMPIRICAL" in the
// canonical layout ("%c %d\n", then "%s\t%lf\n" per codon) and leaves it in
// table. Throws run_error (status 1) on any file error; a partly written
// output file is removed.
void set_codon_usage(const std::array<int64_t, 64>& counts,
                     const std::string& template_path, codon_usage_table& table);

// ---------------------------------------------------------------- context index

// Every inner codon slot (offset o >= 3 in its exon, next codon whole, all
// nine letters A/C/G/T, codon listed by the table) is filed under its context
// class: group * 4096 + word code of the previous codon followed by the next.
// Slots are keyed by codon index = genome position / 3; their one-byte
// records hold the codon codes, so the shuffle exchanges codes and reads
// classes without touching the letters, and the flags tell which slots may
// move, so no exon lookup is needed per attempt.
//
// A class list keeps its order (the partner of a switch is picked by its
// place in it): a member leaves by clearing its bit in `live`, and joins at
// the end of its block; the partner is found by counting set bits. A block
// whose holes fill it is laid out again, so every operation costs about the
// same however long the list (long runs of one codon make lists of
// thousands).
struct context_index {
    static constexpr uint8_t code_mask = 0x3f;  // codon code of the slot
    static constexpr uint8_t filed_bit = 0x40;  // filed in a class
    static constexpr uint8_t drawable_bit = 0x80;  // filed, position % 3 == 0
    static constexpr uint32_t class_count = amino_acid_groups * 4096;

    // A class list lives in a block of pool places: members in list order,
    // with holes where members left, until the block is laid out afresh.
    struct class_list {
        uint32_t begin = 0;  // first place of the block in pool
        uint32_t len = 0;    // places used: members and holes
        uint32_t cap = 0;    // places in the block
        uint32_t size = 0;   // members
        uint32_t version = 0;  // changes whenever the list does
    };

    uint64_t N = 0;                 // genome length
    template <class T>
    using table = std::vector<T, huge_page_allocator<T>>;
    table<uint8_t> slot;            // per codon index: code and flags
    table<uint32_t> place;          // per codon index: a filed slot's place in its block
    table<class_list> classes;      // class_count lists
    table<uint32_t> pool;           // member genome positions, block by block
    table<uint64_t> live;           // one bit per pool place: a member is there
    static constexpr int span_bits = 9;  // live_count counts spans of 512 places
    table<uint16_t> live_count;     // members in each span of the pool
    uint64_t pool_used = 0;
    codon_group_map group_of_codon{};

    // Pool place of member j (0-based, j < size) of list cl.
    uint64_t place_of_member(const class_list& cl, uint32_t j) const;

    uint32_t class_of(uint64_t key) const {
        return static_cast<uint32_t>(group_of_codon[slot[key] & code_mask]) * 4096u +
               (static_cast<uint32_t>(slot[key - 1] & code_mask) << 6) +
               (slot[key + 1] & code_mask);
    }
    // Members of class (group, context) in list order.
    std::vector<uint64_t> members(int group, int context) const;
    uint32_t count(int group, int context) const {
        return classes[static_cast<uint32_t>(group) * 4096u + static_cast<uint32_t>(context)].size;
    }
};

// Classifies the slot at offset (>= 3) of exon `exon` from its letters:
// context = str2num over the previous and the next codon (six letters,
// fewer at the exon's end), group = index_map of the codon's translation (a
// zero cell when no group lists it).
void getContextNmerAndAA(int32_t& context, int32_t& group, const exon_store& store,
                         uint64_t exon, uint64_t offset,
                         const codon_usage_table& table, const letter_map& index_map);

// Files every inner slot of the store, exon by exon and by offset.
void build_context_index(const exon_store& store, const codon_group_map& groups,
                         context_index& index);

// Takes member position q out of class cls, keeping the order of the others.
void remove_from_class(context_index& index, uint32_t cls, uint32_t q);

// Appends member position q at the end of class cls.
void append_to_class(context_index& index, uint32_t cls, uint32_t q);

// N x ln N truncated; 0 when N is 0.
uint64_t switches_per_round(uint64_t N);

// Runs `rounds` rounds of `per_round` switch attempts on the index, drawing
// from the process-wide random stream, then writes the exchanged codons back
// into store.genome. Prints the progress line for genome g every 1,000,000
// attempts left.
void shuffle_genome(int g, int64_t rounds, uint64_t per_round,
                    context_index& index, exon_store& store);

// ---------------------------------------------------------------- word counts

// A count table: cell (word * 4 + block) * 5 + class, 32-bit counters.
constexpr uint64_t cells_per_word = 20;

// Counts every word of one exon into table (4^n words x 4 blocks x 5
// classes). Words holding a letter other than A, C, G, T are not counted, on
// either strand.
void update_nmer_count(std::string_view exon, int32_t* table, const run_settings& s);

// Counts one exon of randomised genome g into its table in nmer_count_rand
// (tables of word_count(n) * 20 cells, one after the other).
void update_nmer_count_rand(std::string_view exon, int32_t* nmer_count_rand,
                            int g, uint64_t exon_number, const run_settings& s);

// Randomised exon file of genome g (0-based): "%s_%i.fas" with g + 1.
std::string random_genome_file_name(const run_settings& s, int g);

// Appends every exon of the store to genome g's randomised exon file as
// ">randomized exon:%s\n%s\n". Throws run_error (status 1) when the file
// cannot be opened or written; a failed append is cut back off the file.
void write_random_genome(const run_settings& s, const exon_store& store, int g);

// ---------------------------------------------------------------- result files

// Writes the twenty result files out_filename + "_b_c", block b outer, class
// c inner, in the layout short_output selects. Throws run_error (status 1)
// when one cannot be created or written; files written before stay complete,
// the failed one is removed.
void write_result_files(const run_settings& s, const int32_t* nmer_count_real,
                        const int32_t* nmer_count_rand, const struct word_statistics& stats);

// ---------------------------------------------------------------- the run

// One whole run on the argument vector; returns the exit status.
int run_oligotally(int argc, const char* const* argv);

