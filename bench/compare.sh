#!/bin/sh
# Times the programs of two builds side by side, their runs interleaved by
# hyperfine so that a busy machine weighs on both alike, on the benchmark
# workloads (a) and (b) of run.sh; prints each command's medians and their ratio.
#
#   bench/compare.sh OLD_BUILD NEW_BUILD      (Release builds with SHAPETOOLS_BENCH=ON)
#
# A build's programs are looked for in bin/ and, for builds of before bin/ was
# used, in pack/, unpack/ and shapetool/. RUNS (default 15) sets the runs.
set -eu
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
runs=${RUNS:-15}
program() {
    for p in "$1/bin/$2" "$1/pack/$2" "$1/unpack/$2" "$1/shapetool/$2"; do
        [ -x "$p" ] && { echo "$p"; return; }
    done
    echo "$2 is not in $1" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir a b out
"$new/bench/make_workload" icons a 1000
"$new/bench/make_workload" photos b 40
(cd a && "$(program "$new" iconpack)" a.shp icons.idx >/dev/null 2>&1)
(cd b && "$(program "$new" iconpack)" b.shp photos.idx >/dev/null 2>&1)
printf '%-28s %10s %10s %7s\n' command old new ratio
compare() {
    name=$1 dir=$2 cmd_old=$3 cmd_new=$4
    hyperfine --style none --runs "$runs" --warmup 2 --export-json out/r.json \
        --prepare "rm -f $work/out/*.shp $work/out/*.bmp $work/out/*.idx $work/out/*.png" \
        "cd $dir && $cmd_old" "cd $dir && $cmd_new" >/dev/null
    python3 - "$name" out/r.json <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"]
o, n = r[0]["median"] * 1000, r[1]["median"] * 1000
print(f"{sys.argv[1]:<28} {o:8.1f}ms {n:8.1f}ms {n / o:6.2f}x")
PY
}
for w in a b; do
    idx=$( [ $w = a ] && echo icons.idx || echo photos.idx )
    compare "iconpack ($w)" "$work/$w" "$(program "$old" iconpack) ../out/x.shp $idx >/dev/null 2>&1" \
        "$(program "$new" iconpack) ../out/x.shp $idx >/dev/null 2>&1"
    compare "icondump ($w)" "$work/out" "$(program "$old" icondump) ../$w/$w.shp ico >/dev/null" \
        "$(program "$new" icondump) ../$w/$w.shp ico >/dev/null"
done
