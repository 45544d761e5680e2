"""The per-gene table as a plain Python 3 script, as a user might write it.

Run as: python3 segmerge.py DIR
"""
import os
import sys


def main():
    seg_dir = sys.argv[1]
    names = sorted(
        (n for n in os.listdir(seg_dir)
         if n.upper().endswith("_1000_SEGS.TXT")
         and not os.path.isdir(os.path.join(seg_dir, n))),
        key=os.fsencode)
    count = {}
    clusters = {}
    for name in names:
        label = name.replace("_1000_SEGs.txt", "").encode()
        with open(os.path.join(seg_dir, name), "rb") as f:
            for line in f:
                line = line.strip(b"\r\n")
                if not line:
                    continue
                fields = line.split(b"\t")
                gene = fields[0]
                entry = label + b":" + (fields[1] if len(fields) > 1 else b"")
                if gene in count:
                    count[gene] += 1
                    clusters[gene].append(entry)
                else:
                    count[gene] = 1
                    clusters[gene] = [entry]
    out = sys.stdout.buffer
    out.write(b"gene\tclusterDist\tclusters\n")
    for gene, n in count.items():
        if b"GENE" not in gene:
            out.write(gene + b"\t" + str(n).encode() + b"\t" + b"|".join(clusters[gene]) + b"\n")


main()
