#!/usr/bin/env python3
"""Writes the small genome and its annotations that the genome tests read:
genome.fa (two sequences, 60 letters a line, some in lower case),
annotation.gff3 and annotation.gtf (Ensembl's layouts; the GTF's CDS leave
out the stop codon, its stop_codon lines give it) and cds_ensembl.fa (the
coding sequences of every transcript as Ensembl's CDS FASTA names them).

Genes of two transcripts, spliced, on both strands (the second transcript
leaves out a middle exon); a CDS of split codons (phases 0 and 2) on the
minus strand; a 5' partial CDS of phase 1 (no start codon); a CDS with a
stop codon inside; a gene whose shorter transcript is tagged
Ensembl_canonical. Run in this directory:

    /usr/bin/python3 make_fixtures.py
"""
import random

rng = random.Random(33)
SENSE = [a + b + c for a in "ACGT" for b in "ACGT" for c in "ACGT"
         if a + b + c not in ("TAA", "TAG", "TGA", "ATG")]
COMP = {"A": "T", "C": "G", "G": "C", "T": "A"}


def revcomp(s):
    return "".join(COMP[c] for c in reversed(s))


def codons(n):
    return "".join(rng.choice(SENSE) for _ in range(n))


genome = {"chrA": list("".join(rng.choice("ACGT") for _ in range(3000))),
          "chrB": list("".join(rng.choice("ACGT") for _ in range(2400)))}


def write(seqid, strand, start, end, letters):
    assert len(letters) == end - start + 1
    genome[seqid][start - 1:end] = list(letters if strand == "+" else revcomp(letters))


# Each gene: id, seqid, strand, its exons' CDS (genome coordinates) with their
# letters 5'->3', and its transcripts as lists of exon numbers (5' first).
genes = []


def gene(gid, seqid, strand, exons, transcripts, canonical=None):
    for start, end, letters in exons:
        write(seqid, strand, start, end, letters)
    genes.append((gid, seqid, strand, exons, transcripts, canonical))


# Exons in 5'->3' order. Plus strand: ascending coordinates.
gene("G1", "chrA", "+",
     [(101, 190, "ATG" + codons(29)), (301, 420, codons(40)), (601, 690, codons(29) + "TAA")],
     {"T1a": [0, 1, 2], "T1b": [0, 2]})
# Minus strand, the 5' exon at the highest coordinates; split codons: exons
# of 100, 131 and 90 letters (phases 0, 2 and 0 along the transcript).
g2 = ["ATG" + codons(32) + "A", "CA" + codons(43), codons(29) + "TAG"]
gene("G2", "chrA", "-",
     [(1701, 1800, g2[0]), (1400, 1530, g2[1]), (1201, 1290, g2[2])],
     {"T2a": [0, 1, 2]})
gene("G3", "chrA", "-",
     [(2701, 2790, "ATG" + codons(29)), (2401, 2520, codons(40)), (2101, 2190, codons(29) + "TGA")],
     {"T3a": [0, 1, 2], "T3b": [0, 2]})
# A 5' partial CDS: one letter before its first whole codon (phase 1), no start.
gene("G4", "chrB", "+", [(201, 291, "C" + codons(29) + "TAA")], {"T4a": [0]})
# A stop codon inside.
gene("G5", "chrB", "+", [(501, 614, "ATG" + codons(15) + "TGA" + codons(20) + "TAG")], {"T5a": [0]})
# The shorter transcript is the canonical one.
gene("G6", "chrB", "-",
     [(1801, 1890, "ATG" + codons(29)), (1501, 1620, codons(40)), (1201, 1290, codons(29) + "TAA")],
     {"T6a": [0, 1, 2], "T6b": [0, 2]}, canonical="T6b")

# Lower case letters in the genome (soft masking) across part of G1's exon 2.
for i in range(330, 360):
    genome["chrA"][i] = genome["chrA"][i].lower()

with open("genome.fa", "w") as f:
    for seqid, letters in genome.items():
        f.write(">%s test sequence\n" % seqid)
        s = "".join(letters)
        for i in range(0, len(s), 60):
            f.write(s[i:i + 60] + "\n")

