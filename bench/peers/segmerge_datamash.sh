#!/bin/sh
# segmerge's job with GNU datamash, as a bioinformatician would write it: awk
# adds each line's file label, a stable sort brings each gene's lines
# together in reading order, datamash counts and collapses them, and awk turns
# collapse's "," into "|" (no label or gene here holds a comma).
# Run as: segmerge_datamash.sh DIR
set -e
here=$(dirname "$0")
tab=$(printf '\t')
printf 'gene\tclusterDist\tclusters\n'
awk -f "$here/label_lines.awk" "$1"/*_1000_SEGs.txt |
  LC_ALL=C sort -s -t "$tab" -k1,1 |
  datamash -g 1 count 1 collapse 2 |
  awk 'BEGIN { FS = OFS = "\t" } { gsub(/,/, "|", $3) } 1'
