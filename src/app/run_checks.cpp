// Checks a run makes before it allocates anything or reads any input: the
// settings' consistency, the memory its tables need, the places it writes.
#include "app/run_checks.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/cds_inputs.h"
#include "engine/word_counts.h"
#include "io/result_files.h"
#include "model/genetic_codes.h"
#include "report/report.h"
#include "util/error.h"
#include "util/paths.h"
#include "util/terminal.h"
#include "util/text.h"

namespace oligotally {

namespace {

std::vector<analysis> analyses_of(const run_settings& s) { return run_analyses(s); }

double words_of(const analysis& a) {
    return a.nmer_size < 0 ? 0.0 : std::ldexp(1.0, 2 * a.nmer_size);
}

// What the analyses need besides their count tables: the four statistic
// tables of every analysis, the word strings of the largest; with a report
// (made one analysis after the other), the largest's two tail counts per
// cell, one table's columns and analysis, and the points of all twenty plots
// (about 250 bytes a word).
double statistics_bytes(const run_settings& s, const std::vector<analysis>& all) {
    double stats = 0, largest = 0, strings = 0;
    for (const analysis& a : all) {
        const double words = words_of(a);
        stats += words * static_cast<double>(cells_per_word) * 8.0 * 4.0;
        largest = std::max(largest, words);
        strings = std::max(strings, words * (a.nmer_size > 0 ? a.nmer_size + 1.0 : 1.0));
    }
    const double report = s.report_filename.empty()
                              ? 0.0
                              : largest * static_cast<double>(cells_per_word) * 8.0 + largest * 250.0;
    return stats + strings + report;
}

double genomes_of(const run_settings& s) {
    return s.num_random_genomes > 0 ? s.num_random_genomes : 0;
}

// The analysis with the largest tables (the longest words).
analysis largest_analysis(const run_settings& s) {
    const std::vector<analysis> all = analyses_of(s);
    analysis best = all.front();
    for (const analysis& a : all)
        if (a.nmer_size > best.nmer_size) best = a;
    return best;
}

}  // namespace

double table_bytes_needed(const run_settings& s) {
    // Real counts, G genome tables and the statistic tables of every
    // analysis, the word strings of the largest; the exon store and the index grow with the
    // genome and are small beside these for any n worth running.
    const std::vector<analysis> all = analyses_of(s);
    double cells = 0;
    for (const analysis& a : all) cells += words_of(a) * static_cast<double>(cells_per_word);
    const double extra = statistics_bytes(s, all);
    const double genomes = genomes_of(s);
    if (s.chain_given) {
        // A part run holds its own chain's genomes and makes no statistics.
        const int32_t chains = std::max(s.chains, 1);
        const double own = std::ceil(genomes / chains);
        return cells * 4.0 * (1.0 + own);
    }
    return cells * 4.0 * (1.0 + genomes) + extra;
}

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

namespace {

// A field of /proc/self/status in bytes ("VmSize:", "VmData:", "VmRSS:"),
// 0 when it cannot be read.
double process_bytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double bytes = 0;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, len) == 0) {
            bytes = std::strtod(line + len, nullptr) * 1024.0;
            break;
        }
    std::fclose(f);
    return bytes;
}

}  // namespace

double memory_left() {
    double left = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                      static_cast<double>(sysconf(_SC_PAGESIZE)) -
                  process_bytes("VmRSS:");
    const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    for (const auto& [resource, field] : limits) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            left = std::min(left, static_cast<double>(lim.rlim_cur) - process_bytes(field));
    }
    return std::max(left, 0.0);
}

bool address_space_limited() {
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) return true;
    }
    return false;
}

