#!/bin/sh
# Every name given a cost in tests/CMakeLists.txt (slow_test) is a test that
# ctest lists, so that a test renamed without its cost setting is noticed.
#
#   slow_tests_exist.sh CTEST BUILD_DIR NAMES_FILE
set -eu
ctest=$1
build=$2
names=$3
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
"$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' > "$listed"
[ -s "$listed" ] || { echo "ctest -N listed no test in $build"; exit 1; }
missing=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  if ! grep -qxF "$name" "$listed"; then
    echo "slow_test(\"$name\" ...) in tests/CMakeLists.txt names no test"
    missing=1
  fi
done < "$names"
[ "$missing" = 0 ] && echo "every slow_test name is a test"
exit "$missing"
