#!/usr/bin/env bash
# The README's one command for every release package, run as written there
# (the checks before this one built and used each part): it must leave the
# three .deb files, the .tar.gz and the .zip in build/packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
need_packages "${base_packages[@]}" dpkg-dev file gzip llvm \
  binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-i686 gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix

command=packaging/build-packages.sh
grep -Fx "$command" README.md > /dev/null || { echo "the README no longer gives the command $command"; exit 1; }
rm -rf build/packages
echo "\$ $command"
bash -euo pipefail -c "$command"

count() { find build/packages -maxdepth 1 -type f -name "$1" | wc -l; }
if [ "$(count '*.deb')" -ne 3 ] || [ "$(count '*.tar.gz')" -ne 1 ] || [ "$(count '*.zip')" -ne 1 ]; then
  echo "expected three .deb files, one .tar.gz and one .zip in build/packages, found:"
  ls -l build/packages
  exit 1
fi
