#!/usr/bin/env bash
# Makes the Windows release zip from a cross build: the four programs, installed
# with `cmake --install --strip`, the README and its pages, the sample, a short
# text on how to start, and the licences of the libraries built in, in one folder.
#
#   .ci/package-windows.sh WINDOWS_BUILD_DIR [OUT_DIR]
#
# Writes OUT_DIR/shptools-VERSION-win64.zip (OUT_DIR defaults to out/) and fails
# if a program needs a DLL that Windows does not ship.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "$1" && pwd)
out=${2:-$root/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
spng_root=$(sed -n 's/^SPNG_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
name=shptools-$version-win64
stage=$(mktemp -d /tmp/shptools-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage/install" --strip >/dev/null
mkdir "$stage/$name"
for program in headcopy icondump iconpack shapetool; do
  exe=$stage/install/bin/$program.exe
  [ -f "$exe" ] || { echo "$program.exe was not installed" >&2; exit 1; }
  # Linked statically: only DLLs that come with Windows itself.
  extra=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
          grep -viE '^(kernel32|msvcrt|user32|advapi32|shell32|ws2_32|ntdll)\.dll$' || true)
  if [ -n "$extra" ]; then
    echo "$program.exe needs DLLs that Windows does not ship: $extra" >&2
    exit 1
  fi
  cp "$exe" "$stage/$name/"
done
doc=$stage/install/share/doc/shptools
cp "$doc/README.md" "$stage/$name/"
cp -r "$doc/docs" "$stage/$name/docs"
mkdir "$stage/$name/sample"
cp "$doc/examples/sample.shp" "$doc/examples/sample"/* "$stage/$name/sample/"
# Text files in the Windows manner.
sed 's/$/\r/' packaging/windows/START-HERE.txt > "$stage/$name/START-HERE.txt"
cp "$spng_root/share/doc/libspng/LICENSE" "$stage/$name/LICENSE-libspng.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/$name/LICENSE-zlib.txt"

rm -f "$out/$name.zip"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip:"
unzip -l "$out/$name.zip"
