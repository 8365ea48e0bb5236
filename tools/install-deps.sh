#!/usr/bin/env bash
# Installs with apt-get what building and running oligotally needs on a
# Debian machine, and nothing when all of it is there already.
#
#   tools/install-deps.sh           the compiler, CMake, make, pkg-config,
#                                   zlib, htslib
#   tools/install-deps.sh --tests   also what the tests need: GoogleTest,
#                                   Snakemake, Python 3 with numpy, scipy,
#                                   statsmodels and pandas, Chromium, munge
#                                   and Slurm (controller, node daemon,
#                                   client) for the workflow's cluster test,
#                                   and gffread, prodigal, samtools, tabix
#                                   (bgzip), xz and kleborate-examples (a
#                                   real assembly) for the genome tests
#
# Runs apt-get through sudo when not run as root.
set -euo pipefail

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "install-deps.sh: unknown argument $1 (use --tests or nothing)" >&2; exit 2 ;;
esac

# Each package with the test that tells it is there: a command on PATH, a
# file, or a Python module of Debian's Python.
have_command() { command -v "$1" >/dev/null 2>&1; }
have_file() { [ -e "$1" ]; }
have_module() { [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import $1" >/dev/null 2>&1; }

need=()
want() {  # want PACKAGE TEST ARG
  "$2" "$3" || need+=("$1")
}
want g++ have_command g++
want cmake have_command cmake
want make have_command make
want zlib1g-dev have_file /usr/include/zlib.h          # gzip exon files, checksums
want pkg-config have_command pkg-config               # finds htslib for CMake
want libhts-dev have_file /usr/include/htslib/faidx.h  # genome FASTA (faidx, bgzip)
if [ "$tests" = 1 ]; then
  want libgtest-dev have_file /usr/include/gtest/gtest.h
  want snakemake have_command snakemake                 # the workflow's test
  want python3 have_file /usr/bin/python3
  want chromium have_command chromium                   # the report's browser test
  want munge have_command munged                        # the workflow on a real Slurm cluster
  want slurmctld have_command slurmctld
  want slurmd have_command slurmd
  want slurm-client have_command sbatch
  want python3-numpy have_module numpy                  # the statistics' checks
  want python3-scipy have_module scipy
  want python3-statsmodels have_module statsmodels
  want python3-pandas have_module pandas                # the tables as a user's script reads them
  want gffread have_command gffread                     # the genome tests' CDS of reference
  want prodigal have_command prodigal
  want samtools have_command samtools
  want tabix have_command bgzip
  want xz-utils have_command xz
  want kleborate-examples have_file /usr/share/doc/kleborate/examples/data/MGH78578.fna.xz
fi

if [ ${#need[@]} -eq 0 ]; then
  echo "install-deps.sh: everything needed is installed"
  exit 0
fi
sudo=()
if [ "$(id -u)" != 0 ]; then
  have_command sudo || { echo "install-deps.sh: not root and no sudo; install: ${need[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps.sh: installing ${need[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}"
