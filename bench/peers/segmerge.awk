# The per-gene table as a plain awk program, as a user might write it.
# Run as: awk -f segmerge.awk DIR/*_1000_SEGs.txt (files in byte order).
BEGIN { FS = "\t" }
FNR == 1 {
  label = FILENAME
  sub(/^.*\//, "", label)
  sub(/_1000_SEGs\.txt$/, "", label)
}
{
  sub(/^[\r\n]+/, "")
  sub(/[\r\n]+$/, "")
  if ($0 == "") next
  entry = label ":" $2
  if ($1 in count) {
    count[$1]++
    clusters[$1] = clusters[$1] "|" entry
  } else {
    count[$1] = 1
    clusters[$1] = entry
  }
}
END {
  print "gene\tclusterDist\tclusters"
  for (gene in count) if (index(gene, "GENE") == 0) print gene "\t" count[gene] "\t" clusters[gene]
}
