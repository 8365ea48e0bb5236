#!/bin/sh
# tools/check-layers against this tree (it must pass) and against copies of
# src/ with one planted fault each (it must fail and name the fault): an
# include of a higher layer, an include cycle within a layer, an include
# without its layer folder.
#
#   check_layers_test.sh SOURCE_DIR
set -eu
src=$1
check=$src/tools/check-layers
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$check" "$src/src" >/dev/null || { echo "check-layers fails on the tree itself:"; "$check" "$src/src"; exit 1; }

planted() {  # planted NAME EXPECTED-TEXT: checks the copy in $tmp/NAME
  if out=$("$check" "$tmp/$1"); then
    echo "check-layers passed the planted fault $1"; exit 1
  fi
  case "$out" in
    *"$2"*) ;;
    *) echo "check-layers on $1 did not say \"$2\":"; echo "$out"; exit 1 ;;
  esac
}

cp -r "$src/src" "$tmp/upward"
printf '#include "app/run.h"\n' >> "$tmp/upward/engine/shuffle.cpp"
planted upward 'engine/shuffle.cpp'
planted upward 'engine/ may not include the higher layer app/'

cp -r "$src/src" "$tmp/cycle"
printf '#include "util/clock.h"\n' >> "$tmp/cycle/util/paths.h"
printf '#include "util/paths.h"\n' >> "$tmp/cycle/util/clock.h"
planted cycle 'include cycle: util/clock.h -> util/paths.h -> util/clock.h'

cp -r "$src/src" "$tmp/bare"
printf '#include "paths.h"\n' >> "$tmp/bare/util/text.cpp"
planted bare 'util/text.cpp'
echo "check-layers passes the tree and fails each planted fault"
