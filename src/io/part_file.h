// Part files: what one chain of a run contributes, so that the chains of a
// run can be made on different machines and merged into the run's result
// files afterwards.
//
// A part file is binary, integers little-endian:
//
//   offset  bytes  field
//        0      8  "OLIGPART"
//        8      4  format version (2; version 1 is read too)
//       12      4  header bytes H: offset 0 up to and including the header checksum
//       16      8  exon file: size in bytes (with -genome: of the coding
//                  sequences taken, as name and sequence lines)
//       24      4  exon file: CRC-32 of its bytes (with -genome: of those lines)
//       28      8  codon usage file (the template with -cec): size in bytes (0 with -gc)
//       36      4  codon usage file: CRC-32 of its bytes (0 with -gc)
//       40      4  -cec given (0 or 1)
//       44      4  -gc: the NCBI genetic code giving the codon groups (0: the codon usage file)
//       48      4  n (-s) of the first analysis
//       52      4  G (-r)
//       56      8  rounds (-rs)
//       64      4  -rc of the first analysis
//       68      8  exon records read
//       76      8  letters N of the genome
//       84      8  the run's seed (chain 0's)
//       92      4  chains K
//       96      4  this part's chain c
//      100      8  this chain's seed
//      108      4  the chain's first genome (0-based global number)
//      112      4  the chain's genomes
//      116      8  counters per genome: the tables of all analyses, sum of 4^n x 20
//      124      8  -burnin: rounds before the chain's first genome (0: none)
//      132      8  -attempts: switch attempts per genome in place of -rs rounds (0: -rs)
//      140      4  analyses A
//      144     8A  each analysis: n (4), -rc (4)
//   144+8A      4  length L of the exon file's name
//   148+8A      L  the exon file's name as given with -i, or -genome's (the results' "infile=")
// 148+8A+L      4  CRC-32 of the header's bytes before it
//        H         counts: the real genome's counters, then each of the chain's
//                  genomes' counters in genome order; a genome's counters are
//                  its analyses' count tables one after the other, each 4^n x 20
//                  signed 32-bit counters in the order of the count tables
//      end-4      4  CRC-32 of the counts
//
// Version 1 ends its header after offset 124 with L, the name and the
// checksum, and holds one analysis (the n and -rc above), no burn-in and no
// attempt count; a part that needs no more is written as version 1.
//
// CRC-32 is zlib's (the one of gzip and PNG).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/settings.h"

namespace oligotally {

struct part_header {
    static constexpr uint32_t current_version = 2;
    static constexpr uint32_t oldest_version = 1;

    uint32_t version = current_version;
    uint64_t exon_file_bytes = 0;
    uint32_t exon_file_crc = 0;
    uint64_t codon_file_bytes = 0;
    uint32_t codon_file_crc = 0;
    int32_t empirical_codon_usage = 0;
    int32_t genetic_code = 0;
    int32_t nmer_size = 0;
    int32_t num_random_genomes = 0;
    int64_t random_switches = 0;
    int32_t reverse_complement = 0;
    int64_t exons = 0;
    uint64_t letters = 0;
    int64_t run_seed = 0;
    int32_t chains = 1;
    int32_t chain = 0;
    int64_t chain_seed = 0;
    int32_t first_genome = 0;
    int32_t genomes = 0;
    uint64_t cells = 0;
    int64_t burnin = 0;
    int64_t attempts = 0;
    // The analyses, in the order of their tables; empty: the one of
    // nmer_size and reverse_complement.
    std::vector<analysis> analyses;
    std::string exon_file_name;

    // The analyses of the part: its list, or its one analysis.
    std::vector<analysis> part_analyses() const;

    // Bytes of the header, of the counts, and of the whole file.
    uint64_t header_bytes() const {
        if (version == 1) return 132 + exon_file_name.size();
        return 152 + 8 * part_analyses().size() + exon_file_name.size();
    }
    uint64_t count_bytes() const {
        return (1 + static_cast<uint64_t>(genomes)) * cells * sizeof(int32_t);
    }
    uint64_t file_bytes() const { return header_bytes() + count_bytes() + 4; }

    // The fields that must agree between the parts of one run, by name, with
    // their values as text: everything but the chain's own number, seed and
    // genome range.
    std::vector<std::pair<const char*, std::string>> run_fields() const;
};

// CRC-32 (zlib's) of size bytes at data, continuing from crc (0 to start).
uint32_t crc_update(uint32_t crc, const void* data, uint64_t size);

// Size and CRC-32 of a whole file. Throws run_error (status 1) naming the
// file when it cannot be opened or read.
std::pair<uint64_t, uint32_t> file_checksum(const std::string& path);

// The genomes chain c of K makes out of G: the first G mod K chains make
// ceil(G / K), the others floor(G / K), in order, chain 0 from genome 0 on.
// A negative G makes none. Returns (first genome, genomes).
std::pair<int32_t, int32_t> chain_range(int32_t G, int32_t chains, int32_t chain);

// Writes a part file: the header, the real counts (h.cells counters) and the
// chain's genome tables (h.genomes tables of h.cells counters, one after the
// other). Throws run_error (status 1) when the file cannot be created or
// written; a part that failed is removed.
void write_part_file(const std::string& path, const part_header& h, const int32_t* real,
                     const int32_t* genomes);

// Reads and checks the header of a part file. Throws run_error naming the
// file: status 1 when it cannot be opened or read, is not a part file, or its
// header checksum does not match; status 2 for another format version.
part_header read_part_header(const std::string& path);

// Refuses (run_error, status 1, naming the file and the field) a header
// holding a value no run writes (read_part_header calls it).
void check_part_ranges(const std::string& path, const part_header& h);

// Refuses (run_error, status 1, naming the file, the table and the cell) a
// table of n counts holding a count below 0 or above twice the part's
// letters; genome is the table's (global, from 0) genome, -1 for the real
// counts (read_part_counts calls it).
void check_part_counts(const std::string& path, const part_header& h, const int32_t* counts, uint64_t n,
                       int32_t genome);

// Refuses (run_error, status 1, naming the file) a part file that is shorter
// or longer than its header h says.
void check_part_size(const std::string& path, const part_header& h);

// Reads the counts of a part whose header is h: the real counts into real
// (h.cells counters) and the genome tables into genomes (h.genomes x h.cells
// counters). Throws run_error (status 1) naming the file when it cannot be
// read, is shorter or longer than its header says, or the checksum of its
// counts does not match.
void read_part_counts(const std::string& path, const part_header& h, int32_t* real,
                      int32_t* genomes);

}  // namespace oligotally
