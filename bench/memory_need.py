#!/usr/bin/env python3
"""How much address space a run needs, beside what docs/memory.md's figure
says it needs: the smallest `ulimit -v` (in KiB) at which segmerge gives the
whole table, found by bisection, for directories whose shape makes one term
of the figure the largest at a time.

    bench/memory_need.py BINARY [DIR...]     # the shapes, then each DIR
    bench/memory_need.py --figure DIR...     # the figure alone, for any DIR

The synthetic directories are written under a temporary directory. The
figure is reckoned from a directory's shape as segmerge reads it: its SEG
files, their lines, genes, clusters, entries, labels, its largest row and
its longest line, and the argument that names it, which --figure takes as
the command line would get it (a DIR relative to the working directory)."""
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
PER_ENTRY = 16
PER_NAME, NAME_TIMES = 200, 2
PER_FILE, LABEL_TIMES = 200, 3
ROW_TIMES = 1.5
LONG_LINE_TIMES = 3
ARGUMENT_TIMES = 8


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


def figure_kib(directory, argument=None):
    """The figure of docs/memory.md for `directory`, named by `argument` (by
    default its path), in KiB, and its shape."""
    argument = os.fsencode(directory if argument is None else argument)
    entries = sorted((e for e in os.scandir(directory) if is_seg_file(e)),
                     key=lambda e: os.fsencode(e.name))
    lines = changes = pairs = 0
    names, clusters = {}, set()  # a name's row: its lines' label and cluster bytes
    labels = longest = 0
    for entry in entries:
        label = os.fsencode(entry.name).replace(SUFFIX, b"")
        labels += PER_FILE + LABEL_TIMES * len(label)
        last = None
        seen = set()  # the file's clusters: an entry each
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
                seen.add(cluster)
                names[name] = names.get(name, 0) + len(label) + len(cluster) + 2
                clusters.add(cluster)
        pairs += len(seen)
    row = max((len(n) + 25 + size for n, size in names.items()), default=0)
    total = (START_KIB * 1024 + PER_LINE * lines + PER_CLUSTER_CHANGE * changes
             + PER_ENTRY * pairs
             + sum(PER_NAME + NAME_TIMES * len(n) for n in names)
             + sum(PER_NAME + NAME_TIMES * len(c) for c in clusters)
             + labels + ROW_TIMES * row + LONG_LINE_TIMES * longest
             + ARGUMENT_TIMES * len(argument))
    shape = {"lines": lines, "genes": len(names), "clusters": len(clusters), "entries": pairs,
             "files": len(entries), "row": row, "longest line": longest,
             "argument": len(argument)}
    return int(total + 1023) // 1024, shape


def write_dir(path, files):
    os.makedirs(path)
    for name, lines in files.items():
        with open(os.path.join(path, name + "_1000_SEGs.txt"), "w") as f:
            f.writelines(lines)


def shapes(top):
    """Yields (name, working directory, argument) for each synthetic shape."""
    def named(name, files):
        write_dir(os.path.join(top, name), files)
        return name, top, name

    yield named("empty", {})
    # One file of a million distinct 18-byte gene names.
    yield named("genes", {"s": [f"G{i:017d}\tc\n" for i in range(1_000_000)]})
    # 1,000 files of 2,000 lines over 2,000 genes: clusters in runs of 400
    # lines, then changing at every line.
    for name, run in (("runs", 400), ("interleaved", 1)):
        yield named(name, {f"s{f:04d}": [f"g{(f * 7 + i) % 2000}\tc{i // run % 5}\n"
                                         for i in range(2000)] for f in range(1000)})
    # 263 files of 4,000 lines, each line a new cluster of 4,000 that every
    # file shares: an entry for every line.
    yield named("entries", {f"s{f:03d}": [f"g{i % 97}\tcluster{(i + f) % 4000}\n"
                                          for i in range(4000)] for f in range(263)})
    # 20,000 files of one line each.
    yield named("files", {f"s{f:05d}": ["g\tc\n"] for f in range(20_000)})
    # The same, named by an argument of 3,603 bytes: "./" 1,800 times, then
    # the folder.
    name, cwd, _ = named("long-argument", {f"s{f:05d}": ["g\tc\n"] for f in range(20_000)})
    yield name, cwd, "./" * 1800 + name
    # 100,000 files of one line each, below a relative path of 248 bytes.
    below = "/".join(["p" * 60] * 4) + "/runs"
    write_dir(os.path.join(top, "deep-files", below),
              {f"s{f:06d}": ["g\tc\n"] for f in range(100_000)})
    yield "deep-files", os.path.join(top, "deep-files"), below
    # 20,000 files with 200-byte labels, of one line each.
    yield named("long-labels", {f"{'L' * 195}{f:05d}": ["g\tc\n"] for f in range(20_000)})
    # One gene on a million lines of a file with a 200-byte label: one row of
    # 200 MB.
    yield named("long-row", {"L" * 200: ["g\tc\n"] * 1_000_000})
    # 100,000 distinct 200-byte cluster labels.
    yield named("cluster-labels", {"s": [f"g\t{i:0200d}\n" for i in range(100_000)]})
    # One line: a gene and a 100 MB cluster label; one 100 MB gene name.
    yield named("long-cluster", {"s": ["g\t" + "c" * 100_000_000 + "\n"]})
    yield named("long-name", {"s": ["g" * 100_000_000 + "\tc\n"]})


def runs_whole(binary, cwd, argument, kib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib << 10, kib << 10))
    r = subprocess.run([binary, argument], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, preexec_fn=limit)
    return r.returncode == 0


def need_kib(binary, cwd, argument):
    lo, hi = 0, 64
    while not runs_whole(binary, cwd, argument, hi):
        lo, hi = hi, hi * 2
    while hi - lo > 4:
        mid = (lo + hi) // 2
        lo, hi = (lo, mid) if runs_whole(binary, cwd, argument, mid) else (mid, hi)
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
    print("| directory | lines | genes | entries | files | argument | largest row "
          "| `ulimit -v` needed | the figure | figure / need |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")

    def measure(name, cwd, argument):
        need = need_kib(binary, cwd, argument)
        kib, s = figure_kib(os.path.join(cwd, argument), argument)
        print(f"| {name} | {s['lines']:,} | {s['genes']:,} | {s['entries']:,} | {s['files']:,} "
              f"| {s['argument']:,} B | {s['row']:,} B | {need:,} KiB | {kib:,} KiB "
              f"| {kib / need:.2f} |", flush=True)
        return kib >= need

    held = True
    with tempfile.TemporaryDirectory() as top:
        for name, cwd, argument in shapes(top):
            held = measure(name, cwd, argument) and held
    for d in sys.argv[2:]:
        parent, name = os.path.split(os.path.abspath(d.rstrip("/")))
        held = measure(name, parent, name) and held
    if not held:
        sys.exit("the figure is below the need on some directory")


if __name__ == "__main__":
    main()
