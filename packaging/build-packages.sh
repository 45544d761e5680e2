#!/usr/bin/env bash
# Builds every release package into build/packages: a .tar.gz and a .deb for
# Linux, and a .zip with segmerge.exe, the README and the licence for 64-bit
# Windows (cross-compiled with MinGW-w64).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset package
cmake --workflow --preset package-windows
ls -l build/packages/*.tar.gz build/packages/*.deb build/packages/*.zip
