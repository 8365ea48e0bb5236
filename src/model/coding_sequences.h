// Coding sequences before they become exons: the checks a coding sequence
// must pass (-cds-check) and the choice of one transcript per gene
// (-transcripts, -one-per-gene), with the tally of what was read, kept and
// dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/codon_usage.h"

namespace oligotally {

// One transcript's coding sequence, in the order it was read.
struct coding_sequence {
    std::string id;        // the transcript's ID (the record's first word with -i)
    std::string gene;      // its gene; empty: a gene of its own
    std::string name;      // the exon record's name line (">" and the ID, or the line as read)
    std::string sequence;  // the letters, 5' to 3'
    bool canonical = false;  // tagged Ensembl_canonical or MANE_Select
};

enum class cds_check_mode { none, standard, strict };
enum class transcript_choice { longest, all, canonical };

// Why a coding sequence was dropped; `other_isoform` is the choice of
// another transcript of its gene. The order is that of the summary.
enum class cds_fault { none, partial_codon, bad_letter, internal_stop, no_start, no_stop, other_isoform };
constexpr int cds_fault_kinds = 7;

// What the summary and the report call each reason ("not a whole number of
// codons", ...).
const char* cds_fault_text(cds_fault f);

// The codons that start and stop a coding sequence, by codon code (A = 0,
// T = 1, G = 2, C = 3, first letter most significant, as word codes are).
struct codon_rules {
    std::array<bool, 64> start{};
    std::array<bool, 64> stop{};           // a stop codon wherever it stands
    std::array<bool, 64> final_stop{};     // also the codons that stop only by context
};

// The start codons of NCBI genetic code id, one symbol per codon in NCBI's
// order TTT TTC TTA TTG TCT ... GGG ('M' a start); nullptr for no such code
// (genetic_code_starts.cpp, generated).
const char* genetic_code_starts(int id);

// The rules of NCBI genetic code id (one of the built-in codes).
codon_rules genetic_code_rules(int id);
// Without -gc: the start codon ATG, and the stop codons of the table's stop
// group "*" (TAA, TAG, TGA when it has none).
codon_rules codon_table_rules(const codon_usage_table& table);

// Why a coding sequence fails the checks of `mode` (cds_fault::none when it
// passes). standard: no whole number of codons, a stop codon before the
// last codon, a byte that is no nucleotide code (A C G T U N R Y S W K M B D
// H V, either case); strict also: no start codon first, no stop codon last.
cds_fault check_coding_sequence(std::string_view sequence, cds_check_mode mode, const codon_rules& rules);

// What the checks and the choice did.
struct cds_selection_summary {
    static constexpr size_t names_kept = 3;  // the first few names of each reason
    uint64_t transcripts = 0, genes = 0;       // read
    uint64_t kept = 0, genes_kept = 0;
    std::array<uint64_t, cds_fault_kinds> dropped{};
    std::array<std::vector<std::string>, cds_fault_kinds> first_dropped;
    // The sequences taken as name and sequence lines (upper case): their
    // bytes and CRC-32, which the parts of one run share.
    uint64_t taken_bytes = 0;
    uint32_t taken_crc = 0;
};

// The sequences kept, as indices into `all` in their order there: those
// that pass the checks, then, unless choice is `all`, one per gene: the
// longest (the first in `all` on a tie); with `canonical` the first tagged
// one of the gene, else the longest. A transcript without a gene is a gene
// of its own.
std::vector<size_t> select_coding_sequences(const std::vector<coding_sequence>& all, cds_check_mode mode,
                                            transcript_choice choice, const codon_rules& rules,
                                            cds_selection_summary& summary);

// The summary as one line: "coding sequences: T transcripts of G genes
// read, K kept (of H genes); dropped: ..." (the reasons with their counts
// and first names, or "none dropped").
std::string cds_summary_line(const cds_selection_summary& summary);

// The letters reverse-complemented, IUPAC codes and case kept (U as T);
// other bytes stay as they are.
void reverse_complement_in_place(std::string& letters);

}  // namespace oligotally
