#!/usr/bin/env bash
# Times a heavy, a social and a quiet night, each against its minimum night, on a file system
# of the bench's own (ext4 on a loop-mounted image) and on tmpfs, on the same world of 148
# records (28 humans, 120 NPCs with full mailboxes); then the costs of big files and of a
# year's simulation. Needs root (for the mounts), strace, valgrind and /usr/bin/time.
#
#   bench/night.sh [RUNS]        build, make the worlds, time RUNS rounds (default 11), then
#                                the big files and the simulation (as --big)
#   bench/night.sh --big         only the big files and the simulation
#   bench/night.sh --make        only make the worlds (in BENCH_DIR, default scratch/bench)
#   bench/night.sh --night DIR   put DIR's world back as it was made and run one night in it
#
# The heavy world has eager NPCs (meters 5, 5, 10), runEveryDay TRUE and every number of
# brevock.cfg at its top: 255 forest turns, 255 player fights, a level range of 12, five
# visits to the master. The social world has the same NPCs, meters and mailboxes (20 notes
# and romantic requests from the humans in every NPC's mailbox) and barChance 1, but no
# forest turns, player fights or master visits: its night is mail, romance, bar and inn.
# The quiet world is made by the same command; only its NPCs' meters
# are 1, 1, 5 and runEveryDay is FALSE, so the scheduler sends every NPC home. What is left
# in the quiet night is the fixed cost: configuration, the loads of the player file, the
# status screen, and the scheduler's repairs.
#
# Each night starts from a copy of both directories as they were made (player file,
# mailboxes, news, bars; the engine's directory without npctime.dat), put back and flushed
# outside the timing, so every run does the same work. BREVOCK_SEED (default 1) fixes the
# draws.
#
# Every night is timed against its minimum night (bench/minimum_night.c): the same changes
# with the least I/O they need, replayed from a plan taken from one real night's before and
# after, file by file: a file the night left as it was is not written. Its result must equal
# the engine's byte for byte; both are checked after every run. The rounds alternate: the
# engine goes first in odd rounds, the minimum night in even ones. The worlds are made in
# BENCH_DIR and copied to each file system; the shared disk BENCH_DIR lives on is not timed
# (other users' journal traffic would land in the figures), unless BENCH_FILESYSTEMS names
# it: "ext4 tmpfs" by default, "here" for BENCH_DIR's own. The ext4 image lies in BENCH_DIR:
# its journal is its own, but the loop device's flushes still reach the disk below.
#
# Both nights are linked whole by default (the static build of BREVOCK_STATIC_RUNTIME): no
# dynamic loader on either side. BENCH_STATIC=0 links both dynamically (in build-bench-shared),
# where the engine binds the C++ library's symbols at its start and the minimum night only
# the C library's.
#
# The big files, on the bench's ext4: the heavy night with two 5 MB bar files, against the
# same world without them (instructions by callgrind, peak memory), and with a 20,000-message
# mailbox (peak memory against its size); the callgrind top ten of the plain heavy night; and
# BENCH_SIMULATE nights (default 365; 0 skips them) of `brevock --simulate` of the heavy
# world: processor time, peak memory and the bytes written to its work folder. MB are of
# 1,048,576 bytes.
set -euo pipefail
trap 'echo "night.sh: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "${BENCH_STATIC:-1}" = 1 ]; then
    static=ON linked="linked whole"
    build=${BENCH_BUILD:-build-bench}
else
    static=OFF linked="linked dynamically"
    build=${BENCH_BUILD:-build-bench-shared}
fi
work=${BENCH_DIR:-scratch/bench}
brevock=$root/$build/brevock
minimum=$root/$build/minimum_night
stopwatch=$root/$build/stopwatch
simulate_nights=${BENCH_SIMULATE:-365}
filesystems=${BENCH_FILESYSTEMS:-ext4 tmpfs}
export BREVOCK_SEED=${BREVOCK_SEED:-1}
began=$EPOCHREALTIME

