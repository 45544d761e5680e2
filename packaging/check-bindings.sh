#!/usr/bin/env bash
# Installs the release's Python and R packages as a user does, each from the
# package file alone, in a place of its own away from these sources, and
# runs the README's example through each: the wheel into a clean virtual
# environment; the Python source package into one that sees the Python's own
# pybind11, which builds it; the R source package into a library of its own.
# Each must give the example's table, byte for byte.
#
#   packaging/check-bindings.sh VERSION   # build-packages.sh runs it at its end
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$top/build/packages
version=${1:?usage: packaging/check-bindings.sh VERSION}
want=$top/examples/liver-run.expected.tsv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/liver-run "$work/"
cd "$work"

# The README's example through segmerge.columns, which needs no pandas.
example='import segmerge, sys; sys.stdout.buffer.write(segmerge.tsv(segmerge.columns("liver-run")))'

/usr/bin/python3 -m venv wheel-env
wheel-env/bin/python -m pip install -q --no-index --no-deps "$out"/segmerge-*.whl
wheel-env/bin/python -c "$example" | cmp - "$want"
echo "$(basename "$out"/segmerge-*.whl): installed alone into a clean venv, gave the example's table"

/usr/bin/python3 -m venv --system-site-packages sdist-env
# Named by its version alone: the Linux tarballs' names begin the same way.
sdist=$out/segmerge-$version.tar.gz
sdist-env/bin/python -m pip install -q --no-index --no-deps --no-build-isolation "$sdist"
sdist-env/bin/python -c "$example" | cmp - "$want"
echo "$(basename "$sdist"): built and installed into a venv, gave the example's table"

mkdir rlib
rpackage=$out/segmerge_$version.tar.gz
R CMD INSTALL --library=rlib "$rpackage" >install.log 2>&1 || { cat install.log; exit 1; }
R_LIBS=rlib Rscript -e '
  t <- segmerge::merge_segs("liver-run")
  rows <- paste(t$gene, t$clusterDist, t$clusters, sep = "\t")
  writeBin(charToRaw(paste0(c("gene\tclusterDist\tclusters", rows), "\n", collapse = "")),
           "r-table.tsv")'
cmp r-table.tsv "$want"
echo "$(basename "$rpackage"): installed alone into an R library, gave the example's table"
