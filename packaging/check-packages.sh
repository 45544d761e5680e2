#!/usr/bin/env bash
# Checks the built packages as Debian and Windows would judge them:
#   - lintian finds no error and no warning in the .deb;
#   - its segmerge has the hardening of Debian's hardening=+all
#     (hardening-check, from devscripts);
#   - it installs and removes with the commands of docs/install.md (as root);
#   - segmerge.exe is loaded at a random address (DYNAMIC_BASE,
#     HIGH_ENTROPY_VA) with no code run from data pages (NX_COMPAT).
# The tarballs' static PIE binaries are checked as they are built.
#
#   packaging/build-packages.sh && packaging/check-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deb=$(echo "$out"/*.deb)
# Informational tags are listed, not failed on.
lintian --display-info --fail-on error,warning "$deb"
echo "lintian: no error and no warning in $(basename "$deb")"

dpkg-deb -x "$deb" "$work/deb"
# Two checks are left out, each for a reason of this system, not of segmerge
# (docs/install.md says the same):
#   control flow protection: segmerge is compiled with -fcf-protection, but
#     Debian 12's C start files carry no IBT or SHSTK mark, so the linker
#     drops it from every program linked here (/bin/ls too);
#   fortified functions: segmerge is compiled with _FORTIFY_SOURCE, but none
#     of its calls has a size to check that the compiler could not prove in
#     bounds already, so no checked variant is ever called.
# Stack clash protection is compiled in, and reported "unknown": its probes
# stand only in functions whose frames reach a page, and there are none.
hardening-check --nocfprotection --nofortify "$work/deb/usr/bin/segmerge"

# The commands of docs/install.md install the .deb and remove it again, where
# this is run as root (as in CI): the installed program must give the bundled
# example's table, and nothing of it may stay.
name=$(basename "$deb")
for command in "sudo apt install ./$name" "sudo apt remove segmerge"; do
  grep -qF -- "$command" docs/install.md || { echo "docs/install.md lacks: $command" >&2; exit 1; }
done
if [ "$(id -u)" = 0 ]; then
  (cd "$out" && DEBIAN_FRONTEND=noninteractive apt install -y -qq "./$name")
  (cd examples && /usr/bin/segmerge liver-run) | cmp - examples/liver-run.expected.tsv
  DEBIAN_FRONTEND=noninteractive apt remove -y -qq segmerge
  if [ -e /usr/bin/segmerge ] || dpkg -s segmerge >/dev/null 2>&1; then
    echo "segmerge is still installed after apt remove" >&2
    exit 1
  fi
  echo "$name: installed with apt, gave the example's table, removed"
else
  echo "not root: the .deb is not installed"
fi

unzip -q "$out"/*-windows-*.zip segmerge.exe -d "$work/zip"
flags=$(x86_64-w64-mingw32-objdump -p "$work/zip/segmerge.exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$flag" <<<"$flags" || { echo "segmerge.exe lacks $flag" >&2; exit 1; }
done
echo "segmerge.exe: DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT"
