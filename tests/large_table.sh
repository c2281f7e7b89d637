#!/bin/sh
# Runs the subcommands that read a shape file icon by icon (diff on two of them)
# on a file whose offset table fills it (64 MB of entries that all point at the
# file's own head, so every icon is skipped), and checks that each finishes and
# holds at most 64 MB plus the sizes of the files it reads (the maximum resident
# size GNU time reports).
#
#   tests/large_table.sh SHAPETOOL WORKDIR
#
# LARGE_TABLE_MB sets the file's size in MB (default 64; 1024 for a 1 GiB file).
set -eu
shapetool=$1
work=$2
size=$((${LARGE_TABLE_MB:-64} * 1024 * 1024))
bound_kb=$(((64 * 1024 * 1024 + size) / 1024))
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# A file of $2 bytes whose table fills it: the magic, the count it has room for,
# and zeros (a sparse file).
filled() {
    count=$((($2 - 8) / 8))
    printf '1.10' >"$1"
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((count & 255)) $((count >> 8 & 255)) $((count >> 16 & 255)) $((count >> 24 & 255)))" >>"$1"
    truncate -s "$2" "$1"
}
filled big.shp "$size"
count=$(((size - 8) / 8))
failed=0
run() {
    name=$1
    shift
    status=0
    /usr/bin/time -f %M -o peak "$shapetool" "$@" >out 2>err || status=$?
    peak=$(tail -1 peak)
    # Every icon is skipped: the run ends with the status for problems reported (4),
    # or for a sheet too large to make (3), never killed nor refused.
    if [ "$status" -ne 4 ] && [ "$status" -ne 3 ]; then
        echo "$name: ended with status $status"; tail -3 err; failed=1
    elif [ "$peak" -gt "$bound_kb" ]; then
        echo "$name: $peak KB, more than $bound_kb KB"; failed=1
    else
        echo "$name: status $status, $peak KB (bound $bound_kb KB)"
    fi
}
run info info big.shp
run "info --json" info --json big.shp
run unpack unpack big.shp -o out_dir
lines=$(wc -l <out_dir/big.idx)
if [ "$lines" -ne $((count + 2)) ]; then
    echo "unpack: its index has $lines lines, not $((count + 2))"; failed=1
fi
run sheet sheet big.shp -o sheet.png
# diff reads two files (here the same one twice) and finds every icon the same.
# It runs on a file of at least 256 MB: what it might hold for every entry (4
# bytes, say) shows only where that passes the 64 MB allowed. Its report, a line
# an entry, goes nowhere.
diff_size=$size
[ "$diff_size" -ge $((256 * 1024 * 1024)) ] || diff_size=$((256 * 1024 * 1024))
filled diff.shp "$diff_size"
status=0
/usr/bin/time -f %M -o peak "$shapetool" diff diff.shp diff.shp >/dev/null 2>err || status=$?
peak=$(tail -1 peak)
diff_bound_kb=$(((64 * 1024 * 1024 + 2 * diff_size) / 1024))
if [ "$status" -ne 0 ]; then
    echo "diff: ended with status $status"; tail -3 err; failed=1
elif [ "$peak" -gt "$diff_bound_kb" ]; then
    echo "diff: $peak KB, more than $diff_bound_kb KB"; failed=1
else
    echo "diff: status 0, $peak KB (bound $diff_bound_kb KB)"
fi
cd / && rm -rf "$work"
exit $failed
