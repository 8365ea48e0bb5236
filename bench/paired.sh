#!/bin/bash
# Attempts per second of one chain, this build against another, paired and
# alternating in one sitting on one core, so that both see the same load:
# PAIRS pairs (default 3) of oligotally_bench runs, each pair in turn
# starting with the other build; prints every run, each pair's ratio, their
# median and the 1-minute load average before each run.
#
#   bench/paired.sh OTHER_BENCH THIS_BENCH [oligotally_bench options...]
#
# e.g. bench/paired.sh /path/to/old/build/bench/oligotally_bench \
#        build/bench/oligotally_bench -i ../shared/data/bench_3M.fa \
#        -cuf ../shared/data/ecoli.cu -attempts 20000000
# CORE (default 2) is the core both run on.
set -euo pipefail
other=$1 this=$2
shift 2
core=${CORE:-2}
rate() {
    taskset -c "$core" "$1" -r 1 -s 2 "${@:2}" 2>&1 >/dev/null |
        sed -n 's/.*attempts, \([0-9.]*\) million per second.*/\1/p'
}
ratios=()
for ((p = 1; p <= ${PAIRS:-3}; p++)); do
    order=("$other" "$this")
    ((p % 2 == 0)) && order=("$this" "$other")
    for b in "${order[@]}"; do
        load=$(cut -d' ' -f1 /proc/loadavg)
        r=$(rate "$b" "$@")
        echo "pair $p: $b $r M/s (load $load)"
        if [[ $b == "$other" ]]; then o=$r; else t=$r; fi
    done
    ratios+=("$(/usr/bin/python3 -c "print('%.2f' % ($t / $o))")")
    echo "pair $p: ratio ${ratios[-1]}"
done
echo "median ratio $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(((${#ratios[@]} + 1) / 2))p")"
