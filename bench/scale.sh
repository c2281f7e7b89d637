#!/bin/sh
# Times shapetool's subcommands as the icon count grows: shape files of 5,000,
# 20,000 and 100,000 icons (bench/make_workload scale: 8 to 64 pixels a side,
# three in five opaque, packed by shapetool pack), with hyperfine, and the peak
# memory of one run of each (GNU time's maximum resident size). Prints the
# median, the time per icon and the peak for every subcommand and count. What a
# run needs beforehand (unpack's folder removed) is done outside the time.
#
#   bench/scale.sh [build-dir]     default: build-perf beside this folder
#
# Environment: COUNTS (default "5000 20000 100000"), SHEET_MAX (largest count the
# sheet is timed at, default 20000), RUNS (default 5), WORK (a directory to keep).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-perf}
case $build in /*) ;; *) build=$PWD/$build ;; esac
counts=${COUNTS:-5000 20000 100000}
sheet_max=${SHEET_MAX:-20000}
runs=${RUNS:-5}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETOOLS_BENCH=ON \
    -DSHAPETOOLS_TESTS=OFF >/dev/null
cmake --build "$build" --target shapetool make_workload >/dev/null
st=$build/bin/shapetool
if [ -n "${WORK:-}" ]; then work=$WORK; mkdir -p "$work"; else work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; fi
cd "$work"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
printf '%-14s %8s %10s %12s %10s %10s\n' command icons median "us/icon" "peak MB" "inputs MB"
for n in $counts; do
    d=s$n
    if [ ! -f $d/s.shp ]; then
        rm -rf $d && mkdir $d
        "$build/bench/make_workload" scale $d "$n"
        # Its notes (the colours the palette holds twice, for every picture) go to
        # a file: they are many lines and say nothing of the times.
        "$st" pack $d/s.shp $d/scale.idx >$d/pack.out 2>&1 || { tail -3 $d/pack.out; exit 1; }
        # A second copy, for diff to compare every icon.
        cp $d/s.shp $d/t.shp
    fi
    size=$(wc -c <$d/s.shp)
    # Each: its name, what is done before every run (not timed), the command, and
    # the bytes of shape files it reads.
    set -- \
        info true "$st info $d/s.shp" "$size" \
        "info --json" true "$st info --json $d/s.shp" "$size" \
        "unpack png" "rm -rf $d/o" "$st unpack $d/s.shp -o $d/o" "$size" \
        "unpack bmp" "rm -rf $d/o" "$st unpack $d/s.shp -o $d/o --format bmp" "$size" \
        pack true "$st pack $d/p.shp $d/scale.idx --force" 0 \
        "pack --base" true "$st pack --base $d/s.shp $d/p.shp $d/scale.idx --force" "$size" \
        diff true "$st diff $d/s.shp $d/t.shp" "$((size * 2))"
    [ "$n" -gt "$sheet_max" ] || set -- "$@" sheet true "$st sheet $d/s.shp -o $d/sheet.png --force" "$size"
    while [ $# -gt 0 ]; do
        name=$1 prepare=$2 cmd=$3 inputs=$4
        shift 4
        hyperfine --style none --runs "$runs" --warmup 1 -i --prepare "$prepare" --export-csv r.csv "$cmd" \
            >/dev/null 2>&1
        median=$(awk -F, 'NR == 2 { print $4 }' r.csv)
        sh -c "$prepare"
        /usr/bin/time -f %M -o peak sh -c "$cmd" >/dev/null 2>&1 || true
        peak=$(tail -1 peak)
        awk -v c="$name" -v n="$n" -v m="$median" -v p="$peak" -v i="$inputs" 'BEGIN {
            printf "%-14s %8d %9.3fs %12.1f %10.1f %10.1f\n", c, n, m, m / n * 1e6, p / 1024, i / 1048576 }'
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
