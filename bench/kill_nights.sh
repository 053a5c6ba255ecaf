#!/usr/bin/env bash
# Kills the heavy night of bench/night.sh at random system calls and checks, after each
# kill, that `brevock --rollback` gives back every file of the host game's directory and of
# the engine's directory byte for byte as the night found them.
#
#   bench/kill_nights.sh [--rerun] [--compaction] [--edges|--timed] [KILLS]   default 200;
#   needs strace
#   bench/kill_nights.sh --game-writes [--kill] [NIGHTS]                default 50
#
# --rerun: after each kill a plain night runs instead of the rollback (npctime.dat left as
# the kill left it); it must take the stopped night back and give, byte for byte, the files
# of a night that was never killed. --compaction: five humans of the world lose their names
# first, so every night compacts player.dat and moves the mail files of the players behind.
#
# A kill is a SIGKILL that strace sends at one invocation of one system call, drawn
# uniformly from all the system calls a whole night makes. --edges kills instead, for every
# kind of system call the night makes, at its first two and its last two invocations: where
# the night opens its record, makes its first changes, syncs and clears up, windows one call
# wide that random kills seldom hit (KILLS is then ignored). A kill that lands after the
# night has removed its record leaves a finished night: its files must then be those of a
# night that was never killed. BREVOCK_SEED (default 1) fixes the night's draws.
#
# --timed kills instead at moments timed against the night's last writes, with a SIGKILL
# that arrives whenever it arrives, inside a system call too (bench/kill_timed.c): half of
# the KILLS at a delay after the start drawn from the stretch of the night where it writes
# what the NPCs' days held, syncs and removes its record (measured before the trials); the
# other half inside the night's long writes (more than two pages: the news appends, the
# human mailboxes, the player file), each drawn at random and killed a random 0 to 20 us
# plus 1 ns per byte after it began, while the kernel copies its pages. It also reports how
# many of those kills tore their write, leaving the file part-way through it.
#
# --game-writes: no kill; while each night runs, a simulated host game (bench/game_beside.c)
# writes every millisecond a note to an NPC and a line of news, every eighth a post in bar.txt
# and every third an edit of the next human's record (each once), from a few milliseconds
# before the night starts until it ends. Afterwards it counts, night by night, what it wrote
# that is missing or misplaced (the target is 0 of each). With --kill each night is killed at a random system call while the
# game writes, and a plain night run after it (the game still writing) settles the files
# before they are counted.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/bench}
rerun=no compaction=no edges=no timed=no game_writes=no kill_game_nights=no
while [ $# -gt 0 ]; do
    case $1 in
    --rerun) rerun=yes ;;
    --compaction) compaction=yes ;;
    --edges) edges=yes ;;
    --timed) timed=yes ;;
    --game-writes) game_writes=yes ;;
    --kill) kill_game_nights=yes ;;
    *) break ;;
    esac
    shift
done
kills=${1:-200}
[ "$game_writes" = yes ] && kills=${1:-50}
export BREVOCK_SEED=${BREVOCK_SEED:-1}

heavy=$root/$work/heavy
if [ ! -d "$heavy/made" ]; then
    BENCH_BUILD=$build BENCH_DIR=$work bench/night.sh --make >/dev/null
fi
cmake --build "$build" -j2 --target brevock kill_timed game_beside >/dev/null
brevock=$root/$build/brevock
kill_timed=$root/$build/kill_timed
game=$root/$build/game_beside
scene=$root/$work/kills
rm -rf "$scene"
mkdir -p "$scene"

# The engine's directory as a night finds it: no guard stamp, no record, no lock file.
rm -rf "$heavy/brevock/npctime.dat" "$heavy/brevock/night.rec" "$heavy/brevock/brevock.lck" \
    "$heavy/brevock/night.rec.keep"
cp -a "$heavy/brevock" "$scene/engine"
cp -a "$heavy/made" "$scene/made"
if [ "$compaction" = yes ]; then
    # A name's length byte at the start of its 236-byte record: 0 empties the name.
    for record in 3 7 11 19 23; do
        printf '\0' | dd of="$scene/made/player.dat" bs=1 seek=$(((record - 1) * 236)) \
            conv=notrunc status=none
    done
fi

reset_world() {
    rm -rf "$heavy/wyrmhold" "$heavy/brevock"
    cp -a "$scene/made" "$heavy/wyrmhold"
    cp -a "$scene/engine" "$heavy/brevock"
}

