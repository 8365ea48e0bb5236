// Coding sequences from the files users download: a genome with its
// annotation, or a CDS FASTA whose name lines name each record's gene; and
// the CDS file a run writes of what it took (-write-cds).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/annotation_file.h"
#include "model/coding_sequences.h"
#include "model/exon_store.h"

namespace oligotally {

// The coding sequence of every transcript of the annotation, in the order
// of its first CDS line: its CDS joined in transcript order (on the minus
// strand reverse-complemented, the last segment first), the GTF stop codon
// included, the letters before the first codon of a 5' partial CDS (its
// phase) left out. Named ">" and the transcript's ID. Throws run_error
// (status 1) for the annotation's and the genome's faults (annotation_file.h,
// genome_fasta.h), and, naming the seqid and the annotation's line, for a
// seqid the genome lacks or a CDS beyond the end of its sequence (the
// earliest line of either).
std::vector<coding_sequence> coding_sequences_of_genome(const std::string& genome_path,
                                                        const std::string& annotation_path,
                                                        annotation_format* format = nullptr);

// The gene a CDS FASTA name line names, empty for none: Ensembl's
// "gene:ID", NCBI's "[locus_tag=...]" (else "[gene=...]"), GENCODE's second
// |-separated field of the first word.
std::string gene_of_name_line(std::string_view name_line);

// GENCODE's "CDS:a-b" field of the first word (1-based, inclusive) as
// offsets [first, last) of the record; false when there is none or it does
// not fit a sequence of `length` letters.
bool gencode_cds_range(std::string_view name_line, size_t length, size_t& first, size_t& last);

// The records of the store as coding sequences, named by their first word;
// with genes, each with the gene its name line names, cut to the CDS range
// of a GENCODE name line.
std::vector<coding_sequence> coding_sequences_of_store(const exon_store& store, bool genes);

// Writes the sequences `kept` of `all` as FASTA to path (the name line,
// then the sequence on one line), through an output file. Throws run_error
// (status 1) naming the file when it cannot be written.
void write_cds_file(const std::string& path, const std::vector<coding_sequence>& all,
                    const std::vector<size_t>& kept);

}  // namespace oligotally
