#!/usr/bin/env bash
# Times segmerge against the programs a user would otherwise write (awk under
# mawk and gawk, plain Python, pandas) and the engines a data engineer would
# pick (DuckDB, Polars), and against two floors: cat of the same files, and a
# read-only pass that opens every SEG file and reads it through a 4096-byte
# buffer (bench/read_floor). Generated directories of 50, 500 and 5,000 SEG
# files; then a scaling case of one gene in every one of 20,000 small files.
# All timings are medians of interleaved rounds (bench/interleave.py). Writes
# bench/RESULTS.md and bench/time-vs-files.png.
#
#   bench/run.sh            # everything, about twenty minutes
#   SIZES="50 500" bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-"50 500 5000"}
need=()
for pkg in mawk gawk time python3 python3-pandas python3-matplotlib cmake g++ make \
  libbenchmark-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
command -v npm >/dev/null || need+=(nodejs npm)
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
# DuckDB and Polars as pinned in bench/package-lock.json.
(cd bench && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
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
  esac
}
peers="mawk gawk python pandas duckdb polars"

for n in $sizes; do
  dir=$data/segs-$n
  [ -d "$dir" ] || "$gen" "$dir" "$n"

  # Every peer must give the same set of rows before anything is timed.
  "$bin" "$dir" | sort >"$scratch/want.tsv"
  for p in $peers; do
    $(peer_cmd "$p" "$dir") | sort >"$scratch/got.tsv"
    if ! cmp -s "$scratch/want.tsv" "$scratch/got.tsv"; then
      echo "peer $p disagrees with segmerge on $dir" >&2
      exit 1
    fi
  done
  echo "== $n files: peers agree; timing"

  fast_rounds=$((n >= 5000 ? 21 : 41))
  $py bench/interleave.py "$results/fast-$n.json" "$fast_rounds" 3 \
    "cat=cat $dir/*_1000_SEGs.txt" \
    "read-only=$floor $dir" \
    "segmerge=$bin $dir" \
    "segmerge to a file=$bin $dir > $scratch/table.tsv"
  args=()
  for p in $peers; do args+=("$p=$(peer_cmd "$p" "$dir")"); done
  $py bench/interleave.py "$results/peers-$n.json" $((n >= 5000 ? 3 : 5)) 0 "${args[@]}"

  # Peak memory against the size of the table written.
  /usr/bin/time -f %M -o "$results/rss-$n.txt" "$bin" "$dir" >"$scratch/table.tsv"
  stat -c %s "$scratch/table.tsv" >"$results/table-$n.txt"
  wc -l <"$scratch/table.tsv" >"$results/rows-$n.txt"
  cat "$dir"/*_1000_SEGs.txt | wc -lc >"$results/input-$n.txt"
done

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

$py bench/report.py "$results" "$sizes" bench/RESULTS.md bench/time-vs-files.png
cat bench/RESULTS.md
