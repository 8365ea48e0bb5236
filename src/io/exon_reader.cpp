// The exon file reader.
#include "io/exon_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/codon_usage.h"
#include "io/record_reader.h"
#include "model/word_codes.h"
#include "util/error.h"
#include "util/terminal.h"

namespace oligotally {

namespace {

// Reads exon records into a store in two steps, so that progress lines still come out before the
// error that ends a run. The first step reads the file and keeps the earliest reason to stop in
// its result, throwing at once only when the file cannot be opened or, outside in-order reading,
// when a read fails. The second fills in the settings that were not given, prints the progress
// lines and then throws the kept reason. The warnings use tallies held by the store, so they
// belong after the reading.
[[noreturn]] void fail_open(const std::string& path, const record_reader& in) {
    throw run_error(status_file_error,
                    "could not open fasta_filename: " + path + ": " + in.error_text());
}

// Two digits at least, so byte 7 reads "0x07".
std::string byte_text(unsigned char b) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", b);
    return code;
}

// The line for a record the reader refused for its bytes or letters.
std::string fault_text(const std::string& path, const record_reader& in) {
    const input_fault& f = in.fault();
    // The parenthesis opened here is closed by whichever ending follows: a byte offset for a
    // control byte, a position for a wrong letter.
    std::string at = "Error: " + path + ", record " + std::to_string(f.record) + " (line " +
                     std::to_string(f.line);
    if (f.kind == input_fault::control_byte)
        return at + ", byte offset " + std::to_string(f.offset) +
               (in.inflated() ? " of the decompressed text" : "") + "): control byte " +
               byte_text(f.byte) +
               (f.byte == 0 ? " (NUL)" : f.byte == '\r' ? " (a carriage return not ending a line)" : "") +
               ": an exon file holds text; the file is damaged or no exon file";
    std::string text = at + ", position " + std::to_string(f.column) + "): '" +
                       std::string(1, static_cast<char>(f.byte)) +
                       "' is no nucleotide code (A C G T U N R Y S W K M B D H V)";
    if (f.looks_like_protein)
        text += "; the record looks like protein: oligotally counts the words of coding DNA";
    return text;
}

// A fault in the content goes before the general error text. The error is returned, not thrown,
// because the caller either throws it or keeps only its text as the reason to stop.
run_error read_error(const std::string& path, const record_reader& in) {
    if (in.fault().kind != input_fault::none) return run_error(status_file_error, fault_text(path, in));
    return run_error(status_file_error,
                     "could not read fasta_filename: " + path + ": " + in.error_text());
}

// A record with no name and no letters: after the last record with either,
// such records (blank lines in a two-line file) are no records.
bool blank(const exon_record& r) { return r.name.empty() && r.sequence.empty(); }

}  // namespace

