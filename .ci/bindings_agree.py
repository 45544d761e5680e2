#!/usr/bin/env python3
"""The R and Python tables against the command line's, byte for byte, on
every directory given and on the fuzz corpus, each input made a directory of
SEG files as the fuzz target splits it. Run with the Python that has the
module installed, with R's library of the package in R_LIBS.

    bindings_agree.py SEGMERGE CORPUS_DIR WORK_DIR [DIR...]
"""
import os
import subprocess
import sys

import segmerge

R_ROWS = r"""
library(segmerge)
for (line in readLines(commandArgs(TRUE)[1])) {
  parts <- strsplit(line, "\t")[[1]]
  out <- parts[2]
  t <- tryCatch(merge_segs(parts[1]), error = function(e) conditionMessage(e))
  if (is.character(t)) {
    writeBin(charToRaw(paste0("error: ", t, "\n")), out)
  } else {
    lines <- paste(t$gene, t$clusterDist, t$clusters, sep = "\t", recycle0 = TRUE)
    writeBin(charToRaw(enc2native(paste0(c("gene\tclusterDist\tclusters", lines), "\n",
                                         collapse = ""))), out)
  }
}
"""


def corpus_dirs(corpus, work):
    """Each fuzz input as a directory: its first byte is the read size, the
    rest its files, split at each FE FE FE."""
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), "rb") as f:
            data = f.read()
        folder = os.path.join(work, name)
        os.makedirs(folder)
        for i, content in enumerate(data[1:].split(b"\xfe\xfe\xfe") if data else []):
            with open(os.path.join(folder, f"s{i}_1000_SEGs.txt"), "wb") as f:
                f.write(content)
        yield folder


def main():
    binary, corpus, work = sys.argv[1:4]
    folders = [os.path.abspath(d) for d in sys.argv[4:]] + list(corpus_dirs(corpus, work))
    listing = os.path.join(work, "folders.tsv")
    with open(listing, "w") as f:
        for i, folder in enumerate(folders):
            f.write(f"{folder}\t{work}/r-{i}.out\n")
    subprocess.run(["Rscript", "-e", R_ROWS, listing], check=True)
    agreed = nul = 0
    for i, folder in enumerate(folders):
        parent, name = os.path.split(folder)
        cli = subprocess.run([binary, name], cwd=parent, capture_output=True, check=True).stdout
        if segmerge.tsv(segmerge.columns(folder)) != cli:
            sys.exit(f"Python's table differs from the command line's on {folder}")
        with open(f"{work}/r-{i}.out", "rb") as f:
            from_r = f.read()
        if b"\0" in cli:
            # An R string cannot hold a NUL byte: R says so instead.
            if b"NUL byte" not in from_r:
                sys.exit(f"R gave no error on a table with a NUL byte, {folder}")
            nul += 1
        elif from_r != cli:
            sys.exit(f"R's table differs from the command line's on {folder}")
        agreed += 1
    print(f"bindings: Python's and R's tables are the command line's on {agreed} directories"
          f" ({nul} with a NUL byte, which R refuses with its error)")


if __name__ == "__main__":
    main()
