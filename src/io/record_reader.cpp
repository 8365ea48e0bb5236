// The exon record reader: the input's bytes (io/byte_source) cut into
// lines, assembled into records.
#include "io/record_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "io/byte_source.h"

namespace oligotally {

namespace {

// What the checks make of each byte.
enum byte_class : uint8_t {
    plain,                  // passed on as read
    control,                // no text (a tab is text)
    non_nucleotide_letter,  // a letter that is no IUPAC nucleotide code
};

constexpr std::array<uint8_t, 256> byte_classes = [] {
    std::array<uint8_t, 256> c{};
    for (int b = 0; b < 0x20; ++b) c[static_cast<size_t>(b)] = control;
    c['\t'] = plain;
    c[0x7f] = control;
    for (int b = 'A'; b <= 'Z'; ++b) {
        c[static_cast<size_t>(b)] = non_nucleotide_letter;
        c[static_cast<size_t>(b - 'A' + 'a')] = non_nucleotide_letter;
    }
    for (const char* p = "ACGTUNRYSWKMBDHV"; *p != '\0'; ++p) {
        c[static_cast<size_t>(*p)] = plain;
        c[static_cast<size_t>(*p - 'A' + 'a')] = plain;
    }
    return c;
}();

// Letters only (and '*', a stop), fewer than half of them A, C, G, T or U;
// letters and nucleotides may start from the counts of a part already seen.
bool reads_as_protein(std::string_view line, uint64_t letters = 0, uint64_t nucleotides = 0) {
    for (char ch : line) {
        const char up = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        if (up == '*') continue;
        if (up < 'A' || up > 'Z') return false;
        ++letters;
        if (up == 'A' || up == 'C' || up == 'G' || up == 'T' || up == 'U') ++nucleotides;
    }
    return letters > 0 && 2 * nucleotides < letters;
}

}  // namespace

struct record_reader::state {
    byte_source in;
    const char* text = nullptr;  // the piece being cut into lines
    size_t len = 0, pos = 0;
    bool at_end = false;
    std::string partial;  // a line that runs across pieces
    uint64_t line_number = 0;
    uint64_t offset = 0;       // byte offset of the next line in the text
    uint64_t line_offset = 0;  // byte offset of the line last read
    bool failed = false;
    std::string error;
    uint64_t returned = 0;     // records handed out so far
    input_fault fault;
    // A fault in the next record's name line, read to end this record: it
    // is that record's, reported when it is asked for.
    input_fault pending;

    // What is kept of a line or a sequence (keep + 1 characters at most),
    // and what the part of the line last read that was not kept held: its
    // length, its first control byte and first letter that is no nucleotide
    // code (positions from the line's start), and what tells whether the
    // whole line reads as protein.
    uint64_t keep = UINT64_MAX;
    struct dropped_part {
        uint64_t size = 0;
        uint64_t first_control = UINT64_MAX, first_letter = UINT64_MAX;
        uint64_t letters = 0, nucleotides = 0, others = 0;  // others: neither a letter nor '*'
        unsigned char control_byte = 0, letter_byte = 0, last = 0;
    } dropped;
    uint64_t line_size = 0;  // the line last read, as read (without its line end)

    bool layout_known = false;
    bool fasta = false;
    std::string name, next_name, sequence;
    uint64_t name_line = 0, next_name_line = 0;
    uint64_t next_name_size = 0;
    bool have_next_name = false;  // fasta: the name line of the next record was read

    // The next line without its line end; false at the end or on an error.
    // Appends bytes of the line being read to partial, up to the keep
    // limit; the rest is only looked at.
    void add_to_line(const char* p, size_t n) {
        const uint64_t room = keep == UINT64_MAX ? UINT64_MAX : keep + 1;
        const size_t kept = partial.size() >= room ? 0 : static_cast<size_t>(std::min<uint64_t>(n, room - partial.size()));
        partial.append(p, kept);
        for (size_t i = kept; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const uint64_t at = room + dropped.size++;
            const uint8_t cls = byte_classes[c];
            if (cls == control && dropped.first_control == UINT64_MAX) {
                dropped.first_control = at;
                dropped.control_byte = c;
            }
            if (cls == non_nucleotide_letter && dropped.first_letter == UINT64_MAX) {
                dropped.first_letter = at;
                dropped.letter_byte = c;
            }
            const char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (up >= 'A' && up <= 'Z') {
                ++dropped.letters;
                if (up == 'A' || up == 'C' || up == 'G' || up == 'T' || up == 'U') ++dropped.nucleotides;
            } else if (up != '*') {
                ++dropped.others;
            }
            dropped.last = c;
        }
    }

    bool next_line(std::string_view& line) {
        partial.clear();
        dropped = dropped_part{};
        for (;;) {
            if (pos < len) {
                const char* start = text + pos;
                const void* nl = std::memchr(start, '\n', len - pos);
                if (nl != nullptr) {
                    const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - start);
                    pos += n + 1;
                    if (partial.empty() && (keep == UINT64_MAX || n <= keep + 1)) {
                        line = std::string_view(start, n);
                    } else {
                        add_to_line(start, n);
                        line = partial;
                    }
                    return take(line, 1);
                }
                add_to_line(start, len - pos);
                pos = len;
            }
            if (at_end) return false;
            const long got = in.fill(text);
            if (got < 0) {
                failed = true;
                error = in.error_text();
                return false;
            }
            pos = 0;
            len = static_cast<size_t>(got);
            if (got == 0) {
                at_end = true;
                if (partial.empty()) return false;
                line = partial;
                return take(line, 0);
            }
        }
    }

