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
import warnings

import segmerge

R_ROWS = r"""
library(segmerge)
# The table's bytes, from merge_segs, and from seg_entries folded back: each
# run of one gene a row, its entries joined by "|".
table_of <- function(t) {
  lines <- paste(t$gene, t$clusterDist, t$clusters, sep = "\t", recycle0 = TRUE)
  enc2native(paste0(c("gene\tclusterDist\tclusters", lines), "\n", collapse = ""))
}
folded <- function(e) {
  gene <- as.character(e$gene)
  if (length(gene) == 0) return(list(gene = character(), clusterDist = integer(), clusters = character()))
  entry <- paste0(as.character(e$label), ":", as.character(e$cluster))
  run <- cumsum(c(TRUE, gene[-1] != gene[-length(gene)]))
  starts <- !duplicated(run)
  list(gene = gene[starts], clusterDist = tabulate(run),
       clusters = unname(as.character(tapply(entry, run, paste, collapse = "|"))))
}
for (line in readLines(commandArgs(TRUE)[1])) {
  parts <- strsplit(line, "\t")[[1]]
  for (how in c("merge", "entries")) {
    out <- paste0(parts[2], ".", how)
    t <- tryCatch(suppressWarnings(
      if (how == "merge") merge_segs(parts[1]) else folded(seg_entries(parts[1]))),
      error = function(e) conditionMessage(e))
    writeBin(charToRaw(if (is.character(t)) paste0("error: ", t, "\n") else table_of(t)), out)
  }
}
"""


def unfolded(frame):
    """The command line's table, as the entries of `frame` fold back into it."""
    rows = []
    for gene, label, cluster in zip(frame["gene"], frame["label"], frame["cluster"]):
        entry = (label + ":" + cluster).encode("utf-8", "surrogateescape")
        if rows and rows[-1][0] == gene:
            rows[-1][1].append(entry)
        else:
            rows.append((gene, [entry]))
    return b"gene\tclusterDist\tclusters\n" + b"".join(
        gene.encode("utf-8", "surrogateescape") + b"\t" + str(len(e)).encode() + b"\t"
        + b"|".join(e) + b"\n" for gene, e in rows)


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
    warnings.simplefilter("ignore")  # what the tables hide, which the tests tell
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
        if unfolded(segmerge.entries(folder)) != cli:
            sys.exit(f"Python's entries differ from the command line's table on {folder}")
        for how in ("merge", "entries"):
            with open(f"{work}/r-{i}.out.{how}", "rb") as f:
                from_r = f.read()
            if b"\0" in cli:
                # An R string cannot hold a NUL byte: R says so instead.
                if b"NUL byte" not in from_r:
                    sys.exit(f"R's {how} gave no error on a table with a NUL byte, {folder}")
            elif from_r != cli:
                sys.exit(f"R's {how} differs from the command line's table on {folder}")
        nul += b"\0" in cli
        agreed += 1
    print(f"bindings: Python's and R's tables and entries are the command line's on {agreed}"
          f" directories ({nul} with a NUL byte, which R refuses with its error)")


if __name__ == "__main__":
    main()
