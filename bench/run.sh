#!/bin/sh
# Times iconpack and icondump on the benchmark workloads, each side by side with its
# floor in one run, and prints the medians, the ratios and the peak memory.
#
#   bench/run.sh [build-dir]        default build dir: build-perf beside this folder
#
#   (a) 1000 bitmaps of about 64 x 64 in palette colours on the key colour
#   (b) 40 bitmaps of 800 x 600 in random true colours
#
#   iconpack (a), (b)      against cat of the bitmaps and the index file to /dev/null
#   icondump (a), (b)      against cp of the bitmaps and index file it writes, over
#                          the files of the run before and into an empty directory
#   iconpack (b)           against iconpack_plain (b), the same program built with
#                          the plain linear-scan colour match
#
# Needs cmake, ninja, hyperfine and GNU time (apt-get install -y hyperfine time).
# Environment: RUNS (timed runs per command, default 15), PLAIN_RUNS (for the
# plain-match packer, default 3), ICONS and PHOTOS (workload sizes, default 1000
# and 40), WORK (a directory to work in instead of a fresh temporary one, kept).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-perf}
runs=${RUNS:-15}
plain_runs=${PLAIN_RUNS:-3}
icons=${ICONS:-1000}
photos=${PHOTOS:-40}

for tool in cmake hyperfine /usr/bin/time; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "bench/run.sh: $tool is missing (apt-get install -y cmake ninja-build hyperfine time)" >&2
        exit 1
    fi
done

# iconpack lists the bitmap names on the terminal; without one they go to standard
# error, which hyperfine discards. So run the whole benchmark in a session of its own.
if [ -z "${BENCH_DETACHED:-}" ] && command -v setsid >/dev/null 2>&1; then
    BENCH_DETACHED=1 exec setsid -w "$0" "$@"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHAPETOOLS_BENCH=ON \
    -DSHAPETOOLS_TESTS=OFF >/dev/null
cmake --build "$build" --target iconpack icondump iconpack_plain make_workload >/dev/null
iconpack=$build/pack/iconpack
icondump=$build/unpack/icondump
plain=$build/bench/iconpack_plain

if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
rm -rf a b da db ra rb ca cb fa fb results
mkdir a b da db ca cb results
"$build/bench/make_workload" icons a "$icons"
"$build/bench/make_workload" photos b "$photos"
# One run of each program makes the shape files, and the bitmaps the copies start from.
(cd a && "$iconpack" a.shp icons.idx >/dev/null 2>&1)
(cd b && "$iconpack" b.shp photos.idx >/dev/null 2>&1)
(cd da && "$icondump" ../a/a.shp ico >/dev/null)
(cd db && "$icondump" ../b/b.shp ico >/dev/null)
cp -r da ra
cp -r db rb

# hyperfine, the medians going to results/NAME.csv.
bench() {
    name=$1
    shift
    hyperfine --style basic --export-csv "results/$name.csv" "$@"
}
bench pack_a --warmup 3 --runs "$runs" \
    -n "iconpack (a)" "cd a && $iconpack a.shp icons.idx" \
    -n "cat (a)" "cat a/*.bmp a/icons.idx >/dev/null"
bench pack_b --warmup 2 --runs "$runs" \
    -n "iconpack (b)" "cd b && $iconpack b.shp photos.idx" \
    -n "cat (b)" "cat b/*.bmp b/photos.idx >/dev/null"
bench dump_a --warmup 3 --runs "$runs" \
    -n "icondump (a)" "cd da && $icondump ../a/a.shp ico" \
    -n "cp (a)" "cp ra/* ca/"
bench dump_b --warmup 2 --runs "$runs" \
    -n "icondump (b)" "cd db && $icondump ../b/b.shp ico" \
    -n "cp (b)" "cp rb/* cb/"
# The same into empty directories, where nothing is written over.
bench fresh_a --warmup 2 --runs "$runs" \
    -n "icondump (a) new files" --prepare "rm -rf fa && mkdir fa" "cd fa && $icondump ../a/a.shp ico" \
    -n "cp (a) new files" --prepare "rm -rf fa && mkdir fa" "cp ra/* fa/"
bench fresh_b --warmup 2 --runs "$runs" \
    -n "icondump (b) new files" --prepare "rm -rf fb && mkdir fb" "cd fb && $icondump ../b/b.shp ico" \
    -n "cp (b) new files" --prepare "rm -rf fb && mkdir fb" "cp rb/* fb/"
bench plain_b --warmup 0 --runs "$plain_runs" \
    -n "iconpack_plain (b)" "cd b && $plain plain.shp photos.idx" \
    -n "iconpack (b)" "cd b && $iconpack b.shp photos.idx"
cmp b/plain.shp b/b.shp

# Peak resident memory, in kilobytes, of one run.
peak() {
    dir=$1
    shift
    (cd "$dir" && /usr/bin/time -f %M -o ../results/peak "$@" >/dev/null 2>&1)
    cat results/peak
}

# The median, in seconds, of command number $2 (counted from 1) in results/$1.csv.
median() {
    awk -F, -v row="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "median") col = i }
                        NR == row + 1 { print $col }' "results/$1.csv"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}
ms() {
    awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'
}

echo
echo "Medians of $runs runs ($plain_runs for the plain-match packer), in one run:"
report() {
    label=$1 file=$2 floor=$3
    a=$(median "$file" 1)
    b=$(median "$file" 2)
    printf '  %-26s %10s vs %-20s %10s  ratio %s\n' "$label" "$(ms "$a")" "$floor" "$(ms "$b")" \
        "$(ratio "$a" "$b")"
}
report "iconpack (a)" pack_a "cat (a)"
report "iconpack (b)" pack_b "cat (b)"
report "icondump (a)" dump_a "cp (a)"
report "icondump (b)" dump_b "cp (b)"
report "icondump (a) new files" fresh_a "cp (a) new files"
report "icondump (b) new files" fresh_b "cp (b) new files"
p=$(median plain_b 1)
f=$(median plain_b 2)
printf '  %-26s %10s vs %-20s %10s  speed-up %s\n' "iconpack_plain (b)" "$(ms "$p")" \
    "iconpack (b)" "$(ms "$f")" "$(ratio "$p" "$f")"

echo
echo "Peak resident memory:"
printf '  iconpack (a)  %6d KB\n' "$(peak a "$iconpack" a.shp icons.idx)"
printf '  iconpack (b)  %6d KB\n' "$(peak b "$iconpack" b.shp photos.idx)"
printf '  icondump (a)  %6d KB\n' "$(peak da "$icondump" ../a/a.shp ico)"
printf '  icondump (b)  %6d KB\n' "$(peak db "$icondump" ../b/b.shp ico)"
