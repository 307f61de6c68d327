#!/usr/bin/env bash
# The Windows developer kit, as a user gets it: packaging/build-windows-kit.sh
# makes the zip, which is unpacked and checked file by file. Programs linked
# with each 64-bit import library (mingw-w64's .dll.a; Microsoft's .lib, with
# lld-link and no C runtime) and one that loads the DLL at run time frame a
# file under wine byte for byte as the native build does. The 32-bit DLL is
# never run (wine32 would break every wine run on the CI machines): its
# exports, imports, version resource and import libraries are read instead,
# and programs are linked with it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

expect_no_wine32() {
  if dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep "install ok installed" > /dev/null; then
    echo "wine32 is installed: remove it, it breaks every wine run here"; exit 1
  fi
}

expect_no_wine32
need_packages "${base_packages[@]}" googletest python3 wine wine64 clang lld llvm \
  binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-i686 gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
expect_no_wine32
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "native reference outputs"
native_reference_outputs
input=tests/corpus/bmpsuite/g/rgb24.bmp
input_path="$PWD/$input"
expected="$reference/bmpsuite_g_rgb24.bmp"
input_sum=$(sha256sum < "$input")

step "build the kit"
# Without its one argument the script says how to call it, and builds nothing.
if packaging/build-windows-kit.sh > /dev/null 2> "$work/usage.txt"; then
  echo "build-windows-kit.sh ran without OUTDIR"; exit 1
fi
grep -F "usage: packaging/build-windows-kit.sh OUTDIR" "$work/usage.txt"
packaging/build-windows-kit.sh "$work/out"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name="VelmoraBMPFilterFrame-$version-windows-kit"
zips=$(cd "$work/out" && ls)
[ "$zips" = "$name.zip" ] || { echo "expected only $name.zip in the output folder, found: $zips"; exit 1; }
(cd "$work" && cmake -E tar xf "out/$name.zip")
kit="$work/$name"

step "the kit's files"
expected_files="$name/
$name/LICENSE.txt
$name/NOTICES.txt
$name/README.md
$name/VelmoraBMPFilterFrame.def
$name/examples/
$name/examples/frame.c
$name/examples/load.c
$name/include/
$name/include/VelmoraBMPFilterFrame.h
$name/x64/
$name/x64/VelmoraBMPFilterFrame.dll
$name/x64/VelmoraBMPFilterFrame.lib
$name/x64/bmpframe.exe
$name/x64/libVelmoraBMPFilterFrame.dll.a
$name/x86/
$name/x86/VelmoraBMPFilterFrame.dll
$name/x86/VelmoraBMPFilterFrame.lib
$name/x86/libVelmoraBMPFilterFrame.dll.a"
files=$(cmake -E tar tf "$work/out/$name.zip" | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort <<< "$expected_files")" ] ||
  { echo "the zip holds:"; echo "$files"; echo "expected:"; echo "$expected_files"; exit 1; }
while read -r copy original; do
  cmp "$kit/$copy" "$original"
done <<EOF
LICENSE.txt LICENSE
NOTICES.txt packaging/windows/NOTICES.txt
VelmoraBMPFilterFrame.def frame/VelmoraBMPFilterFrame.def
include/VelmoraBMPFilterFrame.h frame/include/VelmoraBMPFilterFrame.h
examples/frame.c packaging/windows/examples/frame.c
examples/load.c packaging/windows/examples/load.c
EOF
head -1 "$kit/README.md" | grep -F "VelmoraBMPFilterFrame $version:" ||
  { echo "the README's title does not name version $version"; exit 1; }
if grep -nE '@[A-Z_]+@' "$kit/README.md"; then echo "the README has a placeholder left"; exit 1; fi
echo "$(wc -l <<< "$files") entries, as expected"

step "exports and imports of the DLLs, and of bmpframe.exe"
# The one export at ordinal 1, and only the system's own DLLs imported: the
# compiler's runtime is linked in.
check_pe() {
  local objdump="$1" file="$2" exports table
  "$objdump" -p "$file" > "$work/objdump.txt"
  grep -E '^\s+DLL Name:' "$work/objdump.txt"
  if grep -E '^\s+DLL Name:' "$work/objdump.txt" | grep -viE 'DLL Name: (KERNEL32|msvcrt)\.dll$'; then
    echo "$file needs more than the system DLLs"; exit 1
  fi
  [[ "$file" == *.dll ]] || return 0
  table=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/objdump.txt")
  echo "$table"
  exports=$(grep -cE '^\s+\[' <<< "$table")
  [ "$exports" -eq 1 ] || { echo "$file: expected one export, found $exports"; exit 1; }
  grep -E '^\s+\[ *0\] BMPFFrame$' <<< "$table" > /dev/null || { echo "$file: BMPFFrame is not exported"; exit 1; }
  grep -E '^Ordinal Base\s+1$' "$work/objdump.txt" > /dev/null || { echo "$file: the ordinal base is not 1"; exit 1; }
}
check_pe x86_64-w64-mingw32-objdump "$kit/x64/VelmoraBMPFilterFrame.dll"
check_pe i686-w64-mingw32-objdump "$kit/x86/VelmoraBMPFilterFrame.dll"
check_pe x86_64-w64-mingw32-objdump "$kit/x64/bmpframe.exe"

