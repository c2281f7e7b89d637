#!/usr/bin/env bash
# Runs every libFuzzer harness of a SHAPETOOLS_FUZZ build side by side for a bounded
# time on its seed corpus. Fails when any harness reports a crash, leak, sanitizer
# finding or timeout.
# Usage: fuzz/run_all.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/fuzz/make_fuzz_corpus" "$work/seeds"
pids=()
names=()
for harness in "$build"/fuzz/fuzz_*; do
  name=$(basename "$harness")
  case "$name" in *_replay) continue ;; esac
  [ -x "$harness" ] || continue
  mkdir -p "$work/$name"
  (cd "$work" && "$harness" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work/$name" "$work/seeds/$name" >"$work/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: ok, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$') executions"
  else
    echo "${names[$i]}: FAILED"
    tail -n 60 "$work/${names[$i]}.log"
    status=1
  fi
done
exit $status
