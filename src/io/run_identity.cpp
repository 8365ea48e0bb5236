// A run's identity and its comparison with a checkpoint's.
#include "io/run_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

run_identity make_run_identity(const run_settings& s, int64_t seed) {
    run_identity id;
    auto add = [&](const char* name, std::string value) { id.emplace_back(name, std::move(value)); };
    if (genome_input(s)) {
        // The coding sequences come from the genome and its annotation, as
        // the options choose and check them.
        add("-genome", s.genome_filename);
        add("genome file", describe_file(s.genome_filename));
        add("-annotation", s.annotation_filename);
        add("annotation file", describe_file(s.annotation_filename));
        add("-transcripts", s.transcripts.empty() ? "longest" : s.transcripts);
        add("-cds-check", s.cds_check.empty() ? "default" : s.cds_check);
    } else {
        add("-i", s.fasta_filename);
        add("exon file", describe_file(s.fasta_filename));
        // Recorded only when given, so that the checkpoints of other runs
        // keep their bytes.
        if (s.one_per_gene) add("-one-per-gene", "on");
        if (!s.cds_check.empty()) add("-cds-check", s.cds_check);
    }
    add("-cuf", s.codon_usage_filename);
    // With -gc the codon usage file may be left out; the code is then what
    // gives the codon groups.
    add("codon usage file", s.codon_usage_filename.empty() ? "none" : describe_file(s.codon_usage_filename));
    if (s.genetic_code != 0) add("-gc", std::to_string(s.genetic_code));
    // The analyses: a single value as it always was, a list as its values.
    add("-s", word_lengths_text(s));
    add("-r", std::to_string(s.num_random_genomes));
    add("-rs", std::to_string(s.random_switches));
    // Recorded only when given, so that the checkpoints of other runs keep
    // their bytes.
    if (s.burnin > 0) add("-burnin", std::to_string(s.burnin));
    if (s.attempts > 0) add("-attempts", std::to_string(s.attempts));
    add("-numExons", s.numOfExons_given ? std::to_string(s.numOfExons) : "all records");
    add("-maxExon", s.maxExonLength_given ? std::to_string(s.maxExonLength) : "longest line");
    add("-rc", strands_text(s));
    add("-lo", s.short_output ? "short layout" : "long layout");
    add("-cec", s.create_empirical_codon_usage ? "on" : "off");
    add("-prg", s.print_random_genomes ? s.random_genome_filename : "off");
    add("-f", s.out_filename);
    add("-report", s.report_filename.empty() ? "off" : s.report_filename);
    add("seed", std::to_string(seed));
    add("-chains", std::to_string(s.chains));
    add("-chain", s.chain_given ? std::to_string(s.chain) : "all");
    if (!s.write_cds_filename.empty()) add("-write-cds", s.write_cds_filename);
    return id;
}

// Reads back the decimal text make_run_identity() wrote. An identity without a seed gives 0, which
// cannot be told from a recorded seed of 0.
int64_t identity_seed(const run_identity& id) {
    for (const auto& [name, value] : id)
        if (name == "seed") return std::strtoll(value.c_str(), nullptr, 10);
    return 0;
}

namespace {

// The settings an identity records only when they are given, and what their
// absence means.
constexpr std::pair<const char*, const char*> optional_settings[] = {
    {"-gc", "off"}, {"-burnin", "0"}, {"-attempts", "0"}};

const char* absent_value(const std::string& name) {
    for (const auto& [optional, absent] : optional_settings)
        if (name == optional) return absent;
    return nullptr;
}

// The value id records for name: its own, what an optional setting's
// absence means, or nothing.
const std::string* value_in(const run_identity& id, const std::string& name, std::string& absent) {
    for (const auto& [n, value] : id)
        if (n == name) return &value;
    if (const char* a = absent_value(name)) {
        absent = a;
        return &absent;
    }
    return nullptr;
}

}  // namespace

void check_identity(const std::string& path, const run_identity& saved, const run_identity& now,
                    bool seed_given) {
    auto differs = [&](const std::string& name, const std::string& there, const std::string& here) {
        throw run_error(status_bad_settings,
                        "Error: checkpoint " + path + " is of another run: " + name + " is \"" + there +
                            "\" there, \"" + here +
                            "\" here; refusing to resume (run the command the checkpoint "
                            "was made with, or remove it to start afresh)");
    };
    // The codon groups first: a code given on one side only is named as such.
    std::string absent_saved, absent_now;
    const std::string& saved_code = *value_in(saved, "-gc", absent_saved);
    const std::string& code = *value_in(now, "-gc", absent_now);
    if (saved_code != code) differs("-gc", saved_code, code);
    for (const auto& [name, value] : now) {
        if (name == "seed" && !seed_given) continue;
        const std::string* there = value_in(saved, name, absent_saved);
        if (there == nullptr)
            throw run_error(status_bad_settings, "Error: checkpoint " + path + " does not record " +
                                                     name + ": refusing to resume from it");
        if (*there != value) differs(name, *there, value);
    }
    // What the checkpoint records and this run does not: an optional setting
    // this run leaves out, or one this build does not know.
    for (const auto& [name, value] : saved) {
        bool here = false;
        for (const auto& p : now) here = here || p.first == name;
        if (here) continue;
        if (const char* absent = absent_value(name)) {
            if (value != absent) differs(name, value, absent);
            continue;
        }
        throw run_error(status_bad_settings, "Error: checkpoint " + path +
                                                 " records a setting this build does not know (" +
                                                 name + "): refusing to resume from it");
    }
}

}  // namespace oligotally
