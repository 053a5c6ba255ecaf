#!/usr/bin/env bash
# Builds the four programs for Windows on this Debian machine with MinGW-w64, static (no DLL
# to ship): bash tools/build_windows.sh win64|win32 [--tests]. The programs land directly in
# build-win64/ or build-win32/, with brevock-VERSION-win64.zip (or -win32.zip) beside them:
# the four programs, README.txt and LICENSE with CR LF line ends, the shipped texts and the
# schedule example. With --tests the unit suite is built as well, googletest compiled from
# the sources Debian ships in /usr/src/googletest, and run under Wine. Installs the cross
# compilers (and googletest's sources and Wine for --tests) first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
tests=no
[ "${2:-}" = --tests ] && tests=yes
case "$target" in
win64) arch=x86_64 compiler=g++-mingw-w64-x86-64-posix wine_package=wine64 ;;
win32) arch=i686 compiler=g++-mingw-w64-i686-posix wine_package=wine32:i386 ;;
*)
    echo "usage: $0 win64|win32 [--tests]" >&2
    exit 2
    ;;
esac

missing=()
command -v "$arch-w64-mingw32-g++-posix" >/dev/null 2>&1 || missing+=("$compiler")
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
if [ "$tests" = yes ]; then
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    if [ "$target" = win64 ]; then
        [ -x /usr/lib/wine/wine64 ] || missing+=(wine wine64)
    else
        [ -x /usr/lib/wine/wine ] || missing+=(wine "$wine_package")
    fi
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    # 32-bit Wine comes from Debian's i386 packages.
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo_cmd dpkg --add-architecture i386
    fi
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

build=build-$target
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBREVOCK_TESTS="$([ "$tests" = yes ] && echo ON || echo OFF)"
cmake --build "$build" -j"$jobs"

# The zip: one folder named as the zip, the programs stripped, the texts in DOS line ends.
version=$(sed -n 's/^project(Brevock VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=brevock-$version-$target
stage=$build/zip/$name
rm -rf "$build/zip" "$build/$name.zip"
mkdir -p "$stage/defaults"
for program in brevock brevedit brevbull orvane; do
    "$arch-w64-mingw32-strip" -o "$stage/$program.exe" "$build/$program.exe"
done
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf share/windows/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
crlf share/windows/brevock-task.xml "$stage/brevock-task.xml"
for text in share/brevock/defaults/*; do
    cp "$text" "$stage/defaults/"
done
# The same bytes from the same sources: every name with one date.
find "$stage" -exec touch -d 2000-01-01T00:00:00Z {} +
(cd "$build/zip" && find "$name" -type f -print | LC_ALL=C sort >list &&
    cmake -E tar cf "../$name.zip" --format=zip --mtime="2000-01-01 00:00:00 UTC" --files-from=list)
rm -rf "$build/zip"
echo "Built $build/brevock.exe brevedit.exe brevbull.exe orvane.exe and $build/$name.zip"

if [ "$tests" = yes ]; then
    export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine}
    ctest --test-dir "$build" --output-on-failure -j"$jobs"
fi
