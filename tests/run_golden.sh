#!/usr/bin/env bash
# Runs one golden case and compares standard output and every file with the
# expected bytes. Usage: run_golden.sh BINARY CASE_DIR
set -u
bin=$1 case=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$case/exons.fa" "$case/codons.cu" "$tmp/"
mkdir "$tmp/run"
# The reference runs were made from a directory below the inputs: their
# result headers name the exon file as ../exons.fa.
args=$(sed -e 's#exons\.fa#../exons.fa#; s#codons\.cu#../codons.cu#' "$case/args")
(cd "$tmp/run" && "$bin" $args > stdout)
status=$?
fail=0
if [ $status -ne 0 ]; then echo "exit status $status"; fail=1; fi
for f in "$case"/expected/*; do
  name=$(basename "$f")
  if [ ! -f "$tmp/run/$name" ]; then echo "missing: $name"; fail=1; continue; fi
  if ! cmp -s "$f" "$tmp/run/$name"; then
    echo "differs: $name"
    diff "$f" "$tmp/run/$name" | head -5
    fail=1
  fi
done
for f in "$tmp"/run/*; do
  name=$(basename "$f")
  [ -f "$case/expected/$name" ] || { echo "unexpected file: $name"; fail=1; }
done
exit $fail
