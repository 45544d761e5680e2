#!/usr/bin/env bash
# Builds every release package into build/packages, and checks the Linux
# tarballs before anything ships:
#   segmerge-VERSION-linux-x86_64.tar.gz   static PIE, for any x86-64 Linux
#   segmerge-VERSION-linux-aarch64.tar.gz  static PIE, for any aarch64 Linux
#   segmerge_VERSION_amd64.deb             an ordinary Debian package
#   segmerge-VERSION-windows-x86_64.zip    segmerge.exe, the README, docs/, the example and the licence
#   segmerge-VERSION-oci.tar               a container image for linux/amd64 and
#                                          linux/arm64 (packaging/build-image.py)
#   segmerge_VERSION.tar.gz                the R package's source (R CMD build r)
#   segmerge-VERSION.tar.gz                the Python module's source
#   segmerge-VERSION-cpXY-*.whl            the Python module, built for this
#                                          machine's Python
#   SHA256SUMS                             the checksums of all eight
# The bindings' packages are checked as a user installs them, from the
# package alone (packaging/check-bindings.sh).
# The aarch64 and Windows builds are cross-compiled (g++-aarch64-linux-gnu,
# g++-mingw-w64-x86-64-posix); the aarch64 check runs under qemu-user.
#
# The packages are reproducible: built from the same commit, in any folder,
# at any time, with any umask or time zone, they are the same bytes. Every
# time stamp in them is SOURCE_DATE_EPOCH, the commit's time unless it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
# What CPack copies from the build tree, and the .deb's own members, carry
# the rights they were made with.
umask 0022
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || {
    echo "not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
out=build/packages
version=$(sed -n 's/^project(segmerge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf "$out"
for preset in package package-static package-aarch64 package-windows; do
  cmake --workflow --preset "$preset" >/dev/null
done

# The bindings' packages. R's is made from r/ once its configure has copied
# the library beside the binding; Python's from a build folder of its own
# made afresh, without the checked build that CI's bindings step makes.
(cd r && ./configure >/dev/null)
(cd "$out" && R CMD build ../../r >/dev/null)
rm -rf build/python
(
  unset SEGMERGE_CHECKED
  /usr/bin/python3 setup.py -q sdist -d "$out" 2>/dev/null
  /usr/bin/python3 -m pip wheel -q --no-build-isolation --no-deps --no-index -w "$out" .
)

# Packs the tarball $1 again: sorted, owned by root, stamped with
# SOURCE_DATE_EPOCH, and compressed without a name or time. CPack, R and
# setuptools stamp the files' times, or not, but never who owns them, nor
# the gzip header's time. A second word is a sed script for the files that
# record when and by whom they were packed.
repack() {
  local tree
  tree=$(mktemp -d)
  tar -xzf "$1" -C "$tree"
  if [ -n "${2:-}" ]; then
    find "$tree" -name DESCRIPTION -exec sed -i "$2" {} +
  fi
  (cd "$tree" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -cf - -- *) | gzip -9n >"$1"
  rm -rf "$tree"
}
for tarball in "$out"/*-linux-*.tar.gz "$out/segmerge-$version.tar.gz"; do
  repack "$tarball"
done
packed=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
repack "$out/segmerge_$version.tar.gz" "s/^Packaged: .*/Packaged: $packed UTC; segmerge/"
# The zip's members: times, order and the extra fields that hold owners.
strip-nondeterminism --timestamp "$SOURCE_DATE_EPOCH" "$out"/*.zip

for tarball in "$out"/*-linux-*.tar.gz; do
  packaging/check-static.sh "$tarball"
done
# The container image, around the checked tarballs' binaries.
packaging/build-image.py "$version"
# The checksums a user compares a download with (sha256sum -c, or
# Get-FileHash on Windows).
(cd "$out" && sha256sum -- *.tar.gz *.deb *.zip *-oci.tar *.whl >SHA256SUMS)
ls -l "$out"/*.tar.gz "$out"/*.deb "$out"/*.zip "$out"/*-oci.tar "$out"/*.whl "$out"/SHA256SUMS
packaging/check-bindings.sh "$version"
