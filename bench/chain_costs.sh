#!/bin/bash
# Instructions and cache lines missed per switch attempt of one chain, from
# short cachegrind runs of oligotally_bench that differ only in their number
# of attempts: the difference cancels everything but the attempts, so the
# figures do not move with the machine's load. The simulated caches are a
# 32 KiB L1 and, as the last level, a 512 KiB L2 in one pair of runs and a
# 32 MiB cache (a whole L3 of the build machine, as if the chain had it to
# itself) in another; 64-byte lines. Cachegrind does not simulate prefetches:
# a line counts as missed where the attempt reads it, whether or not it was
# fetched ahead.
#
#   bench/chain_costs.sh BENCH_BINARY [oligotally_bench options...]
#
# e.g. bench/chain_costs.sh build/bench/oligotally_bench \
#        -i ../shared/data/bench_3M.fa -cuf ../shared/data/ecoli.cu
# Set ATTEMPTS (default 1000000) for the attempts the runs differ by; the
# four runs go two at a time.
set -euo pipefail
bench=$1
shift
extra=${ATTEMPTS:-1000000}
base=200000
run() {  # output directory, last-level cache size, options...
    local dir=$1 ll=$2
    shift 2
    mkdir -p "$dir"
    valgrind --tool=cachegrind --cache-sim=yes --cachegrind-out-file=/dev/null \
        --I1=32768,8,64 --D1=32768,8,64 --LL="$ll",16,64 \
        "$bench" -r 1 -s 2 -o "$dir" "$@" 2>&1 >/dev/null |
        /usr/bin/python3 -c '
import re, sys
text = sys.stdin.read()
def n(label):
    m = re.search(r"==\d+== " + label.replace(" ", r"\s+") + r":\s+([\d,]+)", text)
    return int(m.group(1).replace(",", "")) if m else 0
print(n("I refs"), n("I1  misses") + n("D1  misses"), n("LLi misses") + n("LLd misses"))'
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run "$tmp/run-a" 524288 -attempts "$base" "$@" >"$tmp/a" &
run "$tmp/run-b" 524288 -attempts "$((base + extra))" "$@" >"$tmp/b" &
wait
run "$tmp/run-c" 33554432 -attempts "$base" "$@" >"$tmp/c" &
run "$tmp/run-d" 33554432 -attempts "$((base + extra))" "$@" >"$tmp/d" &
wait
read -r i1 l1a l2a <"$tmp/a"
read -r i2 l1b l2b <"$tmp/b"
read -r _ _ l3a <"$tmp/c"
read -r _ _ l3b <"$tmp/d"
/usr/bin/python3 -c "
d = $extra
print('per attempt: %.0f instructions, %.1f lines missing L1, %.1f lines missing a 512 KiB L2, '
      '%.2f lines missing a 32 MiB cache'
      % (($i2 - $i1) / d, ($l1b - $l1a) / d, ($l2b - $l2a) / d, ($l3b - $l3a) / d))"
