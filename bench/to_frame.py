#!/usr/bin/env python3
"""One way from a folder of SEG files to a pandas DataFrame, for
bench/bindings.sh to time: `binding` calls segmerge.merge; `cli` runs the
command line into a file and loads it with the loader that
docs/seg-files.md gives; `entries` calls segmerge.entries, the table with a
row per entry; `split` calls segmerge.merge and splits its clusters into
that long form as a user writes it without entries.

    to_frame.py binding|cli|entries|split SEGMERGE FOLDER
"""
import os
import subprocess
import sys
import tempfile

import pandas  # noqa: F401  imported by both ways alike, before either starts

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from loaders_agree import code_block  # noqa: E402

way, binary, folder = sys.argv[1:4]
if way == "binding":
    import segmerge
    table = segmerge.merge(folder)
elif way == "entries":
    import segmerge
    table = segmerge.entries(folder)
elif way == "split":
    import segmerge
    table = segmerge.merge(folder)
    table = table.assign(entry=table["clusters"].str.split("|")).explode("entry")
    parts = table["entry"].str.split(":", n=1, expand=True)
    table = pandas.DataFrame({"gene": table["gene"].to_numpy(), "label": parts[0].to_numpy(),
                              "cluster": parts[1].to_numpy()})
else:
    with open(os.path.join(os.path.dirname(__file__), "..", "docs", "seg-files.md")) as f:
        page = f.read()
    scope = {}
    exec(code_block(page, "python", "def load_table").replace('table = load_table("table.tsv")', ""),
         scope)
    with tempfile.NamedTemporaryFile(suffix=".tsv") as out:
        subprocess.run([binary, folder], stdout=out, check=True)
        table = scope["load_table"](out.name)
if len(table) == 0:
    sys.exit("no rows")
