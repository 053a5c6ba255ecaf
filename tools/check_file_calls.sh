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
fopen fopen64 mkdir mkdirat mkdtemp rmdir realpath'
objects=$(find "$build/common" "$build/engine" "$build/editor" "$build/bulletin" \
    "$build/generator" "$build/tools" -name '*.o' 2>/dev/null | sort)
if [ -z "$objects" ]; then
    echo "no object files under $build"
    exit 1
fi
# One nm for all of them: "object: U symbol" lines, a versioned symbol without its version.
allowed='/posix_[a-z_]*\.cpp\.o$|/run_lock\.cpp\.o$'
found=$("$nm" -u -A $objects | awk -v allowed="$allowed" -v calls="$(echo $calls)" '
    BEGIN { n = split(calls, list, " "); for (i = 1; i <= n; i++) banned[list[i]] = 1 }
    {
        object = $1; sub(/:$/, "", object)
        symbol = $NF; sub(/@.*/, "", symbol)
        if (object !~ allowed && symbol in banned) print object " calls " symbol
    }')
# The library's folder and file changes must not go round the back-end either.
folders=$("$nm" -u -A -C $objects | grep -E \
    'std::filesystem::(create_director|remove|rename|copy|resize_file|permissions)' |
    grep -v -E '/posix_[a-z_]*\.cpp\.o:' | sed 's/: *U */ calls /')
found=$(printf '%s\n%s' "$found" "$folders" | sed '/^$/d')
if [ -n "$found" ]; then
    echo "$found"
    exit 1
fi
