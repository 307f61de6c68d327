#!/usr/bin/env bash
# The Debian packages as a user gets them: packaging/build-debian.sh builds
# them and the tarball, lintian finds no error in them, apt-get installs them
# on this machine, a C host built against /usr (find_package and pkg-config)
# frames a corpus file to the bytes the installed bmpframe writes, the manual
# page renders, the bash completion offers every option of --help; then
# apt-get purge leaves nothing of them behind. The machine is left as it was
# found, also when a step fails: a trap purges what this check installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

need_packages "${base_packages[@]}" dpkg-dev file gzip lintian man-db bash-completion

packages=(libvelmorabmpfilterframe1 libvelmorabmpfilterframe-dev bmpframe)
# One run of this check at a time on a machine: a second one (another
# checkout's CI) waits, instead of taking the first one's packages for
# leftovers and purging them.
exec 9> /var/lock/velmora-ci-85-debian-packages.lock
flock 9
input=tests/corpus/bmpsuite/g/rgb24.bmp
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)
# Marks the packages as installed by this check, for a run that was killed
# before its trap could purge them (kill -9, a power cut).
marker=/var/lib/velmora-ci-85-debian-packages.installed

installed_state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
any_installed() {
  local package
  for package in "${packages[@]}"; do
    [ "$(installed_state "$package")" = not-installed ] || return 0
  done
  return 1
}
purge_packages() {
  "${apt[@]}" purge "${packages[@]}" > /dev/null
}

step "packages already on this machine"
if any_installed; then
  if [ -e "$marker" ]; then
    echo "left installed by an interrupted run of this check: purging them"
    purge_packages
    rm -f "$marker"
  else
    for package in "${packages[@]}"; do echo "$package: $(installed_state "$package")"; done
    echo "these packages were installed by someone else; this check would replace them."
    echo "purge them first: apt-get purge ${packages[*]}"
    exit 1
  fi
fi
echo "none"
work=$(mktemp -d)
chmod 755 "$work"  # apt reads the .deb files as its own unprivileged user
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -e "$marker" ]; then
    echo "purging the packages this check installed"
    purge_packages || status=1
    rm -f "$marker"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step "build the packages (packaging/build-debian.sh)"
out="$work/out"
packaging/build-debian.sh "$out"
debs=()
for package in "${packages[@]}"; do
  found=("$out/${package}"_*.deb)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "no single $package .deb in $out"; ls -l "$out"; exit 1; }
  debs+=("${found[0]}")
