#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a fixed time, after replaying its saved crash cases.
#   tools/run_fuzz.sh [seconds per target] [target ...]
# Seeds: tests/fuzz/corpus/<target>; crash cases: tests/fuzz/regressions/<target>.
# What a run finds goes to build-fuzz/found/<target> (new inputs) and build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-4}
shift || true
if ! command -v clang++ >/dev/null 2>&1; then
    echo "run_fuzz: clang++ not found, fuzz targets skipped"
    exit 0
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(player_file monster_file engine_config log_switches popup_texts item_names
             stagger_list mailbox message_files)
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBREVOCK_FUZZ=ON -DBREVOCK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target brevock_fuzz >/dev/null

mkdir -p build-fuzz/crashes
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
for target in "${targets[@]}"; do
    binary=build-fuzz/${target}_fuzz
    regressions=tests/fuzz/regressions/$target
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        "$binary" "$regressions"/* >/dev/null 2>&1 ||
            { echo "run_fuzz: $target fails on a saved crash case"; "$binary" "$regressions"/*; exit 1; }
    fi
    mkdir -p "build-fuzz/found/$target"
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="build-fuzz/crashes/$target-" \
        "build-fuzz/found/$target" "tests/fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1; then
        echo "run_fuzz: $target found a fault; see build-fuzz/$target.log and build-fuzz/crashes"
        tail -40 "build-fuzz/$target.log"
        exit 1
    fi
    echo "run_fuzz: $target: $(grep -o 'Done [0-9]* runs' "build-fuzz/$target.log" || echo ran) in ${seconds}s"
done
