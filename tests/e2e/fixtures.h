// Small inputs shared by the end-to-end tests, and readers for the result
// files a run leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "support/usage_text.h"

namespace e2e {

using support::usage_text;

// Three exons of 15, 12 and 18 letters (45 in all), each a run of whole
// codons from a start to a stop codon. The longest line is 18 characters.
inline const std::string three_exons =
    ">exon_one\nATGGCTGCAAAATGA\n"
    ">exon_two\nATGTTTTTCTAA\n"
    ">exon_three\nATGCCCAAGGATGGCTAG\n";

// Two-line records from (name line, sequence line) pairs.
inline std::string fasta(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text;
    for (const auto& [name, sequence] : records) text += name + "\n" + sequence + "\n";
    return text;
}

// The bundled 21-group human codon usage table.
inline std::string human_codon_usage() { return temp_dir::read_file(examples_path("human.cu")); }

inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The lines of a text, without their line feeds; a final line feed does not
// start another line.
inline std::vector<std::string> lines_of(const std::string& text) {
    if (text.empty()) return {};
    std::vector<std::string> lines = split(text, '\n');
    if (text.back() == '\n') lines.pop_back();
    return lines;
}

// The twenty result file names of a base name, block outer, class inner.
inline std::vector<std::string> result_names(const std::string& base) {
    std::vector<std::string> names;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c)
            names.push_back(base + "_" + std::to_string(b) + "_" + std::to_string(c));
    return names;
}

// The word line of a result file that starts with word and a tab; empty
// when there is none.
inline std::string word_line(const std::string& file, const std::string& word) {
    for (const std::string& line : lines_of(file))
        if (line.compare(0, word.size() + 1, word + "\t") == 0) return line;
    return {};
}

// Word -> real count (the second field) of every word line of a result
// file; header_lines is 4 for the short layout, 3 for the long one.
inline std::map<std::string, int64_t> real_counts(const std::string& file, size_t header_lines) {
    std::map<std::string, int64_t> counts;
    std::vector<std::string> lines = lines_of(file);
    for (size_t i = header_lines; i < lines.size(); ++i) {
        std::vector<std::string> fields = split(lines[i], '\t');
        counts[fields.at(0)] = std::stoll(fields.at(1));
    }
    return counts;
}

// The nonzero entries of real_counts, which is what a test by hand names.
inline std::map<std::string, int64_t> nonzero_counts(const std::string& file,
                                                     size_t header_lines) {
    std::map<std::string, int64_t> counts;
    for (const auto& [word, count] : real_counts(file, header_lines))
        if (count != 0) counts[word] = count;
    return counts;
}

inline int64_t total_count(const std::string& file, size_t header_lines) {
    int64_t sum = 0;
    for (const auto& [word, count] : real_counts(file, header_lines)) sum += count;
    return sum;
}

// A temporary directory holding the exon file exons.fa (three_exons unless
// given) and the codon usage file codons.cu (the human table).
struct run_dir : temp_dir {
    explicit run_dir(const std::string& exons = three_exons) {
        write("exons.fa", exons);
        write("codons.cu", human_codon_usage());
    }
    run_result run(const std::vector<std::string>& args) const { return e2e::run(path(), args); }
};

}  // namespace e2e
