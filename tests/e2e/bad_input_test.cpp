// Bad input of every kind a user can hand the tool: exon files, codon usage
// files, options, output paths that cannot be written, and memory that does
// not suffice. Each case states the exit status, the line the run must end
// with (or print, for runs that go on) and the files that must not exist
// afterwards; every file the case put in place must be unchanged, standard
// error holds the case's warning and error lines again and nothing else, and
// no run may end by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "support/exon_forms.h"

namespace {

namespace fs = e2e::fs;

// Three exons of 18, 21 and 15 letters, whole codons from start to stop.
const std::string exons =
    ">e1\nATGAAACCCGGGTTTTAA\n"
    ">e2\nATGCCCGGGAAATTTCCCTGA\n"
    ">e3\nATGGGGAAACCCTGA\n";

std::string human_cu() { return e2e::temp_dir::read_file(e2e::examples_path("human.cu")); }

// Every line of text with f applied to it.
std::string map_lines(const std::string& text, const std::function<std::string(std::string)>& f) {
    std::string out;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += f(text.substr(start, end - start));
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    map_lines(text, [&](std::string l) {
        lines.push_back(l);
        return l;
    });
    return lines;
}

std::vector<std::string> result_names(const std::string& base) {
    std::vector<std::string> names;
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 5; ++c)
            names.push_back(base + "_" + std::to_string(b) + "_" + std::to_string(c));
    return names;
}

// A file of `size` letters on one line, no line end, written in pieces.
void write_huge_line(const fs::path& path, const std::string& head, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(head.c_str(), f);
    const std::string chunk(1 << 20, 'N');
    for (size_t done = 0; done < size; done += chunk.size())
        std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - done), f);
    ASSERT_EQ(std::fclose(f), 0);
}

void link_to_dev_full(const e2e::temp_dir& dir, const std::string& name) {
    ASSERT_EQ(symlink("/dev/full", (dir / name).c_str()), 0);
}

struct bad_input {
    const char* name;
    // Puts the case's inputs into the directory, beside exons.fa and codons.cu.
    std::function<void(const e2e::temp_dir&)> setup;
    // Appended to the standard arguments; a later option wins.
    std::vector<std::string> args;
    int status;
    // The last line of standard output starts with this when the run fails;
    // a run that goes on prints a line starting with it (a run that goes on
    // with an empty text here prints no warning) and ends normally.
    std::string message;
    std::vector<std::string> absent = {};    // files the run must not leave
    std::vector<std::string> complete = {};  // files that must be there, whole
    size_t complete_lines = 0;          // lines of each of those (0: any)
    // Exact contents of files the run writes.
    std::vector<std::pair<std::string, std::string>> contents = {};
    rlim_t address_space_limit = 0;  // bytes, as ulimit -v
    bool needs_permission_checks = false;  // meaningless when run as root
    // Warnings on standard error alone; the case's warning and error lines
    // are there too (standard error is another file than standard output).
    std::vector<std::string> stderr_notes = {};
    rlim_t file_size_limit = 0;  // bytes, as ulimit -f: a disk that fills up
};

std::ostream& operator<<(std::ostream& os, const bad_input& c) { return os << c.name; }

const std::vector<std::string> standard_args = {"-i",  "exons.fa", "-cuf", "codons.cu", "-f",
                                                "out", "-s",       "2",    "-r",        "2",
                                                "-rs", "1",        "-seed", "1700000000"};
const std::string base = "out_RESULTS_2_RNA_CODE";
const std::vector<std::string> no_results = result_names(base);

auto write(const std::string& name, const std::string& content) {
    return [=](const e2e::temp_dir& d) { d.write(name, content); };
}

// Bytes of a fixed pseudo-random stream: the same file on every run.
std::string random_bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Human haemoglobin alpha, as UniProt gives it.
const std::string protein_fasta =
    ">sp|P69905|HBA_HUMAN Hemoglobin subunit alpha\n"
    "MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL\n"
    "RVDPVNFKLLSHCLLVTLAAHLPAEFTPAVHASLDKFLASVSTVLTSKYR\n";

const std::string rg_of_unchanged_exons =
    ">randomized exon:>e1\nATGAAACCCGGGTTTTAA\n"
    ">randomized exon:>e2\nATGCCCGGGAAATTTCCCTGA\n"
    ">randomized exon:>e3\nATGGGGAAACCCTGA\n";

