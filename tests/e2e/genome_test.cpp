// Runs on a genome and its annotation (-genome, -annotation) and on CDS
// FASTA files of every isoform (-one-per-gene): which coding sequences a run
// takes, in which order, what it writes with -write-cds, the summary line,
// and the refusals of bad annotations.
//
// The fixtures in tests/data/genome are written by make_fixtures.py there,
// which also writes the coding sequence of every transcript as Ensembl's CDS
// FASTA (cds_ensembl.fa): the truth the runs are compared with.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"

namespace {

namespace fs = e2e::fs;
using e2e::lines_of;

std::string genome_data(const std::string& name) { return e2e::data_path("genome/" + name); }

// FASTA records (name's first word without ">", letters upper case) in order.
std::vector<std::pair<std::string, std::string>> records_of(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : lines_of(text)) {
        if (line.empty()) continue;
        if (line[0] == '>') {
            out.emplace_back(line.substr(1, line.find_first_of(" \t") - 1), "");
        } else if (!out.empty()) {
            for (char c : line) out.back().second.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

// The transcript name of an ID as the GFF3 ("transcript:T1a"), the GTF
// ("T1a") or Ensembl's CDS FASTA ("T1a.1") gives it.
std::string bare_id(std::string id) {
    if (id.rfind("transcript:", 0) == 0) id = id.substr(11);
    if (const size_t dot = id.find('.'); dot != std::string::npos) id = id.substr(0, dot);
    return id;
}

std::vector<std::pair<std::string, std::string>> bare(std::vector<std::pair<std::string, std::string>> r) {
    for (auto& [id, seq] : r) id = bare_id(id);
    return r;
}

// The truth: every transcript's coding sequence.
const std::vector<std::pair<std::string, std::string>>& every_cds() {
    static const auto all = bare(records_of(support::read_file(genome_data("cds_ensembl.fa"))));
    return all;
}

std::vector<std::pair<std::string, std::string>> only(const std::vector<std::string>& ids) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& id : ids)
        for (const auto& r : every_cds())
            if (r.first == id) out.push_back(r);
    return out;
}

// A directory holding the genome, both annotations and the codon table.
struct genome_dir : e2e::temp_dir {
    genome_dir() {
        for (const char* f : {"genome.fa", "annotation.gff3", "annotation.gtf", "cds_ensembl.fa"})
            copy_in(genome_data(f), f);
        write("codons.cu", e2e::human_codon_usage());
    }
    e2e::run_result run(const std::vector<std::string>& args) const { return e2e::run(path(), args); }
};

const std::vector<std::string> genome_args = {"-genome", "genome.fa", "-cuf", "codons.cu", "-r", "2",
                                              "-s", "3", "-seed", "11", "-f", "out", "-quiet"};

struct choice_case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> kept;  // the transcripts taken, in order
    std::string summary;            // what the summary line begins with
};

void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }

class annotation_choice : public ::testing::TestWithParam<std::tuple<const char*, choice_case>> {};

