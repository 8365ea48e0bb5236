#!/usr/bin/env python3
"""Recomputes the report's added columns independently, from a run's
long-layout result files (each word's count in every randomised genome, in
genome order): ess and rhat (rank-normalised bulk ESS and split R-hat, with
autocovariances by FFT), p_corrected_lower and q_lower, the continuity-
corrected p_z_upper and p_z_lower, q_z_upper and q_z_lower (Benjamini-Hochberg
by statsmodels), the two-sided p and q (empirical and normal), log2_ratio and
mcse_mean, and compares them with the TSV of the same run (-chains 4 -lo 1).

Exit status 0: every value agrees to within the TSV's six significant digits;
77: numpy, scipy or statsmodels is missing (skipped); else failed."""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy import stats
    from scipy.fft import next_fast_len
    from statsmodels.stats.multitest import multipletests
except ImportError as e:  # pragma: no cover
    print("SKIP: %s" % e)
    sys.exit(77)

# What the report documents: words of a smaller mean take no part in the
# z-based q-values; halves of fewer draws give no ESS or R-hat.
Z_Q_MIN_MEAN = 10
ESS_MIN_HALF = 4
RHAT_MIN_HALF = 2


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def split_chains(draws, lengths):
    """The 2K halves of h draws (h: the shortest chain halved), as rows."""
    h = min(lengths) // 2
    halves, start = [], 0
    for n in lengths:
        chain = draws[start:start + n]
        halves.append(chain[:h])
        halves.append(chain[n - h:])
        start += n
    return np.array(halves, dtype=float), h


def z_scale(halves):
    ranks = stats.rankdata(halves, method="average").reshape(halves.shape)
    return stats.norm.ppf((ranks - 0.375) / (halves.size + 0.25))


def autocov(rows):
    n = rows.shape[1]
    m = next_fast_len(2 * n)
    centred = rows - rows.mean(axis=1, keepdims=True)
    f = np.fft.rfft(centred, n=m, axis=1)
    f *= np.conjugate(f)
    return np.fft.irfft(f, n=m, axis=1)[:, :n] / n


def ess_of(z):
    chains, n = z.shape
    acov = autocov(z)
    chain_mean = z.mean(axis=1)
    mean_var = acov[:, 0].mean() * n / (n - 1)
    var_plus = mean_var * (n - 1) / n
    if chains > 1:
        var_plus += chain_mean.var(ddof=1)
    rho = np.zeros(n)
    even, odd = 1.0, 1 - (mean_var - acov[:, 1].mean()) / var_plus
    rho[0], rho[1] = even, odd
    t = 1
    while t < n - 3 and even + odd > 0:
        even = 1 - (mean_var - acov[:, t + 1].mean()) / var_plus
        odd = 1 - (mean_var - acov[:, t + 2].mean()) / var_plus
        if even + odd >= 0:
            rho[t + 1], rho[t + 2] = even, odd
        t += 2
    max_t = t - 2
    if even > 0:
        rho[max_t + 1] = even
    t = 1
    while t <= max_t - 2:
        if rho[t + 1] + rho[t + 2] > rho[t - 1] + rho[t]:
            rho[t + 1] = rho[t + 2] = (rho[t - 1] + rho[t]) / 2
        t += 2
    total = chains * n
    tau = -1 + 2 * rho[:max_t + 1].sum() + rho[max_t + 1:max_t + 2].sum()
    tau = max(tau, 1 / math.log10(total))
    return math.nan if np.isnan(rho).any() else total / tau


def rhat_basic(z):
    n = z.shape[1]
    # Every half constant: infinite where the halves differ (ArviZ), not a
    # number where nothing differs. Tested on the values themselves, as a
    # variance computed from them may be 1e-32 instead of 0.
    if (np.ptp(z, axis=1) == 0).all():
        return math.inf if np.ptp(z[:, 0]) > 0 else math.nan
    within = z.var(axis=1, ddof=1).mean()
    if not within > 0:
        return math.nan
    between = n * z.mean(axis=1).var(ddof=1)
    return math.sqrt((between / within + n - 1) / n)


