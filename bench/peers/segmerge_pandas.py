"""The per-gene table with pandas, as a user might write it.

Run as: python3 segmerge_pandas.py DIR
"""
import os
import sys

import pandas as pd


def main():
    seg_dir = sys.argv[1]
    names = sorted((n for n in os.listdir(seg_dir) if n.upper().endswith("_1000_SEGS.TXT")),
                   key=os.fsencode)
    frames = []
    for name in names:
        frame = pd.read_csv(os.path.join(seg_dir, name), sep="\t", header=None,
                            usecols=[0, 1], names=["gene", "cluster"], dtype=str,
                            keep_default_na=False, quoting=3)
        frame["entry"] = name.replace("_1000_SEGs.txt", "") + ":" + frame["cluster"]
        frames.append(frame)
    lines = pd.concat(frames, ignore_index=True)
    table = lines.groupby("gene", sort=False)["entry"].agg(["size", "|".join])
    table = table[~table.index.str.contains("GENE", regex=False)]
    sys.stdout.write("gene\tclusterDist\tclusters\n")
    table.to_csv(sys.stdout, sep="\t", header=False, quoting=3)


main()
