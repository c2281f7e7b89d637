#!/bin/sh
# Times shapetool unpack and sheet against icondump on the benchmark workloads, side
# by side in one run, on all processors and on one, and checks that their outputs
# are the same bytes whatever the number of processors (and, given a build of an
# earlier commit, the same as that build's: the sheet's pixels, its compressed
# bytes may differ).
#
#   bench/shapetool.sh [build-dir [earlier-build-dir]]    default: build-perf here
#
#   (a) 1000 icons of about 64 x 64, (b) 40 icons of 800 x 600 in random colours:
#   bench/make_workload's bitmaps, packed by iconpack, as bench/run.sh makes them.
#
# (Names of commands hold no commas: hyperfine's CSV would quote them.)
# Every command runs through the shell, as hyperfine runs it, so all pay the same
# start. icondump writes into an emptied folder (it writes where it runs); unpack
# into a folder it makes, as `-o D` is used, and into an emptied one.
# The earlier build may hold its programs in bin/ or in pack/, unpack/, shapetool/.
#
# Needs hyperfine and taskset; the pixel check needs ImageMagick's convert.
# Environment: RUNS (default 15), WORK (a directory to work in, kept).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-perf}
earlier=${2:-}
case $build in /*) ;; *) build=$PWD/$build ;; esac
case $earlier in /* | '') ;; *) earlier=$PWD/$earlier ;; esac
runs=${RUNS:-15}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETOOLS_BENCH=ON \
    -DSHAPETOOLS_TESTS=OFF >/dev/null
cmake --build "$build" --target iconpack icondump shapetool make_workload >/dev/null
st=$build/bin/shapetool
icondump=$build/bin/icondump
old_st=
if [ -n "$earlier" ]; then
    for p in "$earlier/bin/shapetool" "$earlier/shapetool/shapetool"; do
        [ -x "$p" ] && old_st=$p
    done
    [ -n "$old_st" ] || { echo "bench/shapetool.sh: no shapetool in $earlier" >&2; exit 1; }
fi

if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
rm -rf a b results && mkdir a b results
"$build/bench/make_workload" icons a 1000
"$build/bench/make_workload" photos b 40
(cd a && "$build/bin/iconpack" a.shp icons.idx >/dev/null 2>&1)
(cd b && "$build/bin/iconpack" b.shp photos.idx >/dev/null 2>&1)

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
for w in a b; do
    hyperfine --style basic --warmup 2 --runs "$runs" --export-csv "results/$w.csv" \
        -n "icondump" --prepare "rm -rf $w/d && mkdir $w/d" "cd $w/d && $icondump ../$w.shp ico" \
        -n "unpack --format bmp" --prepare "rm -rf $w/ub" "$st unpack $w/$w.shp -o $w/ub --format bmp" \
        -n "unpack (PNG)" --prepare "rm -rf $w/up" "$st unpack $w/$w.shp -o $w/up" \
        -n "unpack (PNG) into an emptied folder" --prepare "rm -rf $w/ue && mkdir $w/ue" "$st unpack $w/$w.shp -o $w/ue" \
        -n "sheet" --prepare "rm -f $w/s.png" "$st sheet $w/$w.shp -o $w/s.png" \
        -n "unpack (PNG) on one processor" --prepare "rm -rf $w/u1" "taskset -c 0 $st unpack $w/$w.shp -o $w/u1" \
        -n "sheet on one processor" --prepare "rm -f $w/s1.png" "taskset -c 0 $st sheet $w/$w.shp -o $w/s1.png" \
        >"results/$w.txt" 2>&1 || { cat "results/$w.txt"; exit 1; }
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The median, in seconds, of command number $2 (counted from 1) in results/$1.csv.
median() {
    awk -F, -v row="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "median") col = i }
                        NR == row + 1 { print $col }' "results/$1.csv"
}
cell() {
    awk -v s="$1" -v b="$2" -v what="$3" 'BEGIN { printf "%.1f ms (%.2f x %s)", s * 1000, s / b, what }'
}
echo
echo "Medians of $runs runs; in brackets the ratio to what is named:"
echo "| Command | (a) | (b) |"
echo "|---|---|---|"
for w in a b; do
    eval "${w}_dump=\$(median $w 1) ${w}_png=\$(median $w 3)"
done
row() {
    label=$1 n=$2 base=$3 what=$4
    printf '| %s | %s | %s |\n' "$label" \
        "$(cell "$(median a "$n")" "$(eval echo "\$a_$base")" "$what")" \
        "$(cell "$(median b "$n")" "$(eval echo "\$b_$base")" "$what")"
}
printf '| icondump | %.1f ms | %.1f ms |\n' "$(awk -v s="$a_dump" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="$b_dump" 'BEGIN { print s * 1000 }')"
row "shapetool unpack --format bmp" 2 dump icondump
row "shapetool unpack (PNG)" 3 dump icondump
row "shapetool unpack (PNG), into an emptied folder" 4 dump icondump
row "shapetool sheet" 5 png unpack
row "shapetool unpack (PNG), one processor" 6 png "all processors"
printf '| shapetool sheet, one processor | %s | %s |\n' \
    "$(cell "$(median a 7)" "$(median a 5)" "all processors")" "$(cell "$(median b 7)" "$(median b 5)" "all processors")"

echo
status=0
same() {
    if "$@" >/dev/null 2>&1; then echo "same: $*"; else echo "DIFFERENT: $*"; status=1; fi
}
# Pixels of a PNG, as bytes of RGBA.
pixels() { convert "$1" -depth 8 rgba:- ; }
for w in a b; do
    # icondump's bitmaps are the bytes unpack writes, under other names.
    for f in "$w"/d/*.bmp; do
        n=$(basename "$f" .bmp | sed 's/^ico//')
        cmp -s "$f" "$w/ub/$w$n.bmp" || { echo "DIFFERENT: $f and $w/ub/$w$n.bmp"; status=1; }
    done
    echo "same: icondump's and unpack's bitmaps of ($w)"
    same diff -r "$w/up" "$w/u1"
    same diff -r "$w/up" "$w/ue"
    same cmp "$w/s.png" "$w/s1.png"
    if [ -n "$old_st" ]; then
        for f in bmp png; do
            rm -rf "$w/old_$f" && mkdir "$w/old_$f"
            "$old_st" unpack "$w/$w.shp" -o "$w/old_$f" --format $f >"$w/old_$f.out" 2>&1
            rm -rf "$w/new_$f"
            "$st" unpack "$w/$w.shp" -o "$w/new_$f" --format $f >"$w/new_$f.out" 2>&1
            same diff -r "$w/old_$f" "$w/new_$f"
        done
        rm -f "$w/old.png"
        "$old_st" sheet "$w/$w.shp" -o "$w/old.png" >/dev/null 2>&1
        if command -v convert >/dev/null 2>&1; then
            pixels "$w/old.png" >"$w/old.rgba"
            pixels "$w/s.png" >"$w/new.rgba"
            same cmp "$w/old.rgba" "$w/new.rgba"
        else
            echo "the sheet's pixels are not compared: no ImageMagick"
        fi
    fi
done
exit $status
