#!/usr/bin/env bash
# The browser page: builds zlib and libspng for WebAssembly from Debian's sources,
# the page with the `web` preset and the Linux shapetool to compare with, then runs
# the browser tests in Debian's Chromium. Fails on any failure, and when any test is
# skipped or left to do.
#
#   .ci/web.sh
#
# SHAPETOOLS_SKIP_INSTALL=1 skips the package installation. With
# SHAPETOOLS_WEB_SCREENSHOT=FILE the screenshot the tests take of the sample is kept
# there (docs/web-sample.png is one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
section() { echo; echo "=== web: $* ($(( $(date +%s) - start ))s)"; }

if [ "${SHAPETOOLS_SKIP_INSTALL:-0}" != 1 ]; then
  section "install"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  packages="cmake ninja-build g++ libspng-dev pkg-config python3 gzip emscripten dpkg-dev"
  # node, npm and the browser only when there are none: a node from elsewhere
  # brings its own npm, which Debian's npm package would conflict with.
  command -v node >/dev/null || packages="$packages nodejs"
  command -v npm >/dev/null || packages="$packages npm"
  command -v chromium >/dev/null || packages="$packages chromium"
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $packages >/dev/null
fi

# Emscripten's optimizer needs Debian's node modules when the node on PATH is not
# Debian's own.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

section "zlib and libspng for WebAssembly"
"$root/.ci/build-deps-wasm.sh" "$root/build-deps/wasm"

section "the page (cmake --preset web)"
rm -rf build-web
cmake --preset web >/dev/null
cmake --build --preset web

section "the Linux shapetool and the workload generator"
cmake -S . -B build -DSHAPETOOLS_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)" --target shapetool make_workload >/dev/null

section "browser tests (headless Chromium)"
cd tests/web
npm ci --no-audit --no-fund >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# One file at a time, so that the timing runs alone.
node --test --test-concurrency=1 2>&1 | tee "$log" || status=$?
# The closing counts of node's test runner.
count() { sed -n "s/^# $1 \([0-9]*\)$/\1/p" "$log" | tail -1; }
pass=$(count pass) fail=$(count fail) skipped=$(count skipped) todo=$(count todo) cancelled=$(count cancelled)
echo "browser tests: ${pass:-?} passed, ${fail:-?} failed, ${skipped:-?} skipped, ${todo:-?} to do, ${cancelled:-?} cancelled"
[ "$status" -eq 0 ] || { echo "the browser tests failed" >&2; exit 1; }
[ "${pass:-0}" -gt 0 ] && [ "${fail:-1}" -eq 0 ] && [ "${skipped:-1}" -eq 0 ] && [ "${todo:-1}" -eq 0 ] &&
  [ "${cancelled:-1}" -eq 0 ] || { echo "browser tests were skipped, left to do or did not run" >&2; exit 1; }

section "done"
