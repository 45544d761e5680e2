#!/usr/bin/env bash
# Times segmerge on generated directories of two shapes (bench/gen_segs:
# "symbols", short gene symbols and cluster numbers; "pipeline", Ensembl ids,
# cell-type labels, a score column and CR LF, as annotated single-cell
# pipelines write them) at 50, 500 and 5,000 files, against:
#   - the floor that the rules on output allow (bench/read_floor with the row
#     lengths of segmerge's own table): list the directory, read every SEG file
#     through a 4096-byte buffer, then write as many rows of the same lengths,
#     one write each; to /dev/null and to a regular file, as users do;
#   - the read-only pass (the same without the writes) and cat, as references;
#   - peers: awk under mawk and gawk, plain Python, pandas, DuckDB, Polars,
#     Miller and GNU datamash, each checked first to give segmerge's rows.
# Then many small files (the "small" shape: 100,000 files of 10 lines) against
# the floor, a scaling case of one gene in every one of 20,000 small files,
# and the cost of each stage of a run per line (bench/micro_bench). All
# timings are medians of interleaved rounds (bench/interleave.py). Writes
# bench/RESULTS.md and bench/time-vs-files.png.
#
#   bench/run.sh                          # everything, about forty minutes
#   SIZES="50 500" SHAPES=pipeline bench/run.sh
#   PEERS= bench/run.sh                   # segmerge and the floors only
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-"50 500 5000"}
shapes=${SHAPES:-"symbols pipeline"}
peers=${PEERS-"mawk gawk python pandas duckdb polars mlr datamash"}
need=()
for pkg in mawk gawk miller datamash time python3 python3-pandas python3-matplotlib cmake \
  ninja-build g++; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ -z "$peers" ] || command -v npm >/dev/null || need+=(nodejs npm)
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
# DuckDB and Polars as pinned in bench/package-lock.json, for the peers that use them.
if [[ " $peers " == *" duckdb "* || " $peers " == *" polars "* ]]; then
  (cd bench && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
# Debian's interpreter, which has pandas, whatever else is first on PATH.
py=/usr/bin/python3

cmake --workflow --preset bench >/dev/null
bin=build/bench/segmerge
floor=build/bench/read_floor
gen=build/bench/gen_segs
data=bench/data
results=$data/results
rm -rf "$results"
mkdir -p "$results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C # byte order for the globs and for sort

peer_cmd() { # peer_cmd NAME DIR
  case $1 in
    mawk | gawk) echo "$1 -f bench/peers/segmerge.awk $2/*_1000_SEGs.txt" ;;
    python) echo "$py bench/peers/segmerge.py $2" ;;
    pandas) echo "$py bench/peers/segmerge_pandas.py $2" ;;
    duckdb) echo "node bench/peers/segmerge_duckdb.mjs $2" ;;
    polars) echo "node bench/peers/segmerge_polars.mjs $2" ;;
    mlr) echo "sh bench/peers/segmerge_mlr.sh $2" ;;
    datamash) echo "sh bench/peers/segmerge_datamash.sh $2" ;;
  esac
}

for shape in $shapes; do
  for n in $sizes; do
    dir=$data/$shape-$n
    [ -d "$dir" ] || "$gen" --shape "$shape" "$dir" "$n"
    tag=$shape-$n

    # Every peer must give the same set of rows before anything is timed.
    "$bin" "$dir" >"$scratch/table.tsv"
    sort "$scratch/table.tsv" >"$scratch/want.tsv"
    for p in $peers; do
      $(peer_cmd "$p" "$dir") | sort >"$scratch/got.tsv"
      if ! cmp -s "$scratch/want.tsv" "$scratch/got.tsv"; then
        echo "peer $p disagrees with segmerge on $dir" >&2
        exit 1
      fi
    done
    # The floor writes rows of the lengths of segmerge's own table.
    lengths=$scratch/lengths-$tag.txt
    awk '{ print length($0) + 1 }' "$scratch/table.tsv" >"$lengths"
    echo "== $shape, $n files: peers agree; timing"

    fast_rounds=$((n >= 5000 ? 21 : 41))
    $py bench/interleave.py "$results/fast-$tag.json" "$fast_rounds" 3 \
      "cat=cat $dir/*_1000_SEGs.txt" \
      "read-only=$floor $dir" \
      "floor=$floor $dir $lengths" \
      "floor to a file=$floor $dir $lengths > $scratch/floor.tsv" \
      "segmerge=$bin $dir" \
      "segmerge to a file=$bin $dir > $scratch/table.tsv"
    args=()
    for p in $peers; do args+=("$p=$(peer_cmd "$p" "$dir")"); done
    if ((${#args[@]})); then
      $py bench/interleave.py "$results/peers-$tag.json" $((n >= 5000 ? 3 : 5)) 0 "${args[@]}"
    fi

    # Peak memory against the size of the table written.
    /usr/bin/time -f %M -o "$results/rss-$tag.txt" "$bin" "$dir" >"$scratch/table.tsv"
    stat -c %s "$scratch/table.tsv" >"$results/table-$tag.txt"
    wc -l <"$scratch/table.tsv" >"$results/rows-$tag.txt"
    cat "$dir"/*_1000_SEGs.txt | wc -lc >"$results/input-$tag.txt"
  done
done

# Many small files: opening them is most of the floor, and most lines bring
# a new sample:cluster entry.
small=$data/small-100000
[ -d "$small" ] || "$gen" --shape small "$small" 100000
"$bin" "$small" >"$scratch/table.tsv"
awk '{ print length($0) + 1 }' "$scratch/table.tsv" >"$scratch/lengths-small.txt"
$py bench/interleave.py "$results/fast-small-100000.json" 15 2 \
  "read-only=$floor $small" \
  "floor=$floor $small $scratch/lengths-small.txt" \
  "segmerge=$bin $small"
/usr/bin/time -f %M -o "$results/rss-small-100000.txt" "$bin" "$small" >"$scratch/table.tsv"
stat -c %s "$scratch/table.tsv" >"$results/table-small-100000.txt"
find "$small" -name '*_1000_SEGs.txt' -exec cat {} + | wc -lc >"$results/input-small-100000.txt"

# What each stage of a run costs per line, at the largest size of each shape.
largest=${sizes##* }
for dir in $(for shape in $shapes; do echo "$data/$shape-$largest"; done) "$small"; do
  build/bench/micro_bench "$dir" 9 2>/dev/null
done >"$results/stages.md"
# Gene names crafted to share a chain of the names' index, beside ordinary
# names of the same shape.
build/bench/micro_bench --crafted 5 >"$results/crafted.md"

# Scaling: one gene in every one of N small files, so that its row grows to N
# entries. Appending must stay linear: time per line flat from 2,000 to 20,000.
for n in 2000 20000; do
  dir=$data/one-gene-$n
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    for ((i = 0; i < n; i++)); do
      printf -v name 's%05d_1000_SEGs.txt' "$i"
      printf 'GENE\tcluster\nACTB\t%d\n' $((i % 25)) >"$dir/$name"
    done
  fi
  $py bench/interleave.py "$results/one-gene-$n.json" 15 2 \
    "cat=cat $dir/*_1000_SEGs.txt" "read-only=$floor $dir" "segmerge=$bin $dir"
  cat "$dir"/*_1000_SEGs.txt | wc -lc >"$results/input-one-gene-$n.txt"
done

$py bench/report.py "$results" "$shapes" "$sizes" bench/RESULTS.md bench/time-vs-files.png
cat bench/RESULTS.md
