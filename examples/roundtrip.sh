#!/bin/sh
# The full round trip on the bundled sample: unpack sample.shp to bitmaps, pack
# them again, copy the icon headers back, and check that the rebuilt shape file is
# byte for byte the sample.
#
#   sh examples/roundtrip.sh BUILD_DIR
#
# BUILD_DIR is the CMake build directory that holds the three tools. Everything
# happens in a temporary directory, which is removed afterwards.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: sh examples/roundtrip.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in unpack/icondump pack/iconpack headcopy/headcopy; do
    if [ ! -x "$build/$tool" ]; then
        echo "roundtrip: $build/$tool not found; build the tools first" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/sample.shp" "$work/sample.shp"
cd "$work"

echo "== icondump sample.shp smp"
"$build/unpack/icondump" sample.shp smp
echo
echo "== iconpack rebuilt.shp smp.idx"
"$build/pack/iconpack" rebuilt.shp smp.idx
echo
echo "== headcopy sample.shp rebuilt.shp (answering y)"
printf y | "$build/headcopy/headcopy" sample.shp rebuilt.shp
echo
echo

if cmp sample.shp rebuilt.shp; then
    echo "Round trip OK: rebuilt.shp is byte-identical to sample.shp ($(wc -c < sample.shp | tr -d ' ') bytes)"
else
    echo "Round trip FAILED: rebuilt.shp differs from sample.shp"
    exit 1
fi
