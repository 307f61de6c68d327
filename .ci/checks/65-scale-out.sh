#!/usr/bin/env bash
# The scale-out recipes of docs/scale-out.md on real engines, on this machine:
# a one-node Slurm cluster (munged, slurmctld, slurmd) and an sshd on
# 127.0.0.1, each started here as this check's own process and stopped by its
# process id at the end, whatever happens (.ci/scale-out/services.sh).
# - Slurm: examples/slurm/frame-array.sbatch, set only through its variables,
#   as an array of 4 tasks of one CPU over a tree of some 2,000 small files
#   (.ci/scale-out/make-tree.py); every input framed once, byte-identical to
#   `bmpframe INPUT OUTPUT`, the reports list every input once with its status,
#   and `sbatch --wait` fails, as a task met a file it could not read.
# - Preemption: one task of one CPU over large files, stopped with
#   `scancel --full --signal=TERM` once it framed some; then submitted again.
# - The page's recipes that read the reports and remove temporary files, on
#   those reports and that tree.
# - GNU parallel: the page's two recipes, with the machine list naming the
#   sshd (and ':' where the recipe takes it), and the transfer recipe over a
#   list of absolute names; the input trees are unchanged afterwards.
# The page's blocks run as written, with /srv/ naming this check's folder and
# the machine list (the `export SSHLOGINS=` line) naming this machine's sshd.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
source .ci/scale-out/services.sh
SECONDS=0

need_packages "${base_packages[@]}" python3 slurmctld slurmd slurm-client munge openssh-server openssh-client \
  rsync parallel jq

step "build bmpframe (Release)"
build=$PWD/build/scale-out
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TEST=OFF -DVELMORA_BENCH=OFF -DVELMORA_INSTALL=OFF \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" > /dev/null
cmake --build "$build" --target bmpframe -j2 > /dev/null
export BMPFRAME=$build/cli/bmpframe
echo "built in ${SECONDS}s"

tools=$PWD/.ci/scale-out
sbatch_script=$PWD/examples/slurm/frame-array.sbatch
page=$PWD/docs/scale-out.md
export PATH=$PWD/examples/parallel:$PATH
work=$(mktemp -d)
chmod 755 "$work"  # munged, as the munge user, reaches its folder below
srv=$work/srv
mkdir -p "$srv"

finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_services
  if [ "$status" -ne 0 ]; then print_service_logs; fi
  # The work folders parallel made on the "remote" side (in the sshd's user's
  # home) and left after a failed batch, and the folders it made for them.
  if [ -n "${remote_home:-}" ]; then
    comm -13 "$work/parallel-tmp.before" <(ls -A "$remote_home/.parallel/tmp" 2> /dev/null) |
      while IFS= read -r left; do rm -rf "$remote_home/.parallel/tmp/$left"; done
    if [ ! -e "$work/.parallel.before" ]; then
      rmdir "$remote_home/.parallel/tmp" "$remote_home/.parallel" 2> /dev/null || true
    fi
  fi
  rm -rf "$work"
  echo "scale-out check: ${SECONDS}s"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The page's ```sh block marked <!-- recipe: NAME -->, with /srv/ naming
# this check's folder.
recipe() {
  awk -v name="$1" '
    $0 == "<!-- recipe: " name " -->" { marked = 1; next }
    marked && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }
    marked && !inside && NF { exit }' "$page" | sed "s|/srv/|$srv/|g"
}

# Runs the page's block NAME with bash in folder DIR; the machine list line is
# the check's own, SSHLOGINS_HERE.
SSHLOGINS_HERE=
run_recipe() {
  local name="$1" dir="$2" text
  text=$(recipe "$name")
  [ -n "$text" ] || { echo "docs/scale-out.md has no recipe $name"; return 1; }
  { echo "\$ recipe $name:"; sed 's/^/    /' <<< "$text"; } >&2
  (cd "$dir" && bash -euo pipefail -c "$(sed "s/^export SSHLOGINS=.*/export SSHLOGINS='$SSHLOGINS_HERE'/" <<< "$text")")
}

job_done() { [ -z "$(squeue -h -j "$1")" ]; }
# Whether SIGTERM waits for process $1 (bit 15 of its pending signals).
term_pending() { (( 0x$(awk '$1 == "ShdPnd:" { print $2 }' "/proc/$1/status") & 0x4000 )); }
snapshot() { python3 "$tools/check-tree.py" snapshot "$1"; }

step "start munged, slurmctld, slurmd and sshd"
start_munge "$work"
start_slurm "$work"
start_sshd "$work"
ls -A "$(getent passwd root | cut -d: -f6)/.parallel/tmp" 2> /dev/null > "$work/parallel-tmp.before" || true
[ -e "$(getent passwd root | cut -d: -f6)/.parallel" ] && touch "$work/.parallel.before"
remote_home=$(getent passwd root | cut -d: -f6)
export PARALLEL_SSH="$SSH_CLIENT" PARALLEL_HOME="$work/parallel"
echo "services up at ${SECONDS}s"