# reset WORLD: both directories as they were made, and on the disk. A sysop's files have been
# on the disk for hours when the night starts; a copy still in the page cache would make the
# first sync of either night write the whole world, and a truncation in place free nothing.
reset() {
    local world=$1
    rm -rf "$world/wyrmhold" "$world/brevock"
    cp -a "$world/made" "$world/wyrmhold"
    cp -a "$world/made-engine" "$world/brevock"
    sync -f "$world/wyrmhold"
}

# Runs the engine's night of WORLD, already reset; any arguments go before the engine. Both
# nights are started the same way, by exec from the subshell: with a redirection and no exec,
# bash forks once more, and only the side with it would pay. The rounds put the stopwatch
# first (bench/stopwatch.c), which times the night alone, without the shell's fork.
engine_night() {
    local world=$1
    shift
    (cd "$world/brevock" && exec "$@" "$brevock" </dev/null >/dev/null)
}

minimum_night() {
    local world=$1
    shift
    (cd "$world" && exec "$@" "$minimum" "$world/plan" </dev/null >/dev/null)
}

one_night() {
    reset "$1"
    engine_night "$1"
}

mode=rounds
case ${1:-} in
--night)
    one_night "$(cd "$2" && pwd)"
    exit 0
    ;;
--make) mode="make" ;;
--big) mode="big" ;;
esac
runs=11
if [ "$mode" = rounds ]; then runs=${1:-11}; fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/night.sh [RUNS] | --big | --make | --night DIR" >&2
    exit 2
fi
if [ "$mode" != make ] && [ "$(id -u)" != 0 ]; then
    echo "night.sh: the bench mounts file systems of its own and must run as root" >&2
    exit 1
fi

log=$(mktemp)
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS=OFF \
    -DBREVOCK_STATIC_RUNTIME=$static &&
    cmake --build "$build" -j2 --target brevock make_sample_world minimum_night stopwatch; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
rm -f "$log"

# Line 4 (the host directory) is left as make_sample_world wrote it.
# settings WORLD RUN_EVERY_DAY FOREST_TURNS PLAYER_FIGHTS MASTER_VISITS
settings() {
    local cfg=$1/brevock/brevock.cfg every_day=$2 host
    host=$(sed -n '4p' "$cfg" | tr -d '\r')
    printf '%s\r\n' "$3" "$4" 12 "$host" "" "" "" "$5" 1 "$every_day" TRUE >"$cfg"
}

# The NPCs are records 29 to 148 of 236 bytes each.
npc_records() { seq 29 148; }
# put_bytes FILE RECORD OFFSET BYTE...: the bytes at OFFSET of RECORD, in place.
put_bytes() {
    local file=$1 record=$2 offset=$3
    shift 3
    printf "$(printf '\\%03o' "$@")" |
        dd of="$file" bs=1 seek=$(((record - 1) * 236 + offset)) conv=notrunc status=none
}
# A 16-bit field, little-endian.
put_16() { put_bytes "$1" "$2" "$3" $(($4 & 255)) $(($4 >> 8)); }

# The sample NPCs fall to the first monster that outlasts one exchange, so a heavy night
# would end each NPC's day early. These last all 255 turns and reach the player fights:
# 30000 hit points, strength 3000 (every blow pierces any defence of the world) and
# defence 600 (no monster blow takes more than 1600).
harden_npcs() {
    local file=$1/wyrmhold/player.dat r
    for r in $(npc_records); do
        put_16 "$file" "$r" 72 30000
        put_16 "$file" "$r" 78 30000
        put_16 "$file" "$r" 117 600
        put_16 "$file" "$r" 119 3000
    done
}

# Meters 1, 1, 5 (bytes 233 to 235): a sum of 7 never wins the scheduler's draw.
keep_npcs_home() {
    local file=$1/wyrmhold/player.dat r
    for r in $(npc_records); do put_bytes "$file" "$r" 233 1 1 5; done
}

make_world() {
    local world=$1
    rm -rf "$world"
    "$build/make_sample_world" "$world" --humans 28 --npcs 120 --eager --mail 20 >/dev/null
    harden_npcs "$world"
}

