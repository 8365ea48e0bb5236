#!/bin/sh
# Installs the build into a fresh prefix as a user would (cmake --install) and
# checks what lands there: the tool, which runs and tells its version, the
# Snakemake workflow, the documentation with the bundled example, and the
# manual page.
#
#   install_test.sh CMAKE BUILD_DIR VERSION
set -eu
cmake=$1
build=$2
version=$3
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
# The installed tool runs the installed example.
cd "$prefix"
bin/oligotally -i share/doc/oligotally/examples/example_exons.fa \
  -cuf share/doc/oligotally/examples/human.cu -s 2 -r 1 -rs 1 -seed 1 -f run -quiet >out.txt ||
  fail "the installed tool failed on the installed example: $(tail -1 out.txt)"
[ -s run_RESULTS_2_RNA_CODE_0_0 ] || fail "the example run wrote no result file"
echo "installed and ran from $prefix"
