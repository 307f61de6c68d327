#!/bin/bash
# frame-over-ssh.sh LIST OUT: frames the BMP files named in LIST (NUL-separated)
# into the folder OUT with GNU parallel, on machines that see the files under
# the same paths (a shared file system): nothing is copied. Set in the
# environment:
#
#   SSHLOGINS  the machines, as parallel's --sshlogin takes them:
#              node1,node2,user@node3; ':' is this machine
#   BASE       the folder the list's relative names start from, and the files'
#              paths are kept below: BASE/2019/a.bmp is written to
#              OUT/2019/a.bmp (default: the current folder)
#   BMPFRAME   the tool on the machines, where it is not bmpframe on the PATH
#
# Each machine frames one batch of names at a time (-X: as many as fit on a
# command line) with all its CPUs. A file whose framed copy exists is skipped,
# so running the script again goes on where it stopped. The exit status is
# the number of batches that failed; bmpframe names each file on stderr.
set -euo pipefail
if [ $# -ne 2 ] || [ -z "${SSHLOGINS:-}" ]; then
  echo "usage: SSHLOGINS=node1,node2 $0 LIST OUT" >&2
  exit 2
fi
list=$(realpath -- "$1")
out=$(realpath -m -- "$2")
base=$(realpath -- "${BASE:-.}")
parallel --null --arg-file "$list" --sshlogin "$SSHLOGINS" -j 1 -X --workdir "$base" -q \
  "${BMPFRAME:-bmpframe}" --keep-paths -o "$out" --skip-existing --sync -- {}