step "the README's commands, in the kit's folder"
mapfile -t commands < <(awk '/^```sh/ { block = 1; next } block && /^```/ { block = 0 } block && NF && !/^[[:space:]]*#/' "$kit/README.md")
[ "${#commands[@]}" -ge 3 ] || { echo "expected at least three commands in the README, found ${#commands[@]}"; exit 1; }
for command in "${commands[@]}"; do
  echo "\$ $command"
  (cd "$kit" && bash -euo pipefail -c "$command")
done
# Its excerpt of examples/load.c is the example's own code, line for line.
sed 's/^[[:space:]]*//' "$kit/examples/load.c" > "$work/load-lines.txt"
while read -r line; do
  grep -Fx -- "$line" "$work/load-lines.txt" > /dev/null ||
    { echo "the README's C excerpt has a line examples/load.c lacks: $line"; exit 1; }
done < <(awk '/^```c/ { block = 1; next } block && /^```/ { block = 0 } block && NF' "$kit/README.md")
# The examples compile cleanly for both architectures.
for compiler in x86_64-w64-mingw32-gcc i686-w64-mingw32-gcc; do
  for example in frame load; do
    "$compiler" -municode -std=c11 -Wall -Wextra -Wpedantic -Werror -I "$kit/include" \
      -c "$kit/examples/$example.c" -o "$work/$example.o"
  done
done

step "links with Microsoft's import libraries: clang and lld-link, no C runtime"
# The functions the host calls, by DLL, with the bytes of their arguments:
# 32-bit __stdcall names carry them, and -k leaves them out of the name imported.
host_imports="kernel32 GetStdHandle@4 WriteFile@20 lstrlenA@4 GetCommandLineW@0 LocalFree@4 ExitProcess@4
shell32 CommandLineToArgvW@8"
# Their import libraries, made like the kit's: of short import objects, which
# a /SAFESEH link takes.
system_import_libraries() {
  local arch="$1" machine="$2" decorated="$3" dll functions function
  while read -r dll functions; do
    {
      echo "LIBRARY ${dll^^}.dll"
      echo "EXPORTS"
      for function in $functions; do
        if [ "$decorated" = yes ]; then echo "$function"; else echo "${function%@*}"; fi
      done
    } > "$work/$dll-$arch.def"
    llvm-dlltool -m "$machine" -k -d "$work/$dll-$arch.def" -l "$work/$dll-$arch.lib"
  done <<< "$host_imports"
}
# mingw-w64's headers serve for the kit's header, which needs only stdint.h
# and wchar.h. On x86, lld-link makes a /SAFESEH image by default.
while read -r arch target machine decorated headers program; do
  system_import_libraries "$arch" "$machine" "$decorated"
  clang --target="$target" -fuse-ld=lld -nostdlib -std=c11 -Wall -Wextra -Werror \
    -isystem "/usr/$headers/include" -I "$kit/include" packaging/windows/check/nocrt_host.c \
    "$kit/$arch/VelmoraBMPFilterFrame.lib" "$work/kernel32-$arch.lib" "$work/shell32-$arch.lib" \
    -Wl,-entry:HostMain -Wl,-subsystem:console -o "$kit/$program"
  echo "linked $program"
done <<EOF
x64 x86_64-pc-windows-msvc i386:x86-64 no x86_64-w64-mingw32 nocrt_host.exe
x86 i686-pc-windows-msvc i386 yes i686-w64-mingw32 nocrt_host32.exe
EOF

step "version resources, read from the files"
IFS=. read -r major minor patch tweak <<< "$version"
expected_resource="FILEVERSION $major,$minor,$patch,$tweak
PRODUCTVERSION $major,$minor,$patch,$tweak
VALUE \"FileVersion\", \"$major, $minor, $patch, $tweak\"
VALUE \"ProductVersion\", \"$major, $minor, $patch, $tweak\"
VALUE \"OriginalFilename\", \"VelmoraBMPFilterFrame.DLL\"
VALUE \"InternalName\", \"VelmoraBMPFilterFrame\"
VALUE \"Translation\", 0x0409, 1200"
for dll in "$kit/x64/VelmoraBMPFilterFrame.dll" "$kit/x86/VelmoraBMPFilterFrame.dll"; do
  resource=$(python3 packaging/windows/version_resource.py "$dll")
  echo "$resource"
  while read -r line; do
    grep -Fx "$line" <<< "$resource" > /dev/null || { echo "$dll: no line $line"; exit 1; }
  done <<< "$expected_resource"
