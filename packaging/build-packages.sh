#!/usr/bin/env bash
# Builds every release package into build/packages, and checks the Linux
# tarballs before anything ships:
#   segmerge-VERSION-linux-x86_64.tar.gz   static PIE, for any x86-64 Linux
#   segmerge-VERSION-linux-aarch64.tar.gz  static PIE, for any aarch64 Linux
#   segmerge_VERSION_amd64.deb             an ordinary Debian package
#   segmerge-VERSION-windows-x86_64.zip    segmerge.exe, the README, docs/, the example and the licence
#   segmerge-VERSION-oci.tar               a container image for linux/amd64 and
#                                          linux/arm64 (packaging/build-image.py)
#   SHA256SUMS                             the checksums of all five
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
rm -rf "$out"
for preset in package package-static package-aarch64 package-windows; do
  cmake --workflow --preset "$preset" >/dev/null
done

# CPack stamps the files' times but not who owns them, nor the gzip header's
# time: each tarball is packed again, sorted, owned by root, stamped with
# SOURCE_DATE_EPOCH, and compressed without a name or time.
for tarball in "$out"/*-linux-*.tar.gz; do
  tree=$(mktemp -d)
  tar -xzf "$tarball" -C "$tree"
  (cd "$tree" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -cf - -- *) | gzip -9n >"$tarball"
  rm -rf "$tree"
done
# The zip's members: times, order and the extra fields that hold owners.
strip-nondeterminism --timestamp "$SOURCE_DATE_EPOCH" "$out"/*.zip

for tarball in "$out"/*-linux-*.tar.gz; do
  packaging/check-static.sh "$tarball"
done
# The container image, around the checked tarballs' binaries.
version=$(sed -n 's/^project(segmerge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packaging/build-image.py "$version"
# The checksums a user compares a download with (sha256sum -c, or
# Get-FileHash on Windows).
(cd "$out" && sha256sum -- *.tar.gz *.deb *.zip *-oci.tar >SHA256SUMS)
ls -l "$out"/*.tar.gz "$out"/*.deb "$out"/*.zip "$out"/*-oci.tar "$out"/SHA256SUMS
