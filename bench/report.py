"""Turns the benchmark's hyperfine exports into bench/RESULTS.md and a plot.

Usage: report.py RESULTS_DIR "SIZES" RESULTS.md PLOT.png
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys


def medians(path):
    with open(path) as f:
        return {r["command"]: statistics.median(r["times"]) for r in json.load(f)["results"]}


def input_size(path):
    with open(path) as f:
        lines, size = f.read().split()
    return int(lines), int(size)


def cpu_model():
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def main():
    results, sizes, out_md, out_png = sys.argv[1], [int(s) for s in sys.argv[2].split()], \
        sys.argv[3], sys.argv[4]
    peers = ["mawk", "gawk", "python", "pandas"]
    rows, per_line = [], {}
    lines_md = []
    w = lines_md.append
    w("# Benchmark results")
    w("")
    w(f"Measured {datetime.date.today().isoformat()} by `bench/run.sh` on {cpu_model()}, "
      f"{os.cpu_count()} cores, {platform.system()} {platform.release()}. Times are medians "
      "of hyperfine runs on a warm page cache; the machine is shared, so compare ratios taken "
      "in the same run rather than absolute times.")
    w("")
    w("## Time, median, and ratio to segmerge")
    w("")
    w("| files | lines | input MB | cat (floor) | segmerge | segmerge to a file | "
      + " | ".join(peers) + " | segmerge / cat |")
    w("|---:|---:|---:|---:|---:|---:|" + "---:|" * len(peers) + "---:|")
    for n in sizes:
        fast = medians(f"{results}/fast-{n}.json")
        slow = medians(f"{results}/peers-{n}.json")
        lines, size = input_size(f"{results}/input-{n}.txt")
        sm = fast["segmerge"]
        per_line[n] = sm / lines
        cells = [f"{fast['cat'] * 1e3:.0f} ms", f"{sm * 1e3:.0f} ms",
                 f"{fast['segmerge to a file'] * 1e3:.0f} ms"]
        cells += [f"{slow[p]:.2f} s ({slow[p] / sm:.0f}×)" for p in peers]
        cells.append(f"{sm / fast['cat']:.2f}×")
        w(f"| {n} | {lines} | {size / 1e6:.1f} | " + " | ".join(cells) + " |")
        rows.append((n, fast["cat"], sm))
    w("")
    w("A peer's ratio is its median time over segmerge's. Every peer was checked to give "
      "the same set of rows as segmerge before it was timed.")
    w("")
    w("## Memory")
    w("")
    w("| files | table written | peak resident memory | ratio |")
    w("|---:|---:|---:|---:|")
    for n in sizes:
        with open(f"{results}/rss-{n}.txt") as f:
            rss = int(f.read().split()[-1]) * 1024
        with open(f"{results}/table-{n}.txt") as f:
            table = int(f.read())
        w(f"| {n} | {table / 1e6:.1f} MB | {rss / 1e6:.1f} MB | {rss / table:.2f}× |")
    w("")
    w("## Time per input line")
    w("")
    w("| case | files | lines | segmerge | per line | against the smallest |")
    w("|---|---:|---:|---:|---:|---:|")
    first = per_line[sizes[0]]
    for n in sizes:
        lines, _ = input_size(f"{results}/input-{n}.txt")
        w(f"| generated | {n} | {lines} | {per_line[n] * lines * 1e3:.0f} ms | "
          f"{per_line[n] * 1e9:.0f} ns | {per_line[n] / first:.2f}× |")
    base = None
    for n in (2000, 20000):
        m = medians(f"{results}/one-gene-{n}.json")
        lines, _ = input_size(f"{results}/input-one-gene-{n}.txt")
        pl = m["segmerge"] / lines
        base = base or pl
        w(f"| one gene in every file | {n} | {lines} | {m['segmerge'] * 1e3:.0f} ms | "
          f"{pl * 1e9:.0f} ns | {pl / base:.2f}× (cat: {m['cat'] * 1e3:.0f} ms) |")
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
    ax.plot([r[0] for r in rows], [r[2] * 1e3 for r in rows], "o-", label="segmerge")
    ax.plot([r[0] for r in rows], [r[1] * 1e3 for r in rows], "s--", label="cat (floor)")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("SEG files (1,000 lines each)")
    ax.set_ylabel("median time (ms)")
    ax.legend()
    ax.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(out_png, dpi=100)


main()
