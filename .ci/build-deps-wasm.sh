#!/usr/bin/env bash
# Builds zlib and libspng as static WebAssembly libraries with Emscripten, from
# Debian's own source packages, for the browser page (the `web` preset).
#
#   .ci/build-deps-wasm.sh PREFIX
#
# Installs PREFIX/include/{zlib.h,zconf.h,spng.h}, PREFIX/lib/{libz.a,
# libspng_static.a} and both licences in PREFIX/share/doc/; does nothing when they
# are already there. The web preset finds them with -DSPNG_ROOT=PREFIX
# (cmake/FindSPNG.cmake) and SPNG_ZLIB_LIBRARY=PREFIX/lib/libz.a.
# Without SHAPETOOLS_SKIP_INSTALL=1 it first turns on Debian's source entries
# (deb-src) and installs the packages it needs, so it has to run as root.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
cd "$(dirname "$0")/.."
mkdir -p "$1"
prefix=$(cd "$1" && pwd)

if [ -f "$prefix/include/spng.h" ] && [ -f "$prefix/lib/libspng_static.a" ] &&
   [ -f "$prefix/include/zlib.h" ] && [ -f "$prefix/lib/libz.a" ]; then
  echo "zlib and libspng for WebAssembly are already in $prefix"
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
  apt-get install -y -qq --no-install-recommends dpkg-dev cmake ninja-build emscripten >/dev/null
fi

# Emscripten's optimizer runs under node and needs Debian's node modules, which a
# node other than Debian's does not look for by itself.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
toolchain=$(dirname "$(readlink -f "$(command -v emcc)")")/cmake/Modules/Platform/Emscripten.cmake
[ -f "$toolchain" ] || toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
[ -f "$toolchain" ] || { echo "$0: Emscripten's CMake toolchain file is not there" >&2; exit 1; }

work=$(mktemp -d /tmp/deps-wasm.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Quiet unless it fails (as root, apt also warns that it downloads without its
# _apt sandbox, which is harmless here).
apt-get source zlib libspng >source.log 2>&1 || { cat source.log >&2; exit 1; }
zsrc=$(find . -maxdepth 1 -type d -name 'zlib-*')
ssrc=$(find . -maxdepth 1 -type d -name 'libspng-*')
zversion=$(sed -n 's/^Version: //p' zlib_*.dsc)
sversion=$(sed -n 's/^Version: //p' libspng_*.dsc)

# Both for size (-Os), single-threaded as the page is. zlib with its own configure
# script, as Debian builds it, for the static library only.
(cd "$zsrc" && CFLAGS="-Os" emconfigure ./configure --static >"$work/zconfig.log" 2>&1 &&
  emmake make -j4 libz.a >"$work/zbuild.log" 2>&1) ||
  { cat "$work/zconfig.log" "$work/zbuild.log" >&2 2>/dev/null; exit 1; }
install -D -m 644 "$zsrc/zlib.h" "$prefix/include/zlib.h"
install -D -m 644 "$zsrc/zconf.h" "$prefix/include/zconf.h"
install -D -m 644 "$zsrc/libz.a" "$prefix/lib/libz.a"
install -D -m 644 "$zsrc/debian/copyright" "$prefix/share/doc/zlib/copyright"

# libspng as Debian configures it (no architecture-specific code), against that
# zlib. As in the Windows build, its shared target stays configured (its CMake
# file needs it) and only the static library is built and installed by hand.
cmake -S "$ssrc" -B sbuild -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DENABLE_OPT=OFF -DBUILD_EXAMPLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  >sconfig.log 2>&1 || { cat sconfig.log >&2; exit 1; }
cmake --build sbuild --target spng_static
install -D -m 644 "$ssrc/spng/spng.h" "$prefix/include/spng.h"
install -D -m 644 "$ssrc/LICENSE" "$prefix/share/doc/libspng/LICENSE"
install -D -m 644 "$ssrc/debian/copyright" "$prefix/share/doc/libspng/copyright"
install -D -m 644 sbuild/libspng_static.a "$prefix/lib/libspng_static.a"
echo "zlib $zversion and libspng $sversion (Debian's source packages) for WebAssembly installed in $prefix"
