#!/bin/bash
# frame-with-transfers.sh LIST OUT: frames the BMP files named in LIST
# (NUL-separated) into the folder OUT with GNU parallel, on machines that do
# not see the files. Each batch of files is copied to a work folder of its own
# on a machine (below ~/.parallel/tmp), framed there, and the framed files are
# copied back into OUT; then the work folder is removed. Set in the
# environment:
#
#   SSHLOGINS  the machines, as parallel's --sshlogin takes them:
#              node1,node2,user@node3. Not ':': parallel runs a job for ':' in
#              an empty work folder, without copying its files there. Name
#              this machine as any other (localhost) to have it take part.
#   BMPFRAME   the tool on the machines, where it is not bmpframe on the PATH
#
# Relative names are read from the current folder and keep their path below
# OUT (a leading ./ dropped); an absolute name keeps its whole path below OUT.
# A name with a . or .. part inside it, or a line break (which parallel cannot
# copy), is refused. The exit status is the number of batches that failed;
# bmpframe names each file on stderr.
#
# Every name reaches parallel as a relative path or one rooted at /./ (an
# absolute name /a/b.bmp as /./a/b.bmp), so that its copy lands in the work
# folder, which --cleanup removes. Given an absolute path, parallel copies the
# file to that same path on the machine, and --cleanup removes the file there:
# on a machine that shares the file system, the original.
set -euo pipefail
if [ $# -ne 2 ] || [ -z "${SSHLOGINS:-}" ]; then
  echo "usage: SSHLOGINS=node1,node2 $0 LIST OUT" >&2
  exit 2
fi
if [[ ",$SSHLOGINS," == *,:,* ]]; then
  echo "$0: ':' in SSHLOGINS: name this machine by its host name instead" >&2
  exit 2
fi
list=$1
out=$(realpath -m -- "$2")
if grep -qzE '(^|/)\.\.(/|$)|./\.(/|$)' -- "$list"; then
  echo "$0: a name in $list has a . or .. part inside it, which could lead a copy out of the work folder" >&2
  exit 2
fi
if [ "$(tr -d -c '\n' < "$list" | wc -c)" -gt 0 ]; then
  echo "$0: a name in $list holds a line break, which parallel cannot copy" >&2
  exit 2
fi
# The framed files are written to a folder named as OUT in the work folder,
# and copied back from there to OUT.
name=$(basename -- "$out")
# rsync 3.2.4 and later would take the quotes parallel puts around the names
# it copies back as part of the names.
export RSYNC_OLD_ARGS=1
# Two batches a machine at a time, so that one is copied while the other is
# framed; at most 20 files a batch, as parallel writes the copy commands of a
# whole batch into one command line. --controlmaster: one ssh connection a
# machine for all the copies.
parallel --null --arg-file "$list" --sshlogin "$SSHLOGINS" -j 2 -X -n 20 --controlmaster \
  --rpl '{src} s:^/+:/./:' --rpl '{rel} s:^/+::; s:^(\./)+::' \
  --workdir ... --transferfile '{src}' --return "$(dirname -- "$out")/./$name/{rel}" --cleanup -q \
  "${BMPFRAME:-bmpframe}" --keep-paths -o "$name" -- '{rel}'
