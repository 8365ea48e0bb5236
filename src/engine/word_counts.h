// Word counting by position block and frame class.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

// The count tables of a run's analyses, side by side: a genome's (or the
// real genome's) counters are the tables of its analyses one after the
// other, analysis a's at offset[a], `cells` counters in all.
struct count_layout {
    std::vector<analysis> analyses;
    std::vector<uint64_t> offset;  // per analysis: its table's first counter
    std::vector<uint64_t> size;    // per analysis: its table's counters, 4^n x 20
    uint64_t cells = 0;            // counters of all the analyses' tables
};
count_layout make_count_layout(const std::vector<analysis>& analyses);

// Counts every word of one exon into the tables of every analysis of the
// layout (table: layout.cells counters), as update_nmer_count counts each.
void count_analyses(std::string_view exon, int32_t* table, const count_layout& layout,
                    int32_t positionblock);

}  // namespace oligotally
