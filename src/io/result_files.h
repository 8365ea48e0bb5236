// The files a run writes: the twenty result files and the randomised exon
// files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/exon_store.h"
#include "engine/word_statistics.h"
#include "model/settings.h"

namespace oligotally {

// Writes the twenty result files out_filename + "_b_c", block b outer, class
// c inner, in the layout short_output selects. Throws run_error (status 1)
// when one cannot be created or written; files written before stay complete,
// the failed one is removed.
void write_result_files(const run_settings& s, const int32_t* nmer_count_real,
                        const int32_t* nmer_count_rand, const word_statistics& stats);

// Randomised exon file of genome g (0-based): "%s_%i.fas" with g + 1.
std::string random_genome_file_name(const run_settings& s, int g);

// Appends every exon of randomised genome g (its letters laid out as the
// store's genome, the store's names) to the genome's randomised exon file as
// ">randomized exon:%s\n%s\n". Throws run_error (status 1) when the file
// cannot be opened or written; a failed append is cut back off the file.
void write_random_genome(const run_settings& s, const exon_store& store,
                         const std::vector<char>& letters, int g);

}  // namespace oligotally