    // A line read, with the bytes of its line end after it.
    bool take(std::string_view& line, size_t end_bytes) {
        line_offset = offset;
        line_size = line.size() + dropped.size;
        offset += line_size + end_bytes;
        if (dropped.size > 0) {
            // A carriage return at the line's end belongs to the line end.
            if (dropped.last == '\r') {
                --line_size;
                --dropped.others;
                if (dropped.first_control == line_size) dropped.first_control = UINT64_MAX;
            }
        } else if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            --line_size;
        }
        ++line_number;
        return true;
    }

    // The first byte of the line last read that it may not hold; sequence
    // lines also hold no letter that is no nucleotide code.
    input_fault check(std::string_view line, bool sequence_line, uint64_t record) const {
        input_fault f;
        auto found = [&](uint8_t c, uint64_t i, unsigned char byte) {
            f.kind = c == control ? input_fault::control_byte : input_fault::not_a_nucleotide;
            f.record = record;
            f.line = line_number;
            f.offset = line_offset + i;
            f.column = i + 1;
            f.byte = byte;
            f.looks_like_protein = c == non_nucleotide_letter && whole_line_reads_as_protein(line);
        };
        for (size_t i = 0; i < line.size(); ++i) {
            const uint8_t c = byte_classes[static_cast<unsigned char>(line[i])];
            if (c == plain || (c == non_nucleotide_letter && !sequence_line)) continue;
            found(c, i, static_cast<unsigned char>(line[i]));
            return f;
        }
        // The part not kept: its first fault, the byte itself not held.
        const uint64_t letter = sequence_line ? dropped.first_letter : UINT64_MAX;
        const uint64_t at = std::min(dropped.first_control, letter);
        if (at != UINT64_MAX) {
            const bool is_control = at == dropped.first_control;
            found(is_control ? control : non_nucleotide_letter, at, is_control ? dropped.control_byte : dropped.letter_byte);
        }
        return f;
    }

    // The line last read reads as protein (see reads_as_protein), the part
    // not kept counted in.
    bool whole_line_reads_as_protein(std::string_view kept) const {
        if (dropped.size == 0) return reads_as_protein(kept);
        if (dropped.others > 0) return false;
        return reads_as_protein(kept, dropped.letters, dropped.nucleotides);
    }

    bool fail_for(const input_fault& f) {
        fault = f;
        failed = true;
        error = f.kind == input_fault::control_byte ? "a control byte" : "a letter that is no nucleotide code";
        error += " on line " + std::to_string(f.line);
        return false;
    }

    // Joins a sequence line to the record's sequence, up to the keep limit.
    void append_kept(std::string_view line) {
        const uint64_t room = keep == UINT64_MAX ? UINT64_MAX : keep + 1;
        if (sequence.size() >= room) return;
        sequence.append(line.substr(0, static_cast<size_t>(std::min<uint64_t>(line.size(), room - sequence.size()))));
    }

    bool next(exon_record& r) {
        if (pending.kind != input_fault::none) return fail_for(pending);
        std::string_view line;
        if (!layout_known) {
            if (!next_line(line)) return false;
            layout_known = true;
            fasta = !line.empty() && line.front() == '>';
            if (const input_fault f = check(line, false, returned); f.kind != input_fault::none)
                return fail_for(f);
            next_name.assign(line);
            next_name_size = line_size;
            next_name_line = line_number;
            have_next_name = true;
        }
        if (!have_next_name) {
            if (fasta || !next_line(line)) return false;
            if (const input_fault f = check(line, false, returned); f.kind != input_fault::none)
                return fail_for(f);
            next_name.assign(line);
            next_name_size = line_size;
            next_name_line = line_number;
        }
        name.swap(next_name);
        const uint64_t name_size = next_name_size;
        name_line = next_name_line;
        have_next_name = false;
        sequence.clear();
        r = exon_record{};
        if (fasta) {
            while (next_line(line)) {
                if (!line.empty() && line.front() == '>') {
                    pending = check(line, false, returned + 1);
                    next_name.assign(line);
                    next_name_size = line_size;
                    next_name_line = line_number;
                    have_next_name = pending.kind == input_fault::none;
                    break;
                }
                if (const input_fault f = check(line, true, returned); f.kind != input_fault::none)
                    return fail_for(f);
                append_kept(line);
                r.sequence_size += line_size;
                if (r.first_sequence_line == 0) r.first_sequence_line = line_number;
                r.last_sequence_line = line_number;
            }
            if (failed) return false;
            r.has_sequence_line = true;
        } else if (next_line(line)) {
            if (const input_fault f = check(line, true, returned); f.kind != input_fault::none)
                return fail_for(f);
            sequence.assign(line);
            r.sequence_size = line_size;
            r.has_sequence_line = true;
            r.first_sequence_line = r.last_sequence_line = line_number;
        } else if (failed) {
            return false;
        }
        r.name = name;
        r.name_size = name_size;
        r.sequence = sequence;
        r.name_line = name_line;
        ++returned;
        return true;
    }
};

record_reader::record_reader() : st_(std::make_unique<state>()) {}
record_reader::~record_reader() = default;

bool record_reader::open(const std::string& path) {
    st_ = std::make_unique<state>();
    if (st_->in.open(path)) return true;
    st_->failed = true;
    st_->error = st_->in.error_text();
    return false;
}

bool record_reader::next(exon_record& record) {
    if (st_->failed) return false;
    try {
        return st_->next(record);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // A line longer than the memory this process may use.
    st_->failed = true;
    st_->error = std::strerror(ENOMEM);
    return false;
}

void record_reader::keep_at_most(uint64_t keep) { st_->keep = keep; }

bool record_reader::failed() const { return st_->failed; }
const input_fault& record_reader::fault() const { return st_->fault; }
bool record_reader::inflated() const { return st_->in.inflated(); }
std::string record_reader::error_text() const { return st_->error; }

}  // namespace oligotally