step "Slurm: an array of 4 tasks of one CPU over 2,000 small files"
python3 "$tools/make-tree.py" "$srv/photos" 2000
python3 "$tools/check-tree.py" reference "$srv/photos" "$BMPFRAME" "$work/reference"
snapshot "$srv/photos" > "$work/all.before"
mkdir -p "$work/jobs" && cp "$sbatch_script" "$work/jobs/"
find "$srv/photos" -type f -print0 > "$work/all.list"
start=$SECONDS
status=0
(cd "$work/jobs" && sbatch --wait --array=0-3 --cpus-per-task=1 \
  --export=ALL,LIST="$work/all.list",BASE="$srv/photos",OUT="$work/framed",REPORTS="$work/reports",SHARDS=4 \
  frame-array.sbatch) || status=$?
echo "sbatch --wait: status $status after $((SECONDS - start))s"
[ "$status" -eq 1 ] || { echo "expected status 1: a task met a file it could not read"; tail -n 5 "$work"/jobs/slurm-*.out; exit 1; }
grep -l "could not be read" "$work"/jobs/slurm-*.out | sed 's|.*/|task log with a refused file: |'
python3 "$tools/check-tree.py" outputs "$srv/photos" "$work/reference" "$work/framed"
python3 "$tools/check-tree.py" reports "$srv/photos" "$work"/reports/*.jsonl
[ "$(ls "$work/reports" | wc -l)" -eq 4 ] || { echo "expected 4 reports:"; ls "$work/reports"; exit 1; }
snapshot "$srv/photos" | cmp - "$work/all.before"
echo "the inputs are unchanged"

step "Slurm: a task stopped with scancel --full --signal=TERM, then submitted again"
python3 "$tools/make-tree.py" "$work/large" 600 --large
python3 "$tools/check-tree.py" reference "$work/large" "$BMPFRAME" "$work/large-reference"
find "$work/large" -type f -print0 > "$work/large.list"
submit_large() {
  (cd "$work/jobs" && sbatch --parsable "$@" --array=0 --cpus-per-task=1 \
    --export=ALL,LIST="$work/large.list",BASE="$work/large",OUT="$work/large-framed",REPORTS="$work/large-reports",SHARDS=1 \
    frame-array.sbatch)
}
first=$(submit_large)
report="$work/large-reports/${first}_0.0.jsonl"
wait_until 60 "the task's report" test -e "$report"
# bmpframe, which took the job script's place.
pid=$(scontrol listpids "$first" | awk 'NR > 1 && $1 > 0 { print $1 }')
[ "$(wc -w <<< "$pid")" -eq 1 ] && [ "$(cat "/proc/$pid/comm")" = bmpframe ] ||
  { echo "the task's processes: $pid"; exit 1; }
wait_until 60 "framed rows in the report" grep -q '"status":"framed"' "$report"
# Paused, so that the task cannot finish while scancel's signal travels; it
# goes on once the signal waits for it.
kill -STOP "$pid"
scancel --full --signal=TERM "$first"
wait_until 30 "SIGTERM sent by scancel" term_pending "$pid"
kill -CONT "$pid"
wait_until 60 "the stopped task's end" job_done "$first"
python3 "$tools/check-tree.py" stopped "$work/large" "$work/large-framed" "$report"
snapshot "$work/large-framed" > "$work/large-framed.stopped"
status=0
submit_large --wait > /dev/null || status=$?
[ "$status" -eq 0 ] || { echo "the resubmitted task failed: status $status"; exit 1; }
python3 "$tools/check-tree.py" resumed "$work/large" "$work/large-framed" "$work/large-framed.stopped" \
  "$report" "$(ls -v "$work"/large-reports/*.jsonl | tail -n 1)"
python3 "$tools/check-tree.py" outputs "$work/large" "$work/large-reference" "$work/large-framed"
temporaries=$(find "$work/large-framed" -name '*.bmpframe-*' | wc -l)
[ "$temporaries" -eq 0 ] || { echo "temporary files left"; exit 1; }

step "the page's recipes that read the reports and remove temporary files"
# The reports of the stopped and the resubmitted task: the not-reached rows
# of the first are framed in the second, which counts. A line cut as by
# SIGKILL at the end of the first must be skipped.
cp -r "$work/large-reports" "$srv/reports"
printf '{"input":"%s/part0/large 0000.bmp","output":"x","status":"failed"' "$work/large" >> "$srv/reports/${first}_0.0.jsonl"
# grep's status is 1 when it finds nothing.
listing() { run_recipe "$1" "$work" || [ $? -eq 1 ]; }
for name in failures-jq failures-grep; do
  listed=$(listing "$name")
  [ -z "$listed" ] || { echo "$name lists failures where the latest rows have none:"; echo "$listed"; exit 1; }
done
# The reports of the 4-task array: the refused inputs, each once.
rm -rf "$srv/reports" && cp -r "$work/reports" "$srv/reports"
refused=$(awk -F'\t' '$1 == "refused"' "$srv/photos.manifest" | wc -l)
for name in failures-jq failures-grep; do
  listed=$(run_recipe "$name" "$work")
  count=$(grep -c refused <<< "$listed" || true)
  [ "$count" -eq "$refused" ] && [ "$(wc -l <<< "$listed")" -eq "$refused" ] ||
    { echo "$name should list the $refused refused inputs:"; echo "$listed"; exit 1; }
  echo "$name lists the $refused refused inputs"
done
# Leftovers as a SIGKILL leaves them, beside a file of the user's.
mkdir -p "$srv/framed/2019"
touch "$srv/framed/2019/.a.bmp.bmpframe-x1y2z3w4" "$srv/framed/.b.bmp.bmpframe-00000000" \
  "$srv/framed/2019/a.bmp" "$srv/framed/.notes.bmpframe-old"
run_recipe remove-temporaries "$work"
[ "$(cd "$srv/framed" && find . -type f | sort | tr '\n' ' ')" = "./.notes.bmpframe-old ./2019/a.bmp " ] ||
  { echo "remove-temporaries left:"; find "$srv/framed"; exit 1; }
echo "remove-temporaries removed the two leftovers and nothing else"
rm -rf "$srv/framed" "$srv/reports"

step "GNU parallel over ssh: the machines share the files"
SSHLOGINS_HERE="127.0.0.1,:"
start=$SECONDS
status=0
run_recipe parallel-shared "$work" > "$work/parallel-shared.log" 2>&1 || status=$?
echo "status $status after $((SECONDS - start))s"
# The refused inputs fail the batches that held them (parallel counts them).
[ "$status" -ge 1 ] && [ "$status" -le 4 ] ||
  { echo "expected 1 to 4 failed batches"; grep -v "ends early" "$work/parallel-shared.log"; exit 1; }
python3 "$tools/check-tree.py" outputs "$srv/photos" "$work/reference" "$srv/framed"
snapshot "$srv/photos" | cmp - "$work/all.before"
echo "the inputs are unchanged"
rm -rf "$srv/framed" "$srv/photos" "$srv/photos.manifest"

step "GNU parallel over ssh: copies in a work folder of their own"
SSHLOGINS_HERE="127.0.0.1"
python3 "$tools/make-tree.py" "$srv/photos" 150 --no-line-breaks
python3 "$tools/check-tree.py" reference "$srv/photos" "$BMPFRAME" "$work/small-reference"
snapshot "$srv/photos" > "$work/small.before"
start=$SECONDS
status=0
run_recipe parallel-transfers "$work" > "$work/parallel-transfers.log" 2>&1 || status=$?
echo "status $status after $((SECONDS - start))s"
[ "$status" -ge 1 ] && [ "$status" -le 4 ] ||
  { echo "expected 1 to 4 failed batches"; grep -v "ends early" "$work/parallel-transfers.log"; exit 1; }
python3 "$tools/check-tree.py" outputs "$srv/photos" "$work/small-reference" "$srv/framed"
snapshot "$srv/photos" | cmp - "$work/small.before"
echo "the inputs are unchanged"

step "GNU parallel over ssh: the transfer recipe given absolute names"
# On loopback the machine shares the file system: a copy made at an input's
# own path and removed by --cleanup would be the original.
rm -rf "$srv/framed"
find "$srv/photos" -type f -path '*2019*' -print0 > "$work/absolute.list"
status=0
(cd "$work" && SSHLOGINS=127.0.0.1 frame-with-transfers.sh absolute.list "$work/absolute-framed") \
  > "$work/absolute.log" 2>&1 || status=$?
echo "status $status"
snapshot "$srv/photos" | cmp - "$work/small.before"
framed=0
while IFS= read -r -d '' input; do
  [ "$(basename "$input")" = notes.bmp ] && continue  # not a BMP file: refused
  cmp "$work/absolute-framed$input" "$work/small-reference/${input#"$srv/photos/"}" ||
    { cat "$work/absolute.log"; exit 1; }
  framed=$((framed + 1))
done < "$work/absolute.list"
[ "$(find "$work/absolute-framed" -type f | wc -l)" -eq "$framed" ] || { echo "more outputs than inputs"; exit 1; }
echo "the $framed files framed, each under its whole path, as bmpframe INPUT OUTPUT frames it; the inputs are unchanged"
