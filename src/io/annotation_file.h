// Genome annotations: the coding parts of the transcripts of a GFF3 or GTF
// file (plain or gzip), as coordinates on the genome's sequences.
//
// Format. GFF3 and GTF are told apart by content: a "##gff-version 3" line,
// or the first feature line's attributes (key=value: GFF3; key "value";:
// GTF). Lines beginning with "#" are comments; in GFF3 a "##FASTA" line ends
// the features. Every other non-blank line is a feature of 9 tab-separated
// columns: seqid, source, type, start, end (1-based, inclusive, start <=
// end), score, strand, phase, attributes.
//
// Transcripts. A CDS line belongs to the transcript its GFF3 Parent names
// (to each of several), or to the one of its GTF transcript_id; a GFF3 CDS
// without a Parent is a transcript of its own, named by its ID (by
// seqid:start-end without one), as prodigal writes them. A GTF stop_codon
// line adds its letters to its transcript (unless a CDS of it holds them
// already). A transcript's gene is its GFF3 feature's Parent (none: a gene
// of its own), or its GTF gene_id. It is canonical when its feature, or any
// of its CDS lines, carries the tag Ensembl_canonical or MANE_Select.
//
// Refused, naming the file, the line and the reason (status 1): a line that
// is no feature line, a coordinate that is no number, start after end, a
// CDS without strand + or - or without phase 0, 1 or 2, a GTF CDS without
// transcript_id, a transcript's CDS on two sequences or on both strands, two
// CDS of a transcript that overlap, a file that cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oligotally {

enum class annotation_format { gff3, gtf };

// One stretch of a coding sequence on the genome.
struct cds_segment {
    uint64_t start = 0, end = 0;  // 1-based, inclusive
    uint64_t line = 0;            // the annotation's line
    bool stop_codon = false;      // a GTF stop_codon feature
};

struct annotated_transcript {
    std::string id;
    std::string gene;      // empty: a gene of its own
    std::string seqid;
    char strand = '+';
    bool canonical = false;
    uint64_t first_line = 0;  // its first CDS line
    int phase = 0;            // of its 5' CDS: letters before the first codon
    // In transcript order: ascending on +, descending on - (stop codon last).
    std::vector<cds_segment> segments;
};

struct annotation {
    annotation_format format = annotation_format::gff3;
    // In the order of their first CDS line.
    std::vector<annotated_transcript> transcripts;
};

// Reads path. Throws run_error (status 1) as above.
annotation read_annotation(const std::string& path);

const char* annotation_format_name(annotation_format f);  // "GFF3", "GTF"

}  // namespace oligotally
