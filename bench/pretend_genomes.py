#!/usr/bin/env python3
"""How often the normal approximation's q-values find words where there are
none: each genome of chain 0 of a run (-chains 4 -lo 1) plays the real
genome against the genomes of chains 1 to 3, the null model true for it by
construction. Prints, per word length, the share of those null tables
(pretend genome x block/class table) that get any q_z_upper below 0.05, with
and without the continuity correction, and the share with any q_z_lower,
the figures of docs/statistics.md.

    /usr/bin/python3 bench/pretend_genomes.py --oligotally build/oligotally \\
        --examples examples --n 3 4 6 --genomes 400

Needs numpy, scipy and statsmodels (Debian: python3-numpy, python3-scipy,
python3-statsmodels). Takes a minute or two per word length."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy import stats
from statsmodels.stats.multitest import multipletests

Z_Q_MIN_MEAN = 10


def read_long_layout(path, G):
    counts = []
    with open(path) as f:
        for line in f.read().split("\n")[3:]:
            if line:
                counts.append([int(v) for v in line.split("\t")[2:2 + G]])
    return np.array(counts, dtype=float)


def any_discovery(p, keep):
    idx = np.flatnonzero(keep)
    return len(idx) > 0 and multipletests(p[idx], method="fdr_bh")[0].any()


def measure(args, n, tmp):
    cmd = [args.oligotally, "-i", os.path.join(args.examples, "example_exons.fa"), "-cuf",
           os.path.join(args.examples, "human.cu"), "-s", str(n), "-r", str(args.genomes), "-rs", "1",
           "-chains", "4", "-lo", "1", "-seed", str(args.seed + n), "-f", "n%d" % n, "-quiet"]
    if args.threads:
        cmd += ["-threads", str(args.threads)]
    r = subprocess.run(cmd, cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("the run exited %d: %s" % (r.returncode, r.stderr[-400:]))
    lengths = [int(b) - int(a) + 1 for a, b in
               re.findall(r"^chain \d+ of \d+: seed -?\d+, randomised genomes (\d+) to (\d+)$", r.stdout, re.M)]
    G, first = sum(lengths), lengths[0]
    tally = {"corrected upper": 0, "uncorrected upper": 0, "corrected lower": 0}
    tables = 0
    for b in range(4):
        for c in range(5):
            counts = read_long_layout(os.path.join(tmp, "n%d_RESULTS_%d_RNA_CODE_%d_%d" % (n, n, b, c)), G)
            ref = counts[:, first:]
            mean, sd = ref.mean(axis=1), ref.std(axis=1)
            keep = (mean >= Z_Q_MIN_MEAN) & (sd > 0)
            if not keep.any():
                continue
            for k in range(first):
                x = counts[:, k]
                fixed = (sd == 0) & (x == mean)
                keep_k = keep & ~fixed
                with np.errstate(divide="ignore", invalid="ignore"):
                    p_up = stats.norm.sf((x - 0.5 - mean) / sd)
                    p_plain = stats.norm.sf((x - mean) / sd)
                    p_low = stats.norm.cdf((x + 0.5 - mean) / sd)
                tables += 1
                tally["corrected upper"] += any_discovery(p_up, keep_k)
                tally["uncorrected upper"] += any_discovery(p_plain, keep_k)
                tally["corrected lower"] += any_discovery(p_low, keep_k)
    return G - first, tables, tally


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--n", type=int, nargs="+", default=[3, 4, 6])
    ap.add_argument("--genomes", type=int, default=400)
    ap.add_argument("--seed", type=int, default=31000)
    ap.add_argument("--threads", type=int, default=0)
    args = ap.parse_args()
    args.oligotally = os.path.abspath(args.oligotally)
    args.examples = os.path.abspath(args.examples)
    print("n\treference genomes\tnull tables\tq_z_upper (corrected)\tq_z_upper (uncorrected)\tq_z_lower (corrected)")
    for n in args.n:
        with tempfile.TemporaryDirectory() as tmp:
            ref, tables, t = measure(args, n, tmp)
        share = {k: 100.0 * v / tables for k, v in t.items()}
        print("%d\t%d\t%d\t%.1f%%\t%.1f%%\t%.1f%%" % (n, ref, tables, share["corrected upper"],
                                                     share["uncorrected upper"], share["corrected lower"]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