double bytes_after_the_index(const run_settings& s, uint64_t genomes, uint64_t codon_slots) {
    const std::vector<analysis> all = analyses_of(s);
    double cells = 0, largest = 0, extra = 0;
    for (const analysis& a : all) {
        const double words = words_of(a);
        cells += words * static_cast<double>(cells_per_word);
        largest = std::max(largest, words);
    }
    // The statistics and the word strings of the result files.
    run_settings plain = s;
    plain.report_filename.clear();
    extra = statistics_bytes(plain, all);
    // The genome tables; the buffers of the files written, a checkpoint's
    // write buffer, the standard streams and the allocator's own share.
    double need = cells * 4.0 * static_cast<double>(genomes) + 4.0 * 1024 * 1024;
    if (s.chain_given) return need;
    need += extra;
    // The report: the previous genome's codes, two tail counts per cell, the
    // chains' mixing measures (four per cell), one table's columns and
    // analysis, the plots' points, the page and its threads' work space; of
    // several analyses, the largest's, and its genome tables gathered.
    if (!s.report_filename.empty()) {
        const double big = largest * static_cast<double>(cells_per_word);
        need += static_cast<double>(codon_slots) + big * 8.0 + big * 32.0 + largest * 250.0 +
                16.0 * 1024 * 1024;
        if (all.size() > 1) need += big * 4.0 * static_cast<double>(genomes);
    }
    return need;
}

void check_memory_left(const run_settings& s, uint64_t genomes, uint64_t codon_slots) {
    const double need = bytes_after_the_index(s, genomes, codon_slots);
    const double left = memory_left();
    if (need > left)
        throw run_error(status_bad_settings,
                        "Error: the randomised genomes' count tables, the statistics and the "
                        "output of this run need " + human_bytes(need) + " beside its exons and "
                        "their index, more than the " + human_bytes(left) +
                        " of memory left to it (see -s, -r and the exon file's size)");
}

void check_settings(const run_settings& s) {
    check_cds_settings(s);
    if (s.fasta_filename.empty() && !genome_input(s))
        throw run_error(status_bad_settings,
                        "Error: no exon file given: name it with -i <fasta file>");
    if (s.genetic_code != 0 && !s.codon_usage_filename.empty())
        throw run_error(status_bad_settings,
                        "Error: -gc " + std::to_string(s.genetic_code) + " and -cuf " +
                            s.codon_usage_filename +
                            " both give the codon groups: name one of them");
    if (s.genetic_code != 0 && find_genetic_code(s.genetic_code) == nullptr)
        throw run_error(status_bad_settings,
                        "Error: -gc " + std::to_string(s.genetic_code) +
                            ": no such NCBI genetic code; the codes are " +
                            genetic_code_numbers());
    if (s.codon_usage_filename.empty() && s.genetic_code == 0)
        throw run_error(status_bad_settings,
                        "Error: no codon usage file given: name it with -cuf <codon usage "
                        "file> (with -cec it is the template of the empirical table), or "
                        "take the groups of an NCBI genetic code with -gc <number>");
    for (const analysis& a : analyses_of(s))
        if (a.nmer_size > 15)
            throw run_error(status_bad_settings,
                            "Error: -s " + std::to_string(a.nmer_size) +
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
        if (s.out_base.empty())
            throw run_error(status_bad_settings,
                            "Error: -chain needs -f BASE: the chain's part file is BASE.part");
        if (s.fasta_filename == "-" && !genome_input(s))
            throw run_error(status_bad_settings,
                            "Error: -chain needs the exon file by name, not -i - (standard "
                            "input): the part file records the file's size and checksum");
    }
    if (s.threads_given && s.threads < 1)
        throw run_error(status_bad_settings, "Error: -threads " + std::to_string(s.threads) +
                                                 ": a run needs at least one thread");
    if (s.serial && (s.chain_given || !s.checkpoint_filename.empty() || s.burnin > 0))
        throw run_error(status_bad_settings,
                        std::string("Error: -serial cannot be given with ") +
                            (s.chain_given ? "-chain: a part file does not record where the real genome sits in its chain"
                             : s.burnin > 0 ? "-burnin: both parts of a chain start at the real genome"
                                            : "-checkpoint: a checkpoint does not record the chain's second part"));
    if (s.checkpoint_filename.empty() && (s.resume || s.checkpoint_every_given))
        throw run_error(status_bad_settings,
                        std::string("Error: ") + (s.resume ? "-resume" : "-checkpoint-every") +
                            " needs -checkpoint <file>");
    check_table_memory(s);
}

