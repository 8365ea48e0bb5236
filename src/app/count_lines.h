// The "Counting ..." lines a run prints for every exon it counts.
#pragma once

namespace oligotally {

// Prints "Counting real exons, currently on exon # k".
void print_real_count_line(int exon);

// Prints "Counting rand exons in rand genome # g, currently on exon # k".
void print_rand_count_line(int g, int exon);

}  // namespace oligotally