# Both directories, side by side, as one tree to compare; the lock file is no state.
snapshot() {
    rm -rf "$1"
    mkdir -p "$1"
    cp -a "$heavy/wyrmhold" "$1/wyrmhold"
    cp -a "$heavy/brevock" "$1/brevock"
    rm -f "$1/brevock/brevock.lck"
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

if [ "$game_writes" = yes ]; then
    # Starts the game beside the night: its log is the night's trial's.
    start_game() {
        "$game" "$heavy/wyrmhold/" "$scene/game.log" 1000 &
        game_pid=$!
        sleep 0.005
    }
    stop_game() {
        kill -TERM "$game_pid"
        wait "$game_pid" || true
    }
    bad=0 ended=0
    : >"$scene/counts.out"
    for trial in $(seq "$kills"); do
        reset_world
        start_game
        status=0
        if [ "$kill_game_nights" = yes ]; then
            read -r name nth < <(call_at $(((RANDOM * 32768 + RANDOM) % total + 1)))
            (cd "$heavy/brevock" &&
                strace -f -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$nth" \
                    "$brevock" </dev/null >/dev/null 2>&1) 2>/dev/null || status=$?
            [ "$status" -ne 0 ] && ended=$((ended + 1))
            # The rerun settles the stopped night; it may then stop with "already run today".
            # Its NPCs read their mail anew: what the stopped night read counts no more.
            kill -USR1 "$game_pid"
            sleep 0.002
            (cd "$heavy/brevock" && "$brevock" </dev/null >/dev/null 2>"$scene/rerun.out") ||
                status=$?
        else
            (cd "$heavy/brevock" && "$brevock" </dev/null >/dev/null 2>"$scene/rerun.out") ||
                status=$?
        fi
        stop_game
        if [ "$kill_game_nights" = no ] && [ "$status" -ne 0 ]; then
            echo "night $trial ended with $status:"
            sed 's/^/    /' "$scene/rerun.out"
        fi
        result=0
        "$game" --count "$heavy/wyrmhold/" "$scene/game.log" "$scene/made/player.dat" \
            >>"$scene/counts.out" || result=$?
        if [ "$result" -ne 0 ]; then
            bad=$((bad + 1))
            echo "night $trial: $(tail -1 "$scene/counts.out")"
        fi
    done
    # Sums of each figure over the nights, in the line's own words.
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\(?[0-9]+\)?;?$/) { v = $i; gsub(/[^0-9]/, "", v); s[i] += v } }
         END { n = split($0, f, " "); line = ""
               for (i = 1; i <= n; i++) { t = f[i]; if (i in s) sub(/[0-9]+/, s[i], t); line = line (i > 1 ? " " : "") t }
               print line }' "$scene/counts.out" | sed "s/^/$kills nights$([ "$kill_game_nights" = yes ] && echo ", $ended killed"): /"
    echo "$bad of $kills nights lost or misplaced something the game wrote"
    [ "$bad" -eq 0 ]
    exit
fi

# A number from 0 to n - 1, from two draws of $RANDOM.
draw() {
    echo $(((RANDOM * 32768 + RANDOM) % $1))
}

# The kills, one a line: "call NAME INVOCATION" (strace kills at a system call), "after NS"
# (nanoseconds after the start) or "write K NS" (after the K-th long write began).
if [ "$edges" = yes ]; then
    awk '{ n[1] = 1; n[2] = 2; n[3] = $2 - 1; n[4] = $2
           for (i = 1; i <= 4; i++) if (n[i] >= 1 && n[i] <= $2 && !((n[i]) in seen)) {
               seen[n[i]] = 1; print "call", $1, n[i] }
           delete seen }' "$scene/counts" >"$scene/kills"
