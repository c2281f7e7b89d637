#!/bin/sh
# Times iconpack and icondump on the benchmark workloads, side by side with their
# floors in one run, and prints the medians, the ratios and the peak memory.
#
#   bench/run.sh [build-dir]        default build dir: build-perf beside this folder
#
#   (a) 1000 bitmaps of about 64 x 64 in palette colours on the key colour
#   (b) 40 bitmaps of 800 x 600 in random true colours
#
# The floors are what a run cannot do without, timed inside the floor program
# (bench/floor.cpp), so that they leave out starting a process, which the programs
# pay for on top:
#   iconpack (a)   open, one read and close of each bitmap and the index file
#   iconpack (b)   the same, then its shape file's bytes written with one write and synced
#   icondump       open, one write and close of each bitmap and the index file it
#                  writes, with the same bytes, into an empty directory
# iconpack's floors are also timed as a process, as the tools are (icondump's write
# floor reads its bytes first, which a process's time would count). Next to them,
# for comparison: cat of iconpack's inputs, cp of icondump's outputs.
# Both programs are also timed on one processor (taskset -c 0) and on two, and
# iconpack (b) against iconpack_plain, the same program with the plain linear-scan
# colour match. shapetool pack --base on (a), with the workload's own shape file as
# the base, against plain shapetool pack.
#
# Needs cmake, ninja, hyperfine, GNU time and taskset (apt-get install -y hyperfine
# time util-linux). Environment: RUNS (timed runs per command, default 15),
# PLAIN_RUNS (for the plain-match packer, default 3), ICONS and PHOTOS (workload
# sizes, default 1000 and 40), WORK (a directory to work in instead of a fresh
# temporary one, kept).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-perf}
case $build in /*) ;; *) build=$PWD/$build ;; esac
runs=${RUNS:-15}
plain_runs=${PLAIN_RUNS:-3}
icons=${ICONS:-1000}
photos=${PHOTOS:-40}

for tool in cmake hyperfine /usr/bin/time taskset; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "bench/run.sh: $tool is missing (apt-get install -y cmake ninja-build hyperfine time util-linux)" >&2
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
cmake --build "$build" --target iconpack icondump shapetool iconpack_plain make_workload floor >/dev/null
iconpack=$build/bin/iconpack
icondump=$build/bin/icondump
shapetool=$build/bin/shapetool
plain=$build/bench/iconpack_plain
floor=$build/bench/floor
cpus=$(nproc)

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
# What iconpack reads, and what icondump writes, one name a line.
{ echo a/icons.idx; ls a/b*.bmp; } >results/read_a
{ echo b/photos.idx; ls b/b*.bmp; } >results/read_b
ls ra/* >results/write_a
ls rb/* >results/write_b
b_size=$(wc -c <b/b.shp)

# The median of the floor program's own times, in seconds, over $runs runs; each run
# after $prepare, if one is given.
floor_median() {
    prepare=$1
    shift
    i=0
    : >results/floor
    while [ $i -lt "$runs" ]; do
        [ -z "$prepare" ] || sh -c "$prepare"
        "$floor" "$@" >>results/floor
        i=$((i + 1))
    done
    sort -n results/floor | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.6f", m / 1000 }'
}

# hyperfine, the medians going to results/NAME.csv.
bench() {
    name=$1
    shift
    hyperfine --style basic --export-csv "results/$name.csv" "$@"
}
bench pack_a --warmup 3 --runs "$runs" \
    -n "iconpack (a)" "cd a && $iconpack a.shp icons.idx" \
    -n "cat (a)" "cat a/*.bmp a/icons.idx >/dev/null" \
    -n "floor (a) as a process" "$floor read results/read_a"
bench pack_b --warmup 2 --runs "$runs" \
    -n "iconpack (b)" "cd b && $iconpack b.shp photos.idx" \
    -n "iconpack (b) on 1 processor" "cd b && taskset -c 0 $iconpack b.shp photos.idx" \
    -n "iconpack (b) on 2 processors" "cd b && taskset -c 0,1 $iconpack b.shp photos.idx" \
    -n "cat (b)" "cat b/*.bmp b/photos.idx >/dev/null" \
    -n "floor (b) as a process" "$floor read-sync results/read_b $b_size results/floor.shp"
bench pack_base_a --warmup 3 --runs "$runs" \
    -n "shapetool pack (a)" "cd a && $shapetool pack st.shp icons.idx --force" \
    -n "shapetool pack --base (a)" "cd a && $shapetool pack --base a.shp stb.shp icons.idx --force"
cmp a/stb.shp a/a.shp
bench pack_a_threads --warmup 2 --runs "$runs" \
    -n "iconpack (a) on 1 processor" "cd a && taskset -c 0 $iconpack a.shp icons.idx" \
    -n "iconpack (a) on 2 processors" "cd a && taskset -c 0,1 $iconpack a.shp icons.idx"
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
bench fresh_a_threads --warmup 2 --runs "$runs" \
    -n "icondump (a) new files on 1 processor" --prepare "rm -rf fa && mkdir fa" "cd fa && taskset -c 0 $icondump ../a/a.shp ico" \
    -n "icondump (a) new files on 2 processors" --prepare "rm -rf fa && mkdir fa" "cd fa && taskset -c 0,1 $icondump ../a/a.shp ico"
bench fresh_b_threads --warmup 2 --runs "$runs" \
    -n "icondump (b) new files on 1 processor" --prepare "rm -rf fb && mkdir fb" "cd fb && taskset -c 0 $icondump ../b/b.shp ico" \
    -n "icondump (b) new files on 2 processors" --prepare "rm -rf fb && mkdir fb" "cd fb && taskset -c 0,1 $icondump ../b/b.shp ico"
bench plain_b --warmup 0 --runs "$plain_runs" \
    -n "iconpack_plain (b)" "cd b && $plain plain.shp photos.idx" \
    -n "iconpack (b)" "cd b && $iconpack b.shp photos.idx"
cmp b/plain.shp b/b.shp

floor_a=$(floor_median "" read results/read_a)
floor_b=$(floor_median "" read-sync results/read_b "$b_size" results/floor.shp)
floor_write_a=$(floor_median "rm -rf fa && mkdir fa" write results/write_a fa)
floor_write_b=$(floor_median "rm -rf fb && mkdir fb" write results/write_b fb)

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
line() {
    printf '  %-32s %10s   %-26s %10s   ratio %s\n' "$1" "$(ms "$2")" "$3" "$(ms "$4")" "$(ratio "$2" "$4")"
}

pack_a=$(median pack_a 1)
pack_b=$(median pack_b 1)
pack_b1=$(median pack_b 2)
pack_b2=$(median pack_b 3)
pack_a1=$(median pack_a_threads 1)
pack_a2=$(median pack_a_threads 2)
fresh_a=$(median fresh_a 1)
fresh_b=$(median fresh_b 1)

echo
echo "Medians of $runs runs ($plain_runs for the plain-match packer), in one run on $cpus processors:"
echo "Against the floors:"
line "iconpack (a)" "$pack_a" "reading its inputs" "$floor_a"
line "iconpack (b)" "$pack_b" "reading, writing, syncing" "$floor_b"
line "icondump (a) new files" "$fresh_a" "writing its outputs" "$floor_write_a"
line "icondump (b) new files" "$fresh_b" "writing its outputs" "$floor_write_b"
echo "Against the floor program timed as a process, as the tools are:"
line "iconpack (a)" "$pack_a" "reading its inputs" "$(median pack_a 3)"
line "iconpack (b)" "$pack_b" "reading, writing, syncing" "$(median pack_b 5)"
echo "Against cat and cp:"
line "iconpack (a)" "$pack_a" "cat (a)" "$(median pack_a 2)"
line "iconpack (b)" "$pack_b" "cat (b)" "$(median pack_b 4)"
line "icondump (a), files there before" "$(median dump_a 1)" "cp (a)" "$(median dump_a 2)"
line "icondump (b), files there before" "$(median dump_b 1)" "cp (b)" "$(median dump_b 2)"
line "icondump (a) new files" "$fresh_a" "cp (a) new files" "$(median fresh_a 2)"
line "icondump (b) new files" "$fresh_b" "cp (b) new files" "$(median fresh_b 2)"
echo "Packing over the original:"
line "shapetool pack --base (a)" "$(median pack_base_a 2)" "shapetool pack (a)" "$(median pack_base_a 1)"
echo "Processors (taskset):"
line "iconpack (b) on all $cpus" "$pack_b" "(b) on 1" "$pack_b1"
line "iconpack (b) on 2" "$pack_b2" "(b) on 1" "$pack_b1"
line "iconpack (a) on all $cpus" "$pack_a" "(a) on 1" "$pack_a1"
line "iconpack (a) on 2" "$pack_a2" "(a) on 1" "$pack_a1"
line "icondump (a) on all $cpus" "$fresh_a" "(a) on 1" "$(median fresh_a_threads 1)"
line "icondump (a) on 2" "$(median fresh_a_threads 2)" "(a) on 1" "$(median fresh_a_threads 1)"
line "icondump (b) on all $cpus" "$fresh_b" "(b) on 1" "$(median fresh_b_threads 1)"
line "icondump (b) on 2" "$(median fresh_b_threads 2)" "(b) on 1" "$(median fresh_b_threads 1)"
p=$(median plain_b 1)
f=$(median plain_b 2)
printf '  %-32s %10s   %-26s %10s   speed-up %s\n' "iconpack_plain (b)" "$(ms "$p")" \
    "iconpack (b)" "$(ms "$f")" "$(ratio "$p" "$f")"

echo
echo "Peak resident memory:"
for set in 0 0,1 "0-$((cpus - 1))"; do
    printf '  iconpack (a) on %-6s %6d KB\n' "$set" "$(peak a taskset -c "$set" "$iconpack" a.shp icons.idx)"
    printf '  iconpack (b) on %-6s %6d KB\n' "$set" "$(peak b taskset -c "$set" "$iconpack" b.shp photos.idx)"
done
for set in 0 0,1 "0-$((cpus - 1))"; do
    printf '  icondump (a) on %-6s %6d KB\n' "$set" "$(peak da taskset -c "$set" "$icondump" ../a/a.shp ico)"
    printf '  icondump (b) on %-6s %6d KB\n' "$set" "$(peak db taskset -c "$set" "$icondump" ../b/b.shp ico)"
done