work=$(mkdir -p "$work" && cd "$work" && pwd)
heavy=$work/heavy
social=$work/social
quiet=$work/quiet
make_world "$heavy"
settings "$heavy" TRUE 255 255 5
make_world "$social"
settings "$social" TRUE 0 0 0
make_world "$quiet"
settings "$quiet" FALSE 255 255 5
keep_npcs_home "$quiet"
for world in "$heavy" "$social" "$quiet"; do
    rm -f "$world/brevock/npctime.dat"
    cp -a "$world/wyrmhold" "$world/made"
    cp -a "$world/brevock" "$world/made-engine"
done
if [ "$mode" = make ]; then exit 0; fi

# The file systems the bench mounts, unmounted and their mount points removed at the end,
# also when a check fails or the run is interrupted.
mounted=()
unmount_all() {
    local point
    for point in "${mounted[@]}"; do
        umount "$point" 2>/dev/null || umount -l "$point" || true
        rmdir "$point" 2>/dev/null || true
    done
    mounted=()
    rm -f "$work/ext4.img"
}
trap unmount_all EXIT
trap 'exit 130' INT TERM HUP

# free_point POINT: an empty mount point; a mount left by an interrupted run goes first.
free_point() {
    if mountpoint -q "$1"; then umount "$1"; fi
    mkdir -p "$1"
}

# mount_ext4 POINT: ext4 of its own on a 512 MB image in the work folder. The inode tables
# and the journal are written by mkfs, not by a kernel thread while the nights are timed.
mount_ext4() {
    local point=$1 image=$work/ext4.img
    free_point "$point"
    rm -f "$image"
    truncate -s 512M "$image"
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$image"
    mount -o loop "$image" "$point"
    mounted+=("$point")
}

mount_tmpfs() {
    local point=$1
    free_point "$point"
    mount -t tmpfs -o size=512M,mode=0755 bench-tmpfs "$point"
    mounted+=("$point")
}

# mount_on FS: file system FS mounted on WORK/FS (for "here", a folder of the work folder).
mount_on() {
    local point=$work/$1
    case " ${mounted[*]} " in *" $point "*) return ;; esac
    case $1 in
    ext4) mount_ext4 "$point" ;;
    tmpfs) mount_tmpfs "$point" ;;
    here) mkdir -p "$point" ;;
    *)
        echo "night.sh: unknown file system $1 (ext4, tmpfs or here)" >&2
        exit 2
        ;;
    esac
}

describe() {
    case $1 in
    ext4) echo "ext4 of its own (a 512 MB image, loop-mounted)" ;;
    tmpfs) echo "tmpfs" ;;
    here) echo "the work folder's own file system, shared" ;;
    esac
}

# place WORLD AT: WORLD as it was made, copied to AT, its engine pointed at AT's host directory.
place() {
    local from=$1 at=$2
    rm -rf "$at"
    mkdir -p "$at"
    cp -a "$from/made" "$from/made-engine" "$at/"
    sed -i "4s|.*|$at/wyrmhold/\r|" "$at/made-engine/brevock.cfg"
}

