#!/usr/bin/env bash
# Builds every package a second time from the same commit, as someone else
# would: in a fresh clone in another folder, with another umask and time
# zone, some seconds later; and compares the checksums with those of the
# build in build/packages. On a difference, diffoscope shows where the
# packages differ.
#
#   packaging/build-packages.sh && packaging/check-reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
first=$PWD/build/packages
[ -f "$first/SHA256SUMS" ] || { echo "build the packages first: packaging/build-packages.sh" >&2; exit 1; }
other=$(mktemp -d /tmp/segmerge-rebuild.XXXXXX)
trap 'rm -rf "$other"' EXIT
git clone -q --no-hardlinks . "$other/src"
git -C "$other/src" checkout -q "$(git rev-parse HEAD)"
sleep 3
(
  cd "$other/src"
  umask 0002
  export TZ=Pacific/Kiritimati
  packaging/build-packages.sh >/dev/null
)
second=$other/src/build/packages
index() { # the container image's index digest, which a registry shows
  skopeo inspect --raw "oci-archive:$(echo "$1"/*-oci.tar)" | sha256sum | cut -d' ' -f1
}
echo "container image index: first build sha256:$(index "$first"), second sha256:$(index "$second")"
if cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  echo "the second build, in $other, gives the same packages:"
  cat "$second/SHA256SUMS"
  exit 0
fi
echo "the packages differ between the two builds:" >&2
diff "$first/SHA256SUMS" "$second/SHA256SUMS" >&2 || true
while read -r _ name; do
  cmp -s "$first/$name" "$second/$name" || diffoscope "$first/$name" "$second/$name" >&2 || true
done <"$first/SHA256SUMS"
exit 1