exon_file_reading read_exon_records(const run_settings& s, exon_store& store,
                                    codon_counts* counts) {
    const std::string& path = s.fasta_filename;
    const bool numOfExons_given = s.numOfExons_given, maxExon_given = s.maxExonLength_given;
    // Records to store: -numExons, or all the file holds.
    const uint64_t limit = numOfExons_given ? static_cast<uint64_t>(s.numOfExons) : UINT64_MAX;
    const uint64_t longest_allowed = static_cast<uint64_t>(s.maxExonLength);
    const bool any_length = s.maxExonLength < 0;  // every line is too long
    // With both values given and no codons to count, the records are taken
    // in order and reading ends at the first that stops the run (a read
    // error included, after the lines of the records before it). Otherwise
    // the whole stretch that gives the defaults or the codon counts is read
    // first: a read error anywhere in it is reported before anything else.
    const bool in_order = numOfExons_given && maxExon_given && counts == nullptr;

    exon_file_reading r;
    record_reader in;
    if (!in.open(path)) fail_open(path, in);
    // -maxExon is applied while a line is read: a longer line or sequence is
    // measured but never held. With -cec every codon is counted, so every
    // record is held whole.
    if (maxExon_given && counts == nullptr) in.keep_at_most(any_length ? 0 : longest_allowed);

    auto stop = [&](int status, const std::string& why) {
        if (!r.stop) {
            r.stop = run_error(status, why);
            r.records_started = r.records + 1;
        }
    };
    auto line_text = [](uint64_t line) { return " (line " + std::to_string(line) + "): "; };
    // Takes record r.records, the next of those to store.
    auto take = [&](const exon_record& rec) {
        r.longest = std::max<uint64_t>(r.longest, std::max(rec.name_size, rec.sequence_size));
        if (!r.stop) {
            const std::string at = "Error: " + path + ", record " + std::to_string(r.records);
            if (maxExon_given && (any_length || rec.name_size > longest_allowed)) {
                stop(status_file_error, at + line_text(rec.name_line) + "the name line has " +
                                            std::to_string(rec.name_size) +
                                            " characters, more than -maxExon " +
                                            std::to_string(s.maxExonLength));
            } else if (!rec.has_sequence_line) {
                stop(status_file_error,
                     at + line_text(rec.name_line) + "a name line with no sequence line after it");
            } else if (maxExon_given && (any_length || rec.sequence_size > longest_allowed)) {
                const bool one_line = rec.first_sequence_line == rec.last_sequence_line;
                stop(status_file_error,
                     at +
                         (one_line ? line_text(rec.last_sequence_line) + "the sequence line has "
                                   : " (lines " + std::to_string(rec.first_sequence_line) +
                                         " to " + std::to_string(rec.last_sequence_line) +
                                         "): the sequence has ") +
                         std::to_string(rec.sequence_size) + " characters, more than -maxExon " +
                         std::to_string(s.maxExonLength));
            } else {
                store.add(rec.name, rec.sequence);
                if (store.length() >= (uint64_t{1} << 32) - 16)
                    stop(status_bad_settings, "Error: " + path +
                                                  " holds more than 4294967279 letters, more "
                                                  "than a run can index");
            }
        }
        ++r.records;
    };

    // Blank records not yet taken: taken only if a record follows them.
    uint64_t blanks = 0, first_blank_line = 0;
    exon_record rec;
    while ((r.records < limit || counts != nullptr) && !(in_order && r.stop)) {
        if (!in.next(rec)) break;
        if (counts != nullptr) count_codons(rec.sequence, *counts);
        if (r.records >= limit) continue;  // only counted
        if (!numOfExons_given && blank(rec)) {
            if (blanks++ == 0) first_blank_line = rec.name_line;
            continue;
        }
        for (uint64_t b = 0; b < blanks; ++b) {
            exon_record empty;
            empty.has_sequence_line = true;
            empty.name_line = first_blank_line + 2 * b;
            empty.first_sequence_line = empty.last_sequence_line = empty.name_line + 1;
            take(empty);
        }
        blanks = 0;
        // A two-line file's last line, empty, is no record either.
        if (numOfExons_given && blank(rec) && !rec.has_sequence_line) break;
        take(rec);
    }
    if (in.failed()) {
        if (!in_order) throw read_error(path, in);
        stop(status_file_error, read_error(path, in).what());
    }
    if (numOfExons_given && r.records < limit)
        stop(status_file_error, "Error: " + path + " holds " + std::to_string(r.records) +
                                    " records, fewer than -numExons " + std::to_string(limit) +
                                    ": record " + std::to_string(r.records) + " is missing");
    return r;
}

void report_exon_file(run_settings& s, const exon_store& store, const exon_file_reading& r) {
    const std::string& path = exon_source_name(s);
    if (!s.numOfExons_given) s.numOfExons = static_cast<int64_t>(r.records);
    if (!s.maxExonLength_given) s.maxExonLength = static_cast<int64_t>(r.longest);
    std::printf("numOfExons: %i\n maxExonLength: %i\n\n", static_cast<int>(s.numOfExons),
                static_cast<int>(s.maxExonLength));
    if (s.numOfExons == 0)
        throw run_error(status_file_error,
                        s.numOfExons_given ? "Error: -numExons 0: no exon is read from " + path
                                           : "Error: " + path + " holds no exon records");
    const uint64_t started = r.stop ? r.records_started : store.count();
    for (uint64_t k = 0; k < started && !s.quiet; ++k) {
        std::printf("Reading in fasta file, Exon # %d\n", static_cast<int>(k));
        std::fflush(stdout);
    }
    std::fflush(stdout);
    if (r.stop) throw *r.stop;
    if (store.length() == 0)
        throw run_error(status_file_error, "Error: " + path + ": the exons hold no letters");
}

void read_exon_file(run_settings& s, exon_store& store, codon_counts* counts) {
    report_exon_file(s, store, read_exon_records(s, store, counts));
}

void warn_other_letters(const run_settings& s, const exon_store& store) {
    if (store.exons_with_other_letters == 0) return;
    print_message("Warning: " + std::to_string(store.exons_with_other_letters) + " of " +
                  std::to_string(store.count()) + " exons in " + exon_source_name(s) +
                  " hold letters other than A, C, G, T; words and codons holding them are not "
                  "counted");
}

void warn_partial_codons(const run_settings& s, const exon_store& store) {
    if (store.exons_of_partial_codons == 0) return;
    const uint64_t k = store.first_of_partial_codons;
    std::string name(store.name(k));
    // Enough of the name to find the record.
    if (name.size() > 80) name = name.substr(0, 77) + "...";
    print_stderr_note("Warning: " + std::to_string(store.exons_of_partial_codons) + " of " +
                      std::to_string(store.count()) + " exons in " + exon_source_name(s) +
                      " have a length that is no multiple of 3, the first record " +
                      std::to_string(k) + " (" + name +
                      "): codons are read from each exon's first letter, the letters after "
                      "its last whole codon are never exchanged");
}

}  // namespace oligotally
