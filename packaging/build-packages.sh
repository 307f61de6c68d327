#!/usr/bin/env bash
# Makes every release package into one folder: the Debian packages and the
# .tar.gz of the whole install (packaging/build-debian.sh), then the Windows
# developer kit, 64- and 32-bit (packaging/build-windows-kit.sh).
#   packaging/build-packages.sh [OUTDIR]   (default: build/packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/packages}")
mkdir -p "$out"
"$root/packaging/build-debian.sh" "$out"
"$root/packaging/build-windows-kit.sh" "$out"
echo "packages in $out:"
ls -1 "$out"
