#!/usr/bin/env python3
"""Reads the tables a user's script reads with pandas, as such a script
would (pandas.read_csv, tab-separated, the header as the column names): the
report's TSV, a study's TSV (-compare) and the short layout's result files,
and checks that every column holds what its name says: the sample in
`sample`, the block, class and word of each row in `block`, `class` and
`word`, and that pandas made no index of its own out of surplus fields (a
row longer than its header shifts every label without an error).

Exit status 0: passed; 77: pandas is missing (skipped); else failed."""

import argparse
import os
import subprocess
import sys
import tempfile

try:
    import pandas as pd
except ImportError as e:  # pragma: no cover
    print("SKIP: %s" % e)
    sys.exit(77)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def words(n):
    """The words of n letters in the tool's code order (A, T, G, C as the
    base-4 digits 0 to 3)."""
    out = [""]
    for _ in range(n):
        out = [w + letter for w in out for letter in "ATGC"]
    return out


def run(tool, cwd, args):
    r = subprocess.run([tool] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        fail("%s exited %d: %s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))


def read(path, **kw):
    table = pd.read_csv(path, sep="\t", keep_default_na=False, **kw)
    # Rows longer than the header would have turned their first fields into
    # the index: a plain range index says there were none.
    if not isinstance(table.index, pd.RangeIndex):
        fail("%s: pandas took fields without a column name as the index" % path)
    return table


def check_rows(path, table, n, samples=None):
    per_sample = 20 * 4 ** n
    expect_rows = per_sample * (len(samples) if samples else 1)
    if len(table) != expect_rows:
        fail("%s: %d rows, expected %d" % (path, len(table), expect_rows))
    order = words(n)
    for k in range(len(table)):
        row = table.iloc[k]
        t = (k // 4 ** n) % 20
        if samples and row["sample"] != samples[k // per_sample]:
            fail("%s row %d: sample %r, expected %r" % (path, k + 1, row["sample"], samples[k // per_sample]))
        if (int(row["block"]), int(row["class"])) != (t // 5, t % 5):
            fail("%s row %d: block %r class %r, expected %d and %d" % (path, k + 1, row["block"], row["class"], t // 5, t % 5))
        if row["word"] != order[k % 4 ** n]:
            fail("%s row %d: word %r, expected %s" % (path, k + 1, row["word"], order[k % 4 ** n]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--examples", required=True)
    a = ap.parse_args()
    tool = os.path.abspath(a.oligotally)
    exons = os.path.join(os.path.abspath(a.examples), "example_exons.fa")
    codons = os.path.join(os.path.abspath(a.examples), "human.cu")
    with tempfile.TemporaryDirectory() as tmp:
        common = ["-i", exons, "-s", "2", "-r", "4", "-rs", "1", "-numExons", "50", "-quiet"]
        run(tool, tmp, common + ["-cuf", codons, "-seed", "3", "-f", "one", "-report", "one.html"])
        run(tool, tmp, common + ["-gc", "11", "-seed", "4", "-lo", "1", "-f", "two", "-report", "two.html"])
        run(tool, tmp, ["-compare", "one_RESULTS_2_RNA_CODE", "two_RESULTS_2_RNA_CODE", "-report", "study.html"])

        for name in ("one.tsv", "two.tsv"):
            path = os.path.join(tmp, name)
            check_rows(path, read(path, dtype={"word": str}), 2)
        path = os.path.join(tmp, "study.tsv")
        study = read(path, dtype={"word": str, "sample": str})
        if list(study.columns) != ["sample"] + list(read(os.path.join(tmp, "one.tsv")).columns):
            fail("study.tsv: columns %s are not sample and the report's" % list(study.columns))
        check_rows(path, study, 2, ["one", "two"])
        # The real count of a word agrees with the sample's own result file.
        for k, sample in enumerate(("one", "two")):
            row = study.iloc[k * 20 * 16 + 7]
            if int(row["real"]) != int(read(os.path.join(tmp, sample + ".tsv")).iloc[7]["real"]):
                fail("study.tsv: %s's real count of row 8 differs from its report's" % sample)

        for b in range(4):
            for c in range(5):
                path = os.path.join(tmp, "one_RESULTS_2_RNA_CODE_%d_%d" % (b, c))
                table = read(path, skiprows=3, dtype={"nmer": str})
                if list(table.columns) != ["nmer", "Nreal", "pval", "Nrand", "std", "Zscore"]:
                    fail("%s: columns %s" % (path, list(table.columns)))
                if list(table["nmer"]) != words(2):
                    fail("%s: the nmer column is not the words in code order" % path)
    print("PASS")


if __name__ == "__main__":
    main()
