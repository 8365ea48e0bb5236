// Word counting by position block and frame class.
#include "engine/word_counts.h"

#include <cmath>

#include "model/word_codes.h"

namespace oligotally {

namespace {

void count_words(std::string_view exon, int32_t* table, int n, bool both, int64_t pb) {
    if (n < 0) return;  // no word code exists
    const int64_t L = static_cast<int64_t>(exon.size());
    if (L < n) return;

    // Middle window lo < i < hi, for exons of 3 blocks or more.
    const bool blocks = L >= 3 * pb;
    int64_t lo = 0, hi = 0;
    if (blocks) {
        const double x = static_cast<double>(L - 3 * pb) * 0.5;
        lo = pb + static_cast<int64_t>(std::ceil(x)) - 1;
        hi = L - pb - static_cast<int64_t>(std::floor(x));
    }

    auto count = [&](int64_t i, uint32_t code, uint32_t rc) {
        int b[2] = {0, -1};
        if (blocks) {
            if (i < pb) b[1] = 1;
            else if (i > L - pb - 1) b[1] = 3;
            else if (lo < i && i < hi) b[1] = 2;
        }
        const int frame = static_cast<int>(i % 3);
        const int c[3] = {0, frame + 1, frame == 0 ? -1 : 4};
        for (int bi = 0; bi < 2 && b[bi] >= 0; ++bi) {
            const uint64_t block = static_cast<uint64_t>(b[bi]);
            int32_t* w = table + cell_index(code, block, 0);
            int32_t* r = table + cell_index(rc, block, 0);
            for (int ci = 0; ci < 3 && c[ci] >= 0; ++ci) {
                ++w[c[ci]];
                if (both) ++r[c[ci]];
            }
        }
    };

    if (n == 0) {  // one empty word at every start 0 .. L
        for (int64_t i = 0; i <= L; ++i) count(i, 0, 0);
        return;
    }

    // Rolling codes of the forward word and its reverse complement; `run`
    // counts the A/C/G/T letters in a row, so a word holding any other byte
    // is skipped on both strands.
    const uint32_t mask = (n == 16) ? 0xffffffffu : ((1u << (2 * n)) - 1);
    const int top = 2 * (n - 1);
    uint32_t code = 0, rc = 0;
    int64_t run = 0;
    for (int64_t p = 0; p < L; ++p) {
        const int d = nt_digit(static_cast<unsigned char>(exon[static_cast<size_t>(p)]));
        if (d < 0) {
            run = 0;
            continue;
        }
        code = ((code << 2) | static_cast<uint32_t>(d)) & mask;
        rc = (rc >> 2) | (static_cast<uint32_t>(d ^ 1) << top);
        if (++run >= n) count(p - n + 1, code, rc);
    }
}

}  // namespace

void update_nmer_count(std::string_view exon, int32_t* table, const run_settings& s) {
    count_words(exon, table, s.nmer_size, s.reverse_complement != 0, s.positionblock);
}

count_layout make_count_layout(const std::vector<analysis>& analyses) {
    count_layout l;
    l.analyses = analyses;
    for (const analysis& a : analyses) {
        l.offset.push_back(l.cells);
        l.size.push_back(word_count(a.nmer_size) * cells_per_word);
        l.cells += l.size.back();
    }
    return l;
}

void count_analyses(std::string_view exon, int32_t* table, const count_layout& layout,
                    int32_t positionblock) {
    for (size_t a = 0; a < layout.analyses.size(); ++a)
        count_words(exon, table + layout.offset[a], layout.analyses[a].nmer_size,
                    layout.analyses[a].reverse_complement != 0, positionblock);
}

}  // namespace oligotally
