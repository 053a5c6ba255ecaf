#!/usr/bin/env bash
# Builds everything and runs every test, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine. Installs cmake, g++,
# googletest, zlib, Chromium (for the web site's browser tests), xmllint and
# python3-feedparser (for its feed) and lintian (for the .deb) first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
[ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
if [ -z "${BREVOCK_CHROMIUM:-}" ] && ! command -v chromium >/dev/null 2>&1 &&
    ! command -v chromium-browser >/dev/null 2>&1 && ! command -v google-chrome >/dev/null 2>&1; then
    missing+=(chromium)
fi
# The site's feed is read by xmllint and Debian's feedparser.
command -v xmllint >/dev/null 2>&1 || missing+=(libxml2-utils)
/usr/bin/python3 -c 'import feedparser' >/dev/null 2>&1 || missing+=(python3-feedparser)
# The Windows nights are killed by strace.
command -v strace >/dev/null 2>&1 || missing+=(strace)
# The package test holds the .deb to lintian's errors and warnings.
command -v lintian >/dev/null 2>&1 || missing+=(lintian)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" make
fi

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVOCK_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
# The Windows build, 64- and 32-bit: cross-built with MinGW-w64 and its unit suite run under
# Wine (both installed when missing), then its nights under Wine against the Linux ones.
bash tools/build_windows.sh win64 --tests
bash tools/build_windows.sh win32 --tests
bash tools/check_windows_nights.sh
# The fuzz targets, a few seconds each (skipped without clang++).
bash tools/run_fuzz.sh 4
echo "All tests passed, plain, under the sanitizers and under Wine."