const std::vector<bad_input> cases = {
    // ------------------------------------------------------------ exon file
    {"exon_file_missing", nullptr, {"-i", "missing.fa"}, 1,
     "could not open fasta_filename: missing.fa: No such file or directory", no_results},
    {"exon_file_unreadable",
     [](const e2e::temp_dir& d) {
         d.write("locked.fa", exons);
         chmod((d / "locked.fa").c_str(), 0);
     },
     {"-i", "locked.fa"}, 1, "could not open fasta_filename: locked.fa: Permission denied",
     no_results, {}, 0, {}, 0, true},
    {"exon_file_empty", write("empty.fa", ""), {"-i", "empty.fa"}, 1,
     "Error: empty.fa holds no exon records", no_results},
    {"exon_file_is_a_directory",
     [](const e2e::temp_dir& d) { fs::create_directory(d / "exondir"); },
     {"-i", "exondir"}, 1, "could not read fasta_filename: exondir: Is a directory", no_results},
    {"exon_file_is_a_directory_with_cec",
     [](const e2e::temp_dir& d) { fs::create_directory(d / "exondir"); },
     {"-i", "exondir", "-cec"}, 1, "could not read fasta_filename: exondir: Is a directory",
     {"codons.cu_EMPIRICAL"}},
    // A carriage return before the line feed belongs to the line end.
    {"windows_line_ends",
     write("exons.fa", map_lines(exons, [](std::string l) { return l + "\r"; })), {}, 0, "",
     {}, result_names(base), 16 + 4},
    {"sequence_with_N", write("exons.fa", ">e1\nATGAAACCNGGGTTTTAA\n>e2\nATGCCCGGGAAATTTCCCTGA\n"),
     {}, 0,
     "Warning: 1 of 2 exons in exons.fa hold letters other than A, C, G, T; words and codons "
     "holding them are not counted",
     {}, result_names(base), 16 + 4},
    {"sequence_in_lower_case", write("exons.fa", ">e1\natgaaacccgggttttaa\n>e2\nAtGcCcGGGAAATTTCCCTGA\n"),
     {}, 0, "", {}, result_names(base), 16 + 4},
    {"sequence_with_a_space", write("exons.fa", ">e1\nATGAAACCC GGGTTTTAA\n"), {}, 0,
     "Warning: 1 of 1 exons in exons.fa hold letters other than A, C, G, T", {},
     result_names(base), 16 + 4, {}, 0, false,
     {"Warning: 1 of 1 exons in exons.fa have a length that is no multiple of 3, the first "
      "record 0 (>e1): codons are read from each exon's first letter, the letters after its "
      "last whole codon are never exchanged"}},
    // ------------------------------------------------------------ no coding DNA
    // A protein FASTA, random bytes and gzip of random bytes are refused
    // before anything is written, the empirical codon usage included.
    {"protein_fasta", write("exons.fa", protein_fasta), {}, 1,
     "Error: exons.fa, record 0 (line 2, position 3): 'L' is no nucleotide code (A C G T U N R Y "
     "S W K M B D H V); the record looks like protein",
     no_results},
    {"protein_fasta_with_cec", write("exons.fa", exons + protein_fasta), {"-cec"}, 1,
     "Error: exons.fa, record 3 (line 8, position 3): 'L' is no nucleotide code",
     {"codons.cu_EMPIRICAL"}},
    {"random_bytes", write("exons.fa", random_bytes(4096, 7)), {}, 1,
     "Error: exons.fa, record 0 (line 1, byte offset 4): control byte 0x0c: an exon file holds "
     "text; the file is damaged or no exon file",
     no_results},
    {"gzip_of_random_bytes", write("exons.fa", exon_forms::gzip_member(random_bytes(4096, 7))), {}, 1,
     "Error: exons.fa, record 0 (line 1, byte offset 4 of the decompressed text): control byte 0x0c",
     no_results},
    {"zero_byte_in_a_sequence",
     write("exons.fa", ">e1\nATGAAACCCGGG" + std::string(1, '\0') + "TTTTAA\n>e2\nATGCCCGGGAAATTTCCCTGA\n"),
     {"-cec"}, 1, "Error: exons.fa, record 0 (line 2, byte offset 16): control byte 0x00 (NUL)",
     {"codons.cu_EMPIRICAL"}},
    {"zero_byte_in_a_name",
     write("exons.fa", exons + ">e4" + std::string(1, '\0') + "cut\nATGTGA\n"), {}, 1,
     "Error: exons.fa, record 3 (line 7, byte offset 72): control byte 0x00 (NUL)", no_results},
    // A word that is no letter is no nucleotide code either, but only
    // letters are refused: such bytes keep the warning (see
    // sequence_with_a_space).
    {"sequence_with_a_letter_that_is_no_code",
     write("exons.fa", ">e1\nATGAAACCCGGGTTTTAA\n>e2\nATGCCCGGGAAAXTTCCCTGA\n"), {}, 1,
     "Error: exons.fa, record 1 (line 4, position 13): 'X' is no nucleotide code (A C G T U N R Y "
     "S W K M B D H V)",
     no_results},
    // In the two-line layout (the first line does not begin with ">").
    {"name_line_without_sequence_line",
     write("exons.fa", "e1\nATGAAACCCGGGTTTTAA\ne2\nATGCCCGGGAAATTTCCCTGA\ne3\nATGGGGAAACCCTGA\ne4\n"),
     {}, 1,
     "Error: exons.fa, record 3 (line 7): a name line with no sequence line after it", no_results},
    {"one_huge_line_without_line_end",
     [](const e2e::temp_dir& d) { write_huge_line(d / "huge.fa", "", 101u << 20); },
     {"-i", "huge.fa"}, 1,
     "Error: huge.fa, record 0 (line 1): a name line with no sequence line after it", no_results},
    // Two good records, then a line longer than the memory the run may use:
    // the file must not pass for one of two records.
    {"huge_line_beyond_the_memory_limit",
     [](const e2e::temp_dir& d) {
         write_huge_line(d / "huge.fa", ">e1\nATGAAATGA\n>e2\nATGCCCTGA\n>", 101u << 20);
     },
     {"-i", "huge.fa"}, 1, "could not read fasta_filename: huge.fa: Cannot allocate memory",
     no_results, {}, 0, {}, 96u << 20},
    {"fewer_records_than_numExons", nullptr, {"-numExons", "4"}, 1,
     "Error: exons.fa holds 3 records, fewer than -numExons 4: record 3 is missing", no_results},
        // One empty line is no record (two would be one, with no name and no letters).
    {"fewer_records_than_numExons_after_an_empty_line", write("exons.fa", exons + "\n"),
     {"-numExons", "4"}, 1,
     "Error: exons.fa holds 3 records, fewer than -numExons 4", no_results},
    {"line_longer_than_maxExon", nullptr, {"-maxExon", "20"}, 1,
     "Error: exons.fa, record 1 (line 4): the sequence line has 21 characters, more than "
     "-maxExon 20",
     no_results},
    // Standard output as before; one warning on standard error alone.
    {"lengths_not_multiples_of_3_with_a_shuffle",
     write("exons.fa", ">e1\nATGAAACCCGGGTTTTAAG\n>e2\nATGCCCGGGAAATTTCCCTGAGG\n>e3\n\n"
                       ">e4\nATGGGGAAACCCTGAT\n"),
     {"-rs", "5", "-prg", "rg"}, 0, "", {}, {"rg_1.fas", "rg_2.fas"}, 8, {}, 0, false,
     {"Warning: 3 of 4 exons in exons.fa have a length that is no multiple of 3, the first "
      "record 0 (>e1): codons are read from each exon's first letter, the letters after its "
      "last whole codon are never exchanged"}},
    // ------------------------------------------------------------ codon usage
    {"codon_usage_missing", nullptr, {"-cuf", "missing.cu"}, 1,
     "could not open codon_usage_filename: missing.cu: No such file or directory", no_results},
    // No group, so no codon is ever exchanged: one warning says so.
    {"codon_usage_empty", write("empty.cu", ""), {"-cuf", "empty.cu", "-prg", "rg", "-r", "1"}, 0,
     "Warning: codon usage file empty.cu lists 64 of the 64 codons in no group (AAA AAT AAG AAC "
     "ATA ", {}, result_names(base), 16 + 4, {{"rg_1.fas", rg_of_unchanged_exons}}},
    {"codon_usage_beginning_with_a_blank_line", write("codons.cu", "\n" + human_cu()), {}, 1,
     "Error: codon usage file codons.cu, group 1: its symbol is byte 0x0a, not a printable "
     "7-bit character",
     no_results},
    {"codon_usage_beginning_with_a_byte_order_mark", write("codons.cu", "\xef\xbb\xbf" + human_cu()),
     {}, 1, "Error: codon usage file codons.cu, group 1: its symbol is byte 0xef", no_results},
    {"codon_usage_holding_a_zero_byte",
     write("codons.cu", human_cu().substr(0, 20) + std::string(1, '\0') + human_cu().substr(20)), {}, 1,
     "Error: codon usage file codons.cu, group 1 (line ", no_results},
    {"codon_usage_of_20_groups",
     write("codons.cu", human_cu().substr(0, human_cu().find("\n*")) + "\n"), {}, 0,
     "Warning: codon usage file codons.cu lists 3 of the 64 codons in no group (TAA TAG TGA): "
     "they are never exchanged",
     {}, result_names(base), 16 + 4},
    {"codon_usage_group_of_9_codons",
     write("codons.cu",
           "A 9\nGCA 0.2\nGCC 0.2\nGCG 0.2\nGCT 0.1\nGCN 0.1\nGCX 0.1\nGCY 0\nGCZ 0\nGCW 0.1\n" +
               human_cu().substr(human_cu().find("C 2"))),
     {}, 1, "Error: codon usage file codons.cu, group 1 ('A'): 9 codons, more than 8", no_results},
    {"codon_usage_codon_of_4_letters",
     write("codons.cu", "A 4\nGCA 0.2\nGCCA 0.4\n" + human_cu().substr(human_cu().find("GCG"))),
     {}, 1,
     "Error: codon usage file codons.cu, group 1 ('A'), codon 2: \"GCCA\" is not a codon of "
     "exactly 3 letters",
     no_results},
    {"codon_usage_frequency_not_a_number",
     write("codons.cu", "A 4\nGCA 0.2\nGCC high\n" + human_cu().substr(human_cu().find("GCG"))),
     {}, 1,
     "Error: codon usage file codons.cu, line 3: expected the frequency of codon GCC (group 1 "
     "('A'), codon 2), found \"high\"",
     no_results},
    // ------------------------------------------------------------ output paths
    {"output_in_a_missing_directory", nullptr, {"-f", "nodir/out"}, 1,
     "Could not open out_fid file nodir/out_RESULTS_2_RNA_CODE_0_0: No such file or directory",
     {"nodir"}},
    {"output_in_a_read_only_directory",
     [](const e2e::temp_dir& d) {
         fs::create_directory(d / "ro");
         chmod((d / "ro").c_str(), 0555);
     },
     {"-f", "ro/out"}, 1,
     "Could not open out_fid file ro/out_RESULTS_2_RNA_CODE_0_0: Permission denied",
     result_names("ro/" + base), {}, 0, {}, 0, true},
    {"random_exon_files_in_a_missing_directory", nullptr, {"-prg", "nodir/rg"}, 1,
     "Problem opening random_genome_fid nodir/rg 2: nodir/rg_1.fas: No such file or directory",
     no_results},
    // ------------------------------------------------------------ full disk
    // A result file far larger than the output buffer: the write fails.
    // A device at a result name (through a link) is replaced, not written.
    {"result_name_linked_to_a_device",
     [](const e2e::temp_dir& d) { link_to_dev_full(d, "out_RESULTS_2_RNA_CODE_0_0"); }, {}, 0, "",
     {}, {"out_RESULTS_2_RNA_CODE_0_0", "out_RESULTS_2_RNA_CODE_3_4"}},
    // A link at a name the run appends to is refused before any work,
    // whatever it leads to.
    {"random_exon_file_linked_to_a_device",
     [](const e2e::temp_dir& d) { link_to_dev_full(d, "rg_2.fas"); }, {"-prg", "rg"}, 1,
     "Problem opening random_genome_fid rg 2: rg_2.fas: is a symbolic link",
     {"rg_1.fas", "out_RESULTS_2_RNA_CODE_0_0"}},
    {"result_file_on_a_full_disk", nullptr, {"-s", "6"}, 1,
     "Could not open out_fid file out_RESULTS_6_RNA_CODE_0_0: File too large",
     result_names("out_RESULTS_6_RNA_CODE"), {}, 0, {}, 0, false, {}, 64},
    // A small one: only the flush at close fails.
    {"small_result_file_on_a_full_disk", nullptr, {"-s", "1"}, 1,
     "Could not open out_fid file out_RESULTS_1_RNA_CODE_0_0: File too large",
     result_names("out_RESULTS_1_RNA_CODE"), {}, 0, {}, 0, false, {}, 64},
    {"random_exon_file_on_a_full_disk", nullptr, {"-prg", "rg"}, 1,
     "Problem opening random_genome_fid rg 2: rg_1.fas: File too large",
     [] {
         std::vector<std::string> v = no_results;
         v.push_back("rg_1.fas");
         v.push_back("rg_2.fas");
         return v;
     }(),
     {}, 0, {}, 0, false, {}, 64},
    {"empirical_codon_usage_on_a_full_disk", nullptr, {"-cec"}, 1,
     "could not write codons.cu_EMPIRICAL: File too large",
     [] {
         std::vector<std::string> v = no_results;
         v.push_back("codons.cu_EMPIRICAL");
         return v;
     }(),
     {}, 0, {}, 0, false, {}, 64},
    // ------------------------------------------------------------ numbers
    // Values outside an option's range are refused before any work.
    {"word_length_16", nullptr, {"-s", "16"}, 2,
     "Error: -s 16: out of range; -s takes a whole number from 1 to 15",
     result_names("out_RESULTS_16_RNA_CODE")},
    {"word_length_minus_3", nullptr, {"-s", "-3"}, 2, "Error: -s -3: out of range",
     result_names("out_RESULTS_-3_RNA_CODE")},
    {"random_genomes_minus_1", nullptr, {"-s", "1", "-r", "-1"}, 2,
     "Error: -r -1: out of range", result_names("out_RESULTS_1_RNA_CODE")},
    {"rounds_minus_1", nullptr, {"-rs", "-1", "-r", "1", "-prg", "rg"}, 2,
     "Error: -rs -1: out of range", {"rg_1.fas"}},
    // Numbers beyond 32 bits no longer wrap.
    {"numbers_beyond_32_bits", nullptr, {"-r", "4294967297"}, 2,
     "Error: -r 4294967297: out of range", result_names("out_RESULTS_2_RNA_CODE")},
    {"numExons_beyond_32_bits", nullptr, {"-numExons", "4294967296"}, 2,
     "Error: -numExons 4294967296: out of range", no_results},
    {"maxExon_beyond_32_bits", nullptr, {"-maxExon", "4294967297"}, 2,
     "Error: -maxExon 4294967297: out of range", no_results},
    {"word_length_beyond_32_bits", nullptr, {"-s", "99999999999"}, 2,
     "Error: -s 99999999999: out of range", {}},
    // -maxExon is applied while a line is read: a line of 100 MB is
    // measured, never held, under a limit of 60 MiB on the address space.
    {"a_line_far_beyond_maxExon_under_an_address_space_limit",
     [](const e2e::temp_dir& d) { d.write("exons.fa", ">huge\n" + std::string(100000000, 'A') + "\n"); },
     {"-maxExon", "1000"}, 1,
     "Error: exons.fa, record 0 (line 2): the sequence line has 100000000 characters, more than -maxExon 1000",
     no_results, {}, 0, {}, rlim_t{60} << 20},
    // ------------------------------------------------------------ names
    // A control character in a name written into the outputs would break
    // their lines and rows: refused, the name shown escaped.
    {"exon_file_name_holding_a_line_feed",
     [](const e2e::temp_dir& d) { d.write("ex\nons.fa", d.read("exons.fa")); }, {"-i", "ex\nons.fa"}, 2,
     "Error: -i \"ex\\nons.fa\": the name holds a control character (0x0a)", no_results},
    {"output_base_holding_a_tab", nullptr, {"-f", "o\tut"}, 2,
     "Error: -f \"o\\tut\": the name holds a control character (0x09)", {"o\tut_RESULTS_2_RNA_CODE_0_0"}},
    // An output that is an input is refused before anything is read: by
    // name, or as another name of the same file.
    {"report_over_the_exon_file", nullptr, {"-report", "exons.fa"}, 2,
     "Error: the report exons.fa is the exon file exons.fa, an input of this run: refusing to write over it",
     no_results},
    {"report_table_a_hard_link_of_the_codon_table",
     [](const e2e::temp_dir& d) { fs::create_hard_link(d / "codons.cu", d / "table.tsv"); }, {"-report", "table.html"}, 2,
     "Error: the report's table table.tsv is the codon usage file codons.cu, an input of this run", no_results},
    {"randomised_exon_file_over_the_exon_file",
     [](const e2e::temp_dir& d) { d.write("g_2.fas", d.read("exons.fa")); }, {"-i", "g_2.fas", "-prg", "g"}, 2,
     "Error: the randomised exon file g_2.fas is the exon file g_2.fas, an input of this run", no_results},
    {"measured_codon_table_over_the_exon_file",
     [](const e2e::temp_dir& d) { d.write("codons.cu_EMPIRICAL", d.read("exons.fa")); },
     {"-i", "codons.cu_EMPIRICAL", "-cec"}, 2,
     "Error: the -cec table codons.cu_EMPIRICAL is the exon file codons.cu_EMPIRICAL, an input of this run",
     no_results},
    // ------------------------------------------------------------ memory
    {"tables_beyond_any_memory", nullptr, {"-s", "15", "-r", "1000"}, 2,
     "Error: the count and statistic tables for -s 15 and -r 1000 need 80736.0 GiB, more than "
     "the ",
     result_names("out_RESULTS_15_RNA_CODE")},
    {"random_genomes_beyond_any_memory", nullptr, {"-r", "2147483647"}, 2,
     "Error: the count and statistic tables for -s 2 and -r 2147483647 need ", no_results},
    {"tables_beyond_the_address_space_limit", nullptr, {"-s", "9", "-r", "8"}, 2,
     "Error: the count and statistic tables for -s 9 and -r 8 need 342.5 MiB, more than the "
     "300.0 MiB of memory this run may use",
     result_names("out_RESULTS_9_RNA_CODE"), {}, 0, {}, 300u << 20},
    // The tables fit, the rest of the run does not: refused once the exons
    // and their index are in memory, before any randomised genome is made.
    {"run_just_beyond_the_address_space_limit", nullptr, {"-s", "9", "-r", "8"}, 2,
     "Error: the randomised genomes' count tables, the statistics and the output of this run "
     "need ",
     result_names("out_RESULTS_9_RNA_CODE"), {}, 0, {}, 343u << 20},
};

