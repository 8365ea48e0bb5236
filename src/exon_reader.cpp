// Exon store and the exon file reader.
#include "exon_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "line_reader.h"
#include "utility_functions.h"

namespace oligotally {

void exon_store::add(std::string_view name_line, std::string_view sequence_line) {
    // A zero byte ends a stored line, as it ends the string it is kept in.
    bool other = false;
    size_t nul = sequence_line.find('\0');
    if (nul != std::string_view::npos) {
        sequence_line = sequence_line.substr(0, nul);
        other = true;
    }
    // Without a zero byte find gives npos, and substr then keeps the whole name.
    name_line = name_line.substr(0, name_line.find('\0'));

    names.insert(names.end(), name_line.begin(), name_line.end());
    // Pushed for an empty name too, so that name k and exon k share one index.
    name_ends.push_back(names.size());

    // Flags for the whole line, so an exon is counted once however many such bytes it holds.
    bool carriage_return = false;
    for (char c : sequence_line) {
        switch (c) {
            case 'a': c = 'A'; break;
            case 'c': c = 'C'; break;
            case 'g': c = 'G'; break;
            case 't': c = 'T'; break;
            case 'A': case 'C': case 'G': case 'T': break;
            case '\r': carriage_return = true; other = true; break;
            default: other = true; break;
        }
        // Other bytes are stored as they came, a carriage return included, so they take up a
        // genome position and count towards the exon's length.
        genome.push_back(c);
    }
    // Exons of 5 and 3 letters give 5 and 8, so exon 1 covers positions 5 to 7. An empty sequence
    // repeats the previous value.
    real_exon_lengths_cumulative.push_back(genome.size());
    if (other) ++exons_with_other_letters;
    if (carriage_return) ++exons_with_carriage_returns;
}

namespace {

// Reads errno when called, so it has to run before anything else that may change it.
std::string reason() { return std::strerror(errno); }

[[noreturn]] void fail_open(const std::string& path) {
    throw run_error(status_file_error, "could not open fasta_filename: " + path + ": " + reason());
}

// Takes the error number the line reader kept, since errno may have changed by the time the
// failure is reported.
[[noreturn]] void fail_read(const std::string& path, int err) {
    throw run_error(status_file_error,
                    "could not read fasta_filename: " + path + ": " + std::strerror(err));
}

// Records (name line + sequence line) and the longest line of the first
// `limit` records of the file; trailing empty lines are not records.
struct exon_file_shape {
    uint64_t records = 0;
    uint64_t longest = 0;
};

// Two lines make one record, so at most 2 * limit lines are read. The largest limit passed in when
// the record number is open, UINT64_MAX / 2, still doubles without overflow.
exon_file_shape scan_exon_file(const std::string& path, uint64_t limit) {
    line_reader in;
    if (!in.open(path)) fail_open(path);
    uint64_t lines = 0, lines_to_last_text = 0, longest = 0, longest_to_last_text = 0;
    std::string_view line;
    while (lines < 2 * limit && in.next(line)) {
        ++lines;
        longest = std::max<uint64_t>(longest, line.size());
        if (!line.empty()) {
            lines_to_last_text = lines;
            longest_to_last_text = longest;
        }
    }
    if (in.error()) fail_read(path, in.error());
    // Rounded up, so that a last name with no line after it still makes a record: 5 lines give 3
    // records, and read_exon_file then rejects the third instead of dropping it silently.
    return {(lines_to_last_text + 1) / 2, longest_to_last_text};
}

}  // namespace

// Works in up to two passes: a scan that supplies whichever of the two limits was not given, then
// a second opening of the file that reads the records and holds each line to those limits.
void read_exon_file(run_settings& s, exon_store& store) {
    const std::string& path = s.fasta_filename;
    if (!s.numOfExons_given || !s.maxExonLength_given) {
        // With the number of exons given, the longest line is sought only among the records that
        // will be read.
        const uint64_t limit =
            s.numOfExons_given ? static_cast<uint64_t>(s.numOfExons) : UINT64_MAX / 2;
        exon_file_shape shape = scan_exon_file(path, limit);
        if (!s.numOfExons_given) s.numOfExons = static_cast<int64_t>(shape.records);
        if (!s.maxExonLength_given) s.maxExonLength = static_cast<int64_t>(shape.longest);
    }

    line_reader in;
    if (!in.open(path)) fail_open(path);
    std::printf("numOfExons: %i\n maxExonLength: %i\n\n", static_cast<int>(s.numOfExons),
                static_cast<int>(s.maxExonLength));

    const uint64_t records = static_cast<uint64_t>(s.numOfExons);
    if (records == 0)
        throw run_error(status_file_error,
                        s.numOfExons_given ? "Error: -numExons 0: no exon is read from " + path
                                           : "Error: " + path + " holds no exon records");
    // A negative limit turns into a huge number here and would let every line pass, which is why
    // any_length is kept beside it.
    const uint64_t longest = static_cast<uint64_t>(s.maxExonLength);
    const bool any_length = s.maxExonLength < 0;  // every line is too long

    auto too_long = [&](uint64_t k, const char* which, size_t size) {
        throw run_error(status_file_error,
                        "Error: " + path + ", record " + std::to_string(k) + " (line " +
                            std::to_string(in.line_number()) + "): the " + which + " line has " +
                            std::to_string(size) + " characters, more than -maxExon " +
                            std::to_string(s.maxExonLength));
    };
    auto too_few = [&](uint64_t k) {
        throw run_error(status_file_error,
                        "Error: " + path + " holds " + std::to_string(k) +
                            " records, fewer than -numExons " + std::to_string(records) +
                            ": record " + std::to_string(k) + " is missing");
    };

    std::string name;
    std::string_view line;
    for (uint64_t k = 0; k < records; ++k) {
        std::printf("Reading in fasta file, Exon # %d\n", static_cast<int>(k));
        std::fflush(stdout);
        if (!in.next(line)) {
            if (in.error()) fail_read(path, in.error());
            too_few(k);
        }
        if (any_length || line.size() > longest) too_long(k, "name", line.size());
        // The next read overwrites line with the sequence, so the name is kept in its own string
        // until both go to the store.
        name.assign(line);
        if (!in.next(line)) {
            if (in.error()) fail_read(path, in.error());
            // An empty line at the very end is not taken for a name, so the file is reported as
            // having too few records.
            if (name.empty()) too_few(k);
            throw run_error(status_file_error,
                            "Error: " + path + ", record " + std::to_string(k) + " (line " +
                                std::to_string(in.line_number()) +
                                "): a name line with no sequence line after it");
        }
        if (any_length || line.size() > longest) too_long(k, "sequence", line.size());
        store.add(name, line);
        // 2^32 - 16 is 4294967280, so 4294967279 letters are the most that pass. The test follows
        // each add and stops the run at the first exon that reaches the bound.
        if (store.length() >= (uint64_t{1} << 32) - 16)
            throw run_error(status_bad_settings,
                            "Error: " + path + " holds more than 4294967279 letters, more "
                            "than a run can index");
    }
    in.close();
    std::fflush(stdout);
    // Reached when every sequence line read was empty or began with a zero byte.
    if (store.length() == 0)
        throw run_error(status_file_error,
                        "Error: " + path + ": the exons hold no letters");
}

void warn_other_letters(const run_settings& s, const exon_store& store) {
    if (store.exons_with_other_letters == 0) return;
    std::printf("Warning: %llu of %llu exons in %s hold letters other than A, C, G, T; words "
                "and codons holding them are not counted",
                static_cast<unsigned long long>(store.exons_with_other_letters),
                static_cast<unsigned long long>(store.count()), s.fasta_filename.c_str());
    // An exon with a carriage return was also counted among those with other letters, so this is a
    // part of the first number and the early return above cannot hide it.
    if (store.exons_with_carriage_returns > 0)
        std::printf(" (%llu of them end in a carriage return: the file has Windows line ends)",
                    static_cast<unsigned long long>(store.exons_with_carriage_returns));
    std::printf("\n");
}

}  // namespace oligotally
