#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS with a
# fixed seed.
#
#   fuzz/run.sh SECONDS [HARNESS...]     harnesses: options exon_reader codon_usage
#
# New corpus entries go to build-fuzz/corpus/<harness>/ (the seeds in
# fuzz/corpus/<harness>/ are only read); a crashing input is written to
# build-fuzz/artifacts/<harness>/. Exits non-zero when a harness fails.
# Several invocations may run at once: the build is serialised by a lock.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [HARNESS...]}
shift
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(options exon_reader codon_usage)

CXX=${CXX_FUZZ:-clang++}
out=build-fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Isrc -Ifuzz)
san=address,undefined
sources=(settings exon_reader codon_usage utility_functions word_counter)

(
  flock 9
  objs=()
  for src in "${sources[@]}"; do
    obj="$out/obj/$src.o"
    if [ ! -f "$obj" ] || [ "src/$src.cpp" -nt "$obj" ] || [ src/oligotally.h -nt "$obj" ] ||
       [ src/line_reader.h -nt "$obj" ] || [ src/output_file.h -nt "$obj" ]; then
      "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link,$san -c "src/$src.cpp" -o "$obj"
    fi
    objs+=("$obj")
  done
  for h in options exon_reader codon_usage; do
    bin="$out/${h}_fuzz"
    stale=0
    [ -f "$bin" ] || stale=1
    for dep in "fuzz/${h}_fuzz.cpp" fuzz/fuzz_common.h "${objs[@]}"; do
      [ "$dep" -nt "$bin" ] && stale=1
    done
    [ $stale -eq 1 ] || continue
    "$CXX" "${flags[@]}" -fsanitize=fuzzer,$san "fuzz/${h}_fuzz.cpp" "${objs[@]}" \
      -o "$out/${h}_fuzz"
  done
) 9>"$out/.lock"

status=0
for h in "${harnesses[@]}"; do
  mkdir -p "$out/corpus/$h" "$out/artifacts/$h"
  echo "== fuzzing $h for ${seconds}s"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1 \
    "$out/${h}_fuzz" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/artifacts/$h/" \
      "$out/corpus/$h" "fuzz/corpus/$h" || { status=1; echo "== $h FAILED"; }
done
exit $status
