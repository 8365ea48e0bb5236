#!/bin/bash
# Instructions and cache lines missed per switch attempt of one chain, from
# two short cachegrind runs of oligotally_bench that differ only in their
# number of attempts: the difference cancels everything but the attempts, so
# the figures do not move with the machine's load. The simulated caches are
# a 32 KiB L1 and a 512 KiB L2 (as the last level), 64-byte lines.
#
#   bench/chain_costs.sh BENCH_BINARY [oligotally_bench options...]
#
# e.g. bench/chain_costs.sh build/bench/oligotally_bench \
#        -i ../shared/data/bench_3M.fa -cuf ../shared/data/ecoli.cu
# Set ATTEMPTS (default 1000000) for the attempts the runs differ by.
set -euo pipefail
bench=$1
shift
extra=${ATTEMPTS:-1000000}
base=200000
run() {
    valgrind --tool=cachegrind --cache-sim=yes --cachegrind-out-file=/dev/null \
        --I1=32768,8,64 --D1=32768,8,64 --LL=524288,8,64 \
        "$bench" -r 1 -s 2 "$@" 2>&1 >/dev/null |
        /usr/bin/python3 -c '
import re, sys
text = sys.stdin.read()
def n(label):
    m = re.search(r"==\d+== " + label.replace(" ", r"\s+") + r":\s+([\d,]+)", text)
    return int(m.group(1).replace(",", "")) if m else 0
print(n("I refs"), n("I1  misses") + n("D1  misses"), n("LLi misses") + n("LLd misses"))'
}
read -r i1 l1a l2a < <(run -attempts "$base" "$@")
read -r i2 l1b l2b < <(run -attempts "$((base + extra))" "$@")
/usr/bin/python3 -c "
d = $extra
print('per attempt: %.0f instructions, %.1f lines missing L1, %.1f lines missing a 512 KiB L2'
      % (($i2 - $i1) / d, ($l1b - $l1a) / d, ($l2b - $l2a) / d))"