done
tarballs=("$out"/*.tar.gz)
[ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || { echo "no single .tar.gz in $out"; exit 1; }
ls -l "$out"

step "lintian (fails on an error)"
lintian_status=0
lintian --fail-on error --display-level '>=info' --show-overrides "${debs[@]}" > "$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || { echo "lintian reports an error (status $lintian_status)"; exit 1; }
echo "no lintian error"

step "what each package holds"
field() { dpkg-deb -f "$1" "$2"; }
version=$(field "${debs[0]}" Version)
for deb in "${debs[@]}"; do
  [ "$(field "$deb" Version)" = "$version" ] || { echo "$deb: version $(field "$deb" Version), not $version"; exit 1; }
  echo "$(field "$deb" Package) $(field "$deb" Version): Depends: $(field "$deb" Depends)"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect_files() {  # DEB PATH...: each PATH (below /) is in DEB
  local deb="$1" listing path
  shift
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||')
  for path in "$@"; do
    grep -qxF "$path" <<< "$listing" || { echo "$(basename "$deb") lacks $path"; exit 1; }
  done
}
lib=/usr/lib/$multiarch
expect_files "${debs[0]}" "$lib/libVelmoraBMPFilterFrame.so.$version" "$lib/libVelmoraBMPFilterFrame.so.1" \
  /usr/share/doc/libvelmorabmpfilterframe1/copyright
expect_files "${debs[1]}" /usr/include/VelmoraBMPFilterFrame.h "$lib/libVelmoraBMPFilterFrame.so" \
  "$lib/cmake/VelmoraBMPFilterFrame/VelmoraBMPFilterFrameConfig.cmake" "$lib/pkgconfig/VelmoraBMPFilterFrame.pc" \
  /usr/share/doc/libvelmorabmpfilterframe-dev/copyright
expect_files "${debs[2]}" /usr/bin/bmpframe /usr/share/man/man1/bmpframe.1.gz \
  /usr/share/bash-completion/completions/bmpframe /usr/share/doc/bmpframe/copyright
field "${debs[1]}" Depends | grep -F "libvelmorabmpfilterframe1 (= $version)" > /dev/null ||
  { echo "the -dev package does not depend on libvelmorabmpfilterframe1 (= $version)"; exit 1; }
for deb in "${debs[0]}" "${debs[2]}"; do
  field "$deb" Depends | grep 'libc6 (>=' > /dev/null || { echo "$(basename "$deb"): no computed dependency on libc6"; exit 1; }
done
dpkg-deb --fsys-tarfile "${debs[2]}" | tar -xO ./usr/share/doc/bmpframe/copyright |
  grep -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' > /dev/null ||
  { echo "the copyright file is not in the machine-readable format"; exit 1; }
# The tarball holds the whole install: every file of the packages below the
# prefix (less the Debian ones: their doc folders and lintian overrides), and
# the licence.
tarball_files=$(tar -tzf "${tarballs[0]}" | grep -v '/$' | cut -d/ -f2- | sort)
deb_files=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | grep -v '^d' | awk '{ print $6 }' |
  sed 's|^\./usr/||' | grep -Ev '^share/(doc|lintian)/' | sort)
expected=$(printf '%s\n' "$deb_files" share/doc/VelmoraBMPFilterFrame/LICENSE | sort)
if [ "$tarball_files" != "$expected" ]; then
  echo "the tarball does not hold what the packages hold:"
  diff <(echo "$expected") <(echo "$tarball_files") || true
  exit 1
fi
echo "the tarball holds the $(wc -l <<< "$tarball_files") files of the install"

step "apt-get install the packages"
# The install adds these three packages and nothing else (their dependencies
# are on every machine that builds them), so that the purge restores the machine.
"${apt[@]}" install --simulate --no-install-recommends "${debs[@]}" > "$work/simulated"
adds=$(awk '$1 == "Inst" { print $2 }' "$work/simulated" | sort | tr '\n' ' ')
[ "$adds" = "$(printf '%s\n' "${packages[@]}" | sort | tr '\n' ' ')" ] ||
  { echo "apt-get would install more than the three packages:"; cat "$work/simulated"; exit 1; }
# Every package on the machine and its version, to compare with after the purge.
package_list() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Status}\n' | sort; }
package_list > "$work/packages-before"
touch "$marker"
"${apt[@]}" install --no-install-recommends "${debs[@]}"
for package in "${packages[@]}"; do
  [ "$(installed_state "$package")" = installed ] || { echo "$package is not installed"; exit 1; }
done
[ "$(command -v bmpframe)" = /usr/bin/bmpframe ] || { echo "bmpframe is not /usr/bin/bmpframe"; exit 1; }
[ "$(bmpframe --version)" = "bmpframe $version" ] || { echo "bmpframe --version: $(bmpframe --version)"; exit 1; }
# Every file the packages installed, to look for after the purge.
installed_files=$(dpkg -L "${packages[@]}" | sort -u)

step "a host built against /usr frames as the installed bmpframe does"
input_sum=$(sha256sum < "$input")
cmake -S tests/install -B "$work/host-build" > /dev/null
cmake --build "$work/host-build" > /dev/null
"$work/host-build/host" "$input" "$work/by-package.bmp"
cc tests/install/host.c -o "$work/host-pkg-config" $(pkg-config --cflags --libs VelmoraBMPFilterFrame)
"$work/host-pkg-config" "$input" "$work/by-pkg-config.bmp"
# Each loads the installed library (/lib is /usr/lib on a merged /usr).
installed_library=$(readlink -f "$lib/libVelmoraBMPFilterFrame.so.1")
for host in "$work/host-build/host" "$work/host-pkg-config"; do
  loaded=$(ldd "$host" | awk '$1 == "libVelmoraBMPFilterFrame.so.1" { print $3 }')
  [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$installed_library" ] ||
    { echo "$host does not load $installed_library:"; ldd "$host"; exit 1; }
done
bmpframe "$input" "$work/by-tool.bmp"
cmp "$work/by-package.bmp" "$work/by-tool.bmp"
cmp "$work/by-pkg-config.bmp" "$work/by-tool.bmp"
[ "$(sha256sum < "$input")" = "$input_sum" ] || { echo "$input was changed"; exit 1; }
echo "find_package host, pkg-config host and bmpframe wrote the same $(stat -c %s "$work/by-tool.bmp") bytes; the input is unchanged"

step "man bmpframe"
[ "$(man -w bmpframe)" = /usr/share/man/man1/bmpframe.1.gz ] || { echo "man finds $(man -w bmpframe)"; exit 1; }
gzip -t /usr/share/man/man1/bmpframe.1.gz
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man bmpframe 2> "$work/man-warnings")
[ ! -s "$work/man-warnings" ] || { echo "man warned:"; cat "$work/man-warnings"; exit 1; }
grep -q '^NAME' <<< "$page" || { echo "no NAME section"; exit 1; }
grep -q 'bmpframe - blacken' <<< "$page" || { echo "no name line"; exit 1; }
grep -q '^EXIT STATUS' <<< "$page" || { echo "no EXIT STATUS section"; exit 1; }
# Every option --help names is described.
mapfile -t options < <(bmpframe --help | grep -oE '^ +(-[a-z0-9], )?--[a-z-]*' | tr -d ' ,' | sed -E 's/^(-[a-z0-9])(--)/\1\n\2/' | grep .)
[ ${#options[@]} -ge 20 ] || { echo "read only ${#options[@]} options from --help"; exit 1; }
for option in "${options[@]}"; do
  grep -qE -- "(^|[ ,])$option([ ,=]|\$)" <<< "$page" || { echo "the manual page lacks $option"; exit 1; }
done
echo "the page renders, with all ${#options[@]} options of --help"

step "bash completion"
COMPLETION_OPTIONS="${options[*]}" INPUT_PREFIX="${input%??????}" bash -c '
  source /usr/share/bash-completion/bash_completion
  source /usr/share/bash-completion/completions/bmpframe
  complete -p bmpframe | grep _bmpframe > /dev/null || { echo "no completion for bmpframe"; exit 1; }
  complete_words() {
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
    _bmpframe bmpframe "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  }
  offered=$(complete_words bmpframe --)
  for option in --output-dir --strict; do
    grep -qx -- "$option" <<< "$offered" || { echo "bmpframe -- does not offer $option"; exit 1; }
  done
  offered=$(complete_words bmpframe -)
  for option in $COMPLETION_OPTIONS; do
    grep -qx -- "$option" <<< "$offered" || { echo "bmpframe - does not offer $option"; exit 1; }
  done
  complete_words bmpframe "$INPUT_PREFIX" | grep -x tests/corpus/bmpsuite/g/rgb24.bmp > /dev/null ||
    { echo "the completion does not offer the input file"; exit 1; }
  complete_words bmpframe -o tests/corpus/bmpsuite/ | grep -x tests/corpus/bmpsuite/g > /dev/null ||
    { echo "-o does not offer folders"; exit 1; }
  echo "offers all options of --help, file names and folders"
'

step "apt-get purge leaves nothing"
purge_packages
rm -f "$marker"
for package in "${packages[@]}"; do
  [ "$(installed_state "$package")" = not-installed ] || { echo "$package: $(installed_state "$package")"; exit 1; }
  if dpkg -L "$package" > /dev/null 2>&1; then echo "dpkg -L $package still lists files"; exit 1; fi
  # Absent: not listed, or listed as not installed (un, pn).
  if dpkg -l "$package" 2>/dev/null | grep -E "^[a-z][^n]. +$package[: ]" > /dev/null; then
    dpkg -l "$package"; echo "dpkg -l lists $package as present"; exit 1
  fi
done
left=0
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done <<< "$installed_files"
# The folders that were the packages' own.
for folder in /usr/share/doc/{libvelmorabmpfilterframe1,libvelmorabmpfilterframe-dev,bmpframe} \
  "$lib/cmake/VelmoraBMPFilterFrame"; do
  [ ! -e "$folder" ] || { echo "left behind: $folder"; left=1; }
done
[ "$left" -eq 0 ] || exit 1
# The purge took nothing else away and changed no other package.
changed=$(comm -23 "$work/packages-before" <(package_list))
[ -z "$changed" ] || { echo "changed or removed since the install:"; echo "$changed"; exit 1; }
echo "purged: no package, file or folder of theirs is left, and every other package is as before"
