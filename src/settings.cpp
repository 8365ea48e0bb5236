// Command line and run settings.
#include "settings.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "word_counts.h"

namespace oligotally {

const char* const usage_text =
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

// Sets just these three fields and leaves the others as they are. It has to run before
// process_input_args, or it would overwrite the values of -s, -r and -rs.
void set_default_settings(run_settings& s) {
    s.nmer_size = 6;
    s.num_random_genomes = 20;
    s.random_switches = 3;
}

// Text without leading digits gives 0, so a mistyped number is not reported here; "12abc" gives
// 12.
int64_t parse_lenient_int64(const char* text) {
    // strtoll skips leading white space, takes a sign and digits, stops at
    // the first other byte and saturates on overflow, exactly like atol.
    return std::strtoll(text, nullptr, 10);
}

// Keeps the low 32 bits of the 64-bit value, so a number out of range wraps instead of saturating:
// "4294967302" (2^32 + 6) gives 6. The steps through unsigned types make the narrowing a plain cut
// of the upper bits.
int32_t parse_lenient_int32(const char* text) {
    return static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint64_t>(parse_lenient_int64(text))));
}

namespace {

// Compares the whole string, so -r, -rs and -rc, or -chain and -chains, can't be taken for one
// another whatever the order of the tests.
bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

void missing_value(const char* what) {
    std::printf("Error :need to correct %s flag\n", what);
}

}  // namespace

// Walks the arguments once, writing each value straight into s, so a repeated option keeps its
// last value, except that -merge adds to its list. Arguments that match no option are skipped,
// which also takes care of a program name in argv[0]. The result is 0 on every path; the usage
// text is signalled through usage_printed.
int process_input_args(int argc, const char* const* argv, run_settings& s) {
    int i = 0;
    while (i < argc) {
        // The values of these three are looked at again by the tests after
        // them: "-s -h" sets n to 0 and then prints the usage text.
        if (is(argv[i], "-s")) {
            // Steps onto the value. If there is none, the comma expression prints the message and
            // then yields 0, which ends the parsing with the settings read so far left in s. The
            // other options with a value do the same.
            if (++i >= argc) return missing_value("-s <num>"), 0;
            s.nmer_size = parse_lenient_int32(argv[i]);
        }
        if (is(argv[i], "-numExons")) {
            if (++i >= argc) return missing_value("-numExons <num>"), 0;
            s.numOfExons = parse_lenient_int32(argv[i]);
            s.numOfExons_given = true;
        }
        if (is(argv[i], "-maxExon")) {
            if (++i >= argc) return missing_value("-maxExon <num>"), 0;
            s.maxExonLength = parse_lenient_int32(argv[i]);
            s.maxExonLength_given = true;
        }
        // Read afresh here because the three tests above may have moved i on to a value. After "-s
        // 8" this is "8", which matches no option, and the step at the end of the loop passes it.
        const char* arg = argv[i];
        if (is(arg, "-rs")) {
            if (++i >= argc) return missing_value("-rs <num>"), 0;
            s.random_switches = parse_lenient_int32(argv[i]);
        } else if (is(arg, "-i")) {
            if (++i >= argc) return missing_value("-i <num>"), 0;
            s.fasta_filename = argv[i];
        } else if (is(arg, "-cuf")) {
            if (++i >= argc) return missing_value("-cuf <codon usage file>"), 0;
            s.codon_usage_filename = argv[i];
        } else if (is(arg, "-f")) {
            if (++i >= argc) return missing_value("-f <output file name>"), 0;
            s.out_filename = argv[i];
        } else if (is(arg, "-h")) {
            std::fputs(usage_text, stdout);
            s.usage_printed = true;
            return 0;
        } else if (is(arg, "-r")) {
            if (++i >= argc) return missing_value("-r <num>"), 0;
            s.num_random_genomes = parse_lenient_int32(argv[i]);
        } else if (is(arg, "-lo")) {
            if (++i >= argc) return missing_value("-lo <num>"), 0;
            // Any non-zero number turns the short output off; text that isn't a number parses as 0
            // and so keeps it on.
            s.short_output = parse_lenient_int32(argv[i]) == 0;
        } else if (is(arg, "-rc")) {
            if (++i >= argc) return missing_value("-rc <num>"), 0;
            s.reverse_complement = parse_lenient_int32(argv[i]);
        } else if (is(arg, "-cec")) {
            // A switch without a value: a number after it is passed over as an unknown argument.
            s.create_empirical_codon_usage = true;
        } else if (is(arg, "-prg")) {
            if (++i >= argc) return missing_value("-prg <num>"), 0;
            s.random_genome_filename = argv[i];
            s.print_random_genomes = true;
        } else if (is(arg, "-chains")) {
            if (++i >= argc) return missing_value("-chains <num>"), 0;
            s.chains = parse_lenient_int32(argv[i]);
        } else if (is(arg, "-chain")) {
            if (++i >= argc) return missing_value("-chain <num>"), 0;
            s.chain = parse_lenient_int32(argv[i]);
            s.chain_given = true;
        } else if (is(arg, "-threads")) {
            if (++i >= argc) return missing_value("-threads <num>"), 0;
            s.threads = parse_lenient_int32(argv[i]);
            s.threads_given = true;
        } else if (is(arg, "-merge")) {
            // The part files: every argument up to the next one that begins
            // with '-' (name a part beginning with '-' as ./-name).
            s.merge = true;
            while (i + 1 < argc && argv[i + 1][0] != '-') s.merge_parts.push_back(argv[++i]);
        } else if (is(arg, "-seed")) {
            if (++i >= argc) return missing_value("-seed <num>"), 0;
            s.seed = parse_lenient_int64(argv[i]);
            // Lets check_settings tell an explicit seed of 0 from no seed at all.
            s.seed_given = true;
        }
        ++i;
    }
    return 0;
}

