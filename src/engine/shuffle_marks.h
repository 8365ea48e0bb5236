// The shuffle's rounds and its progress lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace oligotally {

// N x ln N truncated; 0 when N is 0.
uint64_t switches_per_round(uint64_t N);

// A progress line of the shuffle of genome g: "Processing Random Genome #g,
// <to_go> switches to go, <rounds_left> rounds left."
struct shuffle_mark {
    int32_t to_go;
    int32_t rounds_left;
};
void print_shuffle_mark(int g, const shuffle_mark& m);

// A progress line of genome g's shuffle, made every million attempts: kept
// in marks (a chain of several, printed later in genome order) or printed
// at once; the attempts made since the last line are added to progress.
// made: the attempts of this shuffle so far; published: those already added.
void note_shuffle_progress(int g, shuffle_mark m, std::vector<shuffle_mark>* marks,
                           std::atomic<uint64_t>* progress, uint64_t made, uint64_t& published);

}  // namespace oligotally
