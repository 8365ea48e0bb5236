#!/bin/sh
# Runs workflow/Snakefile on the bundled example with four chains and checks
# that its twenty result files are byte for byte those of one run of
# "oligotally -chains 4" with the same seed, for each of these
# configurations:
#   cuf   the codon usage table (codon_usage), the long layout;
#   gc11  NCBI code 11 and no codon table (genetic_code), named keys for
#         -numExons and -quiet, the short layout, and the report that the
#         merge writes (the page and its TSV, which must name the run's
#         settings).
# Skipped (status 77) where snakemake is not installed.
#
#   snakemake_test.sh OLIGOTALLY_BINARY SOURCE_DIR
set -eu
bin=$1
src=$2
command -v snakemake >/dev/null 2>&1 || { echo "snakemake is not installed"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src/examples/example_exons.fa" "$tmp/exons.fa"
cp "$src/examples/human.cu" "$tmp/human.cu"
cd "$tmp"
status=0

# run NAME CONFIG_LINES ONE_MACHINE_OPTIONS: the workflow with the common
# keys and CONFIG_LINES, against one run with ONE_MACHINE_OPTIONS.
run() {
    name=$1
    mkdir "$name" "$name/one"
    {
        echo "oligotally: $bin"
        echo "exons: exons.fa"
        echo "out: $name/workflow/run"
        echo "word_length: 4"
        echo "genomes: 9"
        echo "rounds: 1"
        echo "reverse_complement: 0"
        echo "chains: 4"
        echo "seed: 1234"
        printf '%s\n' "$2"
    } >"$name/config.yaml"
    if ! snakemake --quiet -s "$src/workflow/Snakefile" --configfile "$name/config.yaml" -j 4 \
        >"$name/snakemake.log" 2>&1; then
        cat "$name/snakemake.log"
        echo "FAIL $name: the workflow failed"
        status=1
        return
    fi
    # shellcheck disable=SC2086 # the options are words
    "$bin" -i exons.fa -s 4 -r 9 -rs 1 -rc 0 -seed 1234 -chains 4 $3 -f "$name/one/run" >"$name/one/log"
    for b in 0 1 2 3; do
        for c in 0 1 2 3 4; do
            file=run_RESULTS_4_RNA_CODE_${b}_$c
            cmp "$name/workflow/$file" "$name/one/$file" || { echo "FAIL $name: $file differs"; status=1; }
        done
    done
    [ -s "$name/workflow/run_RESULTS_4_RNA_CODE_0_0" ] || { echo "FAIL $name: no result files"; status=1; }
    # Every chain's checkpoint goes once its part file is written.
    if ls "$name"/workflow/*.ckpt >/dev/null 2>&1; then
        echo "FAIL $name: checkpoints left: $(ls "$name"/workflow/*.ckpt)"
        status=1
    fi
}

run cuf "codon_usage: human.cu
long_layout: 1" "-cuf human.cu -lo 1"

run gc11 "genetic_code: 11
num_exons: 100
quiet: 1
long_layout: 0
report: gc11/workflow/run.html" "-gc 11 -numExons 100 -lo 0"
if [ -s gc11/workflow/run.html ] && [ -s gc11/workflow/run.tsv ]; then
    grep -q "NCBI genetic code 11" gc11/workflow/run.html ||
        { echo "FAIL gc11: the report does not name genetic code 11"; status=1; }
else
    echo "FAIL gc11: the merge wrote no report"
    status=1
fi
grep -q "Counting rand exons" gc11/workflow/run.chain0.log &&
    { echo "FAIL gc11: quiet: 1 did not reach the chain jobs"; status=1; }
exit $status
