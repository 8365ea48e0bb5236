// The usage text "-h" prints, exactly as users have always seen it (it has no
// final newline): the one copy the tests compare the tool's with.
#pragma once

#include <string>

namespace support {

inline const std::string usage_text =
    "usage : oligotally\n"
    " -i [fasta file(chr4_NT.fasta)]\n"
    " -s [nmer_size(8)]\n"
    " -r [number of randomized genomes(1000)]\n"
    "-cuf [codon usage file (human.cu)\n"
    " -f [output filename(input_RES)]\n"
    " -rc [score reverse complement(0 - only forward, 1 - both forward and reverse, 2 - only "
    "reverse)\n"
    " -lo (0 - output only mean,std,pval - default, 1 - output full random array)]\n"
    " -cec [create empirical codonusage - default 0]]";

}  // namespace support