class bad_input_test : public ::testing::TestWithParam<bad_input> {};

TEST_P(bad_input_test, ends_as_defined) {
    const bad_input& c = GetParam();
    if (c.needs_permission_checks && geteuid() == 0)
        GTEST_SKIP() << "run as root: permissions are not checked";
#ifdef UNDER_ADDRESS_SANITIZER
    if (c.address_space_limit != 0)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    e2e::temp_dir dir;
    dir.write("exons.fa", exons);
    dir.write("codons.cu", human_cu());
    if (c.setup) c.setup(dir);

    // What the case put in place, to compare afterwards (large files by size).
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        const bool small = e.file_size() < (1u << 20);
        std::string content = small ? e2e::temp_dir::read_file(e.path())
                                    : "size " + std::to_string(e.file_size());
        before.emplace_back(e.path(), content);
    }

    std::vector<std::string> args = standard_args;
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::run_options opt;
    opt.address_space_limit = c.address_space_limit;
    opt.file_size_limit = c.file_size_limit;
    const e2e::run_result r = e2e::run(dir.path(), args, opt);

    ASSERT_EQ(r.signal, 0) << r.out;
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, e2e::messages_on_stderr(r, c.stderr_notes));
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    if (c.status != 0) {
        EXPECT_EQ(lines.back().substr(0, c.message.size()), c.message) << r.out;
    } else {
        EXPECT_EQ(lines.back(), "finished everything");
        bool printed = false, warned = false;
        for (const std::string& l : lines) {
            if (!c.message.empty() && l.rfind(c.message, 0) == 0) printed = true;
            if (l.rfind("Warning", 0) == 0) warned = true;
        }
        if (c.message.empty())
            EXPECT_FALSE(warned) << r.out;
        else
            EXPECT_TRUE(printed) << r.out;
    }

    for (const std::string& name : c.absent)
        EXPECT_FALSE(fs::exists(dir / name)) << name << " must not be left behind";
    // A run that ends, however it ends, leaves no temporary or lock file.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string ext = e.path().extension().string();
        EXPECT_TRUE(ext != ".tmp" && ext != ".lock") << e.path().filename() << " left behind";
    }
    for (const std::string& name : c.complete) {
        ASSERT_TRUE(fs::is_regular_file(dir / name)) << name;
        const std::string text = dir.read(name);
        EXPECT_EQ(text.back(), '\n') << name;
        if (c.complete_lines != 0) {
            EXPECT_EQ(lines_of(text).size(), c.complete_lines) << name;
        }
    }
    for (const auto& [name, content] : c.contents) EXPECT_EQ(dir.read(name), content) << name;
    for (const auto& [path, content] : before) {
        const bool small = content.rfind("size ", 0) != 0;
        if (small)
            EXPECT_EQ(e2e::temp_dir::read_file(path), content) << path << " changed";
        else
            EXPECT_EQ("size " + std::to_string(fs::file_size(path)), content) << path << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(rows, bad_input_test, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<bad_input>& p) {
                             return std::string(p.param.name);
                         });

