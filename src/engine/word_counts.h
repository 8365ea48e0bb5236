// Word counting by position block and frame class.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/settings.h"

namespace oligotally {

// A count table holds 4^n words x 4 position blocks x 5 frame classes of
// 32-bit counters.
constexpr uint64_t blocks_per_word = 4;
constexpr uint64_t classes_per_block = 5;
constexpr uint64_t cells_per_word = blocks_per_word * classes_per_block;

// Cell of word code `word`, block `block` (0..3) and class `cls` (0..4) in a
// count or statistic table.
// That is (word * 4 + block) * 5 + cls.
constexpr uint64_t cell_index(uint64_t word, uint64_t block, uint64_t cls) {
    return word * cells_per_word + block * classes_per_block + cls;
}

// Counts every word of one exon into table (4^n words x 4 blocks x 5
// classes). Words holding a letter other than A, C, G, T are not counted, on
// either strand.
void update_nmer_count(std::string_view exon, int32_t* table, const run_settings& s);

}  // namespace oligotally
