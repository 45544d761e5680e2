#!/usr/bin/env python3
"""How much address space a run needs, beside what docs/memory.md's figure
says it needs: the smallest `ulimit -v` (in KiB) at which segmerge gives the
whole table, found by bisection, for directories whose shape makes one term
of the figure the largest at a time.

    bench/memory_need.py BINARY [DIR...]     # the shapes, then each DIR
    bench/memory_need.py --figure DIR...     # the figure alone, for any DIR

The synthetic directories are written under a temporary directory. The
figure is reckoned from a directory's shape as segmerge reads it: its SEG
files, their lines, genes, cluster labels, labels, its largest row and its
longest line."""
import os
import resource
import subprocess
import sys
import tempfile

SUFFIX = b"_1000_SEGs.txt"
# The figure's terms, as docs/memory.md states them, in bytes.
START_KIB = 7_500
PER_LINE = 10
PER_CLUSTER_CHANGE = 8
PER_NAME, NAME_TIMES = 200, 2
PER_FILE, LABEL_TIMES = 500, 3
ROW_TIMES = 1.5
LONG_LINE_TIMES = 3


def is_seg_file(entry):
    """As segmerge lists: the suffix in any letter case, not a directory."""
    name = os.fsencode(entry.name)
    upper = name.upper().replace("ı".encode(), b"I").replace("ſ".encode(), b"S")
    return upper.endswith(SUFFIX.upper()) and not entry.is_dir(follow_symlinks=False)


def fields(line):
    """A line's gene name and cluster label, or None for a line without content."""
    line = line.strip(b"\r\n")
    if not line:
        return None
    parts = line.split(b"\t", 2)
    return parts[0], parts[1] if len(parts) > 1 else b""


def figure_kib(directory):
    """The figure of docs/memory.md for `directory`, in KiB, and its shape."""
    entries = sorted((e for e in os.scandir(directory) if is_seg_file(e)),
                     key=lambda e: os.fsencode(e.name))
    lines = changes = 0
    names, clusters = {}, set()  # a name's row: its lines' label and cluster bytes
    labels = longest = 0
    for entry in entries:
        label = os.fsencode(entry.name).replace(SUFFIX, b"")
        labels += PER_FILE + LABEL_TIMES * len(label)
        last = None
        with open(entry.path, "rb") as f:
            for raw in f:
                got = fields(raw)
                if got is None:
                    continue
                name, cluster = got
                # A line that spans two loads is copied, up to the tab after
                # its cluster label.
                longest = max(longest, len(name) + len(cluster) + 2)
                lines += 1
                changes += cluster != last
                last = cluster
                names[name] = names.get(name, 0) + len(label) + len(cluster) + 2
                clusters.add(cluster)
    row = max((len(n) + 25 + size for n, size in names.items()), default=0)
    total = (START_KIB * 1024 + PER_LINE * lines + PER_CLUSTER_CHANGE * changes
             + sum(PER_NAME + NAME_TIMES * len(n) for n in names)
             + sum(PER_NAME + NAME_TIMES * len(c) for c in clusters)
             + labels + ROW_TIMES * row + LONG_LINE_TIMES * longest)
    shape = {"lines": lines, "genes": len(names), "clusters": len(clusters), "files": len(entries),
             "row": row, "longest line": longest}
    return int(total + 1023) // 1024, shape


def write_dir(path, files):
    os.makedirs(path)
    for name, lines in files.items():
        with open(os.path.join(path, name + "_1000_SEGs.txt"), "w") as f:
            f.writelines(lines)


def shapes(top):
    """Yields (name, dir) for each synthetic shape."""
    def make(name, files):
        d = os.path.join(top, name)
        write_dir(d, files)
        return name, d

    yield make("empty", {})
    # One file of a million distinct 18-byte gene names.
    yield make("genes", {"s": [f"G{i:017d}\tc\n" for i in range(1_000_000)]})
    # 1,000 files of 2,000 lines over 2,000 genes: clusters in runs of 400
    # lines, then changing at every line.
    for name, run in (("runs", 400), ("interleaved", 1)):
        yield make(name, {f"s{f:04d}": [f"g{(f * 7 + i) % 2000}\tc{i // run % 5}\n"
                                        for i in range(2000)] for f in range(1000)})
    # 20,000 files of one line each.
    yield make("files", {f"s{f:05d}": ["g\tc\n"] for f in range(20_000)})
    # 20,000 files with 200-byte labels, of one line each.
    yield make("long-labels", {f"{'L' * 195}{f:05d}": ["g\tc\n"] for f in range(20_000)})
    # One gene on a million lines of a file with a 200-byte label: one row of
    # 200 MB.
    yield make("long-row", {"L" * 200: ["g\tc\n"] * 1_000_000})
    # 100,000 distinct 200-byte cluster labels.
    yield make("cluster-labels", {"s": [f"g\t{i:0200d}\n" for i in range(100_000)]})
    # One line: a gene and a 100 MB cluster label; one 100 MB gene name.
    yield make("long-cluster", {"s": ["g\t" + "c" * 100_000_000 + "\n"]})
    yield make("long-name", {"s": ["g" * 100_000_000 + "\tc\n"]})


def runs_whole(binary, directory, kib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib << 10, kib << 10))
    parent, name = os.path.split(os.path.abspath(directory))
    r = subprocess.run([binary, name], cwd=parent, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, preexec_fn=limit)
    return r.returncode == 0


def need_kib(binary, directory):
    lo, hi = 0, 64
    while not runs_whole(binary, directory, hi):
        lo, hi = hi, hi * 2
    while hi - lo > 4:
        mid = (lo + hi) // 2
        lo, hi = (lo, mid) if runs_whole(binary, directory, mid) else (mid, hi)
    return hi


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--figure":
        for d in sys.argv[2:]:
            kib, shape = figure_kib(d)
            detail = ", ".join(f"{k} {v:,}" for k, v in shape.items())
            print(f"{d}: {kib:,} KiB ({detail})")
        return
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    print("| directory | lines | genes | files | largest row | `ulimit -v` needed | the figure "
          "| figure / need |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")

    def measure(name, d):
        need = need_kib(binary, d)
        kib, s = figure_kib(d)
        print(f"| {name} | {s['lines']:,} | {s['genes']:,} | {s['files']:,} | {s['row']:,} B "
              f"| {need:,} KiB | {kib:,} KiB | {kib / need:.2f} |", flush=True)
        return kib >= need

    held = True
    with tempfile.TemporaryDirectory() as top:
        for name, d in shapes(top):
            held = measure(name, d) and held
    for d in sys.argv[2:]:
        held = measure(os.path.basename(d.rstrip("/")), d) and held
    if not held:
        sys.exit("the figure is below the need on some directory")


if __name__ == "__main__":
    main()
