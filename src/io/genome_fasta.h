// Genome FASTA files: the sequences an annotation's coordinates refer to.
//
// A genome beside its faidx index (NAME.fai, and for bgzip NAME.gzi, as
// samtools faidx writes them) is read through htslib's faidx, one named
// sequence at a time; any other FASTA, plain or gzip, is read whole, from
// the first record to the last, with htslib's FASTA parser. A sequence is
// named by the first word of its name line, as faidx names it. Letters are
// passed on as the file holds them (case kept).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oligotally {

// True when path has the index faidx reads it by.
bool genome_is_indexed(const std::string& path);

// Calls take(name, letters) once for each sequence of the genome at path
// whose name is in wanted: in the order of wanted for an indexed genome, in
// the file's order otherwise; a name the genome lacks is passed over (the
// caller sees which were never given). The letters stay valid during the
// call. Throws run_error (status 1) naming the file when it cannot be
// opened or read, holds no FASTA record, or (read whole) names two
// sequences alike.
void read_genome_sequences(const std::string& path, const std::vector<std::string>& wanted,
                           const std::function<void(const std::string&, std::string_view)>& take);

}  // namespace oligotally
