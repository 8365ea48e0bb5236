#!/usr/bin/env python3
"""The study page in a real browser: three samples of the bundled example
(its human codon usage table, NCBI code 11 in the long layout, and fewer
records under code 2), compared with -compare; headless Chromium loads the
page from disk with scripts and the network off, and the test checks what it
shows against the study's TSV: a section per table, and in each a laid-out
heatmap of the words whose z varies most (or a note where fewer than two words
have a z in every sample), its rows in the order of the samples' tree, the
words significant in every sample, the links to the samples' own reports, no
outside resource, and a screenshot that is not blank.

Exit status 0: passed; 77: no Chromium on this machine (skipped); else failed."""

import argparse
import collections
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from report_browser_test import check, check_screenshot, run  # noqa: E402

HEATMAP_WORDS = 40
COMMON_SHOWN = 100


def read_study(path):
    """{(block, class): {sample: [row, ...]}}, samples in file order."""
    tables = collections.defaultdict(dict)
    samples = []
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        check(header[:4] == ["sample", "block", "class", "word"] and "z" in header and "q" in header,
              "study TSV header: %r" % header)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            check(len(fields) == len(header), "study TSV: %d fields under %d names" % (len(fields), len(header)))
            row = dict(zip(header, fields))
            if row["sample"] not in samples:
                samples.append(row["sample"])
            tables[(int(row["block"]), int(row["class"]))].setdefault(row["sample"], []).append(row)
    return samples, tables


def below(value, limit=0.05):
    return value not in ("NA", "NaN") and float(value) < limit


def finite(value):
    return value not in ("NaN", "Inf", "-Inf", "NA") and math.isfinite(float(value))


def z_variances(by_sample, samples):
    """{word: variance of z across the samples} of the words whose z is
    finite in every sample."""
    out = {}
    for w in range(len(by_sample[samples[0]])):
        zs = [by_sample[s][w]["z"] for s in samples]
        if not all(finite(z) for z in zs):
            continue
        zs = [float(z) for z in zs]
        mean = sum(zs) / len(zs)
        out[by_sample[samples[0]][w]["word"]] = sum((z - mean) ** 2 for z in zs) / len(zs)
    return out


