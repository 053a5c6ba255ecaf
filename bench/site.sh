#!/usr/bin/env bash
# Times brevbull --html on a full board: 151 records (5 humans, 146 eager NPCs) after one
# seeded night, once with a history of that night alone and once with a year of history
# (364 nights of every NPC before it, 53,144 lines) already in the site's folder.
#
#   bench/site.sh [RUNS]    build, make the world, time RUNS runs of each (default 5)
#
# With BENCH_VS=/path/to/another/brevbull each run is timed beside that program's run on
# folders it made itself the same way (farm-bench --vs): a build from before a change, side
# by side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD:-build}
work=${BENCH_DIR:-scratch/bench-site}
runs=${1:-5}
case $work in /*) ;; *) work=$root/$work ;; esac

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target brevock brevbull make_sample_world >/dev/null
rm -rf "$work"
"$build/make_sample_world" "$work/world" --npcs 146 --humans 5 --eager >/dev/null
engine=$work/world/brevock
(cd "$engine" && BREVOCK_SEED=1 "$root/$build/brevock" </dev/null >/dev/null)
tonight=$(sed -n 2p "$engine/npctime.dat" | tr -d '\r')

# The two sites of one brevbull: the night alone, and a year of nights before it as earlier
# runs would have left them (the history and the archive keep a year, tonight's included).
make_sites() { # BREVBULL SUFFIX
    (cd "$engine" && "$1" --html "$work/site-one$2")
    cp -r "$work/site-one$2" "$work/site-year$2"
    local history=$work/site-year$2/brevbull-history.csv
    {
        head -n 1 "$history"
        for day in $(seq 364 -1 1); do
            night=$(date -u -d "$tonight - $day days" +%F)
            tail -n +2 "$work/site-one$2/brevbull-history.csv" | sed "s/^[0-9-]*,/$night,/"
        done
        tail -n +2 "$work/site-one$2/brevbull-history.csv"
    } >"$history.new"
    mv "$history.new" "$history"
}
make_sites "$root/$build/brevbull" ""
[ -n "${BENCH_VS:-}" ] && make_sites "$BENCH_VS" "-vs"

cd "$engine"
for site in site-one site-year; do
    if [ -n "${BENCH_VS:-}" ]; then
        farm-bench -n "$runs" --vs "$BENCH_VS --html $work/$site-vs" -- \
            "$root/$build/brevbull" --html "$work/$site"
    else
        farm-bench -n "$runs" -- "$root/$build/brevbull" --html "$work/$site"
    fi
done