def mixing(draws, lengths):
    halves, h = split_chains(draws, lengths)
    if h == 0 or halves.min() == halves.max():
        return math.nan, math.nan
    ess = ess_of(z_scale(halves)) if h >= ESS_MIN_HALF else math.nan
    rhat = math.nan
    if len(lengths) > 1 and h >= RHAT_MIN_HALF:
        folded = np.abs(halves - np.median(halves))
        rhat = np.fmax(rhat_basic(z_scale(halves)), rhat_basic(z_scale(folded)))
    return ess, rhat


def bh(p, keep):
    """BH q over the words kept; NaN elsewhere."""
    q = np.full(len(p), math.nan)
    idx = np.flatnonzero(keep)
    if len(idx):
        q[idx] = multipletests(p[idx], method="fdr_bh")[1]
    return q


def read_long_layout(path, G):
    words, real, counts = [], [], []
    with open(path) as f:
        lines = f.read().split("\n")
    for line in lines[3:]:
        if not line:
            continue
        fields = line.split("\t")
        words.append(fields[0])
        real.append(int(fields[1]))
        counts.append([int(v) for v in fields[2:2 + G]])
    return words, np.array(real), np.array(counts, dtype=float)


def number(text):
    return math.nan if text == "NA" else float(text)


def agree(got, want):
    if math.isnan(want) or math.isnan(got):
        return math.isnan(want) and math.isnan(got)
    if math.isinf(want) or math.isinf(got):
        return got == want
    return abs(got - want) <= 1e-5 * abs(want) + 1e-300


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--examples", required=True)
    args = ap.parse_args()
    args.oligotally = os.path.abspath(args.oligotally)
    args.examples = os.path.abspath(args.examples)
    # 4 chains of 12 or 13 genomes; then of 4 (halves of 2 draws: no ESS),
    # where some words' halves are each constant and differ, so that R-hat
    # is infinite.
    for genomes, seed in ((50, "20201220"), (16, "3")):
        check_run(args, genomes, seed)


