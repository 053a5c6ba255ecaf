#!/usr/bin/env bash
# Times one heavy night and one social night against a night in which no NPC takes part, on
# the same world of 148 records (28 humans, 120 NPCs with full mailboxes), side by side.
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
# Each night starts from a copy of the world as it was made (player file, mailboxes, news,
# bars) with npctime.dat deleted, so every run does the same work. BREVOCK_SEED (default 1)
# fixes the draws; the copying is part of each timed run, on both sides alike.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/bench}
brevock=$root/$build/brevock
export BREVOCK_SEED=${BREVOCK_SEED:-1}

one_night() {
    local world=$1
    rm -rf "$world/wyrmhold"
    cp -a "$world/made" "$world/wyrmhold"
    cd "$world/brevock"
    rm -f npctime.dat
    "$brevock" </dev/null >/dev/null
}

if [ "${1:-}" = "--night" ]; then
    one_night "$(cd "$2" && pwd)"
    exit 0
fi
runs=${1:-5}

log=$(mktemp)
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS=OFF &&
    cmake --build "$build" -j2 --target brevock make_sample_world; } >"$log" 2>&1; then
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
for world in "$heavy" "$social" "$quiet"; do cp -a "$world/wyrmhold" "$world/made"; done

seconds_of() {
    local start end
    start=$(date +%s%N)
    (one_night "$1")
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "one warm-up round, then $runs rounds, heavy, social and quiet in turn (wall seconds)"
(one_night "$heavy")
(one_night "$social")
(one_night "$quiet")
heavy_times=() social_times=() quiet_times=() ratios=() social_ratios=()
for _ in $(seq "$runs"); do
    h=$(seconds_of "$heavy")
    s=$(seconds_of "$social")
    q=$(seconds_of "$quiet")
    heavy_times+=("$h")
    social_times+=("$s")
    quiet_times+=("$q")
    ratios+=("$(awk -v h="$h" -v q="$q" 'BEGIN { printf "%.2f", h / q }')")
    social_ratios+=("$(awk -v s="$s" -v q="$q" 'BEGIN { printf "%.2f", s / q }')")
    printf 'heavy %7s   social %7s   quiet %7s\n' "$h" "$s" "$q"
done
printf 'median: heavy %s s, social %s s, quiet %s s\n' \
    "$(printf '%s\n' "${heavy_times[@]}" | median)" \
    "$(printf '%s\n' "${social_times[@]}" | median)" \
    "$(printf '%s\n' "${quiet_times[@]}" | median)"
printf 'ratio to the quiet night, round by round, median: heavy %s, social %s\n' \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${social_ratios[@]}" | median)"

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
echo "to time them with another tool: bench/night.sh --night $heavy  (or $social, $quiet)"
