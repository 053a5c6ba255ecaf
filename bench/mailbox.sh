#!/usr/bin/env bash
# Times the NPCs' mailboxes read once a night: 120 mailboxes of 20 notes and one of 20,000.
#
#   bench/mailbox.sh [RUNS]   build, then RUNS runs (default 3) in scratch/bench-mail
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-scratch/bench-mail}
runs=${1:-3}

log=$(mktemp)
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS=OFF &&
    cmake --build "$build" -j2 --target mailbox_bench; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
rm -f "$log"

for run in $(seq "$runs"); do
    echo "run $run"
    rm -rf "$work"
    "$build/mailbox_bench" "$work"
done