def check_run(args, genomes, seed):
    with tempfile.TemporaryDirectory() as tmp:
        cmd = [args.oligotally, "-i", os.path.join(args.examples, "example_exons.fa"), "-numExons", "60",
               "-cuf", os.path.join(args.examples, "human.cu"), "-s", "4", "-r", str(genomes), "-rs", "1",
               "-chains", "4", "-lo", "1", "-seed", seed, "-f", "run", "-quiet", "-report", "page.html"]
        r = subprocess.run(cmd, cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            fail("the run exited %d: %s" % (r.returncode, r.stdout[-400:]))
        lengths = []
        for m in re.finditer(r"^chain \d+ of \d+: seed -?\d+, randomised genomes (\d+) to (\d+)$", r.stdout, re.M):
            lengths.append(int(m.group(2)) - int(m.group(1)) + 1)
        G = sum(lengths)
        if len(lengths) != 4 or G != genomes:
            fail("chains %r" % lengths)
        with open(os.path.join(tmp, "page.tsv")) as f:
            header = f.readline().rstrip("\n").split("\t")
            rows = [line.rstrip("\n").split("\t") for line in f]
        col = {name: i for i, name in enumerate(header)}
        names = ["ess", "rhat", "p_corrected_lower", "q_lower", "p_z_upper", "p_z_lower", "q_z_upper", "q_z_lower",
                 "p_two_sided", "q_two_sided", "p_z_two_sided", "q_z_two_sided", "log2_ratio", "mcse_mean"]
        if header[:11] != ["block", "class", "word", "real", "mean", "std", "z", "p_upper", "p_lower",
                           "p_corrected", "q"] or header[11:] != names:
            fail("TSV header %r" % header)
        checked = {name: 0 for name in names}
        words_per_table = 4 ** 4
        for b in range(4):
            for c in range(5):
                words, real, counts = read_long_layout(os.path.join(tmp, "run_RESULTS_4_RNA_CODE_%d_%d" % (b, c)), G)
                table = rows[(b * 5 + c) * words_per_table:(b * 5 + c + 1) * words_per_table]
                mean = counts.mean(axis=1)
                sd = counts.std(axis=1)
                fixed = (sd == 0) & (mean == real)
                with np.errstate(divide="ignore", invalid="ignore"):
                    z = (real - mean) / sd
                lower_hits = (counts <= real[:, None]).sum(axis=1)
                upper_hits = (counts >= real[:, None]).sum(axis=1)
                p_lower = np.where(fixed, 1.0, (lower_hits + 1) / (G + 1))
                p_upper = np.where(fixed, 1.0, (upper_hits + 1) / (G + 1))
                q_lower = multipletests(p_lower, method="fdr_bh")[1]
                # The normal tails with the continuity correction, for words
                # of mean at least 10 only.
                near_normal = ~np.isnan(z) & (mean >= Z_Q_MIN_MEAN)
                with np.errstate(divide="ignore", invalid="ignore"):
                    p_z_upper = np.where(near_normal, stats.norm.sf((real - 0.5 - mean) / sd), math.nan)
                    p_z_lower = np.where(near_normal, stats.norm.cdf((real + 0.5 - mean) / sd), math.nan)
                p_z_two = np.minimum(1.0, 2 * np.minimum(p_z_upper, p_z_lower))
                p_two = np.minimum(1.0, 2 * np.minimum(p_upper, p_lower))
                normal = ~fixed & (mean >= Z_Q_MIN_MEAN) & (sd > 0) & np.isfinite(z)
                want = {
                    "p_corrected_lower": p_lower, "q_lower": q_lower,
                    "p_z_upper": p_z_upper, "p_z_lower": p_z_lower,
                    "q_z_upper": bh(p_z_upper, normal), "q_z_lower": bh(p_z_lower, normal),
                    "p_two_sided": p_two, "q_two_sided": multipletests(p_two, method="fdr_bh")[1],
                    "p_z_two_sided": p_z_two, "q_z_two_sided": bh(p_z_two, normal),
                    "log2_ratio": np.log2((real + 0.5) / (mean + 0.5)),
                }
                mix = [mixing(counts[w], lengths) for w in range(len(words))]
                want["ess"] = np.array([m[0] for m in mix])
                want["rhat"] = np.array([m[1] for m in mix])
                # The mean's Monte Carlo error from the ESS as recomputed here.
                with np.errstate(divide="ignore", invalid="ignore"):
                    want["mcse_mean"] = np.where(np.isnan(want["ess"]), math.nan, sd / np.sqrt(want["ess"]))
                for w, row in enumerate(table):
                    if row[2] != words[w]:
                        fail("block %d class %d: TSV word %s, file word %s" % (b, c, row[2], words[w]))
                    for name in names:
                        got, expected = number(row[col[name]]), float(want[name][w])
                        if not agree(got, expected):
                            fail("block %d class %d word %s: %s is %s, recomputed %r" %
                                 (b, c, words[w], name, row[col[name]], expected))
                        checked[name] += not math.isnan(expected)
        for name, k in checked.items():
            # Halves of 2 draws give no ESS (and so no mcse_mean).
            if k == 0 and not (genomes == 16 and name in ("ess", "mcse_mean")):
                fail("no word has a value of %s to compare" % name)
        infinite = sum(row[col["rhat"]] == "Inf" for row in rows)
        if genomes == 16 and infinite == 0:
            fail("no infinite R-hat to compare in the run of 4 x 4 genomes")
        print("G = %d: recomputed %s of %d rows (%d of R-hat Inf): all agree" %
              (genomes, ", ".join("%s %d" % kv for kv in checked.items()), len(rows), infinite))


if __name__ == "__main__":
    main()
