// Run settings: the defaults and the names derived from the settings.
#include "model/settings.h"

#include <algorithm>
#include <string>

namespace oligotally {

// Assigns these three fields and no others; the rest keep the initialisers in run_settings. Called
// after parsing, it would overwrite parsed values.
void set_default_settings(run_settings& s) {
    s.nmer_size = 6;
    s.num_random_genomes = 20;
    s.random_switches = 3;
}

// Appends to whatever out_filename holds, so a second call on the same settings would add the
// suffix twice; analysis_settings starts again from out_base for that reason.
void compose_output_base_name(run_settings& s) {
    s.out_filename += "_RESULTS_";
    s.out_filename += std::to_string(s.nmer_size);
    s.out_filename += s.reverse_complement == 1 ? "_DNA_CODE" : "_RNA_CODE";
}

void set_analyses(run_settings& s) {
    // Sorting works on copies, which leaves the lists in s in the order given.
    std::vector<int32_t> lengths = s.word_lengths, strands = s.strand_values;
    if (lengths.empty()) lengths = {s.nmer_size};
    if (strands.empty()) strands = {s.reverse_complement};
    std::sort(lengths.begin(), lengths.end());
    std::sort(strands.begin(), strands.end());
    s.analyses.clear();
    // Lengths {8, 4} with strands {1, 0} give (4,0), (4,1), (8,0), (8,1).
    for (int32_t n : lengths)
        for (int32_t rc : strands) s.analyses.push_back({n, rc});
    s.nmer_size = s.analyses.front().nmer_size;
    s.reverse_complement = s.analyses.front().reverse_complement;
}

std::vector<analysis> run_analyses(const run_settings& s) {
    if (s.analyses.size() > 1) return s.analyses;
    return {{s.nmer_size, s.reverse_complement}};
}

run_settings analysis_settings(const run_settings& s, const analysis& a) {
    run_settings r = s;
    r.nmer_size = a.nmer_size;
    r.reverse_complement = a.reverse_complement;
    // With a single analysis here, run_analyses on the copy returns the two fields set above.
    r.analyses = {a};
    r.word_lengths.clear();
    r.strand_values.clear();
    r.out_filename = s.out_base;
    compose_output_base_name(r);
    return r;
}

namespace {

std::string joined(const run_settings& s, int32_t analysis::*field) {
    std::vector<int32_t> values;
    // With several strand values each length recurs once per strand, hence the search before
    // adding.
    for (const analysis& a : run_analyses(s))
        if (std::find(values.begin(), values.end(), a.*field) == values.end()) values.push_back(a.*field);
    // Sorted as numbers, before conversion: as text, 10 would precede 4.
    std::sort(values.begin(), values.end());
    std::string text;
    for (int32_t v : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(v);
    }
    return text;
}

}  // namespace

std::string word_lengths_text(const run_settings& s) { return joined(s, &analysis::nmer_size); }
std::string strands_text(const run_settings& s) { return joined(s, &analysis::reverse_complement); }

std::string analysis_name(const analysis& a) {
    return std::to_string(a.nmer_size) + (a.reverse_complement == 1 ? "_DNA_CODE" : "_RNA_CODE");
}

uint64_t word_count(int n) {
    if (n < 0) return 0;
    // Two bits per letter: n = 6 gives 1 << 12 = 4096. n must stay below 32, as a shift by 64 is
    // undefined.
    return uint64_t{1} << (2 * n);
}

std::string empirical_file_name(const run_settings& s) {
    if (s.genetic_code != 0)
        return s.out_base + "_gc" + std::to_string(s.genetic_code) + "_EMPIRICAL";
    return s.codon_usage_filename + "_EMPIRICAL";
}

}  // namespace oligotally
