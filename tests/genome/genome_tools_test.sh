#!/usr/bin/env bash
# The coding sequences oligotally takes from a genome and its annotation,
# against programs written elsewhere (Debian's):
#
#   genome_tools_test.sh BIN SOURCE gffread    gffread -x on the GFF3 and the
#       GTF fixtures (isoforms on both strands): every spliced CDS equal,
#       record for record, with -transcripts all -cds-check none
#   genome_tools_test.sh BIN SOURCE indexed    bgzip and samtools faidx: the
#       genome bgzipped and indexed, gzipped, and plain with its index give
#       the plain genome's results and CDS
#   genome_tools_test.sh BIN SOURCE prodigal   prodigal on a real assembly
#       (kleborate-examples): the CDS taken equal gffread's record for record,
#       and the real counts (-r 0) equal those of -i on gffread's CDS; the
#       assembly bgzipped and indexed gives the same
#
# Ends with status 77 (skipped) when a program or the assembly is missing.
set -euo pipefail
bin=$1 source=$2 mode=$3
data=$source/tests/data/genome
assembly=/usr/share/doc/kleborate/examples/data/MGH78578.fna.xz

need() {
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || { echo "skipped: $p is not installed (tools/install-deps.sh --tests)"; exit 77; }
  done
}
case $mode in
  gffread) need gffread ;;
  indexed) need bgzip samtools ;;
  prodigal)
    need prodigal gffread xz bgzip samtools
    [ -e "$assembly" ] || { echo "skipped: $assembly is missing (Debian's kleborate-examples)"; exit 77; } ;;
esac
work=$(mktemp -d /tmp/oligotally-genome-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$source/examples/human.cu" codons.cu

fail() { echo "FAIL: $*" >&2; exit 1; }

# FASTA records as "name<TAB>SEQUENCE" lines (first word of the name, upper
# case letters), in file order.
records() {
  awk '/^>/ { if (n) print n "\t" toupper(s); n = substr($1, 2); s = ""; next } { s = s $0 } END { if (n) print n "\t" toupper(s) }' "$1"
}

# The result files of base without their first line (the input's name).
results() {
  for b in 0 1 2 3; do for c in 0 1 2 3 4; do tail -n +2 "${1}_RESULTS_3_RNA_CODE_${b}_${c}"; done; done
}

run() {  # run NAME ARGS...: a run of the tool into NAME_*
  local name=$1; shift
  "$bin" "$@" -cuf codons.cu -s 3 -r 0 -seed 5 -quiet -f "$name" > "$name.out" 2> "$name.err" ||
    fail "oligotally $* ended with status $?: $(tail -1 "$name.out")"
}

case $mode in
gffread)
  # gffread writes an index beside the genome: it gets a copy.
  cp "$data/genome.fa" "$data/annotation.gff3" "$data/annotation.gtf" .
  for ann in annotation.gff3 annotation.gtf; do
    gffread -x "ref_$ann.fa" -g genome.fa "$ann" 2> /dev/null
    rm -f genome.fa.fai
    run "ours_$ann" -genome genome.fa -annotation "$ann" -transcripts all -cds-check none -write-cds "ours_$ann.fa"
    [ "$(records "ref_$ann.fa" | wc -l)" -ge 9 ] || fail "gffread wrote fewer than 9 CDS for $ann"
    # Both in the annotation's order: one record for each transcript.
    diff <(records "ref_$ann.fa") <(records "ours_$ann.fa") > /dev/null ||
      fail "$ann: the CDS differ from gffread's: $(diff <(records "ref_$ann.fa") <(records "ours_$ann.fa") | head -4 | cut -c1-120)"
    echo "$ann: $(records "ours_$ann.fa" | wc -l) CDS as gffread -x writes them"
  done
  ;;
indexed)
  cp "$data/genome.fa" "$data/annotation.gff3" .
  run plain -genome genome.fa -annotation annotation.gff3 -write-cds plain.fa
  bgzip -c genome.fa > bgz.fa.gz
  samtools faidx bgz.fa.gz
  [ -e bgz.fa.gz.fai ] && [ -e bgz.fa.gz.gzi ] || fail "samtools faidx wrote no .fai and .gzi"
  gzip -c genome.fa > gz.fa.gz
  cp genome.fa indexed.fa
  samtools faidx indexed.fa
  for g in bgz.fa.gz gz.fa.gz indexed.fa; do
    run "$g" -genome "$g" -annotation annotation.gff3 -write-cds "$g.cds"
    cmp -s plain.fa "$g.cds" || fail "$g: other CDS than the plain genome's"
    diff <(results plain) <(results "$g") > /dev/null || fail "$g: other results than the plain genome's"
    [ "$(head -1 "${g}_RESULTS_3_RNA_CODE_0_0")" = "infile=$g" ] || fail "$g: the results do not name it"
  done
  # An index that does not fit its genome is refused, not read.
  printf 'chrA\t99999\t6\t60\t61\n' > indexed.fa.fai
  if "$bin" -genome indexed.fa -annotation annotation.gff3 -cuf codons.cu -r 0 -f bad > bad.out 2>&1; then
    fail "a run on a genome whose index lists other sequences went on"
  fi
  grep -q "^Error: " bad.out || fail "no error line for the genome with a wrong index: $(tail -1 bad.out)"
  echo "bgzip with its index, gzip, and plain with its index: the plain genome's CDS and results"
  ;;
prodigal)
  xz -dc "$assembly" > assembly.fna
  prodigal -q -i assembly.fna -f gff -o prodigal.gff > /dev/null
  cp assembly.fna g.fna
  gffread -x gffread.fa -g g.fna prodigal.gff 2> /dev/null
  rm -f g.fna g.fna.fai
  run ours -genome assembly.fna -annotation prodigal.gff -write-cds ours.fa
  n=$(records gffread.fa | wc -l)
  [ "$n" -gt 4000 ] || fail "gffread wrote only $n CDS"
  diff <(records gffread.fa) <(records ours.fa) > /dev/null ||
    fail "the CDS differ from gffread's: $(diff <(records gffread.fa) <(records ours.fa) | head -4 | cut -c1-120)"
  run gffread_i -i gffread.fa
  diff <(results ours) <(results gffread_i) > /dev/null || fail "the real counts differ from those of -i on gffread's CDS"
  grep -q "coding sequences: $n transcripts of $n genes read, $n kept (of $n genes); none dropped" ours.err ||
    fail "summary: $(cat ours.err)"
  # The assembly bgzipped and indexed.
  bgzip -c assembly.fna > assembly.fna.gz
  samtools faidx assembly.fna.gz
  run bgz -genome assembly.fna.gz -annotation prodigal.gff -write-cds bgz.fa
  cmp -s ours.fa bgz.fa || fail "the bgzipped, indexed assembly gives other CDS"
  diff <(results ours) <(results bgz) > /dev/null || fail "the bgzipped, indexed assembly gives other counts"
  echo "prodigal on MGH78578: $n CDS as gffread -x writes them, the same real counts as -i on them"
  ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac
