#!/usr/bin/env bash
# Times a heavy, a social and a quiet night, each against its minimum night and the first two
# against the quiet one, on the same world of 148 records (28 humans, 120 NPCs with full
# mailboxes), side by side; needs strace and /usr/bin/time.
#
#   bench/night.sh [RUNS]        build, make the worlds, time RUNS rounds (default 5)
#   bench/night.sh --night DIR   put DIR's world back as it was made and run one night in it
#
# The heavy world has eager NPCs (meters 5, 5, 10), runEveryDay TRUE and every number of
# brevock.cfg at its top: 255 forest turns, 255 player fights, a level range of 12, five
# visits to the master. The social world has the same NPCs, meters and mailboxes (20 notes
# and romantic requests from the humans in every NPC's mailbox) and barChance 1, but no
# forest turns, player fights or master visits: its night is mail, romance, bar and inn.
# The quiet world is made by the same command; only its NPCs' meters
# are 1, 1, 5 and runEveryDay is FALSE, so the scheduler sends every NPC home. What is left
# in the quiet night is the fixed cost: configuration, two loads and two saves of the player
# file, the status screen, and the scheduler's repairs.
#
# Each night starts from a copy of both directories as they were made (player file,
# mailboxes, news, bars; the engine's directory without npctime.dat), put back outside the
# timing, so every run does the same work. BREVOCK_SEED (default 1) fixes the draws.
#
# Every world's night is also timed against the minimum night (bench/minimum_night.c): the
# same night's changes with the least I/O they need, replayed from a plan taken from one real
# night's before and after. Its result must equal the engine's byte for byte; both are checked
# after every run. One engine night and one minimum night of each world are also counted
# under strace, system call by kind. BENCH_SIMULATE (default 100; 0 skips it) is the number of
# nights of `brevock --simulate` timed on the heavy world as a reference. The minimum night is
# linked as the engine is: both load the shared libraries, or with BENCH_STATIC=1 both are
# linked whole (BREVOCK_STATIC_RUNTIME), so neither pays a start the other does not.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/bench}
brevock=$root/$build/brevock
minimum=$root/$build/minimum_night
simulate_nights=${BENCH_SIMULATE:-100}
export BREVOCK_SEED=${BREVOCK_SEED:-1}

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
# bash forks once more, a few milliseconds here, and only the side with it would pay.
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

if [ "${1:-}" = "--night" ]; then
    one_night "$(cd "$2" && pwd)"
    exit 0
fi
runs=${1:-5}

log=$(mktemp)
if [ "${BENCH_STATIC:-0}" = 1 ]; then static=ON linked="linked whole"; else static=OFF linked="linked dynamically"; fi
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS=OFF \
    -DBREVOCK_STATIC_RUNTIME=$static &&
    cmake --build "$build" -j2 --target brevock make_sample_world minimum_night; } >"$log" 2>&1; then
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
# (made, made-engine) and after; the after is kept to check every later run against.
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
        if [ "$path" = wyrmhold/player.dat ]; then
            step "$plan" S "$new" "$path"
            cat "$after" >>"$plan"
        elif [ ! -e "$before" ]; then
            step "$plan" A "$new" "$path"
            cat "$after" >>"$plan"
        elif cmp -s "$before" "$after"; then
            continue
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

for world in "$heavy" "$social" "$quiet"; do make_plan "$world"; done
steps() { grep -c "^$1\$" "$2/plan.steps" || true; }
for world in "$heavy" "$social" "$quiet"; do
    printf '%-6s plan: %s files read, %s appended, %s rewritten, %s replaced, %s removed\n' \
        "$(basename "$world")" "$(steps R "$world")" "$(steps A "$world")" \
        "$(steps W "$world")" "$(steps S "$world")" "$(steps D "$world")"
done

# seconds_of WORLD engine|minimum: the world reset outside the timing, one night timed, its
# result checked outside the timing.
seconds_of() {
    local world=$1 who=$2 start end
    reset "$world"
    start=$EPOCHREALTIME
    if [ "$who" = engine ]; then engine_night "$world"; else minimum_night "$world"; fi
    end=$EPOCHREALTIME
    same_as_engine "$world" "$who"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "engine and minimum night both $linked"
echo "one warm-up round, then $runs rounds; in each, engine then minimum night of the heavy,"
echo "social and quiet worlds in turn (wall seconds, the reset outside the timing)"
for world in "$heavy" "$social" "$quiet"; do
    seconds_of "$world" engine >/dev/null
    seconds_of "$world" minimum >/dev/null
done
declare -A times ratios
for _ in $(seq "$runs"); do
    line=
    for world in "$heavy" "$social" "$quiet"; do
        name=$(basename "$world")
        e=$(seconds_of "$world" engine)
        m=$(seconds_of "$world" minimum)
        times[$name]+="$e "
        times[$name-minimum]+="$m "
        ratios[$name]+="$(ratio "$e" "$m") "
        line+=$(printf '%-6s %7s / %7s   ' "$name" "$e" "$m")
    done
    echo "$line"
done
of() { printf '%s\n' ${times[$1]} | median; }
printf 'median wall, engine / minimum: heavy %s / %s s, social %s / %s s, quiet %s / %s s\n' \
    "$(of heavy)" "$(of heavy-minimum)" "$(of social)" "$(of social-minimum)" \
    "$(of quiet)" "$(of quiet-minimum)"
printf 'engine / minimum, median of the rounds'"'"' ratios: heavy %s, social %s, quiet %s\n' \
    "$(printf '%s\n' ${ratios[heavy]} | median)" "$(printf '%s\n' ${ratios[social]} | median)" \
    "$(printf '%s\n' ${ratios[quiet]} | median)"
engine_rounds() { paste -d' ' <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[quiet]}) |
    awk '{ printf "%.2f\n", $1 / $2 }' | median; }
printf 'engine nights to the quiet night, round by round, median: heavy %s, social %s\n' \
    "$(engine_rounds heavy)" "$(engine_rounds social)"

# System calls by kind, one night of each under strace -c (startup included on both sides).
count_calls() {
    awk '
        $NF == "total" { total = $4; next }
        $1 ~ /^[0-9.]+$/ && NF >= 5 {
            n = $4; k = $NF
            if (k ~ /^(open|openat|openat2|creat)$/) opens += n
            else if (k ~ /^(stat|lstat|fstat|newfstatat|statx|access|faccessat|faccessat2)$/) stats += n
            else if (k ~ /^(rename|renameat|renameat2)$/) renames += n
            else if (k ~ /^(fsync|fdatasync|syncfs|sync)$/) syncs += n
            else if (k ~ /^(write|pwrite64|writev|pwritev|pwritev2)$/) writes += n
            else if (k ~ /^(read|pread64|readv|preadv|preadv2)$/) reads += n
            else if (k ~ /^(unlink|unlinkat)$/) unlinks += n
        }
        END {
            other = total - opens - stats - renames - syncs - writes - reads - unlinks
            printf "%8d %8d %8d %8d %8d %8d %8d %8d %8d\n", opens, stats, reads, writes, \
                renames, syncs, unlinks, other, total
        }' "$1"
}
echo "system calls of one night (strace -c -f), by kind:"
printf '%-16s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n' night opens stats reads writes renames \
    syncs unlinks other total
for world in "$heavy" "$social" "$quiet"; do
    name=$(basename "$world")
    reset "$world"
    engine_night "$world" strace -f -c -o "$world/calls.engine"
    same_as_engine "$world" engine
    reset "$world"
    minimum_night "$world" strace -f -c -o "$world/calls.minimum"
    same_as_engine "$world" minimum
    printf '%-16s %s\n' "$name engine" "$(count_calls "$world/calls.engine")"
    printf '%-16s %s\n' "$name minimum" "$(count_calls "$world/calls.minimum")"
done
echo "(syncs: fsync, fdatasync, syncfs; stats: stat, fstat, access and their kin)"

# What the heavy night wrote to its record, and to all files: the writes strace saw, by file.
reset "$heavy"
engine_night "$heavy" strace -f -qq -y -e trace=write,pwrite64,writev -o "$heavy/writes.log"
same_as_engine "$heavy" engine
awk '
    match($0, /^[0-9]+ +[a-z0-9]+\([0-9]+<[^>]*>/) {
        n = $NF
        if (n !~ /^[0-9]+$/) next
        head = substr($0, RSTART, RLENGTH)
        if (head ~ /night\.rec>$/) { record += n; entries++ }
        else if (head !~ /<(pipe|socket|\/dev\/)/) files += n
    }
    END { printf "heavy night: %d bytes in %d writes to its record, %d bytes to the other files\n",
          record, entries, files }' "$heavy/writes.log"

# What the heavy night did, from the last run.
news=$heavy/wyrmhold/lognow.txt
echo "heavy night: $(grep -c 'in the Forest!' "$news") forest deaths," \
    "$(grep -c 'in a vicious battle!' "$news") player kills," \
    "$(grep -c 'in self defense!' "$news") NPCs killed in self defence in the news"
# What the social night did, from the last run.
host=$social/wyrmhold
echo "social night: $(cat "$host"/mail{0..27}.dat | grep -c '`0> ') lines quoted in replies," \
    "$(cat "$host"/mail{0..27}.dat | grep -c 'Romantic Mail Return') romantic answers to the humans," \
    "$(grep -c 'agrees to have dinner\|got laid by\|refuses to dine\|seriously snubbed' "$host/lognow.txt")" \
    "romance lines in the news"

# The simulation of the heavy world, as a reference beside the heavy night's median.
if [ "$simulate_nights" -gt 0 ]; then
    reset "$heavy"
    start=$EPOCHREALTIME
    (cd "$heavy/brevock" && /usr/bin/time -v -o "$heavy/simulate.time" \
        "$brevock" --simulate "$simulate_nights" </dev/null >/dev/null)
    end=$EPOCHREALTIME
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
    figures=$(awk -F': ' '
        /User time/ { cpu += $2 } /System time/ { cpu += $2 }
        /Maximum resident set size/ { peak = $2 / 1024 } /File system outputs/ { out = $2 }
        END { printf "%.1f s of processor, peak memory %.1f MB, %.2f GB written", cpu, peak,
              out * 512 / 1e9 }' "$heavy/simulate.time")
    echo "brevock --simulate $simulate_nights of the heavy world: $seconds s wall" \
        "($(ratio "$seconds" "$(of heavy)") heavy nights of this run), $figures"
fi
echo "to time them with another tool: bench/night.sh --night $heavy  (or $social, $quiet)"
