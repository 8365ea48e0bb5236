// The shuffle's rounds and its progress lines, out of the attempt loop's
// file so that the loop stays as small as it is.
#include "engine/shuffle_marks.h"

#include <cmath>
#include <cstdio>

namespace oligotally {

uint64_t switches_per_round(uint64_t N) {
    if (N == 0) return 0;
    const double n = static_cast<double>(N);
    return static_cast<uint64_t>(n * std::log(n));
}

void print_shuffle_mark(int g, const shuffle_mark& m) {
    std::printf("Processing Random Genome #%i, %i switches to go, %i rounds left.\n", g, m.to_go,
                m.rounds_left);
}

void note_shuffle_progress(int g, shuffle_mark m, std::vector<shuffle_mark>* marks,
                           std::atomic<uint64_t>* progress, uint64_t made, uint64_t& published) {
    if (marks != nullptr) marks->push_back(m);
    else print_shuffle_mark(g, m);
    if (progress != nullptr) {
        progress->fetch_add(made - published, std::memory_order_relaxed);
        published = made;
    }
}

}  // namespace oligotally
