#!/bin/sh
# A simulation's copy of the board is scratch: its nights must not sync anything. Runs two
# simulated nights of a small sample world under strace and fails on any sync call.
#   check_simulation_syncs.sh STRACE BUILD_DIR
strace=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_sample_world" "$work/board" --humans 6 --npcs 12 --eager --mail 3 >/dev/null || exit 1
cd "$work/board/brevock" || exit 1
# LeakSanitizer cannot run under ptrace: a sanitizer build is traced without it.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" BREVOCK_SEED=7 "$strace" -f -qq -o "$work/calls" -e trace=fsync,fdatasync,syncfs,sync,sync_file_range \
    "$build/brevock" --simulate 2 >/dev/null 2>&1 </dev/null || { echo "the simulation failed"; exit 1; }
syncs=$(grep -c -E '(fsync|fdatasync|syncfs|sync|sync_file_range)\(' "$work/calls")
if [ "$syncs" -ne 0 ]; then
    echo "the simulation synced $syncs times:"
    head -5 "$work/calls"
    exit 1
fi
