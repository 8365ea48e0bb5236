// Checks a run makes before it allocates anything or reads any input: the
// settings' consistency and the places it writes (the memory its tables
// need: memory_check.cpp).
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

// The first test that fails throws, so a command line with several faults is told of one at a
// time. Some tests lean on earlier ones: the number of chains is known to be at least one before a
// chain's number is held against it, and the memory test comes last, reached only by settings that
// passed the rest.
void check_settings(const run_settings& s) {
    check_cds_settings(s);
    if (s.fasta_filename.empty() && !genome_input(s))
        throw run_error(status_bad_settings,
                        "Error: no exon file given: name it with -i <fasta file>");
    // A genetic code of 0 stands for no -gc. This test refuses both sources of the codon groups
    // together and the one after the next refuses neither, so exactly one of them is set in a run
    // that gets past here.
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
    // One analysis with too long a word refuses the whole run, even when the others would fit.
    for (const analysis& a : run_analyses(s))
        if (a.nmer_size > 15)
            throw run_error(status_bad_settings,
                            "Error: -s " + std::to_string(a.nmer_size) +
                                " is too long: word codes hold at most 15 letters");
    // Has to come before the range test of -chain, whose message would otherwise speak of chains
    // numbered 0 to -1 when -chains is 0.
    if (s.chains < 1)
        throw run_error(status_bad_settings, "Error: -chains " + std::to_string(s.chains) +
                                                 ": a run has at least one chain");
    if (s.chain_given) {
        // Chains count from 0: with -chains 4 the numbers 0 to 3 pass, and 4 is refused.
        if (s.chain < 0 || s.chain >= s.chains)
            throw run_error(status_bad_settings,
                            "Error: -chain " + std::to_string(s.chain) +
                                " is not a chain of -chains " + std::to_string(s.chains) +
                                " (chains are numbered 0 to " + std::to_string(s.chains - 1) + ")");
        // Without -seed the seed is taken from the clock, and chains started as separate jobs
        // would each draw their own.
        if (!s.seed_given)
            throw run_error(status_bad_settings,
                            "Error: -chain needs -seed T: the parts of a run must share its seed");
        // Tests out_base and not out_filename, because out_base is empty when no -f was given
        // while the result files still get names from the run.
        if (s.out_base.empty())
            throw run_error(status_bad_settings,
                            "Error: -chain needs -f BASE: the chain's part file is BASE.part");
        if (s.fasta_filename == "-" && !genome_input(s))
            throw run_error(status_bad_settings,
                            "Error: -chain needs the exon file by name, not -i - (standard "
                            "input): the part file records the file's size and checksum");
    }
    // The number is looked at only when -threads was given, so a default below one is not taken
    // for a mistake.
    if (s.threads_given && s.threads < 1)
        throw run_error(status_bad_settings, "Error: -threads " + std::to_string(s.threads) +
                                                 ": a run needs at least one thread");
    // The message names one clash even when there are several: -chain first, then -burnin. Its
    // last branch can speak of -checkpoint without a test of its own, since the condition above
    // leaves nothing else.
    if (s.serial && (s.chain_given || !s.checkpoint_filename.empty() || s.burnin > 0))
        throw run_error(status_bad_settings,
                        std::string("Error: -serial cannot be given with ") +
                            (s.chain_given ? "-chain: a part file does not record where the real genome sits in its chain"
                             : s.burnin > 0 ? "-burnin: both parts of a chain start at the real genome"
                                            : "-checkpoint: a checkpoint does not record the chain's second part"));
    // Both options only modify checkpointing, so they mean nothing without its file. When both are
    // given, -resume is the one named.
    if (s.checkpoint_filename.empty() && (s.resume || s.checkpoint_every_given))
        throw run_error(status_bad_settings,
                        std::string("Error: ") + (s.resume ? "-resume" : "-checkpoint-every") +
                            " needs -checkpoint <file>");
    check_table_memory(s);
}

namespace {

// 0 when files can be created in the directory of path, else the reason.
int place_error(const std::string& path) {
    // Only the directory is tested; whether the file itself exists makes no difference to the
    // answer.
    const std::string dir = directory_of(path);
    struct stat st {};
    // stat follows links, so a symbolic link that leads to a directory is accepted as one.
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Creating an entry takes both write and search permission on the directory, hence the two
    // bits together.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

}  // namespace


namespace {

// A name in double quotes, its control characters as C escapes, so that the
// message naming it stays one line.
std::string printable(const std::string& name) {
    // A name made of a, a tab and b comes out as "a\tb", quotes included, and a byte of value 7 as
    // \x07. The result is meant for reading in a message: backslashes and quotes already in the
    // name are left as they are.
    std::string out = "\"";
    for (const char ch : name) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters below 0x20; the cast keeps them at 0x80 and above.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '\n') out += "\\n";
        else if (ch == '\t') out += "\\t";
        else if (ch == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            // The escape takes four characters and the closing null, so eight bytes are enough.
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
            // Space and above pass, except DEL (0x7f). Bytes from 0x80 up pass too, so names with
            // accented letters in UTF-8 are accepted.
            if (c >= 0x20 && c != 0x7f) continue;
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", c);
            throw run_error(status_bad_settings,
                            std::string("Error: ") + option + " " + printable(name) + ": the name holds a control character (" +
                                code + "); names are written into the outputs' lines and rows, which it would break");
        }
    };
    // Holds pointers, so the names are not copied. An option that was not given has an empty name,
    // which passes because there is no character to look at.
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
    // Four times five names, from BASE_0_0 to BASE_3_4. note_unnamed_results writes the same first
    // and last name in its text, so a change of these bounds has to be made there too.
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c) files.push_back({what, base + "_" + std::to_string(b) + "_" + std::to_string(c)});
}

