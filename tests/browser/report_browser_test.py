#!/usr/bin/env python3
"""The report page in a real browser: Chromium, headless, loads the pages of two
small runs of the bundled example from disk with scripts and the network off,
and the test checks what it shows against the run's TSV: twenty table sections,
one point per ranked word (n = 6) or binned plots (n = 7), the top-word tables,
no outside resource, and a screenshot that is not blank.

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


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def read_tsv(path):
    """{(block, class): [row dict, ...]} in file order."""
    tables = collections.defaultdict(list)
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        # The columns in their places; columns added later come after them.
        check(header[:19] == ["block", "class", "word", "real", "mean", "std", "z", "p_upper",
                              "p_lower", "p_corrected", "q", "ess", "rhat", "p_corrected_lower", "q_lower",
                              "p_z_upper", "p_z_lower", "q_z_upper", "q_z_lower"], "TSV header: %r" % header)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            check(len(fields) == len(header), "TSV: %d fields under %d names" % (len(fields), len(header)))
            row = dict(zip(header, fields))
            tables[(int(row["block"]), int(row["class"]))].append(row)
    return tables


def ranked(row):
    """A word the page ranks: the null model moves it, z is a number."""
    real, mean, sd = int(row["real"]), float(row["mean"]), float(row["std"])
    return not (sd == 0 and mean == real) and row["z"] != "NaN"


def plotted(row):
    """A ranked word the plots draw: z is finite (infinite z is counted beside)."""
    return ranked(row) and row["z"] not in ("Inf", "-Inf")


def run(binary, cwd, args):
    r = subprocess.run([binary] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(r.returncode == 0, "%s exited %d: %s" % (args, r.returncode, r.stdout[-500:]))


def not_blank(png):
    width, height, channels, rows = cdp.png_pixels(png)
    counts = collections.Counter()
    for row in rows[::3]:
        for x in range(0, width * channels, channels * 3):
            counts[bytes(row[x:x + 3])] += 1
    total = sum(counts.values())
    background = counts.most_common(1)[0][1]
    return len(counts), (total - background) / total


def check_screenshot(browser, save_path):
    """The page as drawn is not blank: some colours and ink beyond the
    background; saved as PNG to save_path when one is given."""
    png = browser.screenshot(1200, 1500)
    colours, ink = not_blank(png)
    print("screenshot: %d colours, %.1f%% not background" % (colours, 100 * ink))
    check(colours >= 16 and ink >= 0.03, "the screenshot is blank")
    if save_path:
        with open(save_path, "wb") as f:
            f.write(png)


def below(value, limit=0.05):
    return value not in ("NA", "NaN") and float(value) < limit


def check_summary(browser, tables, n):
    """The summary opens the page, before the run's details: per table the
    words of q < 0.05 each way by the empirical and the z-based q as the TSV
    has them, the verdict on the z-based q, the strongest words each way and
    when the empirical q becomes reachable."""
    sections = browser.query("body > section")
    first = dict(zip(*[iter(browser.call("DOM.getAttributes", {"nodeId": sections[0]})["attributes"])] * 2))
    check(first.get("id") == "summary", "the page opens with %r, not the summary" % first.get("id"))
    check(browser.count("#summary p.answer") == 1, "the summary gives no answer")
    check(browser.count("#summary p.ztrust") == 1, "the summary does not say whether the z-based q can be trusted")
    check(browser.count("#summary p.reach") == 1, "the summary does not say when the empirical q is reachable")
    check(browser.count("#summary table.strongest") == 2, "the summary has not the strongest words each way")
    rows = browser.query("#summary table.summary tbody tr")
    check(len(rows) == 20, "%d rows in the summary table" % len(rows))
    totals = [0, 0]
    for node in rows:
        cells = [browser.text(c) for c in browser.query("td", node)]
        b, c = (int(x) for x in cells[0].split("\u00b7"))
        table = tables[(b, c)]
        want = [sum(1 for r in table if below(r[col])) for col in ("q_z_upper", "q_z_lower")]
        check([int(cells[5].replace(",", "")), int(cells[6].replace(",", ""))] == want,
              "summary %d_%d: z-based counts %s, the TSV has %s" % (b, c, cells[5:7], want))
        for k in (0, 1):
            totals[k] += want[k]
    # The strongest over-represented word of mean at least 10 leads its list.
    over = [r for t in tables.values() for r in t
            if float(r["mean"]) >= 10 and r["z"] not in ("NaN", "Inf", "-Inf") and float(r["z"]) > 0]
    if over:
        best = max(float(r["z"]) for r in over)
        first_word = browser.text(browser.query("#summary table.strongest tbody td.w")[0])
        check(any(r["word"] == first_word and float(r["z"]) == best for r in over),
              "the strongest word is %s, not one of z %s" % (first_word, best))
    print("summary: %d and %d words of z-based q below 0.05" % tuple(totals))
    # The overview's thumbnails have their ticks.
    check(browser.count("a.cell svg .tk line") > 20 * 4, "the thumbnails have no ticks")


def check_page(browser, html, tsv, n):
    seconds = browser.load("file://" + html)
    tables = read_tsv(tsv)
    check(len(tables) == 20 and all(len(t) == 4 ** n for t in tables.values()),
          "TSV of %s: 20 tables of 4^n rows" % tsv)
    check(browser.count("script[src], link[href], img, iframe, object, embed, [style*='url(']") == 0,
          "the page loads an outside resource")
    diagnostics = browser.count("#chain svg .dg polyline")
    check(diagnostics == (2 if n == 6 else 0), "%d diagnostics curves" % diagnostics)
    sections = browser.query("section.tbl")
    check(len(sections) == 20, "%d table sections, not 20" % len(sections))
    check(browser.count("a.cell svg") == 20, "the overview grid has 20 plots")
    for node in sections:
        ident = browser.call("DOM.getAttributes", {"nodeId": node})["attributes"]
        ident = dict(zip(ident[::2], ident[1::2]))["id"]
        b, c = int(ident[1]), int(ident[3])
        rows = tables[(b, c)]
        drawn = [r for r in rows if plotted(r)]
        points = browser.count(".pts circle", node)
        bins = browser.count(".plots > svg .bins rect", node)
        # Every table has its calibration plot or a note saying why not, and
        # a sentence on the normal approximation.
        check(browser.count(".calibration svg", node) + browser.count(".calibration .noplot", node) == 1,
              "%s: no calibration plot and no note" % ident)
        check(browser.count("p.calverdict", node) == 1, "%s: no statement on the normal approximation" % ident)
        if not drawn:
            check(browser.count(".plots > .noplot", node) == 1, "%s: no plot and no note saying so" % ident)
            continue
        infinite = sum(1 for r in rows if ranked(r) and r["z"] in ("Inf", "-Inf"))
        if infinite:
            check(browser.count("text.inf", node) == 1, "%s: %d words of infinite z not counted" % (ident, infinite))
        plotted_rows = drawn
        if n <= 6:
            check(points == len(plotted_rows), "%s: %d points for %d plotted words" % (ident, points, len(plotted_rows)))
            check(bins == 0, "%s: binned although n = %d" % (ident, n))
        else:
            check(points == 0 and bins > 0, "%s: n = %d should bin (%d points, %d bins)" % (ident, n, points, bins))
        # The top-word tables: the first over-represented word is the one of
        # highest z among ranked words (ties: smaller corrected p, then code).
        tops = browser.query("table.top", node)
        check(len(tops) == 2, "%s: %d top-word tables" % (ident, len(tops)))
        over = [r for r in plotted_rows if 0 < float(r["z"]) < math.inf]
        if over:
            def key(r):
                p = float(r["p_corrected"]) if r["p_corrected"] != "NA" else 2.0
                return (-float(r["z"]), p)
            best = min(over, key=key)
            cells = browser.query("tbody tr td.w", tops[0])
            check(len(cells) == min(15, len(over)), "%s: %d rows in the over table" % (ident, len(cells)))
            shown = browser.text(cells[0])
            check(float(next(r for r in rows if r["word"] == shown)["z"]) == float(best["z"]),
                  "%s: the top word is %s, not one of z %s" % (ident, shown, best["z"]))
    # The sections the statistics add: the mixing section with its table of
    # the twenty tables (ESS known only with genomes enough in the chain),
    # what this G can show, and the link to the TSV beside the page.
    check(browser.count("#mixing") == 1, "no mixing section")
    with_ess = any(r["ess"] != "NA" for t in tables.values() for r in t)
    check(browser.count("#mixing table.mix tbody tr") == (20 if with_ess else 0),
          "%d rows in the mixing table" % browser.count("#mixing table.mix tbody tr"))
    check(browser.count("#mixing p.verdict") == (1 if with_ess else 0), "mixing verdict")
    check(browser.count("#significance") == 1, "no section on what G can show")
    check_summary(browser, tables, n)
    links = browser.query("a.tsv")
    check(len(links) == 1, "%d links to the TSV" % len(links))
    attrs = browser.call("DOM.getAttributes", {"nodeId": links[0]})["attributes"]
    href = dict(zip(attrs[::2], attrs[1::2]))["href"]
    check(os.path.exists(os.path.join(os.path.dirname(html), href)), "the TSV link %s leads nowhere" % href)
    # The overview grid counts infinite z beside the plots, never on an edge.
    with_infinite = sum(1 for t in tables.values() if any(ranked(r) and r["z"] in ("Inf", "-Inf") for r in t))
    check(browser.count("a.cell span.inf") == with_infinite,
          "%d grid cells count infinite z, %d tables have them" % (browser.count("a.cell span.inf"), with_infinite))
    return seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--save-screenshot", help="also write the screenshot of the n = 6 page here")
    args = ap.parse_args()
    chromium = cdp.find_chromium()
    if chromium is None:
        print("SKIP: no chromium on PATH (set CHROMIUM to its path)")
        sys.exit(77)
    exons = os.path.join(args.examples, "example_exons.fa")
    codons = os.path.join(args.examples, "human.cu")
    with tempfile.TemporaryDirectory(prefix="oligotally-browser-") as work:
        # n = 6: the run's own report (with the chain diagnostics); n = 7:
        # the report of the short result files.
        run(args.oligotally, work, ["-i", exons, "-cuf", codons, "-f", "six", "-r", "10", "-rs", "1",
                                    "-seed", "7", "-report", "six.html"])
        run(args.oligotally, work, ["-i", exons, "-cuf", codons, "-f", "seven", "-s", "7", "-r", "3",
                                    "-rs", "1", "-seed", "7"])
        run(args.oligotally, work, ["-report", "seven.html", "-from", "seven_RESULTS_7_RNA_CODE"])
        browser = cdp.Browser(chromium)
        try:
            browser.open_page()
            for name, n in (("six", 6), ("seven", 7)):
                html = os.path.join(work, name + ".html")
                seconds = check_page(browser, html, os.path.join(work, name + ".tsv"), n)
                print("n = %d: %d bytes, loaded in %.2f s" % (n, os.path.getsize(html), seconds))
            browser.load("file://" + os.path.join(work, "six.html"))
            check_screenshot(browser, args.save_screenshot)
        finally:
            browser.close()
    print("PASS")


if __name__ == "__main__":
    main()
