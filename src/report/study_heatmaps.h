// The drawings of a study's page and what they draw from: each sample's z,
// q and marks per table, the words a heatmap shows, the heatmaps and the
// dendrogram of the samples, and the numbers and words as the page writes
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/study.h"
#include "report/study_clustering.h"

namespace oligotally::study_page {

// Tables per sample: 4 position blocks times 5 frame classes.
constexpr int tables = 20;

// What the page keeps of a sample: z and q of every word of every table
// (table outer, word inner).
struct sample_values {
    std::vector<double> z, q;
    std::vector<uint8_t> marks;  // mark_q, mark_z: where the word is significant in the sample
    bool q_known[tables] = {};
    uint64_t significant[tables] = {};
};

// A heatmap cell's marks: the word's empirical q (q or q_lower) below 0.05
// in the sample, and its z-based q (q_z_upper or q_z_lower) below 0.05.
constexpr uint8_t mark_q = 1, mark_z = 2;

// A number by a printf format.
std::string fmt(const char* f, double v);
// A z for the page: a real minus sign, "n/a" when unknown.
std::string z_text(double z);
// The word of a code, n letters.
std::string word_text(uint32_t code, int n);
// A number with one decimal, as the drawings place things.
std::string num1(double v);

// The words of one table that its heatmap shows: finite z in every sample,
// the largest variance of z across the samples first (ties by word code),
// at most study_heatmap_words; then ordered by their mean z, highest first.
// finite_in_all is set to how many words have a finite z in every sample.
std::vector<uint32_t> varying_words(const std::vector<sample_values>& v, size_t table, uint64_t words,
                                    uint64_t& finite_in_all);

// The heatmap of one table: the samples in `order` as rows, `words` as
// columns, coloured by z and marked where significant; `what` names the
// table in the drawing's label.
void heatmap(std::string& o, const std::vector<study_sample>& samples, const std::vector<sample_values>& v,
             const std::vector<size_t>& order, const std::vector<uint32_t>& words, size_t table,
             uint64_t word_count_n, int n, const std::string& what);

// The dendrogram of the samples: leaves at the bottom in `order`, merge
// heights upward.
void dendrogram_plot(std::string& o, const std::vector<study_sample>& samples, const dendrogram& d);

}  // namespace oligotally::study_page
