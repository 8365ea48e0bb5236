#!/bin/sh
# Runs workflow/Snakefile on coding sequences taken from genomes and their
# annotations: the bundled sample sheet examples/genome/samples.tsv (two
# samples, each a genome with its GFF3) and a single run from the
# configuration's genome, annotation, transcripts and cds_check keys. Each
# run's result files must be byte for byte those of one run of the tool
# with -chains on the same inputs; a run given a genome without its
# annotation, or exons beside a genome, is refused before any job.
# Skipped (status 77) where snakemake is not installed.
#
#   genome_sheet_test.sh OLIGOTALLY_BINARY SOURCE_DIR
set -eu
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)
command -v snakemake >/dev/null 2>&1 || { echo "snakemake is not installed"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/examples"
cp -r "$src/examples/genome" "$tmp/examples/genome"
cp "$src/tests/data/genome/genome.fa" "$src/tests/data/genome/annotation.gtf" "$src/examples/human.cu" "$tmp/"
cd "$tmp"
status=0

same_results() {  # same_results WORKFLOW_BASE ONE_BASE
    for b in 0 1 2 3; do
        for c in 0 1 2 3 4; do
            cmp "${1}_${b}_$c" "${2}_${b}_$c" || { echo "FAIL: ${1}_${b}_$c differs"; status=1; }
        done
    done
}

# The bundled sheet, as the documentation runs it (from the top directory).
cat >sheet.yaml <<END
oligotally: $bin
samples: examples/genome/samples.tsv
study_dir: study
codon_usage: human.cu
exons: nothing.fa
word_length: 3
genomes: 6
rounds: 1
chains: 3
seed: 4321
END
if snakemake --quiet -s "$src/workflow/Snakefile" --configfile sheet.yaml -j 3 >sheet.log 2>&1; then
    for sample in plasmids chromosome; do
        genome=examples/genome/kp_$sample.fa
        [ $sample = chromosome ] && genome=examples/genome/kp_chromosome_40kb.fa
        "$bin" -genome "$genome" -annotation "${genome%.fa}.gff3" -gc 11 -s 3 -r 6 -rs 1 -rc 0 -seed 4321 \
            -chains 3 -f "one_$sample" >"one_$sample.log" 2>&1
        same_results "study/${sample}_RESULTS_3_RNA_CODE" "one_${sample}_RESULTS_3_RNA_CODE"
        [ "$(head -1 "study/${sample}_RESULTS_3_RNA_CODE_0_0")" = "infile=$genome" ] ||
            { echo "FAIL: $sample's results do not name its genome"; status=1; }
    done
    [ -s study/study.html ] || { echo "FAIL: no study page"; status=1; }
else
    cat sheet.log
    echo "FAIL: the workflow failed on the sample sheet"
    status=1
fi

# One run from the configuration's keys.
cat >single.yaml <<END
oligotally: $bin
exons:
genome: genome.fa
annotation: annotation.gtf
transcripts: all
cds_check: strict
codon_usage: human.cu
out: single/run
word_length: 3
genomes: 4
rounds: 1
chains: 2
seed: 99
END
if snakemake --quiet -s "$src/workflow/Snakefile" --configfile single.yaml -j 2 >single.log 2>&1; then
    "$bin" -genome genome.fa -annotation annotation.gtf -transcripts all -cds-check strict -cuf human.cu \
        -s 3 -r 4 -rs 1 -rc 0 -seed 99 -chains 2 -f one_single >one_single.log 2>&1
    same_results single/run_RESULTS_3_RNA_CODE one_single_RESULTS_3_RNA_CODE
else
    cat single.log
    echo "FAIL: the workflow failed on the genome keys"
    status=1
fi

# Refused before any job.
for case in "genome: genome.fa|exons:|give both genome and annotation" \
            "annotation: annotation.gtf|genome: genome.fa|give exons or genome and annotation, not both"; do
    first=${case%%|*}
    rest=${case#*|}
    second=${rest%%|*}
    message=${rest#*|}
    printf 'oligotally: %s\n%s\n%s\nexons: x.fa\nout: bad/run\ngenomes: 2\nchains: 2\nseed: 1\n' "$bin" "$first" "$second" |
        { [ "$second" = "exons:" ] && sed '/^exons: x.fa$/d' || cat; } >bad.yaml
    if snakemake --quiet -n -s "$src/workflow/Snakefile" --configfile bad.yaml >bad.log 2>&1; then
        echo "FAIL: the workflow took a run of '$first' and '$second'"
        status=1
    elif ! grep -q "$message" bad.log; then
        cat bad.log
        echo "FAIL: no '$message' for '$first' and '$second'"
        status=1
    fi
done
exit $status
