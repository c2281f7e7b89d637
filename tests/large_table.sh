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
# run NAME BOUND_KB STATUSES ARGS...: runs shapetool ARGS (its output dropped) and
# checks that it ended with one of STATUSES and held at most BOUND_KB.
run() {
    name=$1 bound=$2 statuses=$3
    shift 3
    status=0
    /usr/bin/time -f %M -o peak "$shapetool" "$@" >/dev/null 2>err || status=$?
    peak=$(tail -1 peak)
    case " $statuses " in
    *" $status "*)
        if [ "$peak" -gt "$bound" ]; then
            echo "$name: $peak KB, more than $bound KB"; failed=1
        else
            echo "$name: status $status, $peak KB (bound $bound KB)"
        fi ;;
    *) echo "$name: ended with status $status"; tail -3 err; failed=1 ;;
    esac
}
# Every icon is skipped: the run ends with the status for problems reported (4),
# or for a sheet too large to make (3), never killed nor refused.
run info "$bound_kb" "3 4" info big.shp
run "info --json" "$bound_kb" "3 4" info --json big.shp
run unpack "$bound_kb" "3 4" unpack big.shp -o out_dir
lines=$(wc -l <out_dir/big.idx)
if [ "$lines" -ne $((count + 2)) ]; then
    echo "unpack: its index has $lines lines, not $((count + 2))"; failed=1
fi
run sheet "$bound_kb" "3 4" sheet big.shp -o sheet.png
# diff reads two files (here the same one twice) and finds every icon the same.
# It runs on a file of at least 256 MB: what it might hold for every entry (4
# bytes, say) shows only where that passes the 64 MB allowed.
diff_size=$size
[ "$diff_size" -ge $((256 * 1024 * 1024)) ] || diff_size=$((256 * 1024 * 1024))
filled diff.shp "$diff_size"
run diff $(((64 * 1024 * 1024 + 2 * diff_size) / 1024)) 0 diff diff.shp diff.shp
cd / && rm -rf "$work"
exit $failed
