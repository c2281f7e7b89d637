#!/usr/bin/env bash
# The Windows executables: cross-builds them with MinGW-w64, runs the whole test
# suite under Wine, compares their outputs with the Linux programs' (when a Linux
# build directory is given) and makes the release zip.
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
linux_build=${1:-}
jobs=$(nproc)

if [ "${SHAPETOOLS_SKIP_INSTALL:-0}" != 1 ]; then
  section "install"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends \
    cmake ninja-build googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 perl \
    util-linux unzip >/dev/null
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
rm -rf "$build"
mkdir -p "$build"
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

section "done"