// Random bytes of many sizes, plain and through gzip, and from standard
// input: every one refused naming the record, nothing written.
TEST(bad_input_bytes, random_bytes_never_run) {
    e2e::temp_dir dir;
    dir.write("codons.cu", human_cu());
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const std::string bytes = random_bytes(seed * 97 % 5000 + 1, seed);
        for (int form = 0; form < 3; ++form) {
            const std::string text = form == 1 ? exon_forms::gzip_member(bytes) : bytes;
            std::vector<std::string> args = standard_args;
            e2e::run_options opt;
            if (form == 2) {
                args[1] = "-";
                opt.pipe_stdin = true;
                opt.stdin_bytes = text;
            } else {
                dir.write("exons.fa", text);
            }
            const e2e::run_result r = e2e::run(dir.path(), args, opt);
            EXPECT_EQ(r.status, 1) << "seed " << seed << " form " << form << "\n" << r.out;
            const std::vector<std::string> lines = lines_of(r.out);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("Error: " + args[1] + ", record ", 0), 0u) << lines.back();
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa"}))
                << "seed " << seed << " form " << form;
        }
    }
}

// ------------------------------------------------------------ what the runs
// that go on count

// Runs the standard arguments plus extra in a fresh directory holding the
// given exon file; returns the directory's files by name.
std::map<std::string, std::string> run_on(const std::string& exon_text,
                                          const std::vector<std::string>& extra,
                                          std::string* out = nullptr) {
    e2e::temp_dir dir;
    dir.write("exons.fa", exon_text);
    dir.write("codons.cu", human_cu());
    std::vector<std::string> args = standard_args;
    args.insert(args.end(), extra.begin(), extra.end());
    const e2e::run_result r = e2e::run(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    if (out != nullptr) *out = r.out;
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files())
        if (name != "exons.fa" && name != "codons.cu") files[name] = dir.read(name);
    return files;
}