# The files a night opened for reading, from strace's log of its opens, as paths below the
# world's folder (the engine runs in brevock/), each once, in the order first opened.
files_read() {
    local world=$1 log=$2
    awk -v world="$world/" '
        / = -1 / || /O_WRONLY|O_DIRECTORY/ { next }
        {
            if (!match($0, /"[^"]*"/)) next
            path = substr($0, RSTART + 1, RLENGTH - 2)
            if (substr(path, 1, 1) == "/") {
                if (index(path, world) != 1) next
                path = substr(path, length(world) + 1)
            } else {
                path = "brevock/" path
            }
            sub(/^brevock\/\.\//, "brevock/", path)
            if (!(path in seen)) { seen[path] = 1; print path }
        }' "$log"
}

size_of() { stat -c %s "$1"; }

# step PLAN OP [LENGTH] PATH: a step's line, its kind also counted in PLAN.steps.
step() {
    local plan=$1
    shift
    printf '%s\n' "$*" >>"$plan"
    printf '%s\n' "$1" >>"$plan.steps"
}

# make_plan WORLD: one real night, traced, and the minimum night's plan from its before
# (made, made-engine) and after, compared file by file; the after is kept to check every
# later run against. A file the night left byte for byte as it was gets no step.
make_plan() {
    local world=$1 plan=$1/plan path before after old new
    reset "$world"
    engine_night "$world" strace -f -qq -e trace=open,openat,creat -o "$world/opens.log"
    rm -rf "$world/after"
    mkdir "$world/after"
    cp -a "$world/wyrmhold" "$world/brevock" "$world/after/"
    reset "$world"
    : >"$plan"
    : >"$plan.steps"
    while read -r path; do
        if [ -f "$world/$path" ]; then step "$plan" R "$path"; fi
    done < <(files_read "$world" "$world/opens.log")
    (cd "$world" && find wyrmhold brevock -type f | sort) | while read -r path; do
        if [ ! -e "$world/after/$path" ]; then step "$plan" D "$path"; fi
    done
    (cd "$world/after" && find wyrmhold brevock -type f | sort) | while read -r path; do
        before=$world/$path
        after=$world/after/$path
        new=$(size_of "$after")
        if [ -e "$before" ] && cmp -s "$before" "$after"; then
            continue
        elif [ "$path" = wyrmhold/player.dat ]; then
            step "$plan" S "$new" "$path"
            cat "$after" >>"$plan"
        elif [ ! -e "$before" ]; then
            step "$plan" A "$new" "$path"
            cat "$after" >>"$plan"
        elif old=$(size_of "$before") && [ "$new" -gt "$old" ] &&
            cmp -s -n "$old" "$before" "$after"; then
            step "$plan" A $((new - old)) "$path"
            tail -c +$((old + 1)) "$after" >>"$plan"
        else
            step "$plan" W "$new" "$path"
            cat "$after" >>"$plan"
        fi
    done
}

# same_as_engine WORLD WHO: the world's two directories must equal the traced night's.
same_as_engine() {
    local world=$1 who=$2 dir
    for dir in wyrmhold brevock; do
        if ! diff -rq "$world/after/$dir" "$world/$dir" >&2; then
            echo "night.sh: the $who night of $(basename "$world") differs from the engine's" \
                "first night (above)" >&2
            exit 1
        fi
    done
}

# seconds_of WORLD engine|minimum: the world reset outside the timing, one night timed, its
# result checked outside the timing.
seconds_of() {
    local world=$1 who=$2
    reset "$world"
    if [ "$who" = engine ]; then
        engine_night "$world" "$stopwatch" "$world/seconds"
    else
        minimum_night "$world" "$stopwatch" "$world/seconds"
    fi
    same_as_engine "$world" "$who"
    awk '{ printf "%.5f", $1 }' "$world/seconds"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
names="heavy social quiet"
steps() { grep -c "^$1\$" "$2/plan.steps" || true; }

# time_nights FS: the three worlds copied to FS and planned there, one warm-up round, then
# RUNS rounds; in each the engine and the minimum night of every world, one after the
# other, the engine first in odd rounds and second in even ones.
declare -A times ratios
time_nights() {
    local fs=$1 at=$work/$1 name world round e m line
    for name in $names; do
        place "$work/$name" "$at/$name"
        make_plan "$at/$name"
    done
    echo
    echo "$(describe "$fs"): the engine's night, then the minimum night (wall seconds)"
    for name in $names; do
        printf '  %-6s plan: %s files read, %s appended, %s rewritten, %s replaced, %s removed\n' \
            "$name" "$(steps R "$at/$name")" "$(steps A "$at/$name")" \
            "$(steps W "$at/$name")" "$(steps S "$at/$name")" "$(steps D "$at/$name")"
    done
    for name in $names; do
        seconds_of "$at/$name" engine >/dev/null
        seconds_of "$at/$name" minimum >/dev/null
    done
    for round in $(seq "$runs"); do
        line=$(printf '  round %2d ' "$round")
        for name in $names; do
            world=$at/$name
            if [ $((round % 2)) = 1 ]; then
                e=$(seconds_of "$world" engine)
                m=$(seconds_of "$world" minimum)
            else
                m=$(seconds_of "$world" minimum)
                e=$(seconds_of "$world" engine)
            fi
            times[$fs:$name:engine]+="$e "
            times[$fs:$name:minimum]+="$m "
            ratios[$fs:$name]+="$(ratio "$e" "$m") "
            line+=$(printf '  %-6s %7s / %7s' "$name" "$e" "$m")
        done
        echo "$line"
    done
}

# The engine's files after the first night on each file system are the same (brevock.cfg
# apart, which names its own host directory).
same_everywhere() {
    local first=$1 at name
    for fs in $filesystems; do
        at=$work/$fs
        for name in $names; do
            if ! diff -rq --exclude=brevock.cfg "$first/$name/after" "$at/$name/after" >&2; then
                echo "night.sh: the engine's $name night on $fs differs from its night on" \
                    "$(basename "$first") (above)" >&2
                exit 1
            fi
        done
    done
}

# System calls by kind, one night of each world under strace -c -f (the start of both
# programs included), side by side: FILE... are strace -c tables, one per column.
calls_side_by_side() {
    awk '
        FNR == 1 { column++ }
        NF >= 5 && $4 ~ /^[0-9]+$/ && $NF ~ /^[a-z_0-9]+$/ {
            calls[$NF, column] = $4
            if (!($NF in known)) { known[$NF] = 1; order[++kinds] = $NF }
        }
        END {
            for (k = 1; k <= kinds; k++) {
                name = order[k]
                line = sprintf("%-18s", name)
                for (c = 1; c <= column; c++) line = line sprintf(" %8d", calls[name, c])
                key = (name == "total") ? -1 : calls[name, 1] + calls[name, 2] / 1e6
                printf "%.6f\t%s\n", key, line
            }
        }' "$@" | sort -t "$(printf '\t')" -k1,1gr | cut -f2-
}

# peak_kb WORLD: the peak memory of one engine night of WORLD, in kilobytes.
peak_kb() {
    reset "$1"
    engine_night "$1" /usr/bin/time -f %M -o "$1/peak"
    tail -n 1 "$1/peak"
}

# instructions WORLD: the instructions of one engine night of WORLD, by callgrind; its
# profile stays in WORLD/callgrind.out.
instructions() {
    reset "$1"
    engine_night "$1" valgrind -q --tool=callgrind --callgrind-out-file="$1/callgrind.out"
    awk '/^(summary|totals):/ { print $2; exit }' "$1/callgrind.out"
}

# repeat FILE TIMES: FILE's own lines TIMES over, in place.
repeat() {
    awk -v times="$2" '{ lines[NR] = $0 }
        END { for (t = 0; t < times; t++) for (i = 1; i <= NR; i++) print lines[i] }' "$1" >"$1.more"
    mv "$1.more" "$1"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# callgrind_top PROFILE inclusive|exclusive TOTAL: its ten dearest functions, by share of
# the TOTAL instructions.
callgrind_top() {
    local inclusive=no
    [ "$2" = inclusive ] && inclusive=yes
    callgrind_annotate --inclusive=$inclusive "$1" 2>/dev/null | awk -v total="$3" -v inclusive=$inclusive '
        /file:function/ { on = 1; next }
        on && shown < 10 && $1 ~ /^[0-9,]+$/ {
            n = $1; gsub(/,/, "", n)
            $1 = ""; $2 = ($2 ~ /^\(/) ? "" : $2
            sub(/^ +/, "")
            sub(/^[^:]*:/, "")
            sub(/ \[[^]]*\]$/, "")
            if ($0 ~ /^\(below main\)/ || (inclusive == "yes" && n + 0 > 0.99 * total)) next
            printf "  %5.1f%%  %.100s\n", 100 * n / total, $0
            shown++
        }'
}

big_files() {
    local at plain bars mailbox plain_ir bars_ir plain_kb bars_kb mail_kb size f
    at=$work/ext4/big
    plain=$at/plain bars=$at/bars mailbox=$at/mailbox
    place "$heavy" "$plain"
    place "$heavy" "$bars"
    place "$heavy" "$mailbox"
    for f in bar.txt darkbar.txt; do
        repeat "$bars/made/$f" $(((5242880 + $(size_of "$bars/made/$f") - 1) / $(size_of "$bars/made/$f")))
    done
    # The first NPC's mailbox (record 29) holds its 20 messages a thousand times over.
    repeat "$mailbox/made/mail28.dat" 1000
    echo
    echo "big files, the heavy night on $(describe ext4):"
    plain_ir=$(instructions "$plain")
    bars_ir=$(instructions "$bars")
    plain_kb=$(peak_kb "$plain")
    bars_kb=$(peak_kb "$bars")
    mail_kb=$(peak_kb "$mailbox")
    printf '  the world as made:  %13d instructions, peak memory %s MB\n' "$plain_ir" \
        "$(mb $((plain_kb * 1024)))"
    printf '  two bar files of %s and %s MB: %d instructions (%+.1f M), peak memory %s MB\n' \
        "$(mb "$(size_of "$bars/made/bar.txt")")" "$(mb "$(size_of "$bars/made/darkbar.txt")")" \
        "$bars_ir" "$(awk -v a="$bars_ir" -v b="$plain_ir" 'BEGIN { print (a - b) / 1e6 }')" \
        "$(mb $((bars_kb * 1024)))"
    size=$(size_of "$mailbox/made/mail28.dat")
    printf '  a mailbox of %d messages, %s MB: peak memory %s MB, %.2f times its size' \
        "$(grep -c 'sent you this\|Romantic Message From' "$mailbox/made/mail28.dat")" \
        "$(mb "$size")" "$(mb $((mail_kb * 1024)))" \
        "$(awk -v p="$mail_kb" -v s="$size" 'BEGIN { print p * 1024 / s }')"
    printf ' (%s MB above the world as made)\n' "$(mb $(((mail_kb - plain_kb) * 1024)))"
    echo "callgrind, the plain heavy night, the ten dearest functions by their own instructions:"
    callgrind_top "$plain/callgrind.out" exclusive "$plain_ir"
    echo "and with what they call (the frames of the whole run, above 99%, left out):"
    callgrind_top "$plain/callgrind.out" inclusive "$plain_ir"
}

# The simulation of the heavy world, its work folder (TMPDIR) on the bench's ext4: once
# timed, once with its writes traced to count the bytes it writes there.
simulation() {
    local at world folder figures written
    at=$work/ext4
    world=$at/simulate
    folder=$at/simulate-tmp
    place "$heavy" "$world"
    rm -rf "$folder"
    mkdir -p "$folder"
    reset "$world"
    (cd "$world/brevock" && TMPDIR=$folder exec /usr/bin/time -f '%e %U %S %M' \
        -o "$world/simulate.time" "$brevock" --simulate "$simulate_nights" </dev/null >/dev/null)
    figures=$(awk 'END { printf "%.2f s wall, %.2f s of processor (%.2f user, %.2f system), peak memory %.1f MB",
        $1, $2 + $3, $2, $3, $4 / 1024 }' "$world/simulate.time")
    reset "$world"
    (cd "$world/brevock" && TMPDIR=$folder exec strace -f -qq -y --seccomp-bpf \
        -e trace=write,pwrite64,writev,pwritev,pwritev2 -o "$world/simulate.writes" \
        "$brevock" --simulate "$simulate_nights" </dev/null >/dev/null)
    written=$(awk -v folder="$folder/" '
        match($0, /^[0-9]+ +[a-z0-9]+\([0-9]+<[^>]*>/) && $NF ~ /^[0-9]+$/ {
            head = substr($0, RSTART, RLENGTH)
            path = substr(head, index(head, "<") + 1)
            if (index(path, folder) == 1) { bytes += $NF; writes++ }
        }
        END { printf "%.1f MB in %d writes", bytes / 1048576, writes }' "$world/simulate.writes")
    echo
    echo "brevock --simulate $simulate_nights of the heavy world: $figures;" \
        "$written to its work folder"
}

if [ "$mode" = rounds ]; then
    echo "engine and minimum night both $linked; $runs rounds on each file system"
    for fs in $filesystems; do
        mount_on "$fs"
        time_nights "$fs"
    done
    set -- $filesystems
    same_everywhere "$work/$1"

    echo
    echo "engine / minimum, median of the rounds' ratios (median wall in ms, engine / minimum):"
    printf '  %-6s' ""
    for name in $names; do printf ' %24s' "$name"; done
    echo
    for fs in $filesystems; do
        printf '  %-6s' "$fs"
        for name in $names; do
            printf ' %6s (%6s / %6s)' \
                "$(printf '%s\n' ${ratios[$fs:$name]} | median)" \
                "$(ms "$(printf '%s\n' ${times[$fs:$name:engine]} | median)")" \
                "$(ms "$(printf '%s\n' ${times[$fs:$name:minimum]} | median)")"
        done
        echo
    done

    # System calls, on the first file system.
    at=$work/$1
    columns=()
    for name in $names; do
        world=$at/$name
        reset "$world"
        engine_night "$world" strace -f -c -o "$world/calls.engine"
        same_as_engine "$world" engine
        reset "$world"
        minimum_night "$world" strace -f -c -o "$world/calls.minimum"
        same_as_engine "$world" minimum
        columns+=("$world/calls.engine" "$world/calls.minimum")
    done
    echo
    echo "system calls of one night on $1 by kind (strace -c -f, the programs' start included):"
    printf '  %-18s' call
    for name in $names; do printf ' %8s %8s' "$name" minimum; done
    echo
    calls_side_by_side "${columns[@]}" | sed 's/^/  /'

    # What the heavy night wrote to its record, and to all files: the writes strace saw.
    world=$at/heavy
    reset "$world"
    engine_night "$world" strace -f -qq -y -e trace=write,pwrite64,writev -o "$world/writes.log"
    same_as_engine "$world" engine
    awk '
        match($0, /^[0-9]+ +[a-z0-9]+\([0-9]+<[^>]*>/) {
            n = $NF
            if (n !~ /^[0-9]+$/) next
            head = substr($0, RSTART, RLENGTH)
            if (head ~ /night\.rec>$/) { record += n; entries++ }
            else if (head !~ /<(pipe|socket|\/dev\/)/) files += n
        }
        END { printf "heavy night: %d bytes in %d writes to its record, %d bytes to the other files\n",
              record, entries, files }' "$world/writes.log"

    # What the heavy and the social night did, from their last runs.
    news=$world/wyrmhold/lognow.txt
    echo "heavy night: $(grep -c 'in the Forest!' "$news") forest deaths," \
        "$(grep -c 'in a vicious battle!' "$news") player kills," \
        "$(grep -c 'in self defense!' "$news") NPCs killed in self defence in the news"
    host=$at/social/wyrmhold
    echo "social night: $(cat "$host"/mail{0..27}.dat | grep -c '`0> ') lines quoted in replies," \
        "$(cat "$host"/mail{0..27}.dat | grep -c 'Romantic Mail Return') romantic answers to the humans," \
        "$(grep -c 'agrees to have dinner\|got laid by\|refuses to dine\|seriously snubbed' "$host/lognow.txt")" \
        "romance lines in the news"
fi

mount_on ext4
big_files
if [ "$simulate_nights" -gt 0 ]; then simulation; fi
echo
echo "the bench took $(awk -v s="$began" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.0f", e - s }') s;" \
    "to time a night with another tool: bench/night.sh --night $heavy  (or $social, $quiet)"
