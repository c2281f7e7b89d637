#!/usr/bin/env bash
# The Windows executables: cross-builds them with MinGW-w64, runs the whole test
# suite under Wine, compares their outputs with the Linux programs' (when a Linux
# build directory is given), makes the release zip, runs the commands of its
# START-HERE.txt as written, and builds the programs a second time, in a fresh
# build directory, to show that the zip comes out the same byte for byte.
#
#   .ci/windows.sh [LINUX_BUILD_DIR]
#
# Fails on any failure. The Wine prefix is a throwaway one, removed on every exit.
# SHAPETOOLS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
section() { echo; echo "=== windows: $* ($(( $(date +%s) - start ))s)"; }

build=$root/build-ci-windows
again=$root/build-ci-windows-again
linux_build=${1:-}
jobs=$(nproc)

if [ "${SHAPETOOLS_SKIP_INSTALL:-0}" != 1 ]; then
  section "install"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends \
    cmake ninja-build googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 perl \
    util-linux unzip python3 groff-base >/dev/null
fi

section "libspng for MinGW"
# Built from Debian's source package into a folder that later runs reuse.
spng_root=$root/build-deps/libspng-mingw
"$root/.ci/build-libspng-mingw.sh" "$spng_root"

section "Wine prefix"
# Wine's helper processes are started once, by a persistent server on a fresh
# prefix; otherwise every program run waits for them and ctest may hang. Wine's
# debugger stays off, or a crashing program may end with status 0.
WINEPREFIX=$(mktemp -d /tmp/shapetools-wine.XXXXXX)
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
rm -rf "$build" "$again"
mkdir -p "$build"
# Programs Wine could not start and that were run again (cmake/wine-run.sh).
export SHAPETOOLS_WINE_RETRIES=$build/wine-retries.log
: >"$SHAPETOOLS_WINE_RETRIES"
wineserver -p
wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }

section "cross-build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DSHAPETOOLS_WERROR=ON -DSPNG_ROOT="$spng_root" >/dev/null
cmake --build "$build"

section "tests under Wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 120

if [ -n "$linux_build" ]; then
  section "same outputs as the Linux programs"
  "$root/.ci/compare-windows.sh" "$linux_build" "$build"
fi

section "release zip"
"$root/.ci/package-windows.sh" "$build" "$root/out"
zip=$(ls "$root"/out/shptools-*-win64.zip)

section "START-HERE.txt's commands as written, under Wine"
"$root/.ci/start-here-windows.sh" "$zip"

section "the same zip from a second build"
# Only the programs: the tests are not in the zip.
cmake -S . -B "$again" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DSHAPETOOLS_WERROR=ON -DSHAPETOOLS_TESTS=OFF -DSPNG_ROOT="$spng_root" >/dev/null
cmake --build "$again" --target iconpack icondump headcopy shapetool >/dev/null
"$root/.ci/package-windows.sh" "$again" "$again/out" >/dev/null
if cmp "$zip" "$again/out/$(basename "$zip")"; then
  echo "same zip, byte for byte: $(basename "$zip") ($(wc -c <"$zip") bytes)"
else
  echo "the second build's zip differs" >&2
  exit 1
fi

if [ -s "$SHAPETOOLS_WINE_RETRIES" ]; then
  echo
  echo "Wine could not start these programs at first; each was run again:"
  cat "$SHAPETOOLS_WINE_RETRIES"
fi

section "done"