void check_outputs_spare_inputs(const std::vector<named_file>& inputs, const std::vector<named_file>& outputs) {
    // What an input's name leads to, looked up once and then compared with each output. entry is
    // the name itself, which may be a symbolic link; target is the file at the end of the link.
    // For a plain file the two are the same, and a dangling link has an entry but no target.
    struct seen {
        const named_file* file;
        struct stat entry {}, target {};
        bool has_entry = false, has_target = false;
    };
    std::vector<seen> in;
    for (const named_file& f : inputs) {
        // An empty name is an option not given and "-" is standard input; neither is a file that
        // could be overwritten.
        if (f.path.empty() || f.path == "-") continue;
        seen x{&f};
        // A failed lookup is no error here: it leaves the flag false, and the input can then clash
        // by its spelling alone.
        x.has_entry = ::lstat(f.path.c_str(), &x.entry) == 0;
        x.has_target = ::stat(f.path.c_str(), &x.target) == 0;
        in.push_back(x);
    }
    // Inode numbers are unique only within one file system, so the device has to match as well.
    auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    for (const named_file& out : outputs) {
        if (out.path.empty()) continue;
        struct stat entry {};
        // An output that does not exist yet can clash only by its spelling. If the input reads.fa
        // is a link to data.fa, an output named data.fa is caught by the target comparison,
        // although the two names and their entries differ.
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
    // The run's own base goes in first because analyses may be empty. A base that is listed twice
    // is merely compared twice.
    add_result_files(outputs, s.out_filename, "result file");
    for (const run_settings& a : analyses) add_result_files(outputs, a.out_filename, "result file");
    if (s.chain_given) outputs.push_back({"part file", s.out_base + ".part"});
    if (!s.report_filename.empty()) {
        outputs.push_back({"report", s.report_filename});
        outputs.push_back({"report's table", report_tsv_path(s.report_filename)});
    }
    if (s.create_empirical_codon_usage) outputs.push_back({"-cec table", empirical_file_name(s)});
    // Each randomised genome has a file of its own, so each name is listed; with no genomes the
    // loop adds none.
    if (s.print_random_genomes)
        for (int g = 0; g < s.num_random_genomes; ++g)
            outputs.push_back({"randomised exon file", random_genome_file_name(s, g)});
    // These two are added even when their options were not given, as check_outputs_spare_inputs
    // passes over empty names.
    outputs.push_back({"checkpoint", s.checkpoint_filename});
    outputs.push_back({"-write-cds file", s.write_cds_filename});
    check_outputs_spare_inputs(inputs, outputs);
}

void note_unnamed_results(const std::vector<run_settings>& analyses) {
    // The first analysis answers for the others: if it has a base from -f, no note is given.
    if (analyses.empty() || !analyses.front().out_base.empty()) return;
    // Standard error sent into standard output's file or pipe (2>&1) would
    // put the note among the lines the tool defines: only a terminal shared
    // by both shows it there.
    if (same_file(STDOUT_FILENO, STDERR_FILENO) && isatty(STDERR_FILENO) != 1) return;
    // Two analyses named a and b give "a_0_0 ... a_3_4, b_0_0 ... b_3_4".
    std::string names;
    for (const run_settings& a : analyses) {
        if (!names.empty()) names += ", ";
        names += a.out_filename + "_0_0 ... " + a.out_filename + "_3_4";
    }
    print_stderr_note("Note: no -f BASE names the result files: they go to the current directory "
                      "as " + names);
}

void check_output_places(const run_settings& s) {
    // One name stands for the twenty, since they differ only in their endings and so share a
    // directory.
    const std::string first_result = s.out_filename + "_0_0";
    if (int err = place_error(first_result))
        throw run_error(status_file_error,
                        "Could not open out_fid file " + first_result + ": " + std::strerror(err) +
                            missing_directory_note(first_result));
    if (s.print_random_genomes) {
        // Genome 0's name serves for the directory test; the loop below then looks at each
        // genome's name.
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
            // lstat sees the link itself where stat would follow it. A name that cannot be looked
            // up, normally because no such file exists yet, has nothing to refuse.
            if (::lstat(name.c_str(), &st) != 0) continue;
            // The link count matters for regular files only, because a directory commonly has a
            // count above one without being a hard link. A null refusal lets the name through.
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
    // The path comes from empirical_file_name, as in check_run_spares_inputs, so both checks judge
    // the same file.
    if (s.create_empirical_codon_usage) {
        const std::string path = empirical_file_name(s);
        if (int err = place_error(path))
            throw run_error(status_file_error,
                            "could not open " + path + ": " + std::strerror(err) +
                                missing_directory_note(path));
    }
}

}  // namespace oligotally
