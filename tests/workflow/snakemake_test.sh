#!/bin/sh
# Runs workflow/Snakefile on the bundled example with four chains and checks
# that its twenty result files are byte for byte those of one run of
# "oligotally -chains 4" with the same seed. Skipped (status 77) where
# snakemake is not installed.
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
cat > config.yaml <<END
oligotally: $bin
exons: exons.fa
codon_usage: human.cu
out: workflow/run
word_length: 4
genomes: 9
rounds: 1
reverse_complement: 0
long_layout: 1
chains: 4
seed: 1234
extra: ""
END
snakemake --quiet -s "$src/workflow/Snakefile" --configfile config.yaml -j 4 >snakemake.log 2>&1 ||
    { cat snakemake.log; exit 1; }

mkdir one
"$bin" -i exons.fa -cuf human.cu -s 4 -r 9 -rs 1 -rc 0 -seed 1234 -chains 4 -lo 1 -f one/run >one/log

status=0
for b in 0 1 2 3; do
    for c in 0 1 2 3 4; do
        name=run_RESULTS_4_RNA_CODE_${b}_$c
        cmp "workflow/$name" "one/$name" || status=1
    done
done
[ -s "workflow/run_RESULTS_4_RNA_CODE_0_0" ] || { echo "no result files"; status=1; }
exit $status
