#!/usr/bin/env bash
# The two ways from a folder of SEG files to a pandas DataFrame, timed in
# interleaved rounds on the bench's 5,000-file directories: segmerge.merge,
# and the command line followed by the documented pandas loader
# (bench/to_frame.py). Each round starts Python and imports pandas for
# both. Writes bench/BINDINGS.md.
#
#   bench/bindings.sh                     # ROUNDS=20 DIRS="symbols-5000 pipeline-5000"
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dirs=${DIRS:-"symbols-5000 pipeline-5000"}
rounds=${ROUNDS:-20}
venv=build/bench-venv

cmake --workflow --preset bench >/dev/null
cmake --preset static >/dev/null && cmake --build build/static >/dev/null
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation .
mkdir -p bench/data/bindings
for tag in $dirs; do
  [ -d "bench/data/$tag" ] || build/bench/gen_segs --shape "${tag%-*}" "bench/data/$tag" "${tag##*-}"
  (cd bench/data && "$top/$venv/bin/python" "$top/bench/interleave.py" "bindings/$tag.json" \
    "$rounds" 1 \
    "binding=$top/$venv/bin/python $top/bench/to_frame.py binding $top/build/static/segmerge $tag" \
    "cli=$top/$venv/bin/python $top/bench/to_frame.py cli $top/build/static/segmerge $tag")
done
{
  echo "# segmerge.merge beside the command line and the documented loader"
  echo
  echo "Written by \`bench/bindings.sh\` on $(date -u +%Y-%m-%d) at $(git rev-parse --short HEAD):"
  echo "medians of $rounds interleaved rounds, each a new Python that imports pandas, then makes"
  echo "the DataFrame one way or the other. The machine is shared: read the ratios."
  echo
  /usr/bin/python3 - $dirs <<'PY'
import json, statistics, sys
print("| directory | segmerge.merge | command line + loader | merge / (command line + loader) | per-round |")
print("|---|---:|---:|---:|---:|")
for tag in sys.argv[1:]:
    with open(f"bench/data/bindings/{tag}.json") as f:
        r = {x["command"]: x["times"] for x in json.load(f)["results"]}
    b, c = statistics.median(r["binding"]), statistics.median(r["cli"])
    per = statistics.median(x / y for x, y in zip(r["binding"], r["cli"]))
    print(f"| {tag} | {b * 1e3:.0f} ms | {c * 1e3:.0f} ms | **{b / c:.3f}** | {per:.3f} |")
PY
} | tee bench/BINDINGS.md
