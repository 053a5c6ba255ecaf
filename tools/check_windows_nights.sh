#!/usr/bin/env bash
# The Windows build under Wine against the Linux build, byte for byte, on the bench's heavy
# and social worlds (bench/night.sh --make makes them in scratch/bench), and the social one
# named as on DOS: brevock.exe with the same seed leaves every file of the host's and the engine's
# directories as brevock does; brevbull.exe then writes the same bulletins and web site; orvane.exe and brevedit.exe, given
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
if [ ! -d "$bench/heavy/made" ] || [ ! -d "$bench/social/made" ]; then
    bash bench/night.sh --make >/dev/null
fi
wineboot -i >/dev/null 2>&1 || true

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# place WORLD DIR SIDE: the world as bench/night.sh made it, in DIR, its brevock.cfg naming
# DIR's host directory the way SIDE (linux or windows) writes it. The world "dos" is the
# social one with the host's file names in upper case, as a DOS installation has them.
place() {
    local world=$1 dir=$2 side=$3 host name
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$world" = dos ]; then
        cp -a "$bench/social/made" "$dir/wyrmhold"
        cp -a "$bench/social/made-engine" "$dir/brevock"
        for name in "$dir/wyrmhold"/*; do
            mv "$name" "$dir/wyrmhold/$(basename "$name" | tr '[:lower:]' '[:upper:]')"
        done
    else
        cp -a "$bench/$world/made" "$dir/wyrmhold"
        cp -a "$bench/$world/made-engine" "$dir/brevock"
    fi
    host=$dir/wyrmhold/
    [ "$side" = windows ] && host="$(winepath -w "$dir/wyrmhold")\\"
    # Through the environment: awk -v would take the "\t" of "Z:\tmp" for a tab.
    HOST=$host awk 'NR == 4 { printf "%s\r\n", ENVIRON["HOST"]; next } { print }' \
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
for world in heavy social dos; do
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

# The kills, on the heavy world. Under Wine the program's own writes and flushes are its
# pwrite64 and fsync calls (renames, links and removals are made by wineserver on its
# behalf, each after a write of the program's own): the kill points are spread evenly over
# those of a night never killed, two in three at the writes, one in three at the flushes.
dir=$work/kills
# snapshot INTO: the host's and the engine's files, the lock file aside (a killed run leaves
# its holder's name there, as on Linux).
snapshot() {
    rm -rf "$1"
    mkdir -p "$1"
    cp -a "$dir/wyrmhold" "$1/wyrmhold"
    cp -a "$dir/brevock" "$1/brevock"
    rm -f "$1/brevock/brevock.lck"
}
if [ "$kills" -gt 0 ]; then
    # Wine's server runs apart, so the calls counted and killed are the program's alone; it
    # ends on its own a minute after its last program.
    wineserver -p60 2>/dev/null || true # already running: apart all the same
    place heavy "$dir" windows
    snapshot "$work/found"
    (cd "$dir/brevock" && strace -f -c -o "$work/calls" wine "$windows/brevock.exe" \
        </dev/null >/dev/null 2>&1)
    snapshot "$work/finished"
    count() { awk -v name="$1" '$NF == name { total += $4 } END { print total + 0 }' "$work/calls"; }
    writes=$(count pwrite64) flushes=$(count fsync)
    differing=0 refused=0 killed=0 with_record=0
    for trial in $(seq "$kills"); do
        # Every third kill at a flush, the others at a write; evenly over each.
        if [ $((trial % 3)) -eq 0 ]; then
            name=fsync nth=$(((trial / 3) * flushes / (kills / 3 + 1) + 1))
        else
            name=pwrite64 nth=$(((trial - trial / 3) * writes / (kills - kills / 3 + 1) + 1))
        fi
        # Odd kills are followed by the rollback, even ones by a plain rerun.
        mode=rollback
        [ $((trial % 2)) -eq 0 ] && mode=rerun
        place heavy "$dir" windows
        status=0
        (cd "$dir/brevock" &&
            strace -f -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$nth" \
                wine "$windows/brevock.exe" </dev/null >/dev/null 2>&1) 2>/dev/null || status=$?
        had_record=no
        [ -e "$dir/brevock/night.rec" ] && had_record=yes && with_record=$((with_record + 1))
        # Wine's exit code of a killed program is not always the kill's: a record left says it.
        { [ "$status" -ne 0 ] || [ "$had_record" = yes ]; } && killed=$((killed + 1))
        after=0
        if [ "$mode" = rollback ]; then
            (cd "$dir/brevock" && wine "$windows/brevock.exe" --rollback </dev/null \
                >"$work/after.out" 2>&1) || after=$?
        else
            (cd "$dir/brevock" && wine "$windows/brevock.exe" </dev/null >/dev/null \
                2>"$work/after.out") || after=$?
        fi
        if [ "$after" -ne 0 ]; then
            refused=$((refused + 1))
            echo "kill $trial at $name #$nth: the $mode after it ended with $after:"
            sed 's/^/    /' "$work/after.out" | head -5
        fi
        snapshot "$work/after"
        # The rollback gives back the files as found (or, with no record left, as found or
        # as finished); the rerun gives a finished night's.
        if [ "$mode" = rerun ]; then
            diff -rq "$work/finished" "$work/after" >/dev/null && continue
        elif diff -rq "$work/found" "$work/after" >/dev/null; then
            continue
        elif [ "$had_record" = no ] && diff -rq "$work/finished" "$work/after" >/dev/null; then
            continue
        fi
        differing=$((differing + 1))
        echo "kill $trial at $name #$nth ($mode, record: $had_record): files differ"
        diff -rq "$work/$([ "$mode" = rerun ] && echo finished || echo found)" "$work/after" |
            head -5 | sed 's/^/    /' || true
    done
    echo "$kills kills under Wine ($killed killed, $with_record with a record left), over" \
        "$writes writes and $flushes flushes: $differing left files differing, $refused runs" \
        "after them failed"
    [ "$differing" -eq 0 ] && [ "$refused" -eq 0 ] || failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of the Windows build failed"
    exit 1
fi
echo "The Windows build under Wine matches the Linux build."
