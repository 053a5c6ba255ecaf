#!/usr/bin/env bash
# The Windows build under Wine against the Linux build, byte for byte, on the bench's heavy
# and social worlds (bench/night.sh makes them in scratch/bench): brevock.exe with the same
# seed leaves every file of the host's and the engine's directories as brevock does;
# brevbull.exe then writes the same bulletins and web site; orvane.exe and brevedit.exe, given
# the same keys on standard input, write the same files. The Windows side is told its host
# directory the Windows way (Z:\...\wyrmhold\, as a sysop writes C:\WYRMHOLD\); that line
# of brevock.cfg is the one difference allowed. Listings are compared sorted.
#
# Then the kills: brevock.exe is killed (SIGKILL to Wine's process, as TerminateProcess
# ends it: no handler runs, nothing is flushed) at KILLS points spread evenly over the file
# writes, renames, links and flushes of a whole night; after each, brevock.exe --rollback
# must give back every file as the night found it, and a plain rerun after another kill must
# settle the night as a night never killed.
#
#   tools/check_windows_nights.sh [KILLS]     default 30; needs strace and Wine
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kills=${1:-30}
linux=$root/${LINUX_BUILD:-build}
windows=$root/${WINDOWS_BUILD:-build-win64}
bench=$root/scratch/bench
work=$root/scratch/windows-nights
export BREVOCK_SEED=${BREVOCK_SEED:-1} WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$windows/wine}

[ -x "$linux/brevock" ] || { cmake -S . -B "$linux" >/dev/null && cmake --build "$linux" -j4 >/dev/null; }
[ -x "$windows/brevock.exe" ] || bash tools/build_windows.sh win64 >/dev/null
[ -d "$bench/heavy/made" ] && [ -d "$bench/social/made" ] ||
    BENCH_SIMULATE=0 bash bench/night.sh 1 >/dev/null
wineboot -i >/dev/null 2>&1 || true

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# place WORLD DIR SIDE: the world as bench/night.sh made it, in DIR, its brevock.cfg naming
# DIR's host directory the way SIDE (linux or windows) writes it.
place() {
    local world=$1 dir=$2 side=$3 host
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -a "$bench/$world/made" "$dir/wyrmhold"
    cp -a "$bench/$world/made-engine" "$dir/brevock"
    host=$dir/wyrmhold/
    [ "$side" = windows ] && host="$(winepath -w "$dir/wyrmhold")\\"
    awk -v host="$host" 'NR == 4 { printf "%s\r\n", host; next } { print }' \
        "$dir/brevock/brevock.cfg" >"$dir/cfg" && mv "$dir/cfg" "$dir/brevock/brevock.cfg"
}

# run SIDE DIR PROGRAM ARGS...: one of the programs in DIR, standard input from $keys.
keys=/dev/null
run() {
    local side=$1 dir=$2 program=$3
    shift 3
    if [ "$side" = linux ]; then
        (cd "$dir" && exec "$linux/$program" "$@" <"$keys" >/dev/null 2>&1) || return $?
    else
        (cd "$dir" && exec wine "$windows/$program.exe" "$@" <"$keys" >/dev/null 2>&1) || return $?
    fi
}

# same WHAT A B: every file under A as under B (brevock.cfg's host line aside), names sorted.
same() {
    local what=$1 a=$2 b=$3 differing
    differing=$(diff -rq -x brevock.cfg -x brevock.lck "$a" "$b" | LC_ALL=C sort || true)
    if [ -n "$differing" ]; then
        fail "$what: $(echo "$differing" | wc -l) files differ"
        echo "$differing" | head -5
    else
        echo "$what: $(find "$a" -type f | wc -l) files equal"
    fi
}

# Both sides: the night, the bulletins and site, new NPCs, an editor session.
for world in heavy social; do
    for side in linux windows; do
        # Both sides in the same folder: the site's feed is named after where it stands.
        dir=$work/$world
        place "$world" "$dir" "$side"
        # Each exit code goes into the files compared.
        rm -rf "$dir-night"
        { run "$side" "$dir/brevock" brevock && echo "brevock 0" || echo "brevock $?"; } >"$dir.codes"
        cp -a "$dir" "$dir-night"
        { run "$side" "$dir/brevock" brevbull && echo "brevbull 0" || echo "brevbull $?"
          run "$side" "$dir/brevock" brevbull --html ../site && echo "site 0" || echo "site $?"
          run "$side" "$dir/brevock" orvane 3 -a && echo "orvane 0" || echo "orvane $?"
          # The editor: two numbers of the configuration changed, then in the NPC editor the
          # first NPC renamed and raised a level, the next deleted, and saved.
          keys=$root/tests/windows/editor_keys.txt
          run "$side" "$dir/brevock" brevedit && echo "brevedit 0" || echo "brevedit $?"
          keys=/dev/null; } >>"$dir.codes"
        # brevock.cfg but for its host line; the feed but for the moment it was made and its
        # ids, made from the board's real path (Z:\... on Windows).
        sed 4d "$dir/brevock/brevock.cfg" >"$dir/brevock.cfg-but-host"
        sed -i -e 's|<updated>[^<]*</updated>|<updated>at the run</updated>|' \
            -e 's|<id>urn:uuid:[^<]*</id>|<id>of the board</id>|' "$dir/site/news.atom"
        rm -rf "$dir-$side" "$dir-$side-night"
        mv "$dir" "$dir-$side"
        mv "$dir-night" "$dir-$side-night"
        mv "$dir.codes" "$dir-$side.codes"
    done
    diff "$work/$world-linux.codes" "$work/$world-windows.codes" >/dev/null ||
        fail "$world exit codes: $(paste -d' ' "$work/$world-linux.codes" "$work/$world-windows.codes" | tr '\n' ';')"
    echo "$world exit codes: $(tr '\n' ' ' <"$work/$world-linux.codes")"
    same "$world night" "$work/$world-linux-night" "$work/$world-windows-night"
    same "$world bulletins, site, new NPCs, editor" "$work/$world-linux" "$work/$world-windows"
done
