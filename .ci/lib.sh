# Shared by .ci/run and the checks in .ci/checks.

# What the README's Quick start needs, and so every check that builds natively.
base_packages=(cmake make g++ libgtest-dev pkgconf)

# Installs the Debian packages that are missing; updates the lists once.
need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep "install ok installed" > /dev/null || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  # Waits for another apt (a second checkout's CI, say) instead of failing on its lock.
  local lock=(-o DPkg::Lock::Timeout=600)
  if [ -z "${VELMORA_APT_UPDATED:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" update -qq
    export VELMORA_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

step() {
  echo
  echo "=== $* ($(date +%T)) ==="
}

# The command lines of the first ```sh block under "## Quick start" in $1,
# without comments and blank lines.
quick_start_commands() {
  awk '/^## Quick start/ { section = 1; next }
       section && /^## / { exit }
       section && /^```sh/ { block = 1; next }
       block && /^```/ { exit }
       block && NF && !/^[[:space:]]*#/ { print }' "$1"
}

# Names every test skipped in test log $1 (ctest's LastTest.log, or a test
# program's own output), with the reason the test gave; a skip without a
# reason fails.
print_skipped_tests() {
  local log="$1"
  [ -f "$log" ] || { echo "no test log at $log"; return 1; }
  # ctest writes "Test: NAME" before each test's output, GoogleTest
  # "[ RUN ] NAME" before each case; a skip writes "FILE:LINE: Skipped" and
  # its reason on the next line.
  local found=0 missing=0
  while IFS=$'\t' read -r name reason; do
    found=$((found + 1))
    if [ -z "$reason" ]; then echo "skipped without a reason: $name"; missing=$((missing + 1));
    else echo "skipped: $name: $reason"; fi
  done < <(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /\[ RUN +\] / { name = $NF }
    skipped { print name "\t" $0; skipped = 0; next }
    /: Skipped$/ { skipped = 1 }
  ' "$log")
  echo "$found tests skipped"
  [ "$missing" -eq 0 ]
}

# Where the native build's framed corpus files go, for a cross build's outputs
# to be compared with.
reference="$PWD/build/platforms/linux"

# Frames every supported corpus file with the native release build into $reference.
native_reference_outputs() {
  cmake --preset release > /dev/null
  cmake --build --preset release --target velmora_frame_corpus
  rm -rf "$reference" && mkdir -p "$reference"
  build/release/tests/platforms/velmora_frame_corpus tests/corpus "$reference"
}

# Every native reference output must have a byte-identical twin in folder $1.
expect_identical_to_reference() {
  local same=0 file
  for file in "$reference"/*.bmp; do
    cmp "$file" "$1/$(basename "$file")"
    same=$((same + 1))
  done
  echo "$same framed files byte-identical to the native build"
}
