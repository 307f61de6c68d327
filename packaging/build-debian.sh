#!/usr/bin/env bash
# packaging/build-debian.sh OUTDIR: builds the Debian packages
# (libvelmorabmpfilterframe1, libvelmorabmpfilterframe-dev, bmpframe) and a
# tarball of the whole install, and leaves them in OUTDIR.
#
# A release build of its own in build/packages-debian, installed under /usr,
# with Debian's hardening flags (dpkg-buildflags); then cpack (cmake/Packaging.cmake).
# Needs cmake, g++, make, dpkg-dev (dpkg-shlibdeps, dpkg-buildflags), file and gzip.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
outdir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build="$source_dir/build/packages-debian"

# The manual page's and the changelog's date: the last commit's, so that the
# same commit gives the same files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# The flags Debian builds its packages with: hardening (stack protector,
# fortified functions, read-only relocations, immediate binding) and -g for
# the symbols, which cpack strips. Release's -O3 comes after their -O2 and wins.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# A fresh configuration each time: a cached prefix or flag of an earlier run
# must not reach the packages.
rm -f "$build/CMakeCache.txt"
cmake -S "$source_dir" -B "$build" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORA_TEST=OFF -DVELMORA_BENCH=OFF -DVELMORA_INSTALL=ON \
  "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
cmake --build "$build" -j "$(nproc)"

# cpack writes into its own folder; only the packages are handed on.
rm -rf "$build/packages"
(cd "$build" && cpack -B "$build/packages")
shopt -s nullglob
packages=("$build"/packages/*.deb "$build"/packages/*.tar.gz)
if [ ${#packages[@]} -eq 0 ]; then
  echo "cpack made no package" >&2
  exit 1
fi
cp "${packages[@]}" "$outdir"/
for package in "${packages[@]}"; do echo "$outdir/$(basename "$package")"; done
