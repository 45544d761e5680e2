#!/usr/bin/env bash
# Checks a Linux .tar.gz before it is shipped: its segmerge must be a static
# PIE (an ELF of type DYN, so that it is loaded at a random address, with no
# interpreter and no NEEDED library, so no glibc version to ask for), and must
# give the bundled example's documented table from an empty root, where no
# library of this machine could help it. A binary for another processor is
# run under qemu-user instead, outside any root.
#
#   packaging/check-static.sh build/packages/segmerge-1.0.0-linux-x86_64.tar.gz
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tar -xzf "$tarball" -C "$work"
bin=$(echo "$work"/*/bin/segmerge)
[ -x "$bin" ] || { echo "$tarball holds no bin/segmerge" >&2; exit 1; }
echo "$(basename "$tarball"): $(file -b "$bin")"

type=$(readelf -h "$bin" | sed -n 's/^ *Type: *//p')
interp=$(readelf -l "$bin" | grep -c INTERP || true)
needed=$(readelf -d "$bin" | grep NEEDED || true)
if [[ $type != DYN* ]] || ((interp > 0)) || [ -n "$needed" ]; then
  echo "$bin is not a static PIE: type $type, $interp interpreter, needs: $needed" >&2
  exit 1
fi
echo "readelf: type $type, no interpreter, no NEEDED library"

machine=$(readelf -h "$bin" | sed -n 's/^ *Machine: *//p')
want=examples/liver-run.expected.tsv
got=$work/got.tsv
case $machine in
  *X86-64*)
    # An empty root: the binary and the example, nothing else; not even /dev.
    root=$work/root
    mkdir "$root"
    cp "$bin" "$root/segmerge"
    cp -r examples/liver-run "$root/liver-run"
    if [ "$(id -u)" = 0 ]; then
      chroot "$root" /segmerge liver-run >"$got"
    else
      unshare --map-root-user chroot "$root" /segmerge liver-run >"$got"
    fi
    where="in an empty root"
    ;;
  *AArch64*)
    qemu-aarch64 "$bin" examples/liver-run >"$got"
    where="under qemu-aarch64"
    ;;
  *)
    echo "no way to run a $machine binary here" >&2
    exit 1
    ;;
esac
if ! cmp "$want" "$got"; then
  echo "$bin $where does not give $want" >&2
  exit 1
fi
echo "the bundled example $where gives $want byte for byte"
