#!/usr/bin/env bash
# Builds the Windows developer kit into OUTDIR as one zip,
# VelmoraBMPFilterFrame-VERSION-windows-kit.zip: the DLL for 64-bit and for
# 32-bit Windows (presets windows and windows-x86, in build/windows and
# build/windows-x86), their import libraries for GNU and Microsoft toolchains,
# bmpframe.exe, the header, the .def, the licence, the notices and a README.
# packaging/windows/Kit.cmake says how the zip is laid out.
set -euo pipefail

usage() {
  echo "usage: $0 OUTDIR"
  echo "Builds the Windows developer kit and writes its zip into OUTDIR."
}
if [ $# -eq 1 ] && { [ "$1" = "-h" ] || [ "$1" = "--help" ]; }; then
  usage
  exit 0
fi
if [ $# -ne 1 ]; then
  usage >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

# The Debian packages that provide the tools, named in the error.
declare -A tool_packages=(
  [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64-posix
  [x86_64-w64-mingw32-windres]=binutils-mingw-w64-x86-64
  [i686-w64-mingw32-g++-posix]=g++-mingw-w64-i686-posix
  [i686-w64-mingw32-windres]=binutils-mingw-w64-i686
  [llvm-dlltool]=llvm
)
missing=()
for tool in "${!tool_packages[@]}"; do
  command -v "$tool" > /dev/null || missing+=("${tool_packages[$tool]}")
done
# The windows preset also configures the host test, built from GoogleTest's sources.
[ -d /usr/src/googletest ] || missing+=(googletest)
if [ ${#missing[@]} -ne 0 ]; then
  echo "$0: tools are missing; install the Debian packages: ${missing[*]}" >&2
  exit 1
fi

# The 64-bit build also makes bmpframe.exe; the 32-bit one only the DLL.
cmake --preset windows > /dev/null
cmake --build --preset windows --target VelmoraBMPFilterFrame bmpframe
cmake --preset windows-x86 > /dev/null
cmake --build --preset windows-x86 --target VelmoraBMPFilterFrame

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -DX64_BUILD="$PWD/build/windows" -DX86_BUILD="$PWD/build/windows-x86" \
  -DWORK_DIR="$work" -DOUTPUT_DIR="$out" -P packaging/windows/Kit.cmake
