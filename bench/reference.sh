#!/usr/bin/env bash
# segmerge beside the reference design, a one-file study of the per-line work
# kept outside this repository, in ../shared/reference/ (it is not part of
# segmerge and a checkout of segmerge alone does not have it). A development
# aid for changes to the fast paths: one interleaved run per directory of the
# floor (bench/read_floor), the reference design and segmerge's static build,
# and, with BASELINE set, a second segmerge binary, so that a change is
# measured before and after in the same rounds.
#
#   bench/reference.sh                              # the five directories
#   DIRS="symbols-5000" ROUNDS=33 bench/reference.sh
#   BASELINE=/tmp/segmerge-before bench/reference.sh
#
# Prints one table, and records it in bench/REFERENCE.md: median wall time as
# a ratio to the floor, segmerge's median over the reference's, the median of
# the per-round ratios, and peak memory. The raw timings go to
# bench/data/reference/.
set -euo pipefail
cd "$(dirname "$0")/.."

reference=$(cd .. && pwd)/shared/reference/reference_segmerge.cc
if [ ! -f "$reference" ]; then
  echo "bench/reference.sh: the reference design is not at $reference" >&2
  exit 2
fi
[ "$(uname -m)" = x86_64 ] || { echo "bench/reference.sh: x86-64 only" >&2; exit 2; }

dirs=${DIRS:-"symbols-50 symbols-5000 pipeline-50 pipeline-5000 small-100000"}
py=/usr/bin/python3
data=bench/data
out=$data/reference
mkdir -p "$out"

cmake --workflow --preset bench >/dev/null
cmake --preset static >/dev/null && cmake --build build/static >/dev/null
g++ -O2 -march=x86-64-v2 -static -DNOPF1=1 -o build/bench/reference "$reference"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp build/static/segmerge "$scratch/segmerge"
[ -z "${BASELINE:-}" ] || cp "$BASELINE" "$scratch/baseline"

top=$PWD
for tag in $dirs; do
  shape=${tag%-*}
  n=${tag##*-}
  [ -d "$data/$tag" ] || build/bench/gen_segs --shape "$shape" "$data/$tag" "$n"
  # More rounds than two programs within a few per cent of each other would
  # need on a quiet machine, since this one is shared; a multiple of the
  # commands' count, so that each takes each place in the turning order as
  # often.
  commands=("floor=$top/build/bench/read_floor $tag $scratch/lengths.txt"
    "reference=$top/build/bench/reference $tag"
    "segmerge=$scratch/segmerge $tag")
  [ -z "${BASELINE:-}" ] || commands+=("baseline=$scratch/baseline $tag")
  per=${#commands[@]}
  case $tag in *-50) want=90 ;; *) want=60 ;; esac
  rounds=${ROUNDS:-$(((want + per - 1) / per * per))}
  (cd "$data" && "$scratch/segmerge" "$tag") | awk '{ print length($0) + 1 }' >"$scratch/lengths.txt"
  if [ -n "${BASELINE:-}" ]; then
    cmp <(cd "$data" && "$scratch/segmerge" "$tag") <(cd "$data" && "$scratch/baseline" "$tag")
  fi
  (cd "$data" && $py "$top/bench/interleave.py" "$top/$out/$tag.json" "$rounds" 1 "${commands[@]}")
done

$py - "$out" $dirs <<'EOF' | tee "$scratch/table.md"
import json, statistics, sys
out, tags = sys.argv[1], sys.argv[2:]
cols = None
for tag in tags:
    with open(f"{out}/{tag}.json") as f:
        r = {x["command"]: x for x in json.load(f)["results"]}
    names = [n for n in ("segmerge", "baseline") if n in r]
    if cols is None:
        cols = names
        head = ["directory", "rounds", "floor", "reference"] + [f"{n}" for n in names] + \
            [f"{n} / reference" for n in names] + [f"per-round {n} / reference" for n in names]
        if "baseline" in r:
            head += ["segmerge / baseline", "per-round segmerge / baseline"]
        head += ["reference MB"] + [f"{n} MB" for n in names]
        print("| " + " | ".join(head) + " |")
        print("|---|" + "---:|" * (len(head) - 1))
    t = {k: statistics.median(v["times"]) for k, v in r.items()}
    per = lambda a, b: statistics.median(x / y for x, y in zip(r[a]["times"], r[b]["times"]))
    row = [tag, str(len(r["floor"]["times"])), f"{t['floor'] * 1e3:.1f} ms",
           f"{t['reference'] / t['floor']:.2f}×"]
    row += [f"{t[n] / t['floor']:.2f}×" for n in names]
    row += [f"**{t[n] / t['reference']:.3f}**" for n in names]
    row += [f"{per(n, 'reference'):.3f}" for n in names]
    if "baseline" in r:
        row += [f"**{t['segmerge'] / t['baseline']:.3f}**", f"{per('segmerge', 'baseline'):.3f}"]
    row += [f"{max(r[n]['rss']) / 1024:.1f}" for n in ["reference"] + names]
    print("| " + " | ".join(row) + " |")
EOF

{
  echo "# segmerge beside the reference design"
  echo
  echo "Written by \`bench/reference.sh\` on $(date -u +%Y-%m-%d) at $(git rev-parse --short HEAD)." \
    "It needs the reference design's sources in \`../shared/reference/\`, beside the" \
    "repository, which a checkout of segmerge alone does not have. One interleaved run per" \
    "directory, the commands' order turning each round; medians of wall time, as ratios." \
    "The machine is shared: read the ratios, not the times."
  echo
  cat "$scratch/table.md"
} >bench/REFERENCE.md
