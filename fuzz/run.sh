#!/usr/bin/env bash
# Runs every fuzz target for a bounded time; fails when any of them finds a
# crash, a leak, a timeout or a broken invariant. Usage:
#   fuzz/run.sh [seconds per target, default 60] [build dir, default build/fuzz]
# Each target starts from its own fuzz/seeds/<target> and fuzz/regressions/<target>
# (the files the test build replays); the load and variant targets also from
# the in-repo test corpus. The corpus it grows is kept in <build dir>/corpus/<target>.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$root/build/fuzz}"
corpus="$root/tests/corpus"

status=0
for target in LoadFrameSaveFuzzer ImageOperationsFuzzer RowRoadFuzzer VariantFuzzer; do
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  seeds=()
  inputs="$target"
  [ "$target" = RowRoadFuzzer ] && inputs=LoadFrameSaveFuzzer  # files too: it starts from the load target's
  for dir in "$root/fuzz/seeds/$inputs" "$root/fuzz/regressions/$inputs" "$root/fuzz/regressions/$target"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  if [ "$inputs" = LoadFrameSaveFuzzer ] || [ "$target" = VariantFuzzer ]; then
    for dir in "$corpus/bmpsuite/g" "$corpus/bmpsuite/b" "$corpus/peers"; do
      if [ -d "$dir" ]; then seeds+=("$dir"); else echo "note: no $dir to seed from"; fi
    done
  fi
  [ "$target" = VariantFuzzer ] && [ -d "$corpus/variants" ] && seeds+=("$corpus/variants")
  echo "--- $target for ${seconds}s, seeded from ${#seeds[@]} folder(s)"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${seeds[@]}" 2>"$build/$target.log"; then
    status=1
    grep -E "ERROR|invariant broken|SUMMARY|Test unit written" "$build/$target.log" || tail -n 30 "$build/$target.log"
    echo "$target found a problem; the input is in $findings (see fuzz/README.md: add it to fuzz/regressions/$target)"
  fi
  grep -E "^#[0-9]+[[:space:]]+DONE|stat::average_exec_per_sec" "$build/$target.log" || true
done
exit "$status"
