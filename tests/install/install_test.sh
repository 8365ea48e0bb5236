#!/bin/sh
# Installs the build into a fresh prefix as a user would (cmake --install) and
# checks what lands there: the tool, which runs and tells its version, the
# Snakemake workflow, the documentation with the bundled example, and the
# manual page with its sections.
#
# With "workflow" last, then runs the installed workflow as installed, with
# its installed configuration, from a directory of its own, and checks its
# result files against one run of the installed tool with -chains 4;
# skipped (status 77) where snakemake is not installed.
#
#   install_test.sh CMAKE BUILD_DIR VERSION [workflow]
set -eu
cmake=$1
build=$2
version=$3
mode=${4:-}
if [ "$mode" = workflow ] && ! command -v snakemake >/dev/null 2>&1; then
  echo "snakemake is not installed"
  exit 77
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*"; exit 1; }
[ -x "$prefix/bin/oligotally" ] || fail "no executable bin/oligotally"
line=$("$prefix/bin/oligotally" --version)
case "$line" in
  "oligotally $version (commit "*")") ;;
  *) fail "bin/oligotally --version printed \"$line\"" ;;
esac
for f in share/oligotally/workflow/Snakefile share/oligotally/workflow/config.yaml \
         share/doc/oligotally/README.md share/doc/oligotally/examples/example_exons.fa \
         share/doc/oligotally/examples/human.cu share/man/man1/oligotally.1; do
  [ -s "$prefix/$f" ] || fail "no $f"
done
# The Slurm profile's status command stays a program.
[ -x "$prefix/share/oligotally/workflow/profiles/slurm/status.sh" ] ||
  fail "share/oligotally/workflow/profiles/slurm/status.sh is not executable"
# The manual page's sections, -compare in its synopsis and the signal
# statuses.
man=$prefix/share/man/man1/oligotally.1
for section in '.SH NAME' '.SH SYNOPSIS' '.SH OPTIONS' '.SH "EXIT STATUS"' '.SH FILES' \
               '.SH EXAMPLES' '.SH "SEE ALSO"'; do
  grep -qxF "$section" "$man" || fail "the manual page has no $section"
done
grep -qxF '\-compare BASE ... \-report FILE.html' "$man" || fail "the manual page's synopsis lacks -compare"
grep -qxF '130, 143' "$man" || fail "the manual page's exit statuses lack 130 and 143"
# The installed workflow's configuration names the installed binary and
# example, nothing of the source tree.
config=$prefix/share/oligotally/workflow/config.yaml
grep -qxF "oligotally: '$prefix/bin/oligotally'" "$config" ||
  fail "the installed config.yaml does not name the installed binary"
grep -qxF "exons: '$prefix/share/doc/oligotally/examples/example_exons.fa'" "$config" ||
  fail "the installed config.yaml does not name the installed example"
grep -qxF "codon_usage: '$prefix/share/doc/oligotally/examples/human.cu'" "$config" ||
  fail "the installed config.yaml does not name the installed codon usage table"
if [ "$mode" = workflow ]; then
  # As the README has it: snakemake -s PREFIX/share/oligotally/workflow/Snakefile,
  # in a directory that holds nothing of the source tree.
  mkdir "$prefix/work"
  cd "$prefix/work"
  snakemake -s "$prefix/share/oligotally/workflow/Snakefile" -j 4 >snakemake.log 2>&1 ||
    { cat snakemake.log; fail "the installed workflow failed as installed"; }
  "$prefix/bin/oligotally" -i "$prefix/share/doc/oligotally/examples/example_exons.fa" \
    -cuf "$prefix/share/doc/oligotally/examples/human.cu" -s 6 -r 20 -rs 3 -rc 0 \
    -seed 1700000000 -chains 4 -f one -quiet >one.log
  for b in 0 1 2 3; do
    for c in 0 1 2 3 4; do
      cmp -s "results/example_RESULTS_6_RNA_CODE_${b}_$c" "one_RESULTS_6_RNA_CODE_${b}_$c" ||
        fail "the installed workflow's result file ${b}_$c differs from one run with -chains 4"
    done
  done
  echo "the installed workflow ran as installed in $prefix/work"
  exit 0
fi
# The installed tool runs the installed example.
cd "$prefix"
bin/oligotally -i share/doc/oligotally/examples/example_exons.fa \
  -cuf share/doc/oligotally/examples/human.cu -s 2 -r 1 -rs 1 -seed 1 -f run -quiet >out.txt ||
  fail "the installed tool failed on the installed example: $(tail -1 out.txt)"
[ -s run_RESULTS_2_RNA_CODE_0_0 ] || fail "the example run wrote no result file"
echo "installed and ran from $prefix"
