#!/bin/sh
# The full round trip on the bundled sample: unpack sample.shp to bitmaps, pack
# them again, copy the icon headers back, and check that the rebuilt shape file is
# byte for byte the sample; then the same through shapetool, with PNG files.
#
#   sh examples/roundtrip.sh BUILD_DIR      the programs of a CMake build directory
#   sh examples/roundtrip.sh --installed    the programs on the PATH
#
# Everything happens in a temporary directory, which is removed afterwards.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: sh examples/roundtrip.sh BUILD_DIR | --installed" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
if [ "$1" = --installed ]; then
    icondump=icondump iconpack=iconpack headcopy=headcopy shapetool=shapetool
    for tool in $icondump $iconpack $headcopy $shapetool; do
        command -v "$tool" >/dev/null || { echo "roundtrip: $tool is not on the PATH" >&2; exit 2; }
    done
else
    build=$(cd "$1" && pwd)
    icondump=$build/bin/icondump iconpack=$build/bin/iconpack
    headcopy=$build/bin/headcopy shapetool=$build/bin/shapetool
    for tool in "$icondump" "$iconpack" "$headcopy" "$shapetool"; do
        [ -x "$tool" ] || { echo "roundtrip: $tool not found; build the tools first" >&2; exit 2; }
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/sample.shp" "$work/sample.shp"
cd "$work"

echo "== icondump sample.shp smp"
"$icondump" sample.shp smp
echo
echo "== iconpack rebuilt.shp smp.idx"
"$iconpack" rebuilt.shp smp.idx
echo
echo "== headcopy sample.shp rebuilt.shp (answering y)"
printf y | "$headcopy" sample.shp rebuilt.shp
echo
echo

if cmp sample.shp rebuilt.shp; then
    echo "Round trip OK: rebuilt.shp is byte-identical to sample.shp ($(wc -c < sample.shp | tr -d ' ') bytes)"
else
    echo "Round trip FAILED: rebuilt.shp differs from sample.shp"
    exit 1
fi

echo
echo "== shapetool unpack sample.shp -o png, then shapetool pack again.shp png/sample.idx"
"$shapetool" unpack sample.shp -o png
"$shapetool" pack again.shp png/sample.idx
if cmp sample.shp again.shp; then
    echo "Round trip OK through PNG: again.shp is byte-identical to sample.shp"
else
    echo "Round trip FAILED through PNG: again.shp differs from sample.shp"
    exit 1
fi