// Sum of the Nreal column of a short result file.
long total_count(const std::string& result_file) {
    long total = 0;
    const std::vector<std::string> lines = lines_of(result_file);
    for (size_t k = 4; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        const size_t tab = l.find('\t');
        total += std::stol(l.substr(tab + 1, l.find('\t', tab + 1) - tab - 1));
    }
    return total;
}

TEST(bad_input_counts, lower_case_runs_exactly_as_upper_case) {
    std::string lower = exons;
    for (char& ch : lower)
        if (ch == 'A' || ch == 'C' || ch == 'G' || ch == 'T') ch = static_cast<char>(ch + 32);
    ASSERT_NE(lower, exons);
    const std::vector<std::string> extra = {"-s", "3", "-rs", "4", "-prg", "rg"};
    EXPECT_EQ(run_on(lower, extra), run_on(exons, extra));
}

// Words holding N, a space or any other byte are not counted, on either strand.
TEST(bad_input_counts, words_over_other_letters_are_not_counted) {
    const std::string text = ">a\nACGTNACGT\n>b\nAC GT\n>c\nacgu\n";
    // Words of 2: AC CG GT, AC CG GT; AC, GT; AC CG.
    auto files = run_on(text, {"-r", "0"});
    EXPECT_EQ(total_count(files.at("out_RESULTS_2_RNA_CODE_0_0")), 10);
    files = run_on(text, {"-r", "0", "-rc", "1"});
    EXPECT_EQ(total_count(files.at("out_RESULTS_2_DNA_CODE_0_0")), 20);
    files = run_on(text, {"-r", "0", "-s", "1"});
    EXPECT_EQ(total_count(files.at("out_RESULTS_1_RNA_CODE_0_0")), 8 + 4 + 3);
}

