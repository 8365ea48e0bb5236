/*
 * Checks how genes and coding ranges are taken from FASTA name lines, and how transcripts are
 * built from GFF3 and GTF annotations. The name line tests pass strings straight to the functions,
 * while the annotation tests write a plain or gzipped file and compare what read_annotation
 * returns for it. Each annotation test has a temporary directory of its own, so the tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "io/annotation_file.h"
#include "io/cds_source.h"
#include "support/temp_dir.h"
#include "util/error.h"

using namespace oligotally;

namespace {

struct header_case {
    // Becomes the suffix of the test's name, so it may hold letters, digits and underscores alone
    // and has to be unique in the table.
    const char* name;
    const char* line;
    // Empty where the line names no gene. A version suffix, such as the .7 of ENSG00000186092.7,
    // belongs to the gene.
    const char* gene;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of header_case; without it a failure would print the raw bytes of the struct.
void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class cds_fasta_genes : public testing::TestWithParam<header_case> {};

TEST_P(cds_fasta_genes, read_from_the_name_line) { EXPECT_EQ(gene_of_name_line(GetParam().line), GetParam().gene); }

// The order of the words within a line matters here. In the second case gene_symbol: stands before
// gene:, so a search for the first word that starts with "gene" would give OR4F5 instead of ENSG1.
// In the locus tag case the tag wins although [gene=thrL] comes before it.
INSTANTIATE_TEST_SUITE_P(
    io, cds_fasta_genes,
    testing::Values(
        header_case{"ensembl",
                    ">ENST00000335137.4 cds chromosome:GRCh38:1:69091:70008:1 gene:ENSG00000186092.7 "
                    "gene_biotype:protein_coding transcript_biotype:protein_coding gene_symbol:OR4F5",
                    "ENSG00000186092.7"},
        header_case{"ensembl_symbol_is_no_gene", ">ENST1 cds gene_symbol:OR4F5 gene:ENSG1", "ENSG1"},
        header_case{"gencode",
                    ">ENST00000641515.2|ENSG00000186092.7|OTTHUMG00000001094.4|OTTHUMT00000003223.4|OR4F5-201|"
                    "OR4F5|2618|UTR5:1-60|CDS:61-1041|UTR3:1042-2618|",
                    "ENSG00000186092.7"},
        header_case{"ncbi_gene", ">lcl|NC_000001.11_cds_NP_001005484.2_1 [gene=OR4F5] [db_xref=GeneID:79501] "
                                 "[protein=olfactory receptor 4F5]",
                    "OR4F5"},
        // Paralogs may share a gene name; the locus tag is one gene's.
        header_case{"ncbi_locus_tag_first",
                    ">lcl|NC_000913.3_cds_NP_414542.1_1 [gene=thrL] [locus_tag=b0001] [protein=thr operon leader]",
                    "b0001"},
        header_case{"none", ">plain_record some words", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(gencode_cds_range, cuts_the_cds_out_of_a_transcript) {
    size_t first = 0, last = 0;
    EXPECT_TRUE(gencode_cds_range(">ENST1|ENSG1|-|-|A-201|A|20|UTR5:1-4|CDS:5-16|UTR3:17-20|", 20, first, last));
    // The name line counts from 1 with both ends included, the results count from 0 with the end
    // excluded: CDS:5-16 becomes 4 and 16, a length of 16 - 4 = 12 letters.
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(last, 16u);
    EXPECT_FALSE(gencode_cds_range(">ENST1|ENSG1|-|-|A-201|A|20|CDS:5-21|", 20, first, last));  // beyond
    EXPECT_FALSE(gencode_cds_range(">ENST1|ENSG1|-|-|A-201|A|20|", 20, first, last));
    EXPECT_FALSE(gencode_cds_range(">ENST1 CDS:5-16", 20, first, last));  // not in the first word
}

// Transcripts as prodigal, NCBI and Ensembl write them: CDS without a
// parent are transcripts of their own (by ID, else by place), a CDS of two
// parents belongs to both, the gene is the parent's parent; a gzip file
// reads as its text; a "##FASTA" section ends the features.
TEST(annotation_file, transcripts_genes_and_order_from_gff3) {
    support::temp_dir dir;
    const std::string text =
        "##gff-version 3\n"
        "c1\tProdigal\tCDS\t10\t99\t.\t+\t0\tID=1_1;partial=00\n"
        "c1\tx\tgene\t100\t400\t.\t-\t.\tID=g1\n"
        "c1\tx\tmRNA\t100\t400\t.\t-\t.\tID=m1;Parent=g1;tag=basic,MANE Select\n"
        "c1\tx\tmRNA\t100\t400\t.\t-\t.\tID=m2;Parent=g1\n"
        "c1\tx\tCDS\t100\t150\t.\t-\t2\tID=cds1;Parent=m1,m2\n"
        "c1\tx\tCDS\t300\t400\t.\t-\t0\tID=cds1;Parent=m1\n"
        "c1\tx\tCDS\t200\t250\t.\t+\t0\t.\n"
        "##FASTA\n"
        ">c1\nACGT\n";
    gzFile f = gzopen((dir.path() / "a.gff3.gz").c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    const annotation a = read_annotation((dir.path() / "a.gff3.gz").string());
    EXPECT_EQ(a.format, annotation_format::gff3);
    // Four CDS rows make four transcripts, but not one each: the row with two parents counts for
    // m1 and m2, and both rows of cds1 join in m1. The assertion ends the test here on a wrong
    // count, before the indexing below could run past the end.
    ASSERT_EQ(a.transcripts.size(), 4u);
    EXPECT_EQ(a.transcripts[0].id, "1_1");
    EXPECT_EQ(a.transcripts[0].gene, "");
    EXPECT_EQ(a.transcripts[1].id, "m1");
    EXPECT_EQ(a.transcripts[1].gene, "g1");
    // The tag attribute is a comma-separated list, and the mark is its second value, "MANE
    // Select".
    EXPECT_TRUE(a.transcripts[1].canonical);
    // The minus strand's 5' CDS is the one of the highest coordinates: its
    // phase counts, the segments run from it.
    ASSERT_EQ(a.transcripts[1].segments.size(), 2u);
    EXPECT_EQ(a.transcripts[1].segments[0].start, 300u);
    EXPECT_EQ(a.transcripts[1].phase, 0);
    EXPECT_EQ(a.transcripts[2].id, "m2");
    // m2 has the row 100-150 alone and takes its phase 2; m1 has that row too, but starts at
    // 300-400 and so has phase 0.
    EXPECT_EQ(a.transcripts[2].phase, 2);
    EXPECT_FALSE(a.transcripts[2].canonical);
    // With neither ID nor Parent the name is made of the sequence, start and end of the row.
    EXPECT_EQ(a.transcripts[3].id, "c1:200-250");
}

TEST(annotation_file, gtf_told_apart_by_its_attributes) {
    support::temp_dir dir;
    dir.write("a.gtf",
              "c1\tx\ttranscript\t1\t20\t.\t+\t.\tgene_id \"G\"; transcript_id \"T\"; tag \"Ensembl_canonical\";\n"
              "c1\tx\tCDS\t1\t9\t.\t+\t0\tgene_id \"G\"; transcript_id \"T\"; exon_number 1;\n"
              "c1\tx\tstop_codon\t10\t12\t.\t+\t0\tgene_id \"G\"; transcript_id \"T\";\n"
              "c1\tx\tstop_codon\t31\t33\t.\t+\t0\tgene_id \"G2\"; transcript_id \"T2\";\n");
    const annotation a = read_annotation((dir.path() / "a.gtf").string());
    EXPECT_EQ(a.format, annotation_format::gtf);
    ASSERT_EQ(a.transcripts.size(), 1u);  // a stop codon alone is no coding sequence
    EXPECT_EQ(a.transcripts[0].gene, "G");
    EXPECT_TRUE(a.transcripts[0].canonical);
    ASSERT_EQ(a.transcripts[0].segments.size(), 2u);
    // The stop codon 10-12 follows the CDS 1-9 as a segment of its own, marked as such, and is not
    // merged into it.
    EXPECT_TRUE(a.transcripts[0].segments[1].stop_codon);
}

// A gzip file cut short is a read error naming the file, never fewer
// transcripts.
TEST(annotation_file, truncated_gzip_is_refused) {
    support::temp_dir dir;
    std::string text;
    for (int k = 1; k <= 2000; ++k)
        text += "c1\tx\tCDS\t" + std::to_string(k * 10) + "\t" + std::to_string(k * 10 + 5) + "\t.\t+\t0\tID=t" +
                std::to_string(k) + "\n";
    gzFile f = gzopen((dir.path() / "a.gff3.gz").c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    const std::string whole = dir.read("a.gff3.gz");
    dir.write("cut.gff3.gz", whole.substr(0, whole.size() / 2));
    try {
        read_annotation((dir.path() / "cut.gff3.gz").string());
        // FAIL records the failure and returns from the test, so the handler below sees errors of
        // the reader alone.
        FAIL() << "a cut gzip file was read";
    } catch (const run_error& e) {
        EXPECT_EQ(e.status, status_file_error);
        EXPECT_NE(std::string(e.what()).find("could not read the annotation " + (dir.path() / "cut.gff3.gz").string()),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