def check_most_varying(ident, shown, variances):
    """The heatmap's words are min(HEATMAP_WORDS, candidates) of the
    candidates, none varying less than a word left out (the TSV's z has four
    decimals, so near ties may fall either way)."""
    check(len(shown) == len(set(shown)) == min(HEATMAP_WORDS, len(variances)),
          "%s: %d words shown of %d candidates" % (ident, len(shown), len(variances)))
    check(all(w in variances for w in shown), "%s: a word shown has no z in every sample" % ident)
    left_out = [v for w, v in variances.items() if w not in shown]
    if left_out:
        least = min(variances[w] for w in shown)
        check(least >= max(left_out) - 1e-3 * max(1.0, max(left_out)),
              "%s: a word of variance %.4f is shown, one of %.4f left out" % (ident, least, max(left_out)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--save-screenshot", help="also write the screenshot of the page here")
    args = ap.parse_args()
    chromium = cdp.find_chromium()
    if chromium is None:
        print("SKIP: no chromium on PATH (set CHROMIUM to its path)")
        sys.exit(77)
    exons = os.path.join(args.examples, "example_exons.fa")
    codons = os.path.join(args.examples, "human.cu")
    with tempfile.TemporaryDirectory(prefix="oligotally-study-") as work:
        common = ["-i", exons, "-s", "5", "-r", "6", "-rs", "1", "-quiet"]
        run(args.oligotally, work, common + ["-cuf", codons, "-seed", "1", "-f", "human", "-report", "human.html"])
        run(args.oligotally, work, common + ["-gc", "11", "-seed", "2", "-lo", "1", "-f", "bact"])
        run(args.oligotally, work, common + ["-gc", "2", "-numExons", "70", "-seed", "3", "-f", "mito",
                                             "-report", "mito.html"])
        run(args.oligotally, work, ["-compare", "human_RESULTS_5_RNA_CODE", "bact_RESULTS_5_RNA_CODE",
                                    "mito_RESULTS_5_RNA_CODE", "-report", "study.html"])
        samples, tables = read_study(os.path.join(work, "study.tsv"))
        check(samples == ["human", "bact", "mito"], "samples in the TSV: %r" % samples)
        check(len(tables) == 20, "%d tables in the TSV" % len(tables))

        browser = cdp.Browser(chromium)
        try:
            browser.open_page()
            html = os.path.join(work, "study.html")
            seconds = browser.load("file://" + html)
            check(browser.count("script[src], link[href], img, iframe, object, embed, [style*='url(']") == 0,
                  "the page loads an outside resource")
            # The samples' reports: two of the three have one.
            links = browser.query("a.report")
            check(len(links) == 2, "%d report links, not 2" % len(links))
            for node in links:
                attributes = browser.call("DOM.getAttributes", {"nodeId": node})["attributes"]
                href = dict(zip(attributes[::2], attributes[1::2]))["href"]
                check(os.path.isfile(os.path.join(work, href)), "the link %s leads nowhere" % href)
            # The tree's leaves give the order of every heatmap's rows.
            order = [browser.text(n) for n in browser.query("svg.dendrogram text.leaf")]
            check(sorted(order) == sorted(samples), "the tree's leaves: %r" % order)
            sections = browser.query("section.heat")
            check(len(sections) == 20, "%d table sections, not 20" % len(sections))
            heatmaps = marks = 0
            # Each sample's settings: a row per sample; mito's codon table and
            # -numExons from its report, bact's not recorded (no report).
            settings = {}
            for node in browser.query("table.settings tbody tr"):
                cells = [browser.text(c) for c in browser.query("td", node)]
                settings[cells[0]] = cells
            check(sorted(settings) == sorted(samples), "settings of %r" % sorted(settings))
            check("NCBI genetic code 2 (-gc)" in settings["mito"] and "70 (-numExons 70)" in settings["mito"],
                  "mito's settings: %r" % settings["mito"])
            check(settings["bact"].count("not recorded") >= 3, "bact's settings: %r" % settings["bact"])
            for node in sections:
                attributes = browser.call("DOM.getAttributes", {"nodeId": node})["attributes"]
                ident = dict(zip(attributes[::2], attributes[1::2]))["id"]
                b, c = int(ident[1]), int(ident[3])
                by_sample = tables[(b, c)]
                variances = z_variances(by_sample, samples)
                svgs = browser.query("svg.heatmap", node)
                if len(variances) < 2:
                    check(not svgs and browser.count(".noplot", node) == 1,
                          "%s: %d words with a z in every sample, yet no note" % (ident, len(variances)))
                else:
                    check(len(svgs) == 1, "%s: %d heatmaps" % (ident, len(svgs)))
                    heatmaps += 1
                    box = browser.call("DOM.getBoxModel", {"nodeId": svgs[0]})["model"]
                    check(box["width"] > 100 and box["height"] > 50,
                          "%s: the heatmap is laid out %dx%d" % (ident, box["width"], box["height"]))
                    shown = [browser.text(n) for n in browser.query("text.wd", svgs[0])]
                    check_most_varying(ident, shown, variances)
                    cells = browser.count("rect.cell", svgs[0])
                    check(cells == len(samples) * len(shown),
                          "%s: %d cells for %d samples x %d words" % (ident, cells, len(samples), len(shown)))
                    rows = [browser.text(n) for n in browser.query("text.sm", svgs[0])]
                    check(rows == order, "%s: rows %r, not in the tree's order %r" % (ident, rows, order))
                    # Cells marked significant: a dot where the empirical q
                    # (either tail) is below 0.05, else a ring where the
                    # z-based q is.
                    by_word = {s: {r["word"]: r for r in by_sample[s]} for s in samples}
                    dots = sum(1 for s in samples for w in shown
                               if below(by_word[s][w]["q"]) or below(by_word[s][w]["q_lower"]))
                    rings = sum(1 for s in samples for w in shown
                                if not (below(by_word[s][w]["q"]) or below(by_word[s][w]["q_lower"]))
                                and (below(by_word[s][w]["q_z_upper"]) or below(by_word[s][w]["q_z_lower"])))
                    got = (browser.count("circle.qmark:not(.key)", svgs[0]), browser.count("circle.zmark:not(.key)", svgs[0]))
                    check(got == (dots, rings), "%s: %d dots and %d rings, the TSV has %d and %d" % ((ident,) + got + (dots, rings)))
                    marks += dots + rings
                common = [w for w in range(len(by_sample[samples[0]]))
                          if all(by_sample[s][w]["q"] not in ("NA", "NaN") and float(by_sample[s][w]["q"]) < 0.05
                                 for s in samples)]
                listed = browser.count("table.common tbody tr", node)
                check(listed == min(len(common), COMMON_SHOWN),
                      "%s: %d words listed as significant in every sample, not %d" % (ident, listed, len(common)))
            check(heatmaps >= 15, "only %d of 20 tables have a heatmap" % heatmaps)
            check(marks > 0, "no heatmap cell is marked significant")
            print("study page: %d bytes, loaded in %.2f s, %d heatmaps, %d cells marked" %
                  (os.path.getsize(html), seconds, heatmaps, marks))
            check_screenshot(browser, args.save_screenshot)
        finally:
            browser.close()
    print("PASS")


if __name__ == "__main__":
    main()
