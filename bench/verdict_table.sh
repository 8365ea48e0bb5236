#!/bin/sh
# The mixing verdict's table of docs/statistics.md: the bundled example and a
# million letters of bacterial genes (the first 863 records of the
# development data's bench_3M.fa, with its E. coli codon usage), each at one
# round per genome and at a fraction of a round, 4 chains of 50 genomes,
# n = 6. Prints each run's verdict paragraph and the false-discovery check's.
#
#   bench/verdict_table.sh build/oligotally ../shared/data [threads]
#
# Takes about 25 minutes of CPU (most of it the million letters at -rs 1).
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)
threads=${3:-4}
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -n 1726 "$data/bench_3M.fa" > m1.fa

run() {
    name=$1
    shift
    "$tool" "$@" -r 200 -chains 4 -threads "$threads" -f "$name" -quiet -report "$name.html" > /dev/null
    printf '== %s\n' "$name"
    # The verdict and the check's statement, tags taken out.
    sed -n 's/.*<p class="verdict[^>]*>\(.*\)/\1/p' "$name.html" | sed 's/<\/p>.*//; s/<[^>]*>//g'
    rm -f "${name}"_RESULTS_*
}

run example_rs1 -i "$examples/example_exons.fa" -cuf "$examples/human.cu" -seed 201 -rs 1
run example_twentieth -i "$examples/example_exons.fa" -cuf "$examples/human.cu" -seed 202 -attempts 100800
run million_rs1 -i m1.fa -cuf "$data/ecoli.cu" -seed 101 -rs 1
run million_thirtieth -i m1.fa -cuf "$data/ecoli.cu" -seed 301 -attempts 460608
run million_twentieth -i m1.fa -cuf "$data/ecoli.cu" -seed 303 -attempts 690900
