#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ through CMake (OLIGOTALLY_FUZZ) and
# runs each for SECONDS with a fixed seed.
#
#   fuzz/run.sh SECONDS [HARNESS...]     default: every harness fuzz/CMakeLists.txt lists
#
# New corpus entries go to build-fuzz/corpus/<harness>/ (the seeds in
# fuzz/corpus/<harness>/ are only read); a crashing input is written to
# build-fuzz/artifacts/<harness>/. Exits non-zero when a harness fails.
# The harnesses run side by side (FUZZ_JOBS at a time, default one per core).
# Several invocations may run at once: the build is serialised by a lock.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [HARNESS...]}
shift
harnesses=("$@")

CXX=${CXX_FUZZ:-clang++}
out=build-fuzz
mkdir -p "$out"

# The harnesses and the library they test, from CMake (OLIGOTALLY_FUZZ).
(
  flock 9
  cmake -S . -B "$out" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=Debug -DOLIGOTALLY_FUZZ=ON \
    -DOLIGOTALLY_TESTS=OFF -DOLIGOTALLY_BENCH=OFF >/dev/null
  cmake --build "$out" -j"$(nproc)" --target fuzz_harnesses >/dev/null
) 9>"$out/.lock"
[ ${#harnesses[@]} -gt 0 ] || mapfile -t harnesses < "$out/fuzz/harnesses.txt"

# Each harness gets the full SECONDS; its output goes to build-fuzz/logs/ and
# is shown when it ends.
jobs=${FUZZ_JOBS:-$(nproc)}
mkdir -p "$out/logs"
fuzz_one() {
  local h=$1
  mkdir -p "$out/corpus/$h" "$out/artifacts/$h"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1 \
    "$out/fuzz/${h}_fuzz" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/artifacts/$h/" \
      "$out/corpus/$h" "fuzz/corpus/$h" >"$out/logs/$h.log" 2>&1
}
declare -A pid_of
status=0
finish() {  # finish HARNESS: wait for it, show its output and how it ended
  local h=$1
  local ok=0
  wait "${pid_of[$h]}" || ok=$?
  echo "== $h, fuzzed for ${seconds}s:"
  cat "$out/logs/$h.log"
  [ "$ok" -eq 0 ] || { status=1; echo "== $h FAILED"; }
}
running=()
for h in "${harnesses[@]}"; do
  if [ ${#running[@]} -ge "$jobs" ]; then
    finish "${running[0]}"
    running=("${running[@]:1}")
  fi
  echo "== fuzzing $h for ${seconds}s"
  fuzz_one "$h" &
  pid_of[$h]=$!
  running+=("$h")
done
for h in "${running[@]}"; do finish "$h"; done
exit $status