// Exons whose lengths are not multiples of 3: codons move only inside each
// exon's own frame, so the first codon (never an inner slot) and the letters
// after the last whole codon stay; the lengths stay.
TEST(bad_input_counts, shuffle_keeps_each_exon_frame) {
    // AAA and AAG between GGG and CCC share a class and can trade places.
    const std::string text =
        ">e1\nATGGGGAAACCCGGGAAGCCCGGGAAACCCTAAG\n"
        ">e2\nATGGGGAAGCCCGGGAAACCCTGAGG\n"
        ">e3\n\n"
        ">e4\nATGGGGAAACCCGGGAAGCCCTGAT\n";
    std::string out;
    auto files = run_on(text, {"-rs", "50", "-r", "3", "-prg", "rg"}, &out);
    EXPECT_EQ(out.find("less than 0"), std::string::npos);
    const std::vector<std::string> real = lines_of(text);
    for (const char* rg : {"rg_1.fas", "rg_2.fas", "rg_3.fas"}) {
        const std::vector<std::string> got = lines_of(files.at(rg));
        ASSERT_EQ(got.size(), real.size()) << rg;
        for (size_t k = 1; k < real.size(); k += 2) {
            EXPECT_EQ(got[k - 1], ">randomized exon:" + real[k - 1]);
            const std::string& a = real[k];
            const std::string& b = got[k];
            ASSERT_EQ(b.size(), a.size()) << rg << " exon " << k / 2;
            const size_t tail = a.size() % 3;
            EXPECT_EQ(b.substr(0, 3), a.substr(0, 3));
            EXPECT_EQ(b.substr(a.size() - tail), a.substr(a.size() - tail));
        }
    }
    bool moved = false;
    for (const char* rg : {"rg_1.fas", "rg_2.fas", "rg_3.fas"})
        if (files.at(rg) != map_lines(text, [](std::string l) {
                return l.rfind('>', 0) == 0 ? ">randomized exon:" + l : l;
            }))
            moved = true;
    EXPECT_TRUE(moved) << "the shuffle exchanged no codon at all";
}

