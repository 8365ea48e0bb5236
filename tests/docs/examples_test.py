#!/usr/bin/env python3
"""Runs the shell examples of README.md and docs/*.md as a user pastes them.

Every ```sh block of those files is run, the blocks of one file in order in
one shell each, in a fresh directory laid out as a clone after the README's
quick start: examples/, tests/data/ and workflow/ copied, build/oligotally
the binary under test. What the text around a block says it does is checked
against what it printed (EXAMPLES below: one entry for every block run, so
that an example added without its check fails here). Left out, and named:
blocks whose first line is a "# needs ..." comment (a cluster, Snakemake,
another commit), and the files whose blocks are the build's and CI's own
steps, which .ci/run runs.

The commands that build and install (cmake, ctest, tools/install-deps.sh) are
stood in for by no-ops, the binary being built already; the README's quick
start itself runs in a fresh clone in CI (.ci/quick-start). `timeout`
is stood in for by one that waits for a state, not for seconds: it starts
the command with OLIGOTALLY_TEST_PAUSE_AFTER=1, so that the run stops itself
after its first randomised genome, then sends the signal and ends 124 as
timeout does when its time ran out. So the examples' outcome does not hang
on this machine's speed.

    examples_test.py --oligotally BIN --source DIR [--show]

--show prints every block's output (to write a check for a new example).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

# Files whose blocks are the build's and CI's own steps (.ci/run runs them).
SKIPPED_FILES = {
    "docs/development.md": "the build's, the tests' and CI's own steps (.ci/run runs them)",
    "docs/performance.md": "benchmarks: their figures are measured, not checked",
    "docs/parallel-shuffle-study.md": "a study of an earlier commit's benchmark, built from the history",
}

# (file, a text the block holds, [regular expressions its output matches]).
# Each failing command prints "[status N: command]"; a block passes when
# every expression matches and no failure line is left unmatched by one.
EXAMPLES = [
    ("README.md", "tools/install-deps.sh && cmake -S . -B build -DOLIGOTALLY_TESTS=OFF",
     [r"(?m)^finished everything$"]),
    ("README.md", "-s 6 -r 20 -f run/job -quiet",
     [r"(?m)^finished everything$"]),
    ("README.md", "-s 2-8 -rc 0,1 -r 10 -seed 1 -f run/scan -quiet",
     [r"(?m)^finished everything$", r"(?m)^14$"]),
    ("README.md", "-chains 4 -threads 4 -f run/four -quiet",
     [r"(?m)^finished everything$"]),
    ("README.md", "-merge run/part0.part",
     [r"(?m)^merged chain 3 of 4 ", r"(?m)^same$"]),
    ("README.md", "timeout -s INT 2",
     [r"\[status 124: timeout -s INT 2 ",
      r"(?m)^Stopped by SIGINT: checkpoint run/long\.ckpt holds genome ",
      r"(?m)^Resuming from checkpoint run/long\.ckpt: genome 2 of ",
      r"(?m)^finished everything$"]),
    ("README.md", "-report run/again.html -from run/example",
     [r"(?m)^wrote run/again\.html and run/again\.tsv$"]),
    ("docs/chains-and-clusters.md", "-chains 3 -f run/three | grep '^chain'",
     [r"(?m)^chain 0 of 3: seed [-0-9]+, randomised genomes 1 to 3\nchain 1 of 3: seed -604133190, "
      r"randomised genomes 4 to 5\nchain 2 of 3: seed -1152716822, randomised genomes 6 to 7\n"]),
    ("docs/chains-and-clusters.md", "# one machine: four chains on four threads",
     [r"(?m)^0_0: same\n1_2: same\n3_4: same$"]),
    ("docs/checkpoints.md", "timeout -s TERM 3",
     [r"\[status 124: timeout -s TERM 3 ", r"(?m)^Stopped by SIGTERM: checkpoint run/ex\.ckpt holds genome ", r"(?m)^status 124$",
      r"(?m)^Resuming from checkpoint run/ex\.ckpt: genome 2 of ", r"(?m)^same$"]),
    ("docs/formats.md", "> run/wrapped.fa && build/oligotally", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "-seed 1 -f run/two_line", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "run/wrapped.fa.gz && build/oligotally", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "gzip -dc run/wrapped.fa.gz |", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "sed 's/$/\\r/'", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "for f in wrapped gzipped piped windows",
     [r"(?m)^wrapped: same\ngzipped: same\npiped: same\nwindows: same$"]),
    ("docs/formats.md", "-f run/gcg", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "-lo 1 -f run/long_layout", [r"(?m)^finished everything$"]),
    ("docs/formats.md", "-cec -r 2 -seed 1 -f run/measured", [r"(?m)^finished everything$"]),
    ("docs/report.md", "-report run/from_files.html -from",
     [r"(?m)^wrote run/from_files\.html and run/from_files\.tsv$"]),
    ("docs/report.md", "head -3 run/example.tsv", [r"(?m)^block\tclass\tword\treal\t"]),
    ("README.md", "-annotation examples/genome/kp_plasmids.gff3 -gc 11 -r 20 -f run/plasmids",
     [r"(?m)^oligotally: coding sequences: 111 transcripts of 111 genes read, 111 kept \(of 111 genes\); none dropped$",
      r"(?m)^finished everything$"]),
    ("docs/genome-input.md", "-f run/plasmids -write-cds run/plasmids_cds.fa",
     [r"(?m)^oligotally: coding sequences: 111 transcripts of 111 genes read, 111 kept \(of 111 genes\); none dropped$",
      r"(?m)^0_0: same\n1_2: same\n3_4: same$"]),
]

FENCE = re.compile(r"^( *)```sh\s*$")


def blocks_of(path):
    """The ```sh blocks of a Markdown file: (line number, text, stated
    output), the stated output being a plain ``` block right after it (only
    blank lines between), or None."""
    found = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, start, body = len(m.group(1)), i + 1, []
        i += 1
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i])
            i += 1
        i += 1
        j = i
        while j < len(lines) and lines[j].strip() == "":
            j += 1
        stated = None
        if j < len(lines) and lines[j].strip() == "```":
            k, shown = j + 1, []
            while k < len(lines) and lines[k].strip() != "```":
                shown.append(lines[k][indent:])
                k += 1
            stated = "\n".join(shown) + "\n"
        found.append((start, "\n".join(body) + "\n", stated))
    return found


TIMEOUT_STUB = r'''#!/usr/bin/env python3
# timeout for the examples' test: the signal comes once the run has made
# its first randomised genome (it stops itself there), not after seconds.
import os, signal, subprocess, sys
args = sys.argv[1:]
sig = signal.SIGTERM
while args and args[0].startswith("-"):
    if args[0] == "-s":
        name = args[1]
        sig = getattr(signal, name if name.startswith("SIG") else "SIG" + name)
        args = args[2:]
    else:
        args = args[1:]
args = args[1:]  # the duration
env = dict(os.environ, OLIGOTALLY_TEST_PAUSE_AFTER="1")
p = subprocess.Popen(args, env=env)
_, status = os.waitpid(p.pid, os.WUNTRACED)
if os.WIFSTOPPED(status):
    os.kill(p.pid, sig)
    os.kill(p.pid, signal.SIGCONT)
    os.waitpid(p.pid, 0)
    sys.exit(124)
sys.exit(os.waitstatus_to_exitcode(status))
'''


def prepare(work, source, oligotally, stubs):
    for d in ("examples", "tests/data", "workflow"):
        shutil.copytree(os.path.join(source, d), os.path.join(work, d))
    os.makedirs(os.path.join(work, "build"))
    os.symlink(oligotally, os.path.join(work, "build", "oligotally"))
    os.makedirs(os.path.join(work, "tools"))
    for path in (os.path.join(work, "tools", "install-deps.sh"), os.path.join(stubs, "cmake"),
                 os.path.join(stubs, "ctest")):
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, stat.S_IRWXU)


def run_file(name, a, oligotally, quick_run):
    """Runs the blocks of one file in a directory of its own; returns what it
    printed, its failures, the EXAMPLES entries used and the blocks run."""
    log, failures, used, ran = "", 0, set(), 0

    def say(text):
        nonlocal log
        log += text + "\n"

    if name in SKIPPED_FILES:
        say("%s: not run: %s" % (name, SKIPPED_FILES[name]))
        return log, failures, used, ran
    blocks = blocks_of(os.path.join(a.source, name))
    if not blocks:
        return log, failures, used, ran
    with tempfile.TemporaryDirectory(prefix="oligotally-examples-") as tmp:
        work, stubs = os.path.join(tmp, "clone"), os.path.join(tmp, "stubs")
        os.makedirs(work)
        os.makedirs(stubs)
        prepare(work, a.source, oligotally, stubs)
        with open(os.path.join(stubs, "timeout"), "w") as f:
            f.write(TIMEOUT_STUB)
        os.chmod(os.path.join(stubs, "timeout"), stat.S_IRWXU)
        env = dict(os.environ, PATH=stubs + os.pathsep + os.environ.get("PATH", ""))
        env.pop("OLIGOTALLY_TEST_PAUSE_AFTER", None)
        if name != "README.md":
            shutil.copytree(quick_run, os.path.join(work, "run"))
        for line, text, stated in blocks:
            where = "%s:%d" % (name, line)
            first = text.lstrip("\n").split("\n", 1)[0]
            if first.startswith("# needs "):
                say("%s: not run: %s" % (where, first[2:]))
                continue
            if first.startswith("#!"):
                say("%s: not run: a script's text (%s)" % (where, first))
                continue
            matching = [k for k, (f, marker, _) in enumerate(EXAMPLES) if f == name and marker in text]
            if len(matching) != 1:
                say("FAIL %s: %d checks name this block (write one in EXAMPLES):\n%s"
                      % (where, len(matching), text))
                failures += 1
                continue
            used.add(matching[0])
            script = "trap 'echo \"[status $?: $BASH_COMMAND]\"' ERR\n" + text
            r = subprocess.run(["bash", "-c", script], cwd=work, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            out = r.stdout.decode("utf-8", "replace")
            ran += 1
            if a.show:
                say("==== %s\n%s---- output\n%s" % (where, text, out))
            problems = [p for p in EXAMPLES[matching[0]][2] if not re.search(p, out)]
            if stated is not None and stated not in out:
                problems.append("the output shown after it in the text is not what it printed:\n" + stated)
            expected_failures = [p for p in EXAMPLES[matching[0]][2] if p.startswith(r"\[status")]
            for failed in re.findall(r"(?m)^\[status \d+: .*$", out):
                if not any(re.match(p, failed) for p in expected_failures):
                    problems.append("a command failed: " + failed)
            if r.returncode != 0:
                problems.append("the block ended with status %d" % r.returncode)
            if problems:
                failures += 1
                tail = out if len(out) < 3000 else "...\n" + out[-3000:]
                say("FAIL %s:\n%s\n  %s\n---- output\n%s" % (where, text, "\n  ".join(problems), tail))
            else:
                say("ok %s: %s" % (where, first[:100]))
    return log, failures, used, ran


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--oligotally", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--show", action="store_true")
    a = ap.parse_args()
    oligotally = os.path.abspath(a.oligotally)
    files = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(a.source, "docs"))
                                   if f.endswith(".md"))
    # The README's quick start once, its run/ directory then copied into the
    # directory of every docs file, whose examples start where it ends.
    quick = tempfile.TemporaryDirectory(prefix="oligotally-examples-")
    quick_work = os.path.join(quick.name, "clone")
    quick_stubs = os.path.join(quick.name, "stubs")
    os.makedirs(quick_work)
    os.makedirs(quick_stubs)
    prepare(quick_work, a.source, oligotally, quick_stubs)
    r = subprocess.run(["bash", "-e", "-c", blocks_of(os.path.join(a.source, "README.md"))[0][1]],
                       cwd=quick_work, env=dict(os.environ, PATH=quick_stubs + os.pathsep + os.environ["PATH"]),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        print("FAIL: the README's quick start ended %d:\n%s" % (r.returncode, r.stdout.decode("utf-8", "replace")))
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda name: run_file(name, a, oligotally, os.path.join(quick_work, "run")), files))
    quick.cleanup()
    used, failures, ran = set(), 0, 0
    for log, f, u, n in results:
        sys.stdout.write(log)
        failures += f
        used |= u
        ran += n
    for k, (f, marker, _) in enumerate(EXAMPLES):
        if k not in used:
            print("FAIL: no block of %s holds %r any more (its check in EXAMPLES is stale)" % (f, marker))
            failures += 1
    print("%d examples run, %d failed" % (ran, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
