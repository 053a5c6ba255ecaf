#!/usr/bin/env bash
# Times brevbull --html on a full board: 151 records (5 humans, 146 eager NPCs) after one
# seeded night, once with a history of that night alone and once with a year of history
# (365 nights of every NPC, 53,290 lines) already in the site's folder.
#
#   bench/site.sh [RUNS]    build, make the world, time RUNS runs of each (default 5)
#
# With BENCH_VS=/path/to/another/brevbull each run is timed beside that program's run on a
# copy of the same folder (farm-bench --vs): a build from before a change, side by side.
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
(cd "$engine" && "$root/$build/brevbull" --html "$work/site-one")

# A year of nights before the night above, as earlier runs would have left them.
cp -r "$work/site-one" "$work/site-year"
history=$work/site-year/brevbull-history.csv
{
    head -n 1 "$history"
    for day in $(seq 365 -1 1); do
        night=$(date -u -d "2020-01-01 + $((365 - day)) days" +%F)
        tail -n +2 "$work/site-one/brevbull-history.csv" | sed "s/^[0-9-]*,/$night,/"
    done
    tail -n +2 "$work/site-one/brevbull-history.csv"
} > "$history.new"
mv "$history.new" "$history"

cd "$engine"
for site in site-one site-year; do
    if [ -n "${BENCH_VS:-}" ]; then
        cp -r "$work/$site" "$work/$site-vs"
        farm-bench -n "$runs" --vs "$BENCH_VS --html $work/$site-vs" -- \
            "$root/$build/brevbull" --html "$work/$site"
    else
        farm-bench -n "$runs" -- "$root/$build/brevbull" --html "$work/$site"
    fi
done