done
# What the reader says of files it cannot read: a BMP file, a cut-off PE
# file, and a program without resources.
printf 'MZ\0\0' > "$work/short.exe"
while read -r file message; do
  if python3 packaging/windows/version_resource.py "$file" 2> "$work/error.txt"; then
    echo "version_resource.py read a version from $file"; exit 1
  fi
  grep -F "$message" "$work/error.txt" || { echo "unexpected error:"; cat "$work/error.txt"; exit 1; }
done <<EOF
$input not a PE file
$work/short.exe truncated file
$kit/nocrt_host.exe no resources
EOF

step "the names the import libraries import"
# What a program linked with the import library imports: BMPFFrame by that
# name, undecorated, from VelmoraBMPFilterFrame.dll.
imports_of() {
  "$1" -p "$2" | awk '/DLL Name:/ { dll = $3; next } dll && NF == 0 { dll = "" }
    dll && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print dll, $3 }'
}
while read -r objdump program; do
  found=$(imports_of "$objdump" "$kit/$program" | grep '^VelmoraBMPFilterFrame.dll ' || true)
  echo "$program: $found"
  [ "$found" = "VelmoraBMPFilterFrame.dll BMPFFrame" ] || { echo "$program does not import BMPFFrame alone"; exit 1; }
done <<EOF
x86_64-w64-mingw32-objdump frame.exe
i686-w64-mingw32-objdump frame32.exe
x86_64-w64-mingw32-objdump nocrt_host.exe
i686-w64-mingw32-objdump nocrt_host32.exe
EOF
# And the .lib files themselves: one import each, a C name for the architecture,
# imported by its undecorated name ("noprefix" drops the 32-bit underscore).
while read -r arch name_type pointer function; do
  listing=$(llvm-readobj "$kit/$arch/VelmoraBMPFilterFrame.lib" | grep -E '^(Name type|Symbol):')
  echo "$arch: $(tr '\n' ' ' <<< "$listing")"
  [ "$listing" = "$(printf 'Name type: %s\nSymbol: %s\nSymbol: %s' "$name_type" "$pointer" "$function")" ] ||
    { echo "$arch/VelmoraBMPFilterFrame.lib does not import BMPFFrame as expected"; exit 1; }
done <<EOF
x64 name __imp_BMPFFrame BMPFFrame
x86 noprefix __imp__BMPFFrame _BMPFFrame
EOF

step "the 64-bit programs under wine"
[ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1
run="$work/run"
mkdir -p "$run"
cp "$kit/x64/VelmoraBMPFilterFrame.dll" "$kit/x64/bmpframe.exe" "$kit/frame.exe" "$kit/load.exe" \
  "$kit/nocrt_host.exe" "$run/"
absent="$work/no-such-file.bmp"
# Each program, on the corpus file and on a missing one: what it prints, its
# exit status, and its output (none for the missing file).
while read -r program source printed status; do
  output="$run/$program-$(basename "$source")"
  set +e
  said=$(cd "$run" && wine "$program" "$source" "$output" 2> "$work/stderr.txt" | tr -d '\r')
  got=$?
  set -e
  echo "$program $(basename "$source"): status $got, \"$said\""
  if [ "$got" -ne "$status" ] || [ "$said" != "$printed" ]; then
    echo "expected status $status and \"$printed\""; cat "$work/stderr.txt"; exit 1
  fi
  if [ "$source" = "$absent" ]; then
    [ ! -e "$output" ] || { echo "$program wrote $output for a missing input"; exit 1; }
  else
    cmp "$expected" "$output"
  fi
done <<EOF
frame.exe $input_path BMPFFrameFramed 0
frame.exe $absent BMPFFrameLoadFailed 1
load.exe $input_path BMPFFrameFramed 0
load.exe $absent BMPFFrameLoadFailed 1
nocrt_host.exe $input_path BMPFFrameFramed 0
nocrt_host.exe $absent BMPFFrameLoadFailed 1
EOF
said=$(cd "$run" && wine bmpframe.exe --version | tr -d '\r')
[ "$said" = "bmpframe $version" ] || { echo "bmpframe.exe --version says \"$said\""; exit 1; }
(cd "$run" && wine bmpframe.exe "$input_path" "$run/bmpframe-rgb24.bmp")
cmp "$expected" "$run/bmpframe-rgb24.bmp"
echo "frame.exe, load.exe, nocrt_host.exe and bmpframe.exe framed $input as the native build does"

[ "$(sha256sum < "$input")" = "$input_sum" ] || { echo "$input changed"; exit 1; }
expect_no_wine32