// ------------------------------------------------------------ memory limits

// Under any address-space limit a run either ends normally with all twenty
// files, or fails with the memory message leaving no partial file. The
// limits probed close in on the smallest one that suffices, then step below
// it, where the memory runs out while the result files are being written.
TEST(memory_limit, a_run_that_runs_out_leaves_only_complete_files) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#endif
    e2e::temp_dir dir;
    dir.write("exons.fa", exons);
    dir.write("codons.cu", human_cu());
    std::vector<std::string> args = standard_args;
    for (const char* a : {"-s", "8", "-r", "4"}) args.push_back(a);
    const std::vector<std::string> names = result_names("out_RESULTS_8_RNA_CODE");

    // True when the run ended normally.
    auto run_under = [&](rlim_t limit) {
        e2e::run_options opt;
        opt.address_space_limit = limit;
        const e2e::run_result r = e2e::run(dir.path(), args, opt);
        EXPECT_EQ(r.signal, 0) << "limit " << limit;
        EXPECT_TRUE(r.status == 0 || r.status == 2) << "limit " << limit << "\n" << r.out;
        const std::vector<std::string> lines = lines_of(r.out);
        if (r.status == 2 && !lines.empty()) {
            EXPECT_EQ(lines.back().rfind("Error: ", 0), 0u) << lines.back();
        }
        for (const std::string& name : names) {
            if (!fs::exists(dir / name)) {
                EXPECT_NE(r.status, 0) << name << " missing after a normal end";
                continue;
            }
            EXPECT_EQ(lines_of(dir.read(name)).size(), 65536u + 4)
                << name << " left incomplete under limit " << limit;
            fs::remove(dir / name);
        }
        return r.status == 0;
    };

    rlim_t too_small = 64u << 20;  // below the tables alone
    rlim_t enough = 256u << 20;
    ASSERT_FALSE(run_under(too_small));
    ASSERT_TRUE(run_under(enough));
    constexpr rlim_t step = 64u << 10;
    while (enough - too_small > step) {
        const rlim_t mid = too_small + (enough - too_small) / 2;
        (run_under(mid) ? enough : too_small) = mid;
    }
    for (rlim_t below = step; below <= (2u << 20); below += step) run_under(enough - below);
}