// Which transcripts a run takes from each annotation: every spliced CDS with
// -transcripts all, one per gene by default, the tagged one with canonical;
// the checks drop the CDS with a stop codon inside and (strict) the 5'
// partial one without a start codon.
TEST_P(annotation_choice, takes_the_chosen_cds_in_annotation_order) {
    const auto& [annotation, c] = GetParam();
    genome_dir dir;
    std::vector<std::string> args = e2e::with(genome_args, {"-annotation", annotation, "-write-cds", "cds.fa"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const e2e::run_result r = dir.run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(bare(records_of(dir.read("cds.fa"))), only(c.kept));
    EXPECT_NE(r.err.find("oligotally: coding sequences: " + c.summary), std::string::npos) << r.err;
    // Standard output names the records as a run on -i would.
    EXPECT_NE(r.out.find("numOfExons: " + std::to_string(c.kept.size()) + "\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    genome, annotation_choice,
    ::testing::Combine(
        ::testing::Values("annotation.gff3", "annotation.gtf"),
        ::testing::Values(
            choice_case{"all_unchecked", {"-transcripts", "all", "-cds-check", "none"},
                        {"T1a", "T1b", "T2a", "T3a", "T3b", "T4a", "T5a", "T6a", "T6b"},
                        "9 transcripts of 6 genes read, 9 kept (of 6 genes); none dropped"},
            choice_case{"all_checked", {"-transcripts", "all"},
                        {"T1a", "T1b", "T2a", "T3a", "T3b", "T4a", "T6a", "T6b"},
                        "9 transcripts of 6 genes read, 8 kept (of 5 genes); dropped: 1 a stop codon "
                        "before the end ("},
            choice_case{"longest_by_default", {},
                        {"T1a", "T2a", "T3a", "T4a", "T6a"},
                        "9 transcripts of 6 genes read, 5 kept (of 5 genes); dropped: 1 a stop codon "
                        "before the end ("},
            choice_case{"canonical", {"-transcripts", "canonical"},
                        {"T1a", "T2a", "T3a", "T4a", "T6b"},
                        "9 transcripts of 6 genes read, 5 kept (of 5 genes)"},
            choice_case{"strict", {"-cds-check", "strict"},
                        {"T1a", "T2a", "T3a", "T6a"},
                        "9 transcripts of 6 genes read, 4 kept (of 4 genes); dropped: 1 a stop codon "
                        "before the end ("})),
    [](const auto& p) {
        return std::string(std::get<0>(p.param)) == "annotation.gtf"
                   ? std::string("gtf_") + std::get<1>(p.param).name
                   : std::string("gff3_") + std::get<1>(p.param).name;
    });

// The result files without their first line (the input's name).
std::map<std::string, std::string> results_after_infile(const e2e::temp_dir& dir, const std::string& base) {
    std::map<std::string, std::string> out;
    for (const std::string& name : e2e::result_names(base)) {
        const std::string text = dir.read(name);
        out[name.substr(base.size())] = text.substr(text.find('\n') + 1);
    }
    return out;
}

// A run on the genome counts what a run on the CDS it wrote counts, and
// makes the same randomised genomes (same seed): -write-cds lets the run be
// repeated with -i.
TEST(genome, a_run_repeated_with_i_on_its_cds_file_gives_the_same_results) {
    genome_dir dir;
    const e2e::run_result g = dir.run(e2e::with(genome_args, {"-annotation", "annotation.gff3", "-write-cds",
                                                              "cds.fa", "-f", "g", "-prg", "g_rg"}));
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    std::vector<std::string> args = genome_args;
    args[0] = "-i";
    args[1] = "cds.fa";
    const e2e::run_result i = dir.run(e2e::with(args, {"-f", "i", "-prg", "i_rg"}));
    ASSERT_EQ(i.status, 0) << i.out << i.err;
    EXPECT_EQ(results_after_infile(dir, "g_RESULTS_3_RNA_CODE"), results_after_infile(dir, "i_RESULTS_3_RNA_CODE"));
    EXPECT_EQ(dir.read("g_RESULTS_3_RNA_CODE_0_0").substr(0, 17), "infile=genome.fa\n");
    for (const char* g_file : {"_1.fas", "_2.fas"})
        EXPECT_EQ(dir.read(std::string("g_rg") + g_file), dir.read(std::string("i_rg") + g_file));
    EXPECT_EQ(g.out, i.out);
}

// An Ensembl CDS FASTA of every isoform: -one-per-gene keeps the longest of
// each gene, in file order; without it every record is taken, byte for byte
// as before.
TEST(genome, one_per_gene_keeps_the_longest_cds_of_each_gene_of_a_cds_fasta) {
    genome_dir dir;
    std::vector<std::string> args = genome_args;
    args[0] = "-i";
    args[1] = "cds_ensembl.fa";
    const e2e::run_result r = dir.run(e2e::with(args, {"-one-per-gene", "-write-cds", "kept.fa"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(bare(records_of(dir.read("kept.fa"))), only({"T1a", "T2a", "T3a", "T4a", "T5a", "T6a"}));
    EXPECT_NE(r.err.find("coding sequences: 9 transcripts of 6 genes read, 6 kept (of 6 genes); dropped: 3 "
                         "another transcript of the gene chosen (T1b.1, T3b.1, T6b.1)"),
              std::string::npos)
        << r.err;
    // The checks are asked for: the CDS with a stop codon inside goes too.
    const e2e::run_result checked =
        dir.run(e2e::with(args, {"-one-per-gene", "-cds-check", "default", "-write-cds", "checked.fa"}));
    ASSERT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(bare(records_of(dir.read("checked.fa"))), only({"T1a", "T2a", "T3a", "T4a", "T6a"}));
}

struct refusal_case {
    const char* name;
    std::vector<std::string> args;  // after genome_args
    int status;
    std::string message;  // the last line of standard output
    std::function<void(const e2e::temp_dir&)> prepare = nullptr;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// The annotation's text with one line's text replaced.
std::function<void(const e2e::temp_dir&)> edit(const char* file, const std::string& from, const std::string& to) {
    return [=](const e2e::temp_dir& dir) {
        std::string text = dir.read(file);
        const size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no " + from + " in " + file);
        dir.write(file, text.replace(at, from.size(), to));
    };
}

// Line number of the first line of file holding text.
size_t line_of(const char* file, const std::string& text) {
    const std::vector<std::string> lines = lines_of(support::read_file(genome_data(file)));
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return k + 1;
    throw std::runtime_error("no " + text + " in " + file);
}

std::string at(const char* file, const std::string& text) {
    return std::string("Error: ") + file + ", line " + std::to_string(line_of(file, text)) + ": ";
}

class genome_refusals : public ::testing::TestWithParam<refusal_case> {};

// Status, message, and nothing written: no result file, no CDS file.
TEST_P(genome_refusals, status_message_and_nothing_written) {
    const refusal_case& c = GetParam();
    genome_dir dir;
    if (c.prepare) c.prepare(dir);
    const std::vector<std::string> before = dir.files();
    const e2e::run_result r = dir.run(e2e::with(e2e::with(genome_args, {"-write-cds", "cds.fa"}), c.args));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.message);
    EXPECT_EQ(dir.files(), before);
}

const std::string gff_cds_t4 = "chrB\ttest\tCDS\t201\t291\t.\t+\t1\tID=CDS:T4a";
const std::string gtf_cds_t2 = "chrA\ttest\tCDS\t1400\t1530\t.\t-\t2\tgene_id \"G2\"; transcript_id \"T2a\";";

INSTANTIATE_TEST_SUITE_P(
    genome, genome_refusals,
    ::testing::Values(
        refusal_case{"seqid_missing_from_the_genome", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", gff_cds_t4) + "sequence chrZ is not in the genome genome.fa",
                     edit("annotation.gff3", "chrB\ttest\tCDS\t201", "chrZ\ttest\tCDS\t201")},
        refusal_case{"cds_beyond_its_sequence", {"-annotation", "annotation.gtf"}, 1,
                     at("annotation.gtf", "chrB\ttest\tCDS\t501") +
                         "CDS 501-2401 lies beyond the end of sequence chrB (2400 letters) in the genome genome.fa",
                     edit("annotation.gtf", "chrB\ttest\tCDS\t501\t611", "chrB\ttest\tCDS\t501\t2401")},
        refusal_case{"eight_columns", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", gff_cds_t4) + "8 columns: a feature line has 9 columns separated by tabs",
                     edit("annotation.gff3", "+\t1\tID=CDS:T4a", "+\t1 ID=CDS:T4a")},
        refusal_case{"start_no_number", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", "chrB\ttest\tCDS\t201") +
                         "start \"2o1\" is no position (a whole number from 1)",
                     edit("annotation.gff3", "chrB\ttest\tCDS\t201", "chrB\ttest\tCDS\t2o1")},
        refusal_case{"start_after_end", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", "chrB\ttest\tCDS\t201") + "start 292 is after end 291",
                     edit("annotation.gff3", "chrB\ttest\tCDS\t201", "chrB\ttest\tCDS\t292")},
        refusal_case{"bad_phase", {"-annotation", "annotation.gtf"}, 1,
                     at("annotation.gtf", gtf_cds_t2) + "CDS with phase \"3\": a CDS has phase 0, 1 or 2",
                     edit("annotation.gtf", "\t-\t2\tgene_id \"G2\"; transcript_id \"T2a\";",
                          "\t-\t3\tgene_id \"G2\"; transcript_id \"T2a\";")},
        refusal_case{"no_strand", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", gff_cds_t4) + "CDS on strand \".\": a CDS lies on strand + or -",
                     edit("annotation.gff3", "+\t1\tID=CDS:T4a", ".\t1\tID=CDS:T4a")},
        refusal_case{"both_strands_in_one_transcript", {"-annotation", "annotation.gtf"}, 1,
                     at("annotation.gtf", gtf_cds_t2) +
                         "a CDS of transcript T2a on strand +, its CDS at line " +
                         std::to_string(line_of("annotation.gtf", "chrA\ttest\tCDS\t1701")) +
                         " on strand -: a transcript lies on one strand",
                     edit("annotation.gtf", "\t-\t2\tgene_id \"G2\"; transcript_id \"T2a\";",
                          "\t+\t2\tgene_id \"G2\"; transcript_id \"T2a\";")},
        refusal_case{"overlapping_cds", {"-annotation", "annotation.gtf"}, 1,
                     at("annotation.gtf", gtf_cds_t2) +
                         "a CDS of transcript T2a (1400-1710) overlaps its CDS at line " +
                         std::to_string(line_of("annotation.gtf", "chrA\ttest\tCDS\t1701")) + " (1701-1800)",
                     edit("annotation.gtf", "CDS\t1400\t1530", "CDS\t1400\t1710")},
        refusal_case{"gtf_cds_without_transcript_id", {"-annotation", "annotation.gtf"}, 1,
                     at("annotation.gtf", "chrA\ttest\tCDS\t1400") + "CDS without transcript_id",
                     edit("annotation.gtf", gtf_cds_t2, "chrA\ttest\tCDS\t1400\t1530\t.\t-\t2\tgene_id \"G2\";")},
        refusal_case{"gff3_attribute_without_value", {"-annotation", "annotation.gff3"}, 1,
                     at("annotation.gff3", gff_cds_t4) + "attribute \"broken\" is no tag=value pair",
                     edit("annotation.gff3", "ID=CDS:T4a;", "ID=CDS:T4a;broken;")},
        refusal_case{"annotation_missing", {"-annotation", "none.gff3"}, 1,
                     "Error: could not open the annotation none.gff3: No such file or directory"},
        refusal_case{"genome_missing", {"-annotation", "annotation.gff3", "-genome", "none.fa"}, 1,
                     "Error: could not open the genome none.fa: No such file or directory"},
        refusal_case{"genome_without_annotation", {}, 2,
                     "Error: -genome genome.fa needs -annotation <GFF3 or GTF>: the coding sequences to take from it"},
        refusal_case{"genome_and_i", {"-annotation", "annotation.gff3", "-i", "cds_ensembl.fa"}, 2,
                     "Error: -i cds_ensembl.fa and -genome genome.fa both give the coding sequences: name one of them"},
        refusal_case{"transcripts_unknown", {"-annotation", "annotation.gff3", "-transcripts", "first"}, 2,
                     "Error: -transcripts first: takes longest, all or canonical"},
        refusal_case{"cds_check_unknown", {"-annotation", "annotation.gff3", "-cds-check", "loose"}, 2,
                     "Error: -cds-check loose: takes default, strict or none"},
        refusal_case{"genome_names_a_sequence_twice", {"-annotation", "annotation.gff3"}, 1,
                     "Error: could not use the genome genome.fa: records 1 and 3 are both named chrA",
                     [](const e2e::temp_dir& dir) { dir.write("genome.fa", dir.read("genome.fa") + ">chrA again\nACGT\n"); }},
        refusal_case{"genome_of_no_fasta_record", {"-annotation", "annotation.gff3"}, 1,
                     "Error: could not use the genome genome.fa: it holds no FASTA record (no line beginning with >)",
                     [](const e2e::temp_dir& dir) { dir.write("genome.fa", "ACGTACGT\n"); }},
        refusal_case{"write_cds_onto_the_annotation",
                     {"-annotation", "annotation.gff3", "-write-cds", "./annotation.gff3"}, 2,
                     "Error: -write-cds ./annotation.gff3 names an input of the run (annotation.gff3): name a "
                     "file of its own"},
        refusal_case{"nothing_left", {"-annotation", "annotation.gff3", "-cds-check", "strict"}, 1,
                     "Error: no coding sequence of annotation.gff3 is left to count (coding sequences: 1 "
                     "transcripts of 1 genes read, 0 kept (of 0 genes); dropped: 1 no start codon (transcript:T4a))",
                     [](const e2e::temp_dir& dir) {
                         std::string kept;
                         for (const std::string& line : lines_of(dir.read("annotation.gff3")))
                             if (line.find("T4a") != std::string::npos) kept += line + "\n";
                         dir.write("annotation.gff3", kept);
                     }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The parts of a run on a genome, made one chain at a time, merge into the
// results of the same run in one process; a part of another choice of
// transcripts (or another annotation) is refused by the merge.
TEST(genome, chains_run_as_parts_merge_into_the_one_process_results) {
    genome_dir dir;
    const std::vector<std::string> args =
        e2e::with(genome_args, {"-annotation", "annotation.gff3", "-chains", "2", "-r", "4"});
    ASSERT_EQ(dir.run(e2e::with(args, {"-f", "one"})).status, 0);
    for (const char* c : {"0", "1"})
        ASSERT_EQ(dir.run(e2e::with(args, {"-chain", c, "-f", std::string("p") + c})).status, 0);
    const e2e::run_result m = dir.run({"-merge", "p0.part", "p1.part", "-f", "m"});
    ASSERT_EQ(m.status, 0) << m.out;
    for (const std::string& name : e2e::result_names("_RESULTS_3_RNA_CODE"))
        EXPECT_EQ(dir.read("m" + name), dir.read("one" + name)) << name;
    ASSERT_EQ(dir.run(e2e::with(args, {"-chain", "1", "-f", "all1", "-transcripts", "all"})).status, 0);
    const e2e::run_result other = dir.run({"-merge", "p0.part", "all1.part", "-f", "x"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.out.find("Error: part file all1.part does not belong to the run of part file p0.part"),
              std::string::npos)
        << other.out;
}

// A checkpoint records the genome's and the annotation's checksums and the
// choice: a changed annotation or another -transcripts is refused on
// -resume, before any sequence is read.
TEST(genome, resume_refuses_another_annotation_or_choice) {
    genome_dir dir;
    const std::vector<std::string> args =
        e2e::with(genome_args, {"-annotation", "annotation.gff3", "-checkpoint", "run.ckpt"});
    ASSERT_EQ(dir.run(args).status, 0);
    EXPECT_EQ(dir.run(e2e::with(args, {"-resume"})).status, 0);
    const e2e::run_result choice = dir.run(e2e::with(args, {"-resume", "-transcripts", "all"}));
    EXPECT_EQ(choice.status, 2);
    EXPECT_NE(choice.out.find("-transcripts is \"longest\" there, \"all\" here"), std::string::npos) << choice.out;
    dir.write("annotation.gff3", dir.read("annotation.gff3") + "# one more line\n");
    const e2e::run_result changed = dir.run(e2e::with(args, {"-resume"}));
    EXPECT_EQ(changed.status, 2);
    EXPECT_NE(changed.out.find("annotation file is \""), std::string::npos) << changed.out;
}

}  // namespace

namespace {

// The report's run table names the genome, the annotation and the choice;
// its section on the coding sequences gives what was read, kept and dropped.
TEST(genome, report_names_the_inputs_and_what_was_dropped) {
    genome_dir dir;
    const e2e::run_result r =
        dir.run(e2e::with(genome_args, {"-annotation", "annotation.gtf", "-report", "rep.html"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string page = dir.read("rep.html");
    for (const std::string& text :
         {std::string("<td>Genome (-genome)</td><td>genome.fa: "), std::string("<td>Annotation (-annotation)</td><td>annotation.gtf: "),
          std::string("<td>Transcripts (-transcripts)</td><td>longest (one per gene)</td>"),
          std::string("<td>CDS checks (-cds-check)</td><td>default</td>"),
          std::string("Read from annotation.gtf on the genome genome.fa: 9 transcripts of 6 genes; kept 5 "
                      "transcripts of 5 genes."),
          std::string("<tr><td>a stop codon before the end</td><td>1</td><td>T5a</td></tr>"),
          std::string("<tr><td>another transcript of the gene chosen</td><td>3</td><td>T1b, T3b, T6b</td></tr>")})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

}  // namespace

namespace {

// GENCODE's transcripts (UTRs and all) are cut to their CDS: field before the
// longest of each gene is chosen; NCBI's copies of one gene name with their
// own locus tags are genes of their own.
TEST(genome, one_per_gene_on_gencode_and_ncbi_name_lines) {
    e2e::run_dir dir(e2e::fasta({
        {">ENST1.1|ENSG1.1|-|-|A-201|A|30|UTR5:1-6|CDS:7-24|UTR3:25-30|", "GGGGGGATGAAACCCGGGTTTTAACCCCCC"},
        {">ENST2.1|ENSG1.1|-|-|A-202|A|20|CDS:1-15|UTR3:16-20|", "ATGAAACCCGGGTAACCCCC"},
        {">lcl|NC_1_cds_P1_1 [gene=tnpA] [locus_tag=b1]", "ATGCCCAAATGA"},
        {">lcl|NC_1_cds_P2_2 [gene=tnpA] [locus_tag=b2]", "ATGCCCTGA"},
    }));
    const e2e::run_result r = dir.run({"-i", "exons.fa", "-cuf", "codons.cu", "-r", "1", "-s", "2", "-seed", "1",
                                       "-f", "out", "-quiet", "-one-per-gene", "-write-cds", "kept.fa"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto kept = records_of(dir.read("kept.fa"));
    ASSERT_EQ(kept.size(), 3u) << dir.read("kept.fa");
    EXPECT_EQ(kept[0], (std::pair<std::string, std::string>{
                           "ENST1.1|ENSG1.1|-|-|A-201|A|30|UTR5:1-6|CDS:7-24|UTR3:25-30|", "ATGAAACCCGGGTTTTAA"}));
    EXPECT_EQ(kept[1].first, "lcl|NC_1_cds_P1_1");
    EXPECT_EQ(kept[2].first, "lcl|NC_1_cds_P2_2");
    EXPECT_NE(r.err.find("4 transcripts of 3 genes read, 3 kept (of 3 genes); dropped: 1 another transcript of "
                         "the gene chosen (ENST2.1|ENSG1.1|"),
              std::string::npos)
        << r.err;
}

}  // namespace
