#!/usr/bin/env bash
# Kills the heavy night of bench/night.sh at random system calls and checks, after each
# kill, that `brevock --rollback` gives back every file of the host game's directory and of
# the engine's directory byte for byte as the night found them.
#
#   bench/kill_nights.sh [KILLS]     default 200; needs strace
#
# A kill is a SIGKILL that strace sends at one invocation of one system call, drawn
# uniformly from all the system calls a whole night makes. A kill that lands after the
# night has removed its record leaves a finished night: its files must then be those of a
# night that was never killed. BREVOCK_SEED (default 1) fixes the night's draws.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/bench}
kills=${1:-200}
export BREVOCK_SEED=${BREVOCK_SEED:-1}

heavy=$root/$work/heavy
if [ ! -d "$heavy/made" ]; then
    BENCH_BUILD=$build BENCH_DIR=$work BENCH_SIMULATE=0 bench/night.sh 1 >/dev/null
fi
cmake --build "$build" -j2 --target brevock >/dev/null
brevock=$root/$build/brevock
scene=$root/$work/kills
rm -rf "$scene"
mkdir -p "$scene"

# The engine's directory as a night finds it: no guard stamp, no record.
rm -f "$heavy/brevock/npctime.dat" "$heavy/brevock/night.rec"
cp -a "$heavy/brevock" "$scene/engine"

reset_world() {
    rm -rf "$heavy/wyrmhold" "$heavy/brevock"
    cp -a "$heavy/made" "$heavy/wyrmhold"
    cp -a "$scene/engine" "$heavy/brevock"
}

# Both directories, side by side, as one tree to compare.
snapshot() {
    rm -rf "$1"
    mkdir -p "$1"
    cp -a "$heavy/wyrmhold" "$1/wyrmhold"
    cp -a "$heavy/brevock" "$1/brevock"
}

# A night that is never killed: its system calls, and its files.
reset_world
snapshot "$scene/found"
(cd "$heavy/brevock" && strace -f -c -o "$scene/calls" "$brevock" </dev/null >/dev/null)
snapshot "$scene/finished"
# Lines of strace -c: % time, seconds, usecs/call, calls, [errors,] syscall.
awk 'NF >= 5 && $4 ~ /^[0-9]+$/ && $NF ~ /^[a-z_0-9]+$/ && $NF != "total" { print $NF, $4 }' \
    "$scene/calls" >"$scene/counts"
total=$(awk '{ s += $2 } END { print s }' "$scene/counts")

# The call-th system call of the night as "name invocation".
call_at() {
    awk -v n="$1" '{ if (n <= $2) { print $1, n; exit } n -= $2 }' "$scene/counts"
}

killed=0 finished=0 differing=0 refused=0 taken_back=0
for trial in $(seq "$kills"); do
    reset_world
    read -r name nth < <(call_at $(((RANDOM * 32768 + RANDOM) % total + 1)))
    status=0
    (cd "$heavy/brevock" &&
        strace -f -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$nth" \
            "$brevock" </dev/null >/dev/null 2>&1) 2>/dev/null || status=$?
    if [ "$status" -eq 0 ]; then finished=$((finished + 1)); else killed=$((killed + 1)); fi
    had_record=no
    [ -e "$heavy/brevock/night.rec" ] && had_record=yes
    rollback=0
    (cd "$heavy/brevock" && "$brevock" --rollback </dev/null >"$scene/rollback.out" 2>&1) ||
        rollback=$?
    if [ "$rollback" -ne 0 ]; then
        refused=$((refused + 1))
        echo "kill $trial at $name #$nth: --rollback ended with $rollback:"
        sed 's/^/    /' "$scene/rollback.out"
    fi
    [ "$had_record" = yes ] && taken_back=$((taken_back + 1))
    snapshot "$scene/after"
    # Without a record the night either changed nothing yet or had finished.
    if ! diff -rq "$scene/found" "$scene/after" >/dev/null &&
        { [ "$had_record" = yes ] || ! diff -rq "$scene/finished" "$scene/after" >/dev/null; }; then
        differing=$((differing + 1))
        echo "kill $trial at $name #$nth (record: $had_record): files differ"
        diff -rq "$scene/found" "$scene/after" | head -5 | sed 's/^/    /'
    fi
done
echo "$kills kills at random system calls of $total: $killed killed the night," \
    "$finished came too late (the night had finished); $taken_back records taken back," \
    "$refused refusals; $differing with files that differ from the night's start"
[ "$differing" -eq 0 ] && [ "$refused" -eq 0 ]
