#!/usr/bin/env python3
"""How much address space a run needs: the smallest `ulimit -v` (in KiB) at
which segmerge gives the whole table, found by bisection, for directories
whose shape isolates one term of the README's memory figure at a time.

    bench/memory_need.py BINARY [DIR...]

Each DIR given is measured too (a bench directory, for instance). The
synthetic directories are written under a temporary directory."""
import os
import resource
import subprocess
import sys
import tempfile


def write_dir(path, files):
    os.makedirs(path)
    for name, lines in files.items():
        with open(os.path.join(path, name + "_1000_SEGs.txt"), "w") as f:
            f.writelines(lines)


def shapes(top):
    """Yields (name, dir, lines, distinct genes, runs, files)."""
    def make(name, files, genes, runs):
        d = os.path.join(top, name)
        write_dir(d, files)
        lines = sum(len(v) for v in files.values())
        return name, d, lines, genes, runs, len(files)

    yield make("empty", {}, 0, 0)
    # One file of a million distinct 18-byte gene names.
    yield make("genes", {"s": [f"G{i:017d}\tc\n" for i in range(1_000_000)]}, 1_000_000, 1)
    # 1,000 files of 2,000 lines over 2,000 genes: clusters in runs of 400
    # lines, then changing at every line.
    for name, run in (("runs", 400), ("interleaved", 1)):
        files = {f"s{f:04d}": [f"g{(f * 7 + i) % 2000}\tc{i // run % 5}\n" for i in range(2000)]
                 for f in range(1000)}
        yield make(name, files, 2000, 1000 * 2000 // run)
    # 20,000 files of one line each.
    yield make("files", {f"s{f:05d}": ["g\tc\n"] for f in range(20_000)}, 1, 20_000)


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
    binary = os.path.abspath(sys.argv[1])
    print("| directory | lines | distinct genes | cluster runs | files | `ulimit -v` needed |")
    print("|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as top:
        for name, d, lines, genes, runs, files in shapes(top):
            print(f"| {name} | {lines} | {genes} | {runs} | {files} | {need_kib(binary, d)} KiB |",
                  flush=True)
    for d in sys.argv[2:]:
        print(f"| {os.path.basename(d.rstrip('/'))} | | | | | {need_kib(binary, d)} KiB |",
              flush=True)


if __name__ == "__main__":
    main()
