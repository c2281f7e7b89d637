#!/usr/bin/env bash
# Builds libspng as a static library for 64-bit Windows (MinGW-w64) from Debian's
# own source package, for the cross build to link together with Debian's static
# MinGW zlib (libz-mingw-w64-dev).
#
#   .ci/build-libspng-mingw.sh PREFIX
#
# Installs PREFIX/include/spng.h, PREFIX/lib/libspng_static.a and libspng's
# licence in PREFIX/share/doc/libspng/; does nothing when they are already there.
# The cross build finds them with -DSPNG_ROOT=PREFIX (cmake/FindSPNG.cmake).
# Without SHAPETOOLS_SKIP_INSTALL=1 it first turns on Debian's source entries
# (deb-src) and installs the packages it needs, so it has to run as root.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
cd "$(dirname "$0")/.."
root=$PWD
mkdir -p "$1"
prefix=$(cd "$1" && pwd)

if [ -f "$prefix/include/spng.h" ] && [ -f "$prefix/lib/libspng_static.a" ]; then
  echo "libspng is already in $prefix"
  exit 0
fi

if [ "${SHAPETOOLS_SKIP_INSTALL:-0}" != 1 ]; then
  # `apt-get source` needs deb-src entries. They are added to the Types: line of
  # the existing Debian entries only: other archives often publish no sources,
  # and then apt-get update would fail.
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    awk '
      function flush(  i) {
        for (i = 1; i <= n; i++) {
          if (debian && lines[i] ~ /^Types:/ && lines[i] !~ /[: \t]deb-src([ \t]|$)/)
            lines[i] = lines[i] " deb-src"
          print lines[i]
        }
        n = 0; debian = 0
      }
      /^[ \t]*$/ { flush(); print; next }
      { lines[++n] = $0 }
      /^URIs:.*debian\.org/ { debian = 1 }
      END { flush() }' "$list" >"$list.new"
    if cmp -s "$list" "$list.new"; then rm "$list.new"; else mv "$list.new" "$list"; fi
  done
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # dpkg-dev: `apt-get source` unpacks with dpkg-source.
  apt-get install -y -qq --no-install-recommends \
    dpkg-dev cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev >/dev/null
fi

work=$(mktemp -d /tmp/libspng-mingw.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Quiet unless it fails (as root, apt also warns that it downloads without its
# _apt sandbox, which is harmless here).
apt-get source libspng >source.log 2>&1 || { cat source.log >&2; exit 1; }
src=$(find . -maxdepth 1 -type d -name 'libspng-*')
version=$(sed -n 's/^Version: //p' libspng_*.dsc)

# Configured like Debian's own build (no architecture-specific code), so that the
# Windows programs decode with the same code as the Linux ones. libspng's CMake
# file fails with SPNG_SHARED=OFF (it sets include directories on the shared
# target in any case), so the shared library stays configured but only the static
# one is built, and it is installed by hand.
cmake -S "$src" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DENABLE_OPT=OFF -DBUILD_EXAMPLES=OFF >/dev/null
cmake --build build --target spng_static

install -D -m 644 "$src/spng/spng.h" "$prefix/include/spng.h"
install -D -m 644 "$src/LICENSE" "$prefix/share/doc/libspng/LICENSE"
install -D -m 644 "$src/debian/copyright" "$prefix/share/doc/libspng/copyright"
install -D -m 644 build/libspng_static.a "$prefix/lib/libspng_static.a"
echo "libspng $version (Debian's source package) installed in $prefix"
