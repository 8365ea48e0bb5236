#!/bin/bash
# What counting every word length on the same genomes costs: wall seconds
# of a run of one word length against a run of a list of them, paired and
# alternating in one sitting on one core so that both see the same load.
# PAIRS pairs (default 3), each pair in turn starting with the other run;
# prints every run, each pair's ratio (list / one) and their median.
#
#   bench/analyses.sh OLIGOTALLY ONE LIST [oligotally options...]
#
# e.g. bench/analyses.sh build/oligotally 8 2-8 -i ../shared/data/bench_3M.fa \
#        -cuf ../shared/data/ecoli.cu -r 2 -seed 1
# CORE (default 2) is the core both run on; the runs write into a
# temporary directory, removed at the end.
set -euo pipefail
bin=$(realpath "$1") one=$2 list=$3
shift 3
core=${CORE:-2}
args=()
for a in "$@"; do
    if [[ -e $a ]]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() {
    local dir=$work/run
    rm -rf "$dir" && mkdir "$dir"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$dir" && taskset -c "$core" "$bin" -s "$1" -quiet -f run "${args[@]}" >/dev/null)
    t1=$(date +%s.%N)
    /usr/bin/python3 -c "print('%.2f' % ($t1 - $t0))"
}
ratios=()
for ((p = 1; p <= ${PAIRS:-3}; p++)); do
    order=("$one" "$list")
    ((p % 2 == 0)) && order=("$list" "$one")
    for s in "${order[@]}"; do
        load=$(cut -d' ' -f1 /proc/loadavg)
        t=$(seconds "$s")
        echo "pair $p: -s $s $t s (load $load)"
        if [[ $s == "$one" ]]; then o=$t; else l=$t; fi
    done
    ratios+=("$(/usr/bin/python3 -c "print('%.3f' % ($l / $o))")")
    echo "pair $p: ratio ${ratios[-1]}"
done
echo "median ratio $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(((${#ratios[@]} + 1) / 2))p")"
