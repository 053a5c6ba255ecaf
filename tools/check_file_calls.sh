#!/bin/sh
# Fails when an object of the programs calls the system to write, rename, remove or sync a
# file anywhere but the real back-end of the file system, so that no writer can go round the
# night's record. The run lock keeps its own lock file open for the whole run and is left to
# itself.
#   check_file_calls.sh NM BUILD_DIR
nm=$1
build=$2
calls='open open64 openat openat64 creat creat64 rename renameat renameat2 unlink unlinkat
fsync fdatasync syncfs pwrite pwrite64 ftruncate ftruncate64 mkstemp mkstemp64 mkostemp
fopen fopen64'
objects=$(find "$build/common" "$build/engine" "$build/editor" "$build/bulletin" \
    "$build/generator" "$build/tools" -name '*.o' 2>/dev/null | sort)
if [ -z "$objects" ]; then
    echo "no object files under $build"
    exit 1
fi
status=0
for object in $objects; do
    case $object in
    */file_system.cpp.o | */run_lock.cpp.o) continue ;;
    esac
    found=$("$nm" -u "$object" | awk '{ sub(/@.*/, "", $NF); print $NF }' |
        grep -x -F "$(printf '%s\n' $calls)" | tr '\n' ' ')
    if [ -n "$found" ]; then
        echo "$object calls $found"
        status=1
    fi
done
exit $status
