#!/usr/bin/env bash
# Makes the Windows release zip from a cross build: the four programs, installed
# with `cmake --install --strip`, a README for Windows, the pages of docs/ and the
# manual pages as plain text, the sample, a short text on how to start, and the
# licences, in one folder. Text files have CR LF line ends.
#
#   .ci/package-windows.sh WINDOWS_BUILD_DIR [OUT_DIR]
#
# Writes OUT_DIR/shptools-VERSION-win64.zip (OUT_DIR defaults to out/) and fails
# if a program needs a DLL that Windows does not ship. The zip is the same bytes
# for the same build: sorted entries, one fixed time (SOURCE_DATE_EPOCH, which
# defaults to the time of the commit checked out), fixed permissions.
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

# One time for everything: strip writes it into the programs' headers as their
# link time (the linker writes none), and the zip gives it to every entry.
: "${SOURCE_DATE_EPOCH:=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
export SOURCE_DATE_EPOCH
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
# Text in the Windows manner: every line ends in CR LF.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
# The README for Windows: its commands are those of a command prompt (the
# project's README.md builds from source and uses Linux's shell).
crlf packaging/windows/README.txt "$stage/$name/README.txt"
crlf packaging/windows/START-HERE.txt "$stage/$name/START-HERE.txt"
mkdir "$stage/$name/docs"
for page in "$doc"/docs/*; do
  case $page in
    *.md) crlf "$page" "$stage/$name/docs/$(basename "$page")" ;;
    *) cp "$page" "$stage/$name/docs/" ;;
  esac
done
# The manual pages as plain text, their overstrikes (bold, underline) taken out.
mkdir "$stage/$name/docs/man"
for page in docs/man/*.1; do
  text=$stage/$name/docs/man/$(basename "$page" .1).txt
  GROFF_NO_SGR=1 groff -man -Tascii -P-c "$page" 2>/dev/null | sed 's/.\x08//g' >"$text.lf"
  [ -s "$text.lf" ] || { echo "cannot render $page (groff)" >&2; exit 1; }
  crlf "$text.lf" "$text"
  rm "$text.lf"
done
mkdir "$stage/$name/sample"
cp "$doc/examples/sample.shp" "$doc/examples/sample"/* "$stage/$name/sample/"
# The project's licence (at the root of the tree).
crlf LICENSE "$stage/$name/LICENSE.txt"
crlf "$spng_root/share/doc/libspng/LICENSE" "$stage/$name/LICENSE-libspng.txt"
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/$name/LICENSE-zlib.txt"

rm -f "$out/$name.zip"
python3 "$root/.ci/make-zip.py" "$out/$name.zip" "$stage/$name"
echo "$out/$name.zip:"
unzip -l "$out/$name.zip"
