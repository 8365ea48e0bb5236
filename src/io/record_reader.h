// The one reader of exon files: records (a name and a sequence) from a file
// or from standard input, plain or gzip-compressed, in either layout. Callers
// see records, never lines or bytes.
//
// Input. "-" names standard input. A stream that begins with the gzip magic
// bytes (1f 8b) is inflated with zlib; its members are read one after the
// other to the end (bgzip writes many), and anything else after a member, a
// stream that ends inside a member or data that fails its check is a read
// error, never a shorter genome.
//
// Lines end with a line feed; a carriage return right before it, or right
// before the end of the stream, belongs to the line end. The last line may
// lack its line end; a stream ending in a line end has no empty line after it.
//
// Bytes. Every line is text: a control byte (0x00 to 0x1f and 0x7f) other
// than a tab, or a carriage return that does not end a line, makes the input
// unreadable. A sequence line holds no letter (A to Z, a to z) that is no
// IUPAC nucleotide code (A C G T U N R Y S W K M B D H V, either case); its
// other characters are passed on as read.
//
// Layout, fixed by the first line:
//  - it begins with ">": FASTA of any line width. Every line beginning with
//    ">" is a name line and starts a record; the record's sequence is the
//    lines up to the next name line, joined (a blank line adds nothing);
//  - otherwise two-line records: a name line, then one sequence line. A name
//    line at the very end has no sequence line (has_sequence_line false).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace oligotally {

struct exon_record {
    std::string_view name;      // the name line, whole, without its line end
    std::string_view sequence;  // the sequence lines joined, as read
    // Their lengths as read: beyond the reader's keep limit the views hold
    // only the first keep + 1 characters.
    uint64_t name_size = 0, sequence_size = 0;
    bool has_sequence_line = false;
    uint64_t name_line = 0;            // line numbers in the stream, from 1
    uint64_t first_sequence_line = 0;  // 0 when the record has no sequence line
    uint64_t last_sequence_line = 0;
};

// Why the input was refused for its content (see "Bytes" above).
struct input_fault {
    enum kind_t {
        none,
        control_byte,      // a control byte in any line
        not_a_nucleotide,  // a letter that is no nucleotide code in a sequence line
    };
    kind_t kind = none;
    uint64_t record = 0;  // the record the line belongs to, from 0
    uint64_t line = 0;    // from 1
    uint64_t offset = 0;  // byte offset of the byte in the text (inflated text for gzip), from 0
    uint64_t column = 0;  // its position in the line, from 1
    unsigned char byte = 0;
    // The sequence line holding the letter reads as protein: letters only,
    // fewer than half of them A, C, G, T or U.
    bool looks_like_protein = false;
};

class record_reader {
public:
    record_reader();
    ~record_reader();
    record_reader(const record_reader&) = delete;
    record_reader& operator=(const record_reader&) = delete;

    // Opens path ("-": standard input); false when it cannot be opened
    // (error_text() says why).
    bool open(const std::string& path);

    // Keeps at most keep + 1 characters of a name line or a record's
    // sequence (set after open): a longer one is still read to its end,
    // checked and measured (name_size, sequence_size), but never held, so
    // that a line of gigabytes takes no more memory than the limit.
    void keep_at_most(uint64_t keep);

    // The next record; its views stay valid until the next call. False at
    // the end of the input, or on a read error (then failed() is true).
    bool next(exon_record& record);

    bool failed() const;
    // What was wrong with the content when next() failed for it (kind none
    // for every other failure).
    const input_fault& fault() const;
    // The input is gzip data (offsets count the inflated text).
    bool inflated() const;
    // Why the input could not be opened or read ("Is a directory",
    // "gzip data ends early (truncated file)", ...).
    std::string error_text() const;

private:
    struct state;
    std::unique_ptr<state> st_;
};

}  // namespace oligotally
