#!/usr/bin/env python3
"""Instructions and cache misses per input line, stage by stage, counted by
callgrind's cache model (a 48 KiB D1 and a 1 MiB L2, as a recent x86-64
core has them): counts, not seconds, so that two builds compare alike
whatever else the machine is doing. Run it from the folder that holds the
directories, as segmerge is run:

    cd bench/data && ../callgrind_stages.py ../../build/static/segmerge symbols-5000

A stage is a function with what it calls (callgrind's inclusive cost), by
the first of its names that the build has: the scan, the tally of each
load's lines, the scatter of the lines under their genes, and the rows.
Needs a build whose symbols are kept (the static preset keeps them); any
other program of the same command line, such as the reference design,
gives its whole run.
"""
import os
import re
import subprocess
import sys
import tempfile

CACHES = ["--cache-sim=yes", "--D1=49152,12,64", "--LL=1048576,16,64"]
# Each stage's function, by the names it has had: a stage is counted once,
# under the first that the profile holds.
STAGES = [
    ("scan", ["segmerge::ScanLines("]),
    ("tally", ["segmerge::GeneTally::AddLines("]),
    ("scatter", ["void segmerge::LineLog::Scatter<unsigned int>(",
                 "void segmerge::LineLog::Scatter<unsigned long>("]),
    ("rows", ["segmerge::RowWalk::NextBatch("]),
]
EVENTS = ["Ir", "D1mr", "D1mw", "DLmr"]


def profile(binary, folder, out):
    """The run's totals, and each function's inclusive counts, by event."""
    subprocess.run(["valgrind", "--tool=callgrind", *CACHES, f"--callgrind-out-file={out}",
                    binary, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--show-percs=no",
                           "--threshold=100", out],
                          capture_output=True, text=True, check=True).stdout
    names = next(line for line in text.splitlines() if line.startswith("Ir ")).split()
    totals, functions = None, []
    for line in text.splitlines():
        words = line.split(None, len(names))
        if len(words) <= len(names) or not all(re.fullmatch(r"[\d,]+|\.", w)
                                               for w in words[:len(names)]):
            continue
        values = {n: int(w.replace(",", "")) if w != "." else 0
                  for n, w in zip(names, words)}
        if words[-1] == "PROGRAM TOTALS":
            totals = values
        else:
            functions.append((words[-1].split(":", 1)[-1], values))
    if totals is None:
        sys.exit(f"callgrind_stages.py: valgrind gave no profile of {binary} {folder}")
    return totals, functions


def lines_of(folder):
    """The lines with content of the folder's SEG files, which a run tallies."""
    count = 0
    for name in os.listdir(folder):
        if name.upper().endswith("_1000_SEGS.TXT"):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            count += sum(1 for line in data.split(b"\n") if line.strip(b"\r\n"))
    return count


def main():
    binary, folders = os.path.abspath(sys.argv[1]), sys.argv[2:]
    print("| directory | stage | instructions | D1 read misses | D1 write misses | L2 read misses |")
    print("|---|---|---:|---:|---:|---:|")
    for folder in folders:
        lines = lines_of(folder)
        with tempfile.NamedTemporaryFile() as out:
            totals, functions = profile(binary, folder, out.name)
        rows = []
        for stage, names in STAGES:
            for wanted in names:
                found = [v for f, v in functions if f.startswith(wanted)]
                if found:
                    rows.append((stage, max(found, key=lambda v: v["Ir"])))
                    break
        rows.append(("**whole run**", totals))
        for stage, values in rows:
            cells = [f"{values.get(e, 0) / lines:.{1 if e == 'Ir' else 3}f}" for e in EVENTS]
            print(f"| {folder} | {stage} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
