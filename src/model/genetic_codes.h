// The NCBI genetic codes, built into the program: "-gc N" takes the groups
// of synonymous codons from code N instead of from a codon usage file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/codon_usage.h"

namespace oligotally {

struct genetic_code {
    int id;                   // NCBI's translation table number
    const char* name;
    const char* amino_acids;  // 64 symbols, codons in the order TTT TTC TTA TTG TCT ... GGG
    const char* by_context;   // codons that are stop or sense by context, blank-separated
};

// Tables 1 to 6, 9 to 16 and 21 to 33 (genetic_codes_table.cpp).
extern const std::array<genetic_code, 27> genetic_codes;

// The code with NCBI number id, nullptr when there is none.
const genetic_code* find_genetic_code(int64_t id);

// "1 to 6, 9 to 16 and 21 to 33": the numbers of the built-in codes.
std::string genetic_code_numbers();

// The groups of a code, laid out as the bundled codon usage table is: the
// twenty amino acids A C D E F G H I K L M N P Q R S T V W Y, then the stop
// group *, each with its codons in alphabetical order and equal
// frequencies. A codon that is stop or sense by context is listed in no
// group, so that it is never exchanged.
void genetic_code_groups(const genetic_code& code, codon_usage_table& table);

}  // namespace oligotally
