// A run's identity and its comparison with a checkpoint's.
#include "io/run_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "io/part_file.h"
#include "util/error.h"

namespace oligotally {

namespace {

// Size and checksum stand for the file's content, so a file changed under the same name gives
// another identity. The longest text, with a 20-digit size, is 43 characters and fits in buf; the
// checksum is padded to eight digits, 1f becoming 0000001f.
std::string describe_file(const std::string& path) {
    const auto [size, crc] = file_checksum(path);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llu bytes, CRC-32 %08x", static_cast<unsigned long long>(size),
                  static_cast<unsigned>(crc));
    return buf;
}

}  // namespace

// Values are stored as text and later compared as text, so changing a name or the wording of a
// value here makes existing checkpoints fail check_identity().
run_identity make_run_identity(const run_settings& s, int64_t seed) {
    run_identity id;
    auto add = [&](const char* name, std::string value) { id.emplace_back(name, std::move(value)); };
    add("-i", s.fasta_filename);
    add("exon file", describe_file(s.fasta_filename));
    add("-cuf", s.codon_usage_filename);
    // With -gc the codon usage file may be left out; the code is then what
    // gives the codon groups.
    add("codon usage file", s.codon_usage_filename.empty() ? "none" : describe_file(s.codon_usage_filename));
    if (s.genetic_code != 0) add("-gc", std::to_string(s.genetic_code));
    add("-s", std::to_string(s.nmer_size));
    add("-r", std::to_string(s.num_random_genomes));
    add("-rs", std::to_string(s.random_switches));
    // Recorded only when given, so that the checkpoints of other runs keep
    // their bytes.
    if (s.burnin > 0) add("-burnin", std::to_string(s.burnin));
    if (s.attempts > 0) add("-attempts", std::to_string(s.attempts));
    // A limit left out is recorded in words, not as the number it leads to. A run given -numExons
    // 500 on a file of 500 records therefore differs from a run without the option.
    add("-numExons", s.numOfExons_given ? std::to_string(s.numOfExons) : "all records");
    add("-maxExon", s.maxExonLength_given ? std::to_string(s.maxExonLength) : "longest line");
    add("-rc", std::to_string(s.reverse_complement));
    add("-lo", s.short_output ? "short layout" : "long layout");
    add("-cec", s.create_empirical_codon_usage ? "on" : "off");
    add("-prg", s.print_random_genomes ? s.random_genome_filename : "off");
    add("-f", s.out_filename);
    add("-report", s.report_filename.empty() ? "off" : s.report_filename);
    add("seed", std::to_string(seed));
    add("-chains", std::to_string(s.chains));
    add("-chain", s.chain_given ? std::to_string(s.chain) : "all");
    return id;
}

// Reads back the decimal text make_run_identity() wrote. An identity without a seed gives 0, which
// cannot be told from a recorded seed of 0.
int64_t identity_seed(const run_identity& id) {
    for (const auto& [name, value] : id)
        if (name == "seed") return std::strtoll(value.c_str(), nullptr, 10);
    return 0;
}

// Works in three steps: -gc first, then each pair of this run looked up in the checkpoint, then
// the number of pairs. It returns only when all of them agree, and the first difference throws.
void check_identity(const std::string& path, const run_identity& saved, const run_identity& now,
                    bool seed_given) {
    // -gc is recorded only when given: its absence on either side is "off".
    auto code_of = [](const run_identity& id) -> std::string {
        for (const auto& [name, value] : id)
            if (name == "-gc") return value;
        return "off";
    };
    // Compared ahead of the loop so that a -gc present on one side only is reported with both
    // values, one of them "off", and not as an entry that is lacking.
    const std::string saved_code = code_of(saved), code = code_of(now);
    if (saved_code != code)
        throw run_error(status_bad_settings,
                        "Error: checkpoint " + path + " is of another run: -gc is \"" + saved_code +
                            "\" there, \"" + code +
                            "\" here; refusing to resume (run the command the checkpoint "
                            "was made with, or remove it to start afresh)");
    for (const auto& [name, value] : now) {
        // Without -seed the two seeds may differ, and that is no reason to refuse.
        if (name == "seed" && !seed_given) continue;
        // Pairs are looked up by name, so their order in the checkpoint does not matter. The init
        // capture gives the lambda a plain reference to the name, as a structured binding cannot
        // be captured directly before C++20.
        auto it = std::find_if(saved.begin(), saved.end(),
                               [&wanted = name](const auto& p) { return p.first == wanted; });
        if (it == saved.end())
            throw run_error(status_bad_settings, "Error: checkpoint " + path + " does not record " +
                                                     name + ": refusing to resume from it");
        if (it->second != value)
            throw run_error(status_bad_settings,
                            "Error: checkpoint " + path + " is of another run: " + name + " is \"" +
                                it->second + "\" there, \"" + value +
                                "\" here; refusing to resume (run the command the checkpoint "
                                "was made with, or remove it to start afresh)");
    }
    // The loop goes through this run's pairs only and would miss one that the checkpoint alone
    // has. With -burnin recorded there and not given now, saved holds one pair more, and the sizes
    // show it.
    if (saved.size() != now.size())
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " records settings this build does not know: "
                                                 "refusing to resume from it");
}

}  // namespace oligotally
