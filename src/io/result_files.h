// The files a run writes: the twenty result files and the randomised exon
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/exon_store.h"
#include "engine/word_statistics.h"
#include "model/settings.h"

namespace oligotally {

// What a field of a result file's word line holds.
enum class result_field : uint8_t {
    word,           // the word's letters
    real,           // its count in the real genome
    genome_counts,  // its count in each randomised genome, in genome order (G fields)
    p_value,        // b / G, b the genomes whose count is at least the real count
    mean,           // mean count in the randomised genomes
    std,            // their standard deviation
    z,              // (real - mean) / std
};

// A column of the word lines; the short layout's column header line is
// their names.
struct result_column {
    result_field field;
    std::string_view name;
};

// The word lines' columns in the order written: the short layout's (no
// genome counts) or the long layout's.
std::span<const result_column> result_file_columns(bool short_layout);

// The short layout's column header line, without its line end.
std::string result_file_column_header();

// The fields of a word line (the genome counts are G of them), and the place
// of the first field of f (not-found: npos).
size_t result_line_fields(bool short_layout, int G);
size_t result_field_place(bool short_layout, int G, result_field f);

// Writes the twenty result files out_filename + "_b_c", block b outer, class
// c inner, in the layout short_output selects. Throws run_error (status 1)
// when one cannot be created or written; files written before stay complete,
// the failed one is removed. Genome k's table is at nmer_count_rand +
// k * stride (0: the table's own size), as compute_word_statistics reads it.
void write_result_files(const run_settings& s, const int32_t* nmer_count_real,
                        const int32_t* nmer_count_rand, const word_statistics& stats,
                        uint64_t stride = 0);

// Randomised exon file of genome g (0-based): "%s_%i.fas" with g + 1.
std::string random_genome_file_name(const run_settings& s, int g);

// Appends every exon of randomised genome g (its letters laid out as the
// store's genome, the store's names) to the genome's randomised exon file as
// ">randomized exon:%s\n%s\n". Throws run_error (status 1) when the file
// cannot be opened or written; a failed append is cut back off the file.
void write_random_genome(const run_settings& s, const exon_store& store,
                         const std::vector<char>& letters, int g);

}  // namespace oligotally
