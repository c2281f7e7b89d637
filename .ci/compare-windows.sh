#!/usr/bin/env bash
# Runs the Linux and the Windows programs (the latter under Wine) on the same
# inputs, each in a fresh directory of its own, and fails unless both leave
# byte-identical files (shape files, bitmaps, index files, the working file), end
# with the same exit status and print the same standard output once Windows' CR LF
# line ends are turned back into LF.
#
#   .ci/compare-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# Inputs: the bundled sample (examples/sample.shp, the bitmaps it is packed from)
# and its round trip, a palette
# file, the usage and missing-file cases, and, when present, every bitmap of the
# BMP suite in $BMPSUITE_DIR (default /work/shared/corpus/bmpsuite) packed alone.
# Wine must be set up (WINEPREFIX, a running wineserver), as .ci/windows.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
bmpsuite=${BMPSUITE_DIR:-/work/shared/corpus/bmpsuite}
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES

work=$(mktemp -d /tmp/shapetools-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

cases=0
failures=0

# The path of program (iconpack, icondump, headcopy, shapetool) in both builds.
# compare NAME SETUP STDIN PROGRAM ARGS...
# SETUP is a function that fills the current directory with the inputs. Both
# programs run without a terminal (setsid), so their console text goes to
# standard error rather than to whoever watches the run.
compare() {
  local name=$1 setup=$2 input=$3 program=$4
  shift 4
  local dir=$work/$cases
  cases=$((cases + 1))
  mkdir -p "$dir/linux" "$dir/windows"
  (cd "$dir/linux" && $setup)
  (cd "$dir/windows" && $setup)
  # Both builds put their programs in bin/.
  local sub=bin
  local ls=0 ws=0
  (cd "$dir/linux" &&
    printf '%s' "$input" | setsid -w "$linux/$sub/$program" "$@" >"$dir/linux.out" 2>"$dir/linux.err") || ls=$?
  local args=("$@")
  run_windows() {
    ws=0
    (cd "$dir/windows" &&
      printf '%s' "$input" | setsid -w wine "$windows/$sub/$program.exe" "${args[@]}" >"$dir/windows.out" 2>"$dir/windows.err") || ws=$?
  }
  run_windows
  # Every program prints before it can fail, so a run that printed nothing and
  # failed never started: Wine itself failed (seen once in many runs). It is run
  # once more in a fresh directory, and said so.
  if [ "$ws" != 0 ] && [ ! -s "$dir/windows.out" ] && [ -s "$dir/linux.out" ]; then
    echo "note: $name: Wine started nothing (status $ws: $(head -c 200 "$dir/windows.err" | tr '\n' ' ')); run again"
    rm -rf "$dir/windows" && mkdir -p "$dir/windows" && (cd "$dir/windows" && $setup)
    run_windows
  fi
  local problems=()
  [ "$ls" = "$ws" ] || problems+=("exit status $ls on Linux, $ws on Windows")
  if ! diff -r "$dir/linux" "$dir/windows" >"$dir/files.diff" 2>&1; then
    problems+=("files differ: $(head -5 "$dir/files.diff" | tr '\n' ' ')")
  fi
  # Windows writes standard output in text mode: each LF of Linux's as CR LF.
  if ! cmp -s "$dir/windows.out" <(perl -pe 's/\n/\r\n/g' "$dir/linux.out"); then
    problems+=("standard output differs (beyond Windows' CR LF line ends)")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "same: $name (status $ls)"
  else
    failures=$((failures + 1))
    echo "DIFFERENT: $name"
    printf '  %s\n' "${problems[@]}"
  fi
}

sample=$root/examples/sample.shp
[ -f "$sample" ] || { echo "missing $sample" >&2; exit 1; }

# Inputs, each made afresh in the current directory.
none() { :; }
with_sample() { cp "$sample" sample.shp; }
with_sample_bitmaps() { cp "$root"/examples/sample/* .; }
make_palette() {
  {
    printf 'JASC-PAL\r\n0100\r\n16\r\n'
    for i in $(seq 0 15); do printf '%d %d %d\r\n' $((i * 16)) $((255 - i * 16)) $((i * 7)); done
  } >pal.pal
}
with_palette() { with_sample; make_palette; }
# The bitmaps and index file the Linux icondump makes from the sample.
with_dump() {
  with_sample
  "$linux/bin/icondump" sample.shp smp >/dev/null
}
with_dump_and_palette() { with_dump; make_palette; }
with_round_trip() {
  with_dump
  "$linux/bin/iconpack" round.shp smp.idx >/dev/null 2>&1
}

compare "iconpack of the bundled bitmaps" with_sample_bitmaps "" iconpack sample.shp sample.idx
compare "icondump of the sample" with_sample "" icondump sample.shp smp
compare "icondump of the sample with a palette" with_palette "" icondump sample.shp pal pal.pal
compare "iconpack of the dumped sample" with_dump "" iconpack round.shp smp.idx
compare "iconpack with a palette" with_dump_and_palette "" iconpack round.shp smp.idx pal.pal
compare "headcopy into the round trip" with_round_trip "y" headcopy sample.shp round.shp
compare "headcopy declined" with_round_trip "n" headcopy sample.shp round.shp
for program in icondump iconpack headcopy; do
  compare "$program without arguments" none "" "$program"
  compare "$program with missing files" none "y" "$program" missing.shp missing.idx
done

# shapetool, on the same files. Its results name no folder here, so that they read
# the same on both systems.
with_png_dump() {
  with_sample
  "$linux/bin/shapetool" unpack sample.shp >/dev/null
}
compare "shapetool info" with_sample "" shapetool info sample.shp
compare "shapetool info --json" with_sample "" shapetool info sample.shp --json
compare "shapetool unpack to PNG" with_sample "" shapetool unpack sample.shp
compare "shapetool unpack to BMP with a palette" with_palette "" shapetool unpack sample.shp --format bmp \
  --palette pal.pal
compare "shapetool unpack over files there" with_png_dump "" shapetool unpack sample.shp
compare "shapetool pack of the PNG files" with_png_dump "" shapetool pack round.shp sample.idx
compare "shapetool pack of the bundled bitmaps" with_sample_bitmaps "" shapetool pack out.shp sample.idx
compare "shapetool sheet" with_sample "" shapetool sheet sample.shp -o sheet.png --scale 2
for format in jasc gpl act png; do
  compare "shapetool palette export --format $format" with_palette "" shapetool palette export \
    --format "$format" --palette pal.pal -o exported
done
compare "shapetool palette show" none "" shapetool palette show
compare "shapetool headers copy" with_round_trip "" shapetool headers copy sample.shp round.shp --yes
compare "shapetool without arguments" none "" shapetool

if [ -d "$bmpsuite" ]; then
  while IFS= read -r bmp; do
    one_bitmap() { cp "$bmp" in.bmp; printf 'in.bmp\r\n' >in.idx; }
    compare "iconpack of ${bmp#"$bmpsuite"/}" one_bitmap "" iconpack out.shp in.idx
  done < <(find "$bmpsuite" -name '*.bmp' | sort)
fi

echo "$cases cases, $failures different"
[ "$failures" -eq 0 ]
