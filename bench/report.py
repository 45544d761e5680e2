"""Turns the benchmark's timings (bench/interleave.py) into bench/RESULTS.md
and a plot.

Usage: report.py RESULTS_DIR "SHAPES" "SIZES" RESULTS.md PLOT.png
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

PEERS = ["mawk", "gawk", "python", "pandas", "duckdb", "polars", "mlr", "datamash"]
SHAPE_TEXT = {
    "symbols": "gene symbols and cluster numbers, LF line ends; nearly every line "
               "under 16 bytes",
    "pipeline": "Ensembl ids, cell-type labels, a score column and a header, CR LF "
                "line ends; lines of 25 to 45 bytes",
}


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


def read_int(path):
    with open(path) as f:
        return int(f.read().split()[-1])


def cpu_model():
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms" if seconds < 0.1 else f"{seconds * 1e3:.0f} ms"


def main():
    results, shapes, sizes, out_md, out_png = sys.argv[1], sys.argv[2].split(), \
        [int(s) for s in sys.argv[3].split()], sys.argv[4], sys.argv[5]
    cases = [(shape, n) for shape in shapes for n in sizes]
    fast = {c: medians(f"{results}/fast-{c[0]}-{c[1]}.json") for c in cases}
    slow = {c: medians(f"{results}/peers-{c[0]}-{c[1]}.json") for c in cases
            if os.path.exists(f"{results}/peers-{c[0]}-{c[1]}.json")}
    inputs = {c: input_size(f"{results}/input-{c[0]}-{c[1]}.txt") for c in cases}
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
      "median of interleaved rounds (each round runs every command once, in turn, starting "
      "one command later than the round before) on a warm "
      "page cache; the machine is shared, so compare ratios taken in the same run rather than "
      "absolute times.")
    w("")
    w("Two shapes of generated SEG files (`bench/gen_segs`), 1,000 lines a file, and a third "
      "of many small files (below):")
    w("")
    for shape in shapes:
        w(f"- **{shape}**: {SHAPE_TEXT.get(shape, shape)}.")
    w("")
    w("## segmerge against the floor")
    w("")
    w("The **floor** (`bench/read_floor DIR ROW_LENGTHS`) is the least that any tool "
      "following segmerge's rules can do: list the directory, open every SEG file and read "
      "it through a 4096-byte buffer, then write the table's rows, one write each, with the "
      "lengths of the rows of segmerge's own table (zeros, not the table's bytes). It is "
      "timed writing to /dev/null and to a regular file, as segmerge is. `read-only` is the "
      "floor without the writes; `cat` of the same files to /dev/null is kept for reference.")
    w("")
    header("shape", "files", "lines", "input MB", "floor", "segmerge", "segmerge / floor",
           "floor to a file", "segmerge to a file", "to a file / floor", "read-only",
           "segmerge / read-only", "cat", "segmerge / cat", text=1)
    for c in cases:
        f = fast[c]
        lines, size = inputs[c]
        sm, fl = f["segmerge"][0], f["floor"][0]
        smf, flf = f["segmerge to a file"][0], f["floor to a file"][0]
        ro, cat = f["read-only"][0], f["cat"][0]
        w(f"| {c[0]} | {c[1]} | {lines} | {size / 1e6:.1f} | {ms(fl)} | {ms(sm)} "
          f"| **{sm / fl:.2f}×** | {ms(flf)} | {ms(smf)} | {smf / flf:.2f}× | {ms(ro)} "
          f"| {sm / ro:.2f}× | {ms(cat)} | {sm / cat:.2f}× |")
    w("")
    small = medians(f"{results}/fast-small-100000.json")
    lines, size = input_size(f"{results}/input-small-100000.txt")
    w("")
    w("**Many small files**: 100,000 files of 10 lines of gene symbols (`gen_segs --shape "
      "small`), 7 clusters a file, so that most lines bring a new sample:cluster entry. "
      "Opening and reading the files is most of the floor here.")
    w("")
    header("shape", "files", "lines", "input MB", "floor", "segmerge", "segmerge / floor",
           "read-only", "segmerge user", "per line", text=1)
    sm, fl = small["segmerge"][0], small["floor"][0]
    w(f"| small | 100000 | {lines} | {size / 1e6:.1f} | {ms(fl)} | {ms(sm)} | **{sm / fl:.2f}×** "
      f"| {ms(small['read-only'][0])} | {ms(small['segmerge'][1])} "
      f"| {small['segmerge'][1] / lines * 1e9:.0f} ns |")
    w("")
    w("## Stage costs")
    w("")
    w("`build/bench/micro_bench DIR` times each stage of a run on its own, the fastest of "
      "nine, in nanoseconds per input line: listing the directory and deriving the labels; "
      "the system calls that open, read (4096 bytes a load) and close every file; finding "
      "the lines and their fields (scan); looking every line up, counting and logging it, "
      "with each file's entries (tally); ordering the genes by name and placing the entries "
      "under their genes, in that order (sort and grouping); choosing the genes that get a "
      "row and spelling their rows out (rows); and writing them, "
      "one write each, to /dev/null (write). The last two columns show what the names' "
      "index buys: every line's gene name, already scanned, looked up and counted in "
      "segmerge's TextIndex, and in a std::unordered_map.")
    w("")
    header("directory", "files", "lines", "list and labels", "syscalls", "scan", "tally",
           "sort and grouping", "rows", "write", "lookup: TextIndex", "lookup: unordered_map",
           text=1)
    with open(f"{results}/stages.md") as f:
        # Each run of micro_bench heads its row with the column names.
        for row in f.read().splitlines():
            if not row.startswith(("| directory ", "|---")):
                w(row.replace("bench/data/", ""))
    w("")
    if os.path.exists(f"{results}/crafted.md"):
        w("## Crafted gene names")
        w("")
        w("`build/bench/micro_bench --crafted`: 30,000 gene names crafted so that their "
          "hashes under one fixed key share the low 14 bits, which pick a group of the "
          "names' index, in 2 million lines, beside 30,000 ordinary names of the same shape "
          "in as many lines; each tallied from memory, from the scan to the grouped table. "
          "Under the run's own key the crafted names cost what ordinary ones do; under the "
          "key they were crafted for, they show what a hash that is the same on every run "
          "would let them cost.")
        w("")
        with open(f"{results}/crafted.md") as f:
            for row in f.read().splitlines():
                w(row)
        w("")
    w("## User and system time")
    w("")
    w("Means over the same rounds (the kernel may count CPU time in ticks of a few "
      "milliseconds, which a median of short runs would round away); per line is over the "
      "input's lines. System time is the kernel's share: opening and reading the files, "
      "page faults, and one write per row of the table (to /dev/null here); the floor "
      "makes the same reads and writes.")
    w("")
    header("shape", "files", "segmerge user", "per line", "segmerge system", "per line",
           "floor system", "system / floor", "rows written", text=1)
    for c in cases:
        f = fast[c]
        lines, _ = inputs[c]
        _, user, system = f["segmerge"]
        floor_sys = f["floor"][2]
        ratio = f"{system / floor_sys:.2f}×" if floor_sys > 0 else "–"
        w(f"| {c[0]} | {c[1]} | {ms(user)} | {user / lines * 1e9:.0f} ns | {ms(system)} "
          f"| {system / lines * 1e9:.0f} ns | {ms(floor_sys)} | {ratio} "
          f"| {read_int(f'{results}/rows-{c[0]}-{c[1]}.txt')} |")
    w("")
    w("## Peers")
    w("")
    w("The same job as others would write it (`bench/peers/`): awk under mawk and gawk, "
      "plain Python, pandas, DuckDB and Polars from Node.js (each allowed both cores), and "
      "the command-line tools that group rows and collapse a column, Miller and GNU "
      "datamash, each after an awk step that adds the file label (datamash also needs a "
      "stable sort). Every peer was checked to give the same set of rows as segmerge before "
      "it was timed. Median time, and in brackets its ratio to segmerge's.")
    w("")
    if slow:
        header("shape", "files", "segmerge", *PEERS, text=1)
    else:
        w("Not measured in this run (`PEERS=`).")
    for c in (c for c in cases if c in slow):
        sm = fast[c]["segmerge"][0]
        cells = [f"{slow[c][p][0]:.2f} s ({slow[c][p][0] / sm:.0f}×)" for p in PEERS]
        w(f"| {c[0]} | {c[1]} | {ms(sm)} | " + " | ".join(cells) + " |")
    w("")
    w("## Memory")
    w("")
    header("shape", "files", "table written", "peak resident memory", "ratio", text=1)
    for c in cases + [("small", 100000)]:
        rss = read_int(f"{results}/rss-{c[0]}-{c[1]}.txt") * 1024
        table = read_int(f"{results}/table-{c[0]}-{c[1]}.txt")
        w(f"| {c[0]} | {c[1]} | {table / 1e6:.1f} MB | {rss / 1e6:.1f} MB "
          f"| {rss / table:.2f}× |")
    w("")
    w("## Time per input line")
    w("")
    header("case", "files", "lines", "segmerge", "per line", "against the smallest", "floor",
           text=1)
    for shape in shapes:
        first = None
        for n in sizes:
            lines, _ = inputs[(shape, n)]
            pl = fast[(shape, n)]["segmerge"][0] / lines
            first = first or pl
            w(f"| {shape} | {n} | {lines} | {ms(pl * lines)} | {pl * 1e9:.0f} ns | "
              f"{pl / first:.2f}× | {ms(fast[(shape, n)]['floor'][0])} |")
    base = None
    for n in (2000, 20000):
        m = medians(f"{results}/one-gene-{n}.json")
        lines, _ = input_size(f"{results}/input-one-gene-{n}.txt")
        pl = m["segmerge"][0] / lines
        base = base or pl
        w(f"| one gene in every file | {n} | {lines} | {ms(m['segmerge'][0])} | "
          f"{pl * 1e9:.0f} ns | {pl / base:.2f}× | {ms(m['read-only'][0])} (read-only) |")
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
    for shape, colour in zip(shapes, ("tab:blue", "tab:orange")):
        for name, style in (("segmerge", "o-"), ("floor", "^:")):
            ax.plot(sizes, [fast[(shape, n)][name][0] * 1e3 for n in sizes], style,
                    color=colour, label=f"{name}, {shape}")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("SEG files (1,000 lines each)")
    ax.set_ylabel("median time (ms)")
    ax.legend()
    ax.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(out_png, dpi=100)


main()