elif [ "$timed" = yes ]; then
    # The night's long writes, and where its last writes begin: the first long write after
    # the longest pause between two (what the days held is written when it passes a
    # megabyte and at the end), as a share of a traced night, taken of an untraced one.
    reset_world
    (cd "$heavy/brevock" && "$kill_timed" write 0 0 "$scene/long_writes" "$brevock" \
        </dev/null >/dev/null 2>&1)
    grep -v '^ended after' "$scene/long_writes" >"$scene/long_writes.list" || true
    long_writes=$(wc -l <"$scene/long_writes.list")
    reset_world
    (cd "$heavy/brevock" && strace -f --seccomp-bpf -ttt -o "$scene/timing" \
        -e trace=execve,write,pwrite64,exit_group "$brevock" </dev/null >/dev/null 2>&1)
    share=$(awk 'NR == 1 { start = $2 }
                 $3 ~ /^(write|pwrite64)\([3-9]/ && $NF + 0 > 8192 {
                     if (last && $2 - last > pause) { pause = $2 - last; first = $2 }
                     last = $2 }
                 /exit_group/ { end = $2 }
                 END { printf "%d", 900 * (first - start) / (end - start) }' "$scene/timing")
    untraced=
    for _ in 1 2 3; do
        reset_world
        from=$(date +%s%N)
        (cd "$heavy/brevock" && "$brevock" </dev/null >/dev/null 2>&1)
        took=$(($(date +%s%N) - from))
        if [ -z "$untraced" ] || [ "$took" -lt "$untraced" ]; then untraced=$took; fi
    done
    window_from=$((untraced * share / 1000))
    window=$((untraced * 1050 / 1000 - window_from))
    echo "timed kills: $long_writes long writes; the last writes from $((window_from / 1000)) us" \
        "of a night of $((untraced / 1000)) us"
    for i in $(seq "$kills"); do
        if [ $((i % 2)) -eq 1 ]; then
            echo "after $((window_from + $(draw $((window / 1000))) * 1000 + $(draw 1000)))"
        else
            k=$(($(draw "$long_writes") + 1))
            bytes=$(sed -n "${k}p" "$scene/long_writes.list" | awk '{ print $NF }')
            echo "write $k $(draw $((20000 + bytes)))"
        fi
    done >"$scene/kills"
else
    for _ in $(seq "$kills"); do echo "call $(call_at $(($(draw "$total") + 1)))"; done \
        >"$scene/kills"
fi
kills=$(wc -l <"$scene/kills")

killed=0 finished=0 differing=0 refused=0 taken_back=0 torn=0
trial=0
while read -r kind name nth <&3; do
    trial=$((trial + 1))
    reset_world
    status=0
    case $kind in
    call)
        (cd "$heavy/brevock" &&
            strace -f -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$nth" \
                "$brevock" </dev/null >/dev/null 2>&1) 2>/dev/null || status=$?
        where="$name #$nth"
        ;;
    after)
        (cd "$heavy/brevock" && "$kill_timed" after "$name" "$brevock" </dev/null >/dev/null \
            2>&1) || status=$?
        where="$name ns after the start"
        ;;
    write)
        rm -f "$scene/target"
        (cd "$heavy/brevock" && "$kill_timed" write "$name" "$nth" "$scene/target" "$brevock" \
            </dev/null >/dev/null 2>&1) || status=$?
        # Torn: the file holds part of the write, stopped at a page.
        path=ended offset=0 bytes=0
        [ -e "$scene/target" ] && read -r path offset bytes <"$scene/target"
        if [ "$path" != ended ] && [ -e "$path" ]; then
            size=$(stat -c %s "$path")
            [ "$size" -gt "$offset" ] && [ "$size" -lt $((offset + bytes)) ] && torn=$((torn + 1))
        fi
        where="$nth ns into long write $name ($path)"
        ;;
    esac
    if [ "$status" -eq 0 ]; then finished=$((finished + 1)); else killed=$((killed + 1)); fi
    had_record=no
    [ -e "$heavy/brevock/night.rec" ] && had_record=yes
    rollback=0
    if [ "$rerun" = yes ]; then
        # Without a record a finished night's guard stops the rerun, which changes nothing.
        (cd "$heavy/brevock" && "$brevock" </dev/null >/dev/null 2>"$scene/rollback.out") ||
            rollback=$?
    else
        (cd "$heavy/brevock" && "$brevock" --rollback </dev/null >"$scene/rollback.out" 2>&1) ||
            rollback=$?
    fi
    if [ "$rollback" -ne 0 ]; then
        refused=$((refused + 1))
        echo "kill $trial at $where: the run after it ended with $rollback:"
        sed 's/^/    /' "$scene/rollback.out" || true
    fi
    [ "$had_record" = yes ] && taken_back=$((taken_back + 1))
    snapshot "$scene/after"
    if [ "$rerun" = yes ]; then
        # Taken back and run again, or finished before the kill: an uninterrupted night's files.
        if ! diff -rq "$scene/finished" "$scene/after" >/dev/null; then
            differing=$((differing + 1))
            echo "kill $trial at $where (record: $had_record): files differ"
            diff -rq "$scene/finished" "$scene/after" | head -5 | sed 's/^/    /' || true
        fi
        continue
    fi
    # Without a record the night either changed nothing yet or had finished.
    if ! diff -rq "$scene/found" "$scene/after" >/dev/null &&
        { [ "$had_record" = yes ] || ! diff -rq "$scene/finished" "$scene/after" >/dev/null; }; then
        differing=$((differing + 1))
        echo "kill $trial at $where (record: $had_record): files differ"
        diff -rq "$scene/found" "$scene/after" | head -5 | sed 's/^/    /' || true
    fi
done 3<"$scene/kills"
what="random system calls of $total"
[ "$edges" = yes ] && what="the first and last two calls of each kind of $total"
[ "$timed" = yes ] && what="moments of the last writes and in long writes ($torn tore one)"
echo "$kills kills at $what (rerun: $rerun, compaction: $compaction):" \
    "$killed killed the night, $finished came too late (the night had finished);" \
    "$taken_back records taken back, $refused runs after a kill that failed;" \
    "$differing with files that differ from the expected ones"
[ "$differing" -eq 0 ] && [ "$refused" -eq 0 ]
