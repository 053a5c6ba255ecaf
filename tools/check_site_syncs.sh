#!/bin/sh
# brevbull --html replaces each page whole by a rename and syncs the file system once at the
# end; only the history, which the game's files cannot give again, is synced on its own (the
# file and its folder). Runs it on a small sample world under strace and counts the syncs.
#   check_site_syncs.sh STRACE BUILD_DIR
strace=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_sample_world" "$work/board" --humans 4 --npcs 12 --eager >/dev/null || exit 1
cd "$work/board/brevock" || exit 1
BREVOCK_SEED=7 "$build/brevock" >/dev/null 2>&1 </dev/null || { echo "the night failed"; exit 1; }
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$strace" -f -qq -o "$work/calls" \
    -e trace=fsync,fdatasync,syncfs,sync,sync_file_range,rename,renameat,renameat2 \
    "$build/brevbull" --html "$work/site" >/dev/null 2>&1 </dev/null || { echo "brevbull failed"; exit 1; }
fsyncs=$(grep -c -E '^[0-9]+ +(fsync|fdatasync)\(' "$work/calls")
syncfs=$(grep -c -E '^[0-9]+ +syncfs\(' "$work/calls")
others=$(grep -c -E '^[0-9]+ +(sync|sync_file_range)\(' "$work/calls")
renames=$(grep -c -E '^[0-9]+ +rename(at2?)?\(' "$work/calls")
files=$(find "$work/site" -type f | wc -l)
echo "$files files, $renames renames, $fsyncs fsyncs, $syncfs syncfs"
[ "$fsyncs" -le 2 ] && [ "$syncfs" -eq 1 ] && [ "$others" -eq 0 ] && [ "$renames" -eq "$files" ] || {
    echo "expected at most 2 fsyncs, one syncfs and a rename for each of the $files files:"
    head -20 "$work/calls"
    exit 1
}
