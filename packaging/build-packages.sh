#!/usr/bin/env bash
# Builds every release package into build/packages, and checks the Linux
# tarballs before anything ships:
#   segmerge-VERSION-linux-x86_64.tar.gz   fully static, for any x86-64 Linux
#   segmerge-VERSION-linux-aarch64.tar.gz  fully static, for any aarch64 Linux
#   segmerge_VERSION_amd64.deb             an ordinary Debian package
#   segmerge-VERSION-windows-x86_64.zip    segmerge.exe, the README and the licence
#   SHA256SUMS                             the checksums of all four
# The aarch64 and Windows builds are cross-compiled (g++-aarch64-linux-gnu,
# g++-mingw-w64-x86-64-posix); the aarch64 check runs under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build/packages
for preset in package package-static package-aarch64 package-windows; do
  cmake --workflow --preset "$preset" >/dev/null
done
for tarball in build/packages/*-linux-*.tar.gz; do
  packaging/check-static.sh "$tarball"
done
# The checksums a user compares a download with (sha256sum -c, or
# Get-FileHash on Windows).
(cd build/packages && sha256sum -- *.tar.gz *.deb *.zip >SHA256SUMS)
ls -l build/packages/*.tar.gz build/packages/*.deb build/packages/*.zip build/packages/SHA256SUMS