// Appends to out_filename in place, so it must run once, after parsing has settled n and the
// strand choice. With "out", n 6 and reverse_complement 0 the name becomes
// "out_RESULTS_6_RNA_CODE"; every value other than 1 gets that ending.
void compose_output_base_name(run_settings& s) {
    s.out_filename += "_RESULTS_";
    s.out_filename += std::to_string(s.nmer_size);
    s.out_filename += s.reverse_complement == 1 ? "_DNA_CODE" : "_RNA_CODE";
}

// Computes 4 to the power n as a shift by two bits per letter: n = 6 gives 1 << 12 = 4096, and n =
// 0 gives 1. The shift has to stay below 64, so n may be at most 31.
uint64_t word_count(int n) {
    if (n < 0) return 0;
    return uint64_t{1} << (2 * n);
}

// Works in double, so large settings give a large estimate instead of an integer overflow.
double table_bytes_needed(const run_settings& s) {
    // Real counts, G genome tables, four statistic tables and the word
    // strings; the exon store and the index grow with the genome and are
    // small beside these for any n worth running.
    const double words = s.nmer_size < 0 ? 0.0 : std::ldexp(1.0, 2 * s.nmer_size);
    const double cells = words * static_cast<double>(cells_per_word);
    const double genomes = s.num_random_genomes > 0 ? s.num_random_genomes : 0;
    if (s.chain_given) {
        // A part run holds its own chain's genomes and makes no statistics.
        const int32_t chains = std::max(s.chains, 1);
        // Rounds up to the largest share a chain can have: 20 genomes over 3 chains are 6.67,
        // counted as 7.
        const double own = std::ceil(genomes / chains);
        return cells * 4.0 * (1.0 + own);
    }
    // Counts take 4 bytes a cell and statistics 8; each word string takes its letters plus one
    // byte. With n = 6 and 20 genomes that is 84 + 32 = 116 bytes a cell, plus 4096 * 7 bytes of
    // strings.
    return cells * 4.0 * (1.0 + genomes) + cells * 8.0 * 4.0 +
           words * (s.nmer_size > 0 ? s.nmer_size + 1.0 : 1.0);
}

std::string human_bytes(double bytes) {
    char buf[64];
    if (bytes >= 1024.0 * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / (1024.0 * 1024));
    return buf;
}

// Starts from the installed physical memory, not what is free at the moment, and lowers it to the
// process's soft limits on address space and data where those are set. A limit that can't be read
// is ignored.
double usable_memory() {
    double usable = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                    static_cast<double>(sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            usable = std::min(usable, static_cast<double>(lim.rlim_cur));
    }
    return usable;
}

// Throws at the first rule broken, so one message is shown even if several settings are bad. The
// memory check comes last, when n is known to be at most 15 and chains at least 1.
void check_settings(const run_settings& s) {
    if (s.fasta_filename.empty())
        throw run_error(status_bad_settings,
                        "Error: no exon file given: name it with -i <fasta file>");
    if (s.codon_usage_filename.empty())
        throw run_error(status_bad_settings,
                        "Error: no codon usage file given: name it with -cuf <codon usage "
                        "file> (with -cec it is the template of the empirical table)");
    if (s.nmer_size > 15)
        throw run_error(status_bad_settings,
                        "Error: -s " + std::to_string(s.nmer_size) +
                            " is too long: word codes hold at most 15 letters");
    if (s.chains < 1)
        throw run_error(status_bad_settings, "Error: -chains " + std::to_string(s.chains) +
                                                 ": a run has at least one chain");
    if (s.chain_given) {
        if (s.chain < 0 || s.chain >= s.chains)
            throw run_error(status_bad_settings,
                            "Error: -chain " + std::to_string(s.chain) +
                                " is not a chain of -chains " + std::to_string(s.chains) +
                                " (chains are numbered 0 to " + std::to_string(s.chains - 1) + ")");
        if (!s.seed_given)
            throw run_error(status_bad_settings,
                            "Error: -chain needs -seed T: the parts of a run must share its seed");
        // Looks at out_base because out_filename is never empty once compose_output_base_name has
        // added its suffix. out_base must therefore be filled in before this check.
        if (s.out_base.empty())
            throw run_error(status_bad_settings,
                            "Error: -chain needs -f BASE: the chain's part file is BASE.part");
    }
    // Tested only when -threads was given; otherwise the value in s is left unjudged.
    if (s.threads_given && s.threads < 1)
        throw run_error(status_bad_settings, "Error: -threads " + std::to_string(s.threads) +
                                                 ": a run needs at least one thread");
    check_table_memory(s);
}

// Refuses the run before the tables are allocated; a need exactly equal to the limit still passes.
void check_table_memory(const run_settings& s) {
    const double need = table_bytes_needed(s);
    const double have = usable_memory();
    if (need > have)
        throw run_error(status_bad_settings,
                        "Error: the count and statistic tables for -s " +
                            std::to_string(s.nmer_size) + " and -r " +
                            std::to_string(s.num_random_genomes) + " need " +
                            human_bytes(need) + ", more than the " + human_bytes(have) +
                            " of memory this run may use");
}

}  // namespace oligotally
