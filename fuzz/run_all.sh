#!/usr/bin/env bash
# Runs the libFuzzer harnesses of a SHAPETOOLS_FUZZ build side by side for a bounded
# time on their seed corpus. Fails when any harness reports a crash, leak, sanitizer
# finding or timeout.
#
# Usage: fuzz/run_all.sh BUILD_DIR [SECONDS [HARNESS...]]
#   HARNESS  names such as fuzz_bitmap or fuzz_run_iconpack; all of them when none
#            is given.
# Environment:
#   FUZZ_WORK  keep the corpora, logs and any crash inputs in this directory (made
#              if need be, reused by a later run); by default a temporary directory
#              that is removed at the end.
#   FUZZ_FLAGS more libFuzzer flags for every harness run, such as -fork=4 (four
#              processes for each harness, sharing its corpus).
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
shift $(( $# >= 2 ? 2 : $# ))
if [ -n "${FUZZ_WORK:-}" ]; then
  mkdir -p "$FUZZ_WORK"
  work=$(cd "$FUZZ_WORK" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
# The harnesses make their scratch directories under TMPDIR; a memory file system
# spares the disk the many small files (and the packer's sync of each shape file).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

# Input size caps: enough for every structure a harness reads, small enough that
# one input costs little (see fuzz/README.md). The whole-program packer's console
# (a running name per entry, on standard error without a terminal) is closed with
# -close_fd_mask; libFuzzer keeps its own output and the sanitizers' reports.
options_for() {
  case "$1" in
    fuzz_icondump|fuzz_reader) echo "-max_len=1024" ;;
    fuzz_bitmap) echo "-max_len=16384" ;;
    fuzz_index) echo "-max_len=256" ;;
    fuzz_palette) echo "-max_len=1024" ;;
    fuzz_headcopy) echo "-max_len=8192" ;;
    fuzz_png) echo "-max_len=20000" ;;
    fuzz_run_icondump) echo "-max_len=2048" ;;
    fuzz_run_iconpack) echo "-max_len=1500 -close_fd_mask=2" ;;
    *) echo "" ;;
  esac
}

# The seeds of a harness; the reader's are the shape files icondump's harness gets.
seeds_for() {
  case "$1" in
    fuzz_reader) echo "$work/seeds/fuzz_icondump" ;;
    *) echo "$work/seeds/$1" ;;
  esac
}

"$build/fuzz/make_fuzz_corpus" "$work/seeds"
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for h in "$build"/fuzz/fuzz_*; do
    name=$(basename "$h")
    case "$name" in *_replay) continue ;; esac
    [ -x "$h" ] && harnesses+=("$name")
  done
fi

pids=()
names=()
for name in "${harnesses[@]}"; do
  harness="$build/fuzz/$name"
  [ -x "$harness" ] || { echo "$name: no such harness in $build/fuzz"; exit 1; }
  mkdir -p "$work/$name"
  # shellcheck disable=SC2046
  (cd "$work" && "$harness" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$name-" $(options_for "$name") ${FUZZ_FLAGS:-} \
      "$work/$name" "$(seeds_for "$name")" >"$work/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  log="$work/$name.log"
  if wait "${pids[$i]}"; then
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    if [ -z "$execs" ]; then  # -fork: the last status line counts every process's
      execs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
      rate=$(grep -oE 'exec/s:? [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)
    fi
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+(/[0-9]+[a-zA-Z]*)?' || true)
    echo "$name: ok, $execs executions, $rate exec/s, $last"
  else
    echo "$name: FAILED"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