// At the boundary of the address space a run needs, with each of the
// features that hold memory of their own: at the smallest limit that
// suffices the run ends normally; just below it the memory check refuses
// the run before any randomised genome is made, and nothing is written. No
// limit lets a run pass the check and then run out ("not enough memory"),
// and every limit above the smallest one suffices.
TEST(memory_limit, a_run_the_check_lets_through_never_runs_out) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits";
#endif
    const std::vector<std::vector<std::string>> variants = {
        {}, {"-lo", "1"}, {"-checkpoint", "ck", "-checkpoint-every", "1"}, {"-report", "rep.html"}};
    for (const std::vector<std::string>& extra : variants) {
        std::vector<std::string> args = standard_args;
        for (const char* a : {"-s", "7", "-r", "29", "-quiet"}) args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(extra.empty() ? std::string("plain") : extra[0]);
        // True when the run ended normally; a refusal must come from a check.
        auto run_under = [&](rlim_t limit) {
            e2e::temp_dir dir;
            dir.write("exons.fa", exons);
            dir.write("codons.cu", human_cu());
            e2e::run_options opt;
            opt.address_space_limit = limit;
            const e2e::run_result r = e2e::run(dir.path(), args, opt);
            const std::vector<std::string> lines = lines_of(r.out);
            EXPECT_EQ(r.signal, 0) << "limit " << limit;
            if (r.status == 0) {
                for (const std::string& name : result_names("out_RESULTS_7_RNA_CODE"))
                    EXPECT_TRUE(dir.exists(name)) << name;
                return true;
            }
            EXPECT_EQ(r.status, 2) << "limit " << limit << "\n" << r.out;
            const bool by_a_check =
                !lines.empty() && (lines.back().rfind("Error: the count and statistic tables", 0) == 0 ||
                                   lines.back().rfind("Error: the randomised genomes' count tables", 0) == 0);
            EXPECT_TRUE(by_a_check) << "limit " << limit << ": " << (lines.empty() ? "" : lines.back());
            EXPECT_EQ(r.out.find("Counting rand exons"), std::string::npos);
            EXPECT_EQ(dir.files(), (std::vector<std::string>{"codons.cu", "exons.fa"}));
            return false;
        };
        rlim_t too_small = 16u << 20, enough = 256u << 20;
        ASSERT_FALSE(run_under(too_small));
        ASSERT_TRUE(run_under(enough));
        constexpr rlim_t step = 256u << 10;
        while (enough - too_small > step) {
            const rlim_t mid = too_small + (enough - too_small) / 2;
            (run_under(mid) ? enough : too_small) = mid;
        }
        std::printf("%s: runs from %.1f MiB of address space\n",
                    extra.empty() ? "plain" : extra[0].c_str(), static_cast<double>(enough) / (1 << 20));
        std::fflush(stdout);
        for (rlim_t below = step; below <= (1u << 20); below += step) EXPECT_FALSE(run_under(enough - below));
        // More room never makes a run fail: above the smallest limit every
        // run ends normally (a search visits only some limits; threads that
        // start where there is room for them must not take what the rest
        // of the run needs).
        for (rlim_t above = 4u << 20; above <= (64u << 20); above += 4u << 20)
            EXPECT_TRUE(run_under(enough + above)) << "limit " << enough + above;
    }
}

}  // namespace
