#!/bin/bash
#SBATCH --job-name=bmpframe
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=100M
# frame-array.sbatch: task INDEX of a Slurm job array frames shard INDEX of
# SHARDS of a list of BMP files with bmpframe. Submit it with the array and
# these variables (sbatch passes the environment on):
#
#   LIST      the files, NUL-separated (find ... -print0 > LIST)
#   OUT       the folder the framed files go to
#   REPORTS   the folder for the reports, one per task and attempt
#   SHARDS    how many shards the list is cut into; the array's task ids run
#             from 0 to SHARDS - 1. Keep it when resubmitting tasks: a file's
#             shard depends on it.
#   BASE      the folder the files' paths are kept below: BASE/2019/a.bmp is
#             written to OUT/2019/a.bmp (default: the folder sbatch ran in)
#   BMPFRAME  the tool, where it is not bmpframe on the PATH
#
# A file whose framed copy exists is skipped, so a task submitted again goes
# on where it was stopped; --sync puts each copy on the disk before it
# appears, so not even a node's crash leaves one half written. The exit
# status is bmpframe's.
for name in LIST OUT REPORTS SHARDS; do
  if [ -z "${!name:-}" ]; then
    echo "frame-array.sbatch: $name is not set; see the head of the script" >&2
    exit 2
  fi
done
mkdir -p "$REPORTS" || exit 3
# A requeued task keeps its job id: the restart count keeps its report apart.
report="$REPORTS/${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}.${SLURM_RESTART_COUNT:-0}.jsonl"
# exec: bmpframe takes the shell's place, so Slurm's signals reach it.
exec "${BMPFRAME:-bmpframe}" --null --files-from "$LIST" --keep-paths --base "${BASE:-.}" -o "$OUT" \
  --shard "$SLURM_ARRAY_TASK_ID/$SHARDS" --skip-existing --sync --report "$report" \
  -j "${SLURM_CPUS_PER_TASK:-$(nproc)}"