void check_table_memory(const run_settings& s) {
    const double need = table_bytes_needed(s);
    const double have = usable_memory();
    if (need <= have) return;
    const std::vector<analysis> all = analyses_of(s);
    if (all.size() == 1)
        throw run_error(status_bad_settings,
                        "Error: the count and statistic tables for -s " +
                            std::to_string(s.nmer_size) + " and -r " +
                            std::to_string(s.num_random_genomes) + " need " +
                            human_bytes(need) + ", more than the " + human_bytes(have) +
                            " of memory this run may use");
    // Of several analyses, the largest is named with what it needs alone.
    run_settings one = s;
    const analysis big = largest_analysis(s);
    one.analyses = {big};
    one.nmer_size = big.nmer_size;
    one.reverse_complement = big.reverse_complement;
    throw run_error(status_bad_settings,
                    "Error: the count and statistic tables of the " + std::to_string(all.size()) +
                        " analyses of -s " + word_lengths_text(s) + " and -rc " + strands_text(s) +
                        " with -r " + std::to_string(s.num_random_genomes) + " need " +
                        human_bytes(need) + ", more than the " + human_bytes(have) +
                        " of memory this run may use; the largest, -s " +
                        std::to_string(big.nmer_size) + " -rc " +
                        std::to_string(big.reverse_complement) + ", needs " +
                        human_bytes(table_bytes_needed(one)) + " of it");
}

namespace {

// 0 when files can be created in the directory of path, else the reason.
int place_error(const std::string& path) {
    const std::string dir = directory_of(path);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (access(dir.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

}  // namespace


namespace {

// A name in double quotes, its control characters as C escapes, so that the
// message naming it stays one line.
std::string printable(const std::string& name) {
    std::string out = "\"";
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '\n') out += "\\n";
        else if (ch == '\t') out += "\\t";
        else if (ch == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else out += ch;
    }
    return out + "\"";
}

}  // namespace

void check_names(const run_settings& s) {
    auto check = [](const char* option, const std::string& name) {
        for (const char ch : name) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c != 0x7f) continue;
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", c);
            throw run_error(status_bad_settings,
                            std::string("Error: ") + option + " " + printable(name) + ": the name holds a control character (" +
                                code + "); names are written into the outputs' lines and rows, which it would break");
        }
    };
    const std::pair<const char*, const std::string*> names[] = {
        {"-i", &s.fasta_filename},           {"-cuf", &s.codon_usage_filename},
        {"-f", &s.out_filename},             {"-prg", &s.random_genome_filename},
        {"-report", &s.report_filename},     {"-from", &s.report_from},
        {"-checkpoint", &s.checkpoint_filename}, {"-genome", &s.genome_filename},
        {"-annotation", &s.annotation_filename}, {"-write-cds", &s.write_cds_filename}};
    for (const auto& [option, name] : names) check(option, *name);
    for (const std::string& p : s.merge_parts) check("-merge", p);
    for (const std::string& b : s.compare_bases) check("-compare", b);
}

void add_result_files(std::vector<named_file>& files, const std::string& base, const std::string& what) {
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) files.push_back({what, base + "_" + std::to_string(b) + "_" + std::to_string(c)});
}

void check_outputs_spare_inputs(const std::vector<named_file>& inputs, const std::vector<named_file>& outputs) {
    struct seen {
        const named_file* file;
        struct stat entry {}, target {};
        bool has_entry = false, has_target = false;
    };
    std::vector<seen> in;
    for (const named_file& f : inputs) {
        if (f.path.empty() || f.path == "-") continue;
        seen x{&f};
        x.has_entry = ::lstat(f.path.c_str(), &x.entry) == 0;
        x.has_target = ::stat(f.path.c_str(), &x.target) == 0;
        in.push_back(x);
    }
    auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    for (const named_file& out : outputs) {
        if (out.path.empty()) continue;
        struct stat entry {};
        const bool exists = ::lstat(out.path.c_str(), &entry) == 0;
        for (const seen& x : in) {
            // The output's name is the input's (or another name of the same
            // entry), or it is the very file the input's name leads to.
            const bool clash = out.path == x.file->path || (exists && x.has_entry && same(entry, x.entry)) ||
                               (exists && S_ISREG(entry.st_mode) && x.has_target && same(entry, x.target));
            if (clash)
                throw run_error(status_bad_settings, "Error: the " + out.what + " " + out.path + " is the " +
                                                         x.file->what + " " + x.file->path +
                                                         ", an input of this run: refusing to write over it; "
                                                         "name another output");
        }
    }
}

