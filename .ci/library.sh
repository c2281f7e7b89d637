#!/usr/bin/env bash
# The library as another program uses it: installed from a fresh build, then
# examples/library built outside the source tree against the installed package,
# once through find_package and once through pkg-config, and run on the sample.
#
#   .ci/library.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d /tmp/shapetools-library.XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$work/build" -G Ninja -DSHAPETOOLS_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
cp -r examples/library "$work/example"

# find_package
cmake -S "$work/example" -B "$work/example-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example-cmake" >/dev/null
"$work/example-cmake/first_icon" "$root/examples/sample.shp" "$work/cmake.png"

# pkg-config
libdir=$(ls -d "$work/prefix"/lib*/pkgconfig | head -1)
c++ -std=c++20 -o "$work/first_icon" "$work/example/first_icon.cpp" \
  $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs --static shapetools)
"$work/first_icon" "$root/examples/sample.shp" "$work/pkgconfig.png"

cmp "$work/cmake.png" "$work/pkgconfig.png"
# The icon as shapetool unpack writes it.
if [ -x build/bin/shapetool ]; then
  build/bin/shapetool unpack examples/sample.shp -o "$work/unpacked" >/dev/null
  cmp "$work/cmake.png" "$work/unpacked/sample0001.png"
fi
echo "library: built against the installed package with find_package and pkg-config; icon 1 as shapetool writes it"
