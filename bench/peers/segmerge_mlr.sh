#!/bin/sh
# segmerge's job with Miller, as a bioinformatician would write it: awk adds
# each line's file label, then Miller counts each gene's lines (count-similar)
# and collapses its entries into one field joined by "|" (nest --implode),
# keeping their order. Run as: segmerge_mlr.sh DIR
set -e
here=$(dirname "$0")
printf 'gene\tclusterDist\tclusters\n'
awk -f "$here/label_lines.awk" "$1"/*_1000_SEGs.txt |
  mlr --inidx --ifs tab --onidx --ofs tab \
    count-similar -g 1 then nest --ivar '|' -f 2 then reorder -e -f 2
