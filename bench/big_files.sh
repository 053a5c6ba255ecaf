#!/usr/bin/env bash
# What big files cost a night: the same small world (4 humans, 8 eager NPCs, every NPC in the
# bar) with its bars as made, with bar.txt and darkbar.txt of 5 MB each, and with one NPC's
# mailbox of 20,000 notes. For each: the night's instructions (valgrind's callgrind) and its
# peak memory (/usr/bin/time), side by side; needs valgrind.
#
#   bench/big_files.sh   build, make the worlds in scratch/big-files, one night of each
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/big-files}
export BREVOCK_SEED=${BREVOCK_SEED:-1}

log=$(mktemp)
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS=OFF &&
    cmake --build "$build" -j2 --target brevock make_sample_world; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
rm -f "$log"
brevock=$root/$build/brevock

# world NAME: the small world with 255 forest turns and fights and barChance 1.
world() {
    local dir=$work/$1 cfg host
    rm -rf "$dir"
    "$build/make_sample_world" "$dir" --humans 4 --npcs 8 --eager --mail 20 >/dev/null
    cfg=$dir/brevock/brevock.cfg
    host=$(sed -n '4p' "$cfg" | tr -d '\r')
    printf '%s\r\n' 255 255 12 "$host" "" "" "" 5 1 TRUE TRUE >"$cfg"
    rm -f "$dir/brevock/npctime.dat"
    echo "$dir"
}

# big_bar FILE: about 5 MB of speaker and speech lines.
big_bar() {
    awk 'BEGIN { for (i = 0; i < 80000; i++)
        printf "  `%%Tamsin Corley %d:\r\n  `2The ale is thin tonight, friend.\r\n", i }' >"$1"
}

# big_mailbox FILE: 20,000 notes as the humans write them, about 3.7 MB.
big_mailbox() {
    awk 'BEGIN { sep = "`0"; for (j = 0; j < 38; j++) sep = sep "-="; sep = sep "-`2"
        for (i = 0; i < 20000; i++)
            printf "\r\n  `0Wren Ashdown`2 sent you this...\r\n%s\r\n  `%%Have you seen the dragon? I have a plan, %d.\r\n  `%%Write back.\r\n`%%\r\n`-001\r\n", sep, i }' >"$1"
}

# measure NAME DIR: one night under callgrind and one under time, from the same start.
measure() {
    local name=$1 dir=$2 ir peak
    cp -a "$dir/wyrmhold" "$dir/wyrmhold.made"
    cp -a "$dir/brevock" "$dir/brevock.made"
    (cd "$dir/brevock" && valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$brevock" </dev/null >/dev/null 2>"$dir/callgrind.log")
    ir=$(awk '/^summary:/ { print $2 }' "$dir/callgrind.out")
    rm -rf "$dir/wyrmhold" "$dir/brevock"
    cp -a "$dir/wyrmhold.made" "$dir/wyrmhold"
    cp -a "$dir/brevock.made" "$dir/brevock"
    (cd "$dir/brevock" && /usr/bin/time -v -o "$dir/time.txt" "$brevock" </dev/null >/dev/null)
    peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$dir/time.txt")
    printf '%-22s %14s instructions  %6s MB peak\n' "$name" "$ir" "$peak"
}

mkdir -p "$work"
work=$(cd "$work" && pwd)
plain=$(world plain)
bars=$(world bars)
big_bar "$bars/wyrmhold/bar.txt"
big_bar "$bars/wyrmhold/darkbar.txt"
mail=$(world mailbox)
big_mailbox "$mail/wyrmhold/mail5.dat"
echo "bar.txt and darkbar.txt: $(stat -c %s "$bars/wyrmhold/bar.txt") bytes each;" \
    "mail5.dat: $(stat -c %s "$mail/wyrmhold/mail5.dat") bytes"
measure "as made" "$plain"
measure "two 5 MB bars" "$bars"
measure "20,000-note mailbox" "$mail"
