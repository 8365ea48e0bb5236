/*
 * Checks how exon text becomes stored records. Most cases write content to a temporary file, run
 * read_exon_file on it with stdout captured, and compare the store, the settings, the printed
 * progress or the error. The fixture's read() does this work, and its results are judged against
 * literal values or, for wrapped, Windows and gzip input, against a read of the plain two-line
 * text. Parameter tables hold the failing inputs and the input forms. The last test fills an
 * exon_store directly, to pin the bookkeeping without the reader.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/exon_forms.h"
#include "io/exon_reader.h"
#include "unit_helpers.h"

using namespace oligotally;

namespace {

// What one run of the reader leaves behind. The error is empty on success; after a failure the
// other members keep whatever was filled in or printed up to the throw, which the error cases use
// to check how far the reader got.
struct read_result {
    run_settings settings;
    exon_store store;
    std::string out;
    std::optional<run_error> error;
};

class exon_reader : public testing::Test {
protected:
    support::temp_dir dir;

    // Reads content as the exon file; numExons / maxExon < -1 means "not given".
    read_result read(const std::string& content, int64_t numExons = -2, int64_t maxExon = -2) {
        read_result r;
        set_default_settings(r.settings);
        r.settings.fasta_filename = dir.write("exons.fa", content);
        // The bound is -1 and not 0 because -1 is itself an input under test: the case
        // maxExon_negative must reach the reader as a given value, while the default -2 leaves the
        // flag and the default setting alone.
        if (numExons >= -1) {
            r.settings.numOfExons = numExons;
            r.settings.numOfExons_given = true;
        }
        if (maxExon >= -1) {
            r.settings.maxExonLength = maxExon;
            r.settings.maxExonLength_given = true;
        }
        testing::internal::CaptureStdout();
        try {
            read_exon_file(r.settings, r.store);
        } catch (const run_error& e) {
            // Kept as a result instead of being passed on, so that the capture below still ends
            // and the text printed before the failure is not lost.
            r.error = e;
        }
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }

    // Builds the expected stdout. The number of lines is separate from the number of records
    // because a failing read prints the header for all records but stops at the one it was working
    // on: progress(5, 16, 4) is a header for five records followed by Exon # 0 to 3.
    static std::string progress(int64_t records, int64_t longest, int lines) {
        std::string s = "numOfExons: " + std::to_string(records) +
                        "\n maxExonLength: " + std::to_string(longest) + "\n\n";
        for (int k = 0; k < lines; ++k)
            s += "Reading in fasta file, Exon # " + std::to_string(k) + "\n";
        return s;
    }

    static std::vector<std::string> sequences(const exon_store& st) {
        std::vector<std::string> v;
        for (uint64_t k = 0; k < st.count(); ++k) v.emplace_back(st.sequence(k));
        return v;
    }
    static std::vector<std::string> names(const exon_store& st) {
        std::vector<std::string> v;
        for (uint64_t k = 0; k < st.count(); ++k) v.emplace_back(st.name(k));
        return v;
    }
};

// The longest line is a name, so a reader that measured sequences alone would derive 6 instead of
// 16.
const std::string three_records = ">e1\nACGT\n>e2 longest name\nacgtNn\n>e3\nA\n";

TEST_F(exon_reader, derives_the_record_count_and_longest_line) {
    // A missing last line feed and blank lines at the end must not change the result: neither may
    // lose record 2 or add an empty record 3.
    for (const std::string& content :
         {three_records, three_records.substr(0, three_records.size() - 1),  // no final newline
          three_records + "\n\n"}) {                                         // trailing blank lines
        read_result r = read(content);
        ASSERT_FALSE(r.error) << r.error->what();
        EXPECT_EQ(r.settings.numOfExons, 3);
        EXPECT_EQ(r.settings.maxExonLength, 16);  // ">e2 longest name"
        EXPECT_EQ(r.out, progress(3, 16, 3));
        // Only a, c, g and t are folded to upper case; the small n stays as it is, and a record
        // with two such letters counts once below.
        EXPECT_EQ(sequences(r.store), (std::vector<std::string>{"ACGT", "ACGTNn", "A"}));
        EXPECT_EQ(names(r.store), (std::vector<std::string>{">e1", ">e2 longest name", ">e3"}));
        // Running totals of 4, 6 and 1 letters: 4, 4 + 6 = 10, 10 + 1 = 11.
        EXPECT_EQ(r.store.real_exon_lengths_cumulative, (std::vector<uint64_t>{4, 10, 11}));
        EXPECT_EQ(r.store.length(), 11u);
        EXPECT_EQ(r.store.exons_with_other_letters, 1u);
    }
}

TEST_F(exon_reader, explicit_values_read_only_the_first_records) {
    // The third record would be too long for -maxExon 20, but is never read.
    const std::string content = ">e1\nACGT\n>e2 longest name\nacgtNn\n>x\n" + std::string(50, 'G') + "\n";
    read_result r = read(content, 2, 20);
    ASSERT_FALSE(r.error) << r.error->what();
    // The header shows the given limit 20, not the longest line read, which has 16 characters.
    EXPECT_EQ(r.out, progress(2, 20, 2));
    EXPECT_EQ(sequences(r.store), (std::vector<std::string>{"ACGT", "ACGTNn"}));
}

TEST_F(exon_reader, one_value_given_the_other_derived) {
    const std::string content = ">a\nAC\n>b\nACGTACGTAC\n";
    read_result r = read(content, 1);  // longest line of record 0 only
    ASSERT_FALSE(r.error) << r.error->what();
    // Both lines of record 0 have two characters; the ten letters of record 1 lie past the given
    // count and must not raise the value.
    EXPECT_EQ(r.settings.maxExonLength, 2);
    EXPECT_EQ(r.out, progress(1, 2, 1));

    read_result m = read(content, -2, 40);
    ASSERT_FALSE(m.error) << m.error->what();
    EXPECT_EQ(m.settings.numOfExons, 2);
    // The given limit stays 40 and does not shrink to the longest line, 10.
    EXPECT_EQ(m.settings.maxExonLength, 40);
}

TEST_F(exon_reader, line_of_exactly_maxExon_is_stored_whole) {
    // Five letters against a limit of 5: the limit is inclusive, so an off-by-one would cut the
    // last A or refuse the record.
    read_result r = read(">n\nACGTA\n>m\nGG\n", 2, 5);
    ASSERT_FALSE(r.error) << r.error->what();
    EXPECT_EQ(sequences(r.store), (std::vector<std::string>{"ACGTA", "GG"}));
}

TEST_F(exon_reader, empty_lines_inside_the_file_are_empty_records) {
    // The first two lines are the empty name and the empty sequence of record 0. Unlike blank
    // lines at the end of a file they count, so >b is record 1, and it starts at letter 0 because
    // record 0 added none.
    read_result r = read("\n\n>b\nACG\n");
    ASSERT_FALSE(r.error) << r.error->what();
    EXPECT_EQ(r.settings.numOfExons, 2);
    EXPECT_EQ(names(r.store), (std::vector<std::string>{"", ">b"}));
    EXPECT_EQ(r.store.real_exon_lengths_cumulative, (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(r.store.start(1), 0u);
}

// One failing input and what must be seen of it. Each entry of message_parts has to occur in the
// message, and an entry containing "protein" also switches off the check that the hint is absent.
struct bad_file {
    const char* label;
    std::string content;
    int64_t numExons, maxExon;  // < -1: not given
    std::vector<std::string> message_parts;
    int records_started;  // "Reading in fasta file" lines before the error (-1: not even the header)
};

// Lets gtest print a failing case by its label instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const bad_file& c) { return os << c.label; }

class exon_reader_errors : public exon_reader, public testing::WithParamInterface<bad_file> {};

TEST_P(exon_reader_errors, stop_with_status_1_naming_the_record) {
    const bad_file& c = GetParam();
    read_result r = read(c.content, c.numExons, c.maxExon);
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(r.error) << "no error";
    EXPECT_EQ(r.error->status, status_file_error);
    bool protein = false;
    for (const auto& part : c.message_parts) {
        EXPECT_NE(std::string(r.error->what()).find(part), std::string::npos)
            << r.error->what() << " lacks " << part;
        protein = protein || part.find("protein") != std::string::npos;
    }
    // The protein hint only where the case expects it.
    if (!protein) {
        EXPECT_EQ(std::string(r.error->what()).find("protein"), std::string::npos) << r.error->what();
    }
    // The header is built from the settings as the reader left them, so this checks the number of
    // records begun, not the derived values.
    EXPECT_EQ(r.out, c.records_started < 0
                         ? ""
                         : progress(r.settings.numOfExons, r.settings.maxExonLength, c.records_started));
}

INSTANTIATE_TEST_SUITE_P(
    cases, exon_reader_errors,
    testing::Values(
        bad_file{"fewer_records_than_numExons", three_records, 5, -2,
                 {"fewer than -numExons 5", "record 3"}, 4},
        bad_file{"fewer_records_no_final_newline", ">a\nACG", 2, 10, {"record 1"}, 2},
        bad_file{"sequence_longer_than_maxExon", ">a\nACG\n>b\nACGTAC\n>c\nA\n", 3, 5,
                 {"record 1", "sequence", "6 characters", "-maxExon 5"}, 2},
        bad_file{"wrapped_sequence_longer_than_maxExon", ">a\nACG\n>b\nACG\n\nTAC\n>c\nA\n", 3, 5,
                 {"record 1 (lines 4 to 6): the sequence has 6 characters, more than -maxExon 5"},
                 2},
        bad_file{"name_longer_than_maxExon", ">a\nACG\n>long name\nA\n", -2, 4,
                 {"record 1", "name", "-maxExon 4"}, 2},
        bad_file{"maxExon_negative", ">a\nACG\n", 1, -1, {"record 0", "-maxExon -1"}, 1},
        bad_file{"odd_line_count", "a\nACG\nb\n", -2, -2, {"record 1 (line 3)", "no sequence line"}, 2},
        bad_file{"numExons_zero", three_records, 0, -2, {"-numExons 0"}, 0},
        bad_file{"no_letters", ">a\n\n>b\n\n", -2, -2, {"no letters"}, 2},
        bad_file{"empty_file", "", -2, -2, {"holds no exon records"}, 0},
        bad_file{"only_blank_lines", "\n\n\n", -2, -2, {"holds no exon records"}, 0},
        // Damaged bytes and sequences that are no DNA: refused where they
        // are found, in file order with both values given, before anything
        // is printed otherwise.
        bad_file{"zero_byte_in_a_sequence", std::string(">a\nACG\n>b\nAC\0GT\n", 16), -2, -2,
                 {"record 1 (line 4, byte offset 12): control byte 0x00 (NUL)"}, -1},
        bad_file{"zero_byte_in_a_name_read_in_order", std::string(">a\nACG\n>b\0\nACGT\n", 16), 2, 10,
                 {"record 1 (line 3, byte offset 9): control byte 0x00 (NUL)"}, 2},
        bad_file{"escape_in_a_two_line_name", "a\nACG\nb\x1b[1m\nACGT\n", -2, -2,
                 {"record 1 (line 3, byte offset 7): control byte 0x1b"}, -1},
        bad_file{"carriage_return_inside_a_line", ">a\nAC\rGT\r\n", -2, -2,
                 {"record 0 (line 2, byte offset 5): control byte 0x0d (a carriage return not "
                  "ending a line)"}, -1},
        bad_file{"protein", ">sp|P69905\nMVLSPADKTNVKAAWGKVGAHAGEYGAEALERMF\n", -2, -2,
                 {"record 0 (line 2, position 3): 'L' is no nucleotide code", "looks like protein"}, -1},
        bad_file{"wrapped_protein_in_a_later_line", ">a\nACG\n>p\nMKKRYVSDA\nMVLSPADKT\n", 2, 100,
                 {"record 1 (line 5, position 3): 'L'", "looks like protein"}, 2},
        bad_file{"one_wrong_letter_in_dna", ">a\nATGGCCAAGGAGTTGACCTJG\n", -2, -2,
                 {"record 0 (line 2, position 20): 'J' is no nucleotide code (A C G T U N R Y S W K M "
                  "B D H V)"}, -1}),
    [](const testing::TestParamInfo<bad_file>& p) { return std::string(p.param.label); });

// Calls the reader directly because read() would create the file first.
TEST_F(exon_reader, missing_file_is_a_file_error) {
    run_settings s;
    set_default_settings(s);
    s.fasta_filename = dir / "absent.fa";
    exon_store st;
    testing::internal::CaptureStdout();
    try {
        read_exon_file(s, st);
        ADD_FAILURE() << "read a missing file";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        EXPECT_EQ(std::string(e.what()).rfind("could not open fasta_filename", 0), 0u) << e.what();
    }
    // Ends the capture on both paths; left running, it would swallow later output and get in the
    // way of the next CaptureStdout.
    testing::internal::GetCapturedStdout();
}

TEST_F(exon_reader, a_carriage_return_before_a_line_end_belongs_to_it) {
    // Before a line feed or the end of the file.
    for (const char* text : {">a\r\nACGT\r\n>b\r\nGGC\r\n>c\r\nTT\r",
                             "a\r\nACGT\r\nb\r\nGGC\r\nc\r\nTT\r\n"}) {
        // The first text ends in a return with no line feed after it; the second has names without
        // the > sign.
        read_result r = read(text);
        ASSERT_FALSE(r.error) << r.error->what();
        EXPECT_EQ(sequences(r.store), (std::vector<std::string>{"ACGT", "GGC", "TT"}));
        EXPECT_EQ(r.store.exons_with_other_letters, 0u);
        // The returns are not measured either: ACGT counts 4, not 5.
        EXPECT_EQ(r.settings.maxExonLength, 4);
    }
    // Anywhere else it is a control byte, which no exon file holds (see
    // the errors above).
}

TEST_F(exon_reader, warning_only_for_other_letters) {
    // Record 0 holds an N and record 2 a dash, so two of three count; the small letters of record
    // 1 are folded and do not.
    read_result bad = read(">a\nACNT\n>b\nacgt\n>c\nAC-G\n");
    testing::internal::CaptureStdout();
    warn_other_letters(bad.settings, bad.store);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: 2 of 3 exons in " + bad.settings.fasta_filename +
                  " hold letters other than A, C, G, T; words and codons holding them are not "
                  "counted\n");

    read_result good = read(">a\nACGT\n>b\nacgt\n");
    EXPECT_EQ(good.store.exons_with_other_letters, 0u);
    testing::internal::CaptureStdout();
    warn_other_letters(good.settings, good.store);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ------------------------------------------------------------ input forms

// 2,000 records of 0 to 900 letters and one of 400,000, so that lines and
// records run across the reader's buffers; some in lower case, some with N.
std::vector<exon_forms::record> many_records() {
    std::vector<exon_forms::record> records;
    uint32_t x = 12345;
    // The fixed start value and unsigned 32-bit wrap-around give the same records in each run.
    auto next = [&] { return x = x * 1664525u + 1013904223u; };
    for (int k = 0; k < 2001; ++k) {
        // The drawn length is a multiple of 3 from 0 to 900, so a record may be empty.
        const size_t length = k == 1000 ? 400000 : next() % 301 * 3;
        std::string seq(length, 'A');
        // The top two bits pick the letter, as the low bits of such a generator repeat with short
        // periods.
        for (char& c : seq) c = "ACGT"[next() >> 30];
        if (k % 7 == 3)
            for (char& c : seq) c = static_cast<char>(c + 32);
        // Set after the change of case, so the N is a capital in small-letter records too; the
        // length test keeps an empty sequence from being indexed.
        if (k % 11 == 5 && length > 0) seq[length / 2] = 'N';
        records.push_back({">rec" + std::to_string(k) + " some description", seq});
    }
    return records;
}

// One way of writing the same records as file content. The test calls make, so the table itself
// holds no text.
struct input_form {
    const char* label;
    std::function<std::string(const std::vector<exon_forms::record>&)> make;
};

std::ostream& operator<<(std::ostream& os, const input_form& f) { return os << f.label; }

class exon_reader_forms : public exon_reader, public testing::WithParamInterface<input_form> {};

TEST_P(exon_reader_forms, give_the_records_of_the_two_line_file) {
    // Static, so the records are built once and shared by the forms.
    static const std::vector<exon_forms::record> records = many_records();
    const std::string two_line = exon_forms::two_line(records);
    const std::string text = GetParam().make(records);
    // Both values derived, then only the count given, then both. A count of 1500 still takes in
    // the long record 1000, and 400000 is exactly its length, the tightest limit that passes.
    for (auto [numExons, maxExon] : {std::pair<int64_t, int64_t>{-2, -2}, {1500, -2}, {2001, 400000}}) {
        // The two-line text goes through the same reader, so this shows that the forms agree; the
        // tests with literals above check the values themselves.
        read_result want = read(two_line, numExons, maxExon);
        read_result got = read(text, numExons, maxExon);
        ASSERT_FALSE(want.error) << want.error->what();
        ASSERT_FALSE(got.error) << got.error->what();
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.settings.numOfExons, want.settings.numOfExons);
        EXPECT_EQ(got.settings.maxExonLength, want.settings.maxExonLength);
        EXPECT_EQ(got.store.genome, want.store.genome);
        EXPECT_EQ(got.store.real_exon_lengths_cumulative, want.store.real_exon_lengths_cumulative);
        EXPECT_EQ(names(got.store), names(want.store));
        EXPECT_EQ(got.store.exons_with_other_letters, want.store.exons_with_other_letters);
    }
}

using exon_forms::crlf;
using exon_forms::gzip_member;
using exon_forms::gzip_members;
using exon_forms::two_line;
using exon_forms::wrapped;
using records_t = std::vector<exon_forms::record>;

INSTANTIATE_TEST_SUITE_P(
    forms, exon_reader_forms,
    testing::Values(
        input_form{"width_1", [](const records_t& r) { return wrapped(r, {1}); }},
        input_form{"width_60", [](const records_t& r) { return wrapped(r, {60}); }},
        input_form{"width_61_no_final_newline",
                   [](const records_t& r) {
                       std::string text = wrapped(r, {61});
                       // The last sequence now ends with the file instead of a line feed.
                       text.pop_back();
                       return text;
                   }},
        input_form{"mixed_widths_blank_lines",
                   [](const records_t& r) { return wrapped(r, {60, 7, 61, 1, 4096}, true); }},
        input_form{"windows_line_ends", [](const records_t& r) { return crlf(two_line(r)); }},
        input_form{"windows_line_ends_wrapped",
                   [](const records_t& r) { return crlf(wrapped(r, {70}, true)); }},
        input_form{"gzip", [](const records_t& r) { return gzip_member(two_line(r)); }},
        input_form{"gzip_stored", [](const records_t& r) { return gzip_member(two_line(r), 0); }},
        input_form{"bgzip_members",
                   [](const records_t& r) { return gzip_members(two_line(r), 65280); }},
        input_form{"gzip_wrapped", [](const records_t& r) { return gzip_member(wrapped(r, {60})); }},
        input_form{"small_members_wrapped_windows",
                   [](const records_t& r) { return gzip_members(crlf(wrapped(r, {61})), 1000); }}),
    [](const testing::TestParamInfo<input_form>& p) { return std::string(p.param.label); });

TEST(exon_store, add_folds_case_and_keeps_running_totals) {
    exon_store st;
    st.add(">n1", "acgtx");
    st.add("", "");
    st.add("n3", "GGNc");
    st.add("z", std::string("AC\0GT", 5));  // a zero byte ends the stored line
    EXPECT_EQ(st.count(), 4u);
    EXPECT_EQ(st.length(), 11u);
    // Each entry is the total after its record, so a record starts at the entry before its own:
    // start(2) is 5, as the empty record 1 added nothing. Record 3 adds the 2 letters before its
    // zero byte, not 5.
    EXPECT_EQ(st.real_exon_lengths_cumulative, (std::vector<uint64_t>{5, 5, 9, 11}));
    EXPECT_EQ(st.start(0), 0u);
    EXPECT_EQ(st.start(2), 5u);
    EXPECT_EQ(st.sequence(0), "ACGTx");
    EXPECT_EQ(st.sequence(1), "");
    EXPECT_EQ(st.sequence(2), "GGNC");
    EXPECT_EQ(st.sequence(3), "AC");
    EXPECT_EQ(st.name(0), ">n1");
    EXPECT_EQ(st.name(1), "");
    EXPECT_EQ(st.name(2), "n3");
    // Record 0 for its x, record 2 for its N and record 3 for its zero byte; the empty record does
    // not count.
    EXPECT_EQ(st.exons_with_other_letters, 3u);
    EXPECT_EQ(std::string(st.genome.begin(), st.genome.end()), "ACGTxGGNCAC");
}

}  // namespace