void check_run_spares_inputs(const run_settings& s, const std::vector<run_settings>& analyses) {
    std::vector<named_file> inputs = {{"exon file", s.fasta_filename},
                                      {"codon usage file", s.codon_usage_filename},
                                      {"genome file", s.genome_filename},
                                      {"annotation file", s.annotation_filename}};
    std::vector<named_file> outputs;
    add_result_files(outputs, s.out_filename, "result file");
    for (const run_settings& a : analyses) add_result_files(outputs, a.out_filename, "result file");
    if (s.chain_given) outputs.push_back({"part file", s.out_base + ".part"});
    if (!s.report_filename.empty()) {
        outputs.push_back({"report", s.report_filename});
        outputs.push_back({"report's table", report_tsv_path(s.report_filename)});
    }
    if (s.create_empirical_codon_usage) outputs.push_back({"-cec table", empirical_file_name(s)});
    if (s.print_random_genomes)
        for (int g = 0; g < s.num_random_genomes; ++g)
            outputs.push_back({"randomised exon file", random_genome_file_name(s, g)});
    outputs.push_back({"checkpoint", s.checkpoint_filename});
    outputs.push_back({"-write-cds file", s.write_cds_filename});
    check_outputs_spare_inputs(inputs, outputs);
}

void note_unnamed_results(const std::vector<run_settings>& analyses) {
    if (analyses.empty() || !analyses.front().out_base.empty()) return;
    // Standard error sent into standard output's file or pipe (2>&1) would
    // put the note among the lines the tool defines: only a terminal shared
    // by both shows it there.
    if (same_file(STDOUT_FILENO, STDERR_FILENO) && isatty(STDERR_FILENO) != 1) return;
    std::string names;
    for (const run_settings& a : analyses) {
        if (!names.empty()) names += ", ";
        names += a.out_filename + "_0_0 ... " + a.out_filename + "_3_4";
    }
    print_stderr_note("Note: no -f BASE names the result files: they go to the current directory "
                      "as " + names);
}

void check_output_places(const run_settings& s) {
    const std::string first_result = s.out_filename + "_0_0";
    if (int err = place_error(first_result))
        throw run_error(status_file_error,
                        "Could not open out_fid file " + first_result + ": " + std::strerror(err) +
                            missing_directory_note(first_result));
    if (s.print_random_genomes) {
        const std::string first = random_genome_file_name(s, 0);
        if (int err = place_error(first))
            throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                                   s.random_genome_filename + " 2: " + first +
                                                   ": " + std::strerror(err) +
                                                   missing_directory_note(first));
        // The randomised exon files are appended to (and a resume cuts them
        // back): a link at any of their names is refused before any work,
        // as it would be when its genome is written.
        for (int g = 0; g < s.num_random_genomes; ++g) {
            const std::string name = random_genome_file_name(s, g);
            struct stat st {};
            if (::lstat(name.c_str(), &st) != 0) continue;
            const char* refusal = S_ISLNK(st.st_mode) ? "is a symbolic link"
                                  : S_ISREG(st.st_mode) && st.st_nlink > 1
                                      ? "is a hard link (the file has other names)"
                                      : nullptr;
            if (refusal != nullptr)
                throw run_error(status_file_error, "Problem opening random_genome_fid " +
                                                       s.random_genome_filename + " 2: " + name +
                                                       ": " + refusal);
        }
    }
    if (!s.report_filename.empty()) {
        // The page and its TSV go into the same directory.
        if (int err = place_error(s.report_filename))
            throw run_error(status_file_error, "Could not write report file " +
                                                   s.report_filename + ": " + std::strerror(err) +
                                                   missing_directory_note(s.report_filename));
    }
    if (!s.write_cds_filename.empty()) {
        if (int err = place_error(s.write_cds_filename))
            throw run_error(status_file_error, "Error: could not write the CDS file " +
                                                   s.write_cds_filename + ": " + std::strerror(err) +
                                                   missing_directory_note(s.write_cds_filename));
    }
    if (s.create_empirical_codon_usage) {
        const std::string path = empirical_file_name(s);
        if (int err = place_error(path))
            throw run_error(status_file_error,
                            "could not open " + path + ": " + std::strerror(err) +
                                missing_directory_note(path));
    }
}

}  // namespace oligotally
