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
# Then word_length and strands as lists: every analysis's files against one
# run of the lists, and the report's index linking every analysis's page.
# Then a study of three samples from a sample sheet (the human codon usage
# table, code 11, and code 2 on fewer records with a seed of its own): each
# sample's result files against one run of that sample, each sample's
# report, and the comparison's table and page.
# Last, sample sheets that the workflow refuses (a sample named twice, an
# unknown column, a name that is no file name) before any job.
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
    # Every chain's checkpoint goes once the merge is done.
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
# Several analyses from one set of chains: word_length and strands as
# lists, each analysis's files against one run of the same lists, and the
# report's index page linking each analysis's page.
mkdir lists lists/one
cat >lists/config.yaml <<END
oligotally: $bin
exons: exons.fa
codon_usage: human.cu
out: lists/workflow/run
word_length: "2-3"
strands: "0,1"
genomes: 5
rounds: 1
chains: 3
seed: 1234
report: lists/workflow/run.html
END
if snakemake --quiet -s "$src/workflow/Snakefile" --configfile lists/config.yaml -j 4 >lists/snakemake.log 2>&1; then
    "$bin" -i exons.fa -cuf human.cu -s 2,3 -rc 0,1 -r 5 -rs 1 -seed 1234 -chains 3 -f lists/one/run >lists/one/log
    for analysis in 2_RNA 2_DNA 3_RNA 3_DNA; do
        for b in 0 1 2 3; do
            for c in 0 1 2 3 4; do
                file=run_RESULTS_${analysis}_CODE_${b}_$c
                cmp "lists/workflow/$file" "lists/one/$file" || { echo "FAIL lists: $file differs"; status=1; }
            done
        done
        grep -q "href=\"run_${analysis}_CODE.html\"" lists/workflow/run.html ||
            { echo "FAIL lists: the index does not link the page of $analysis"; status=1; }
    done
else
    cat lists/snakemake.log
    echo "FAIL lists: the workflow failed"
    status=1
fi
# The study: a sheet of three samples, two chains each.
mkdir study study/one
printf 'sample\texons\tcodon_usage\tgenetic_code\tnum_exons\tseed\n' >study/samples.tsv
printf '# a comment line\n' >>study/samples.tsv
printf 'human\texons.fa\thuman.cu\t\t\t\n' >>study/samples.tsv
printf 'bact\texons.fa\t\t11\t\t\n' >>study/samples.tsv
printf 'mito\texons.fa\t\t2\t60\t77\n' >>study/samples.tsv
cat >study/config.yaml <<END
oligotally: $bin
samples: study/samples.tsv
study_dir: study/runs
word_length: 3
genomes: 5
rounds: 1
chains: 2
seed: 1234
END
if snakemake --quiet -s "$src/workflow/Snakefile" --configfile study/config.yaml -j 4 >study/snakemake.log 2>&1; then
    for sample in "human -cuf human.cu -seed 1234" "bact -gc 11 -seed 1234" "mito -gc 2 -numExons 60 -seed 77"; do
        set -- $sample
        name=$1
        shift
        "$bin" -i exons.fa "$@" -s 3 -r 5 -rs 1 -rc 0 -chains 2 -f "study/one/$name" >"study/one/$name.log"
        for b in 0 1 2 3; do
            for c in 0 1 2 3 4; do
                file=${name}_RESULTS_3_RNA_CODE_${b}_$c
                cmp "study/runs/$file" "study/one/$file" || { echo "FAIL study: $file differs"; status=1; }
            done
        done
        [ -s "study/runs/$name.html" ] || { echo "FAIL study: no report of $name"; status=1; }
        grep -q "<a class=\"report\" href=\"$name.html\">" study/runs/study.html ||
            { echo "FAIL study: the page does not link the report of $name"; status=1; }
    done
    [ "$(wc -l <study/runs/study.tsv)" -eq $((1 + 3 * 20 * 64)) ] ||
        { echo "FAIL study: study.tsv has $(wc -l <study/runs/study.tsv) lines"; status=1; }
    [ "$(grep -c '<section class="heat"' study/runs/study.html)" -eq 20 ] ||
        { echo "FAIL study: the page has no section per table"; status=1; }
else
    cat study/snakemake.log
    echo "FAIL study: the workflow failed"
    status=1
fi
# Sample sheets the workflow refuses before any job, naming the fault.
for case in "duplicate|human	exons.fa	human.cu
human	exons.fa	human.cu|the sample human is named twice" \
            "column|human	exons.fa	human.cu|unknown columns colour" \
            "name|a b	exons.fa	human.cu|the sample name 'a b' is not letters"; do
    name=${case%%|*}
    rest=${case#*|}
    rows=${rest%|*}
    message=${rest##*|}
    header="sample	exons	codon_usage"
    [ "$name" = column ] && { header="sample	exons	colour"; }
    printf '%s\n%s\n' "$header" "$rows" >"study/bad_$name.tsv"
    sed "s|samples: study/samples.tsv|samples: study/bad_$name.tsv|; s|study_dir: study/runs|study_dir: study/bad_$name|" \
        study/config.yaml >"study/bad_$name.yaml"
    if snakemake --quiet -s "$src/workflow/Snakefile" --configfile "study/bad_$name.yaml" -j 1 \
        >"study/bad_$name.log" 2>&1; then
        echo "FAIL sheet $name: the workflow ran"
        status=1
    elif ! grep -q "$message" "study/bad_$name.log"; then
        cat "study/bad_$name.log"
        echo "FAIL sheet $name: no '$message'"
        status=1
    fi
    [ ! -e "study/bad_$name" ] || { echo "FAIL sheet $name: outputs were made"; status=1; }
done
# The sheet's extra cell is options, never shell: a shell command in it is
# passed to the tool as words, which refuses them, and nothing runs.
printf 'sample\texons\tcodon_usage\textra\nhuman\texons.fa\thuman.cu\t; touch study/shell_ran #\n' \
    >study/extra.tsv
sed "s|samples: study/samples.tsv|samples: study/extra.tsv|; s|study_dir: study/runs|study_dir: study/extra|" \
    study/config.yaml >study/extra.yaml
if snakemake --quiet -s "$src/workflow/Snakefile" --configfile study/extra.yaml -j 1 >study/extra.log 2>&1; then
    echo "FAIL extra: the workflow ran"
    status=1
fi
[ ! -e study/shell_ran ] || { echo "FAIL extra: the sheet's extra cell ran in the shell"; status=1; }
cat study/extra/human.chain*.log 2>/dev/null | grep -q 'stray argument ";"' ||
    { cat study/extra.log; echo "FAIL extra: the tool did not get the cell's words"; status=1; }
exit $status