# Records in the order the genes are listed; every line of a transcript
# after its mRNA line, CDS in transcript order (as Ensembl writes them).
gff = ["##gff-version 3"]
for seqid, letters in genome.items():
    gff.append("##sequence-region   %s 1 %d" % (seqid, len(letters)))
gtf = ['#!genome-build test']
fasta = []
for gid, seqid, strand, exons, transcripts, canonical in genes:
    lo = min(e[0] for e in exons)
    hi = max(e[1] for e in exons)
    gff.append("\t".join([seqid, "test", "gene", str(lo), str(hi), ".", strand, ".",
                          "ID=gene:%s;biotype=protein_coding" % gid]))
    gtf.append("\t".join([seqid, "test", "gene", str(lo), str(hi), ".", strand, ".",
                          'gene_id "%s"; gene_biotype "protein_coding";' % gid]))
    for tid, used in transcripts.items():
        segs = [exons[k] for k in used]
        tlo = min(e[0] for e in segs)
        thi = max(e[1] for e in segs)
        tag = ";tag=basic,Ensembl_canonical" if tid == canonical else ";tag=basic"
        gff.append("\t".join([seqid, "test", "mRNA", str(tlo), str(thi), ".", strand, ".",
                              "ID=transcript:%s;Parent=gene:%s;biotype=protein_coding%s" % (tid, gid, tag)]))
        gtags = ' tag "basic";' + (' tag "Ensembl_canonical";' if tid == canonical else "")
        gattr = 'gene_id "%s"; transcript_id "%s";' % (gid, tid)
        gtf.append("\t".join([seqid, "test", "transcript", str(tlo), str(thi), ".", strand, ".",
                              gattr + gtags]))
        done = 0  # letters of the CDS before this exon
        cds = "".join(e[2] for e in segs)
        stop_here = cds[-3:] in ("TAA", "TAG", "TGA")
        for n, (start, end, letters) in enumerate(segs):
            phase = (3 - done % 3) % 3
            if gid == "G4":
                phase = 1
            gff.append("\t".join([seqid, "test", "exon", str(start), str(end), ".", strand, ".",
                                  "Parent=transcript:%s;exon_number=%d" % (tid, n + 1)]))
            gff.append("\t".join([seqid, "test", "CDS", str(start), str(end), ".", strand, str(phase),
                                  "ID=CDS:%s;Parent=transcript:%s" % (tid, tid)]))
            gtf.append("\t".join([seqid, "test", "exon", str(start), str(end), ".", strand, ".",
                                  gattr + ' exon_number "%d";' % (n + 1)]))
            # The GTF's CDS: the last exon's without its last three letters.
            cstart, cend = start, end
            if n == len(segs) - 1 and stop_here:
                if strand == "+":
                    cend -= 3
                else:
                    cstart += 3
            gtf.append("\t".join([seqid, "test", "CDS", str(cstart), str(cend), ".", strand, str(phase),
                                  gattr + ' exon_number "%d";' % (n + 1)]))
            done += len(letters)
        if stop_here:
            last = segs[-1]
            s, e = (last[1] - 2, last[1]) if strand == "+" else (last[0], last[0] + 2)
            gtf.append("\t".join([seqid, "test", "stop_codon", str(s), str(e), ".", strand, "0",
                                  gattr]))
        trimmed = cds[1:] if gid == "G4" else cds
        fasta.append(">%s.1 cds chromosome:test:%s:%d:%d:%d gene:%s.1 gene_biotype:protein_coding "
                     "transcript_biotype:protein_coding\n%s\n"
                     % (tid, seqid, tlo, thi, 1 if strand == "+" else -1, gid, trimmed))

with open("annotation.gff3", "w") as f:
    f.write("\n".join(gff) + "\n")
with open("annotation.gtf", "w") as f:
    f.write("\n".join(gtf) + "\n")
with open("cds_ensembl.fa", "w") as f:
    f.write("".join(fasta))
