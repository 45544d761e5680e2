# The step that Miller and datamash need before they can group: one line
# "gene<TAB>label:cluster" per SEG line with content, the label taken from the
# file's name, and genes whose name holds "GENE" dropped, as the table does.
# Run as: awk -f label_lines.awk DIR/*_1000_SEGs.txt (files in byte order).
BEGIN { FS = "\t"; OFS = "\t" }
FNR == 1 {
  label = FILENAME
  sub(/^.*\//, "", label)
  sub(/_1000_SEGs\.txt$/, "", label)
}
{
  sub(/^[\r\n]+/, "")
  sub(/[\r\n]+$/, "")
  if ($0 == "" || index($1, "GENE") > 0) next
  print $1, label ":" $2
}
