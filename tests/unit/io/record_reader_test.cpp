// The record reader with a keep limit (-maxExon applied while a line is
// read): every record, fault and line number is what the reader without the
// limit gives, the lengths are those read, and only the first keep + 1
// characters of a longer line or sequence are held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/record_reader.h"
#include "support/temp_dir.h"

namespace {

using oligotally::exon_record;
using oligotally::input_fault;
using oligotally::record_reader;

// Everything one pass over a file yields, held as plain values so that two passes over the same
// file can be compared after their readers are gone.
struct read_back {
    struct one {
        std::string name, sequence;
        // Stored beside the text because under a limit the held string may be shorter than what
        // was read.
        uint64_t name_size, sequence_size, name_line, first_line, last_line;
        bool has_sequence;
    };
    std::vector<one> records;
    // next() returning false ends the loop in read_all either way; this flag tells a fault from
    // the end of the input.
    bool failed = false;
    input_fault fault;
};

// Reads the file to its end or first fault. A keep of UINT64_MAX stands for no limit: keep_at_most
// is then not called at all, which gives the reference reading.
read_back read_all(const std::string& path, uint64_t keep) {
    record_reader in;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(in.open(path));
    if (keep != UINT64_MAX) in.keep_at_most(keep);
    read_back r;
    exon_record rec;
    // rec is filled anew on each pass, so its name and sequence are copied into strings before the
    // next call.
    while (in.next(rec))
        r.records.push_back({std::string(rec.name), std::string(rec.sequence), rec.name_size, rec.sequence_size,
                             rec.name_line, rec.first_sequence_line, rec.last_sequence_line, rec.has_sequence_line});
    r.failed = in.failed();
    r.fault = in.fault();
    return r;
}

TEST(record_reader_keep, a_limit_changes_nothing_but_what_is_held) {
    const std::string long_line(600000, 'A');  // longer than a piece of the reader
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"two_line", "exon_a\nACGTACGTACGT\nexon_b\nAC\n"},
        {"fasta_lines", ">a\nACGTAC\nGTACGT\nAC\n>b\nA\n"},
        {"crlf", ">a\r\nACGTACGTAC\r\n>b\r\nACG\r\n"},
        {"crlf_at_the_end", ">a\r\nACGTACGTAC\r"},
        {"control_byte_beyond", ">a\nACGTACGT\x01" "AC\n"},
        {"carriage_return_inside_beyond", ">a\nACGTACGT\rAC\n"},
        {"letter_beyond", ">a\nACGTACGTXAC\n"},
        {"protein_beyond", ">a\nMKLVWQERTYIPLMKLV\n"},
        {"control_in_a_long_name", ">abcdefghij\x02\nAC\n"},
        {"long_line_across_pieces", ">a\n" + long_line + "\n>b\nAC\n"},
        {"fault_far_in_a_long_line", ">a\n" + long_line + "Z" + long_line + "\n"},
        {"long_fasta_sequence", ">a\n" + long_line + "\n" + long_line + "\n>b\nACGT\n"},
    };
    support::temp_dir dir;
    for (const auto& [name, text] : inputs) {
        SCOPED_TRACE(name);
        const std::string path = dir.write(name, text);
        const read_back whole = read_all(path, UINT64_MAX);
        // Against the 600,000-letter line these limits hold 1, 6 and 300,001 characters; the short
        // inputs fit whole under the last one.
        for (const uint64_t keep : {uint64_t{0}, uint64_t{5}, uint64_t{300000}}) {
            SCOPED_TRACE("keep " + std::to_string(keep));
            const read_back kept = read_all(path, keep);
            // Must stop the test on a mismatch, as the loop below indexes both vectors by k.
            ASSERT_EQ(kept.records.size(), whole.records.size());
            for (size_t k = 0; k < whole.records.size(); ++k) {
                const auto& w = whole.records[k];
                const auto& c = kept.records[k];
                // The limited reader's size is checked against the full text of the unlimited one,
                // not against its own held string.
                EXPECT_EQ(c.name_size, w.name.size());
                EXPECT_EQ(c.sequence_size, w.sequence.size());
                EXPECT_EQ(w.name_size, w.name.size());
                EXPECT_EQ(w.sequence_size, w.sequence.size());
                // substr stops at the end of a shorter text. With keep 5, ACGTACGTACGT is held as
                // ACGTAC while its size stays 12.
                EXPECT_EQ(c.name, w.name.substr(0, keep + 1));
                EXPECT_EQ(c.sequence, w.sequence.substr(0, keep + 1));
                EXPECT_EQ(c.name_line, w.name_line);
                EXPECT_EQ(c.first_line, w.first_line);
                EXPECT_EQ(c.last_line, w.last_line);
                EXPECT_EQ(c.has_sequence, w.has_sequence);
            }
            EXPECT_EQ(kept.failed, whole.failed);
            EXPECT_EQ(kept.fault.kind, whole.fault.kind);
            EXPECT_EQ(kept.fault.record, whole.fault.record);
            EXPECT_EQ(kept.fault.line, whole.fault.line);
            EXPECT_EQ(kept.fault.offset, whole.fault.offset);
            EXPECT_EQ(kept.fault.column, whole.fault.column);
            EXPECT_EQ(kept.fault.byte, whole.fault.byte);
            // With keep 0 only the M of the protein line is held, yet the answer must match the
            // one from the full reading.
            EXPECT_EQ(kept.fault.looks_like_protein, whole.fault.looks_like_protein);
        }
    }
}

}  // namespace
