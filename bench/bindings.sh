#!/usr/bin/env bash
# The ways from a folder of SEG files to a pandas DataFrame, timed in
# interleaved rounds on the bench's 5,000-file directories, with each one's
# peak memory: segmerge.merge, and the command line followed by the
# documented pandas loader, for the table; segmerge.entries, and
# segmerge.merge followed by the split that a user writes without it, for
# the long form, a row per entry (bench/to_frame.py). Each round starts
# Python and imports pandas for every way. Writes bench/BINDINGS.md.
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
    "cli=$top/$venv/bin/python $top/bench/to_frame.py cli $top/build/static/segmerge $tag" \
    "entries=$top/$venv/bin/python $top/bench/to_frame.py entries $top/build/static/segmerge $tag" \
    "split=$top/$venv/bin/python $top/bench/to_frame.py split $top/build/static/segmerge $tag")
done
{
  echo "# segmerge.merge and segmerge.entries, beside the ways without them"
  echo
  echo "Written by \`bench/bindings.sh\` on $(date -u +%Y-%m-%d) at $(git rev-parse --short HEAD):"
  echo "medians of $rounds interleaved rounds, each a new Python that imports pandas, then makes"
  echo "the DataFrame one way or another, with the median of its peak resident memory. The"
  echo "machine is shared: read the ratios. The table: segmerge.merge, and the command line"
  echo "with the documented loader. The long form, a row per entry: segmerge.entries, and"
  echo "segmerge.merge with the split of its clusters (str.split, explode, split at the first"
  echo "\":\") that a user writes without it."
  echo
  /usr/bin/python3 - $dirs <<'PY'
import json, statistics, sys
print("| directory | way | median | peak MB | / merge | per-round / merge |")
print("|---|---|---:|---:|---:|---:|")
for tag in sys.argv[1:]:
    with open(f"bench/data/bindings/{tag}.json") as f:
        results = {x["command"]: x for x in json.load(f)["results"]}
    base = results["binding"]["times"]
    for name, way in (("binding", "segmerge.merge"), ("cli", "command line + loader"),
                      ("entries", "segmerge.entries"), ("split", "segmerge.merge + split")):
        times = results[name]["times"]
        peak = statistics.median(results[name]["rss"]) / 1024
        per = statistics.median(x / y for x, y in zip(times, base))
        print(f"| {tag} | {way} | {statistics.median(times) * 1e3:.0f} ms | {peak:.0f} "
              f"| **{statistics.median(times) / statistics.median(base):.3f}** | {per:.3f} |")
PY
} | tee bench/BINDINGS.md
