// oligotally: counts every nucleotide word of length n in a set of exons, by
// position block and frame class, and compares the counts with those of
// randomised genomes made by exchanging synonymous codons that sit between the
// same two flanking codons.
//
// A run moves once through fixed phases (run_phases in run.h): settings,
// inputs (codon usage and exons), codon context index, real word counts, the
// chains of randomised genomes (shuffle, then count), statistics, result
// files. Everything the program prints goes to standard output.
//
// The module's headers, one per concern:
//   settings.h       run settings, the command line, run_error
//   exon_store.h     the exon store and the one pass over the exon file
//   record_reader.h  records from a file or standard input, plain or gzip
//   codon_usage.h    the codon usage table and the empirical codon usage
//   class_lists.h    order-keeping lists of the members of each class
//   context_index.h  every inner codon slot filed under its context class
//   shuffle.h        the context-preserving codon shuffle
//   word_counts.h    count tables and word counting
//   result_files.h   the result files and the randomised exon files
//   run.h            the whole run, phase by phase, and a chain's state
//   record_reader.h  the one reader of exon files (plain, gzip, standard input)
//   genetic_codes.h  the NCBI genetic codes built in ("-gc")
//   chains.h         several chains: their plan and their part file
//   part_file.h      part files and the merge
#pragma once

#include "chains.h"
#include "class_lists.h"
#include "codon_usage.h"
#include "context_index.h"
#include "exon_store.h"
#include "genetic_codes.h"
#include "part_file.h"
#include "record_reader.h"
#include "result_files.h"
#include "run.h"
#include "settings.h"
#include "shuffle.h"
#include "word_counts.h"
