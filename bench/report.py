"""Turns the benchmark's timings (bench/interleave.py) into bench/RESULTS.md
and a plot.

Usage: report.py RESULTS_DIR "SIZES" RESULTS.md PLOT.png
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

PEERS = ["mawk", "gawk", "python", "pandas", "duckdb", "polars"]


def medians(path):
    """{command: (wall, user, system)}: the median wall time over the rounds,
    and the mean user and system times. The kernel may count CPU time in
    ticks of a few milliseconds, which a median of short runs rounds away;
    their mean is still right."""
    with open(path) as f:
        return {r["command"]: (statistics.median(r["times"]), statistics.mean(r["user"]),
                               statistics.mean(r["system"]))
                for r in json.load(f)["results"]}


def input_size(path):
    with open(path) as f:
        lines, size = f.read().split()
    return int(lines), int(size)


def cpu_model():
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms" if seconds < 0.1 else f"{seconds * 1e3:.0f} ms"


def main():
    results, sizes, out_md, out_png = sys.argv[1], [int(s) for s in sys.argv[2].split()], \
        sys.argv[3], sys.argv[4]
    fast = {n: medians(f"{results}/fast-{n}.json") for n in sizes}
    slow = {n: medians(f"{results}/peers-{n}.json") for n in sizes}
    inputs = {n: input_size(f"{results}/input-{n}.txt") for n in sizes}
    lines_md = []
    w = lines_md.append

    def header(*columns, text=0):
        """A table's header row and its alignment row: the first `text`
        columns hold text, the others numbers."""
        w("| " + " | ".join(columns) + " |")
        w("|" + "---|" * text + "---:|" * (len(columns) - text))
    w("# Benchmark results")
    w("")
    w(f"Measured {datetime.date.today().isoformat()} by `bench/run.sh` on {cpu_model()}, "
      f"{os.cpu_count()} cores, {platform.system()} {platform.release()}. Every time is the "
      "median of interleaved rounds (each round runs every command once, in turn) on a warm "
      "page cache; the machine is shared, so compare ratios taken in the same run rather than "
      "absolute times.")
    w("")
    w("## segmerge against the floors")
    w("")
    w("`cat` reads every SEG file and writes it to /dev/null; `read-only` "
      "(`bench/read_floor`) lists the directory as segmerge does, opens every SEG file and "
      "reads it through a 4096-byte buffer, and does nothing else.")
    w("")
    header("files", "lines", "input MB", "cat", "read-only", "segmerge", "segmerge to a file",
           "segmerge / cat", "segmerge / read-only")
    for n in sizes:
        f = fast[n]
        lines, size = inputs[n]
        sm = f["segmerge"][0]
        w(f"| {n} | {lines} | {size / 1e6:.1f} | {ms(f['cat'][0])} | {ms(f['read-only'][0])} "
          f"| {ms(sm)} | {ms(f['segmerge to a file'][0])} | {sm / f['cat'][0]:.2f}× "
          f"| {sm / f['read-only'][0]:.2f}× |")
    w("")
    w("## User and system time")
    w("")
    w("Means over the same rounds (the kernel may count CPU time in ticks of a few "
      "milliseconds, which a median of short runs would round away); per line is over the "
      "input's lines. System time is the "
      "kernel's share: opening and reading the files, page faults, and one write per row of "
      "the table (to /dev/null here).")
    w("")
    header("files", "segmerge user", "per line", "segmerge system", "per line",
           "read-only system", "system / read-only", "rows written")
    for n in sizes:
        f = fast[n]
        lines, _ = inputs[n]
        _, user, system = f["segmerge"]
        floor_sys = f["read-only"][2]
        with open(f"{results}/rows-{n}.txt") as rows:
            rows_written = int(rows.read())
        ratio = f"{system / floor_sys:.2f}×" if floor_sys > 0 else "–"
        w(f"| {n} | {ms(user)} | {user / lines * 1e9:.0f} ns | {ms(system)} "
          f"| {system / lines * 1e9:.0f} ns | {ms(floor_sys)} | {ratio} | {rows_written} |")
    w("")
    w("## Peers")
    w("")
    w("The same job as others would write it: awk under mawk and gawk, plain Python, pandas, "
      "and DuckDB and Polars from Node.js, each allowed both cores "
      "(`bench/peers/`). Every peer was checked to give the same set of rows as segmerge "
      "before it was timed. Median time, and in brackets its ratio to segmerge's.")
    w("")
    header("files", "segmerge", *PEERS)
    for n in sizes:
        sm = fast[n]["segmerge"][0]
        cells = [f"{slow[n][p][0]:.2f} s ({slow[n][p][0] / sm:.0f}×)" for p in PEERS]
        w(f"| {n} | {ms(sm)} | " + " | ".join(cells) + " |")
    w("")
    w("## Memory")
    w("")
    header("files", "table written", "peak resident memory", "ratio")
    for n in sizes:
        with open(f"{results}/rss-{n}.txt") as f:
            rss = int(f.read().split()[-1]) * 1024
        with open(f"{results}/table-{n}.txt") as f:
            table = int(f.read())
        w(f"| {n} | {table / 1e6:.1f} MB | {rss / 1e6:.1f} MB | {rss / table:.2f}× |")
    w("")
    w("## Time per input line")
    w("")
    header("case", "files", "lines", "segmerge", "per line", "against the smallest", "read-only",
           text=1)
    first = None
    for n in sizes:
        lines, _ = inputs[n]
        pl = fast[n]["segmerge"][0] / lines
        first = first or pl
        w(f"| generated | {n} | {lines} | {ms(pl * lines)} | {pl * 1e9:.0f} ns | "
          f"{pl / first:.2f}× | {ms(fast[n]['read-only'][0])} |")
    base = None
    for n in (2000, 20000):
        m = medians(f"{results}/one-gene-{n}.json")
        lines, _ = input_size(f"{results}/input-one-gene-{n}.txt")
        pl = m["segmerge"][0] / lines
        base = base or pl
        w(f"| one gene in every file | {n} | {lines} | {ms(m['segmerge'][0])} | "
          f"{pl * 1e9:.0f} ns | {pl / base:.2f}× | {ms(m['read-only'][0])} |")
    w("")
    with open(out_md, "w") as f:
        f.write("\n".join(lines_md))

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return
    fig, ax = plt.subplots(figsize=(6, 4))
    for name, style in (("segmerge", "o-"), ("cat", "s--"), ("read-only", "^:")):
        ax.plot(sizes, [fast[n][name][0] * 1e3 for n in sizes], style, label=name)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("SEG files (1,000 lines each)")
    ax.set_ylabel("median time (ms)")
    ax.legend()
    ax.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(out_png, dpi=100)


main()
