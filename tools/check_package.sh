#!/bin/sh
# Builds the .deb from the build folder into a scratch folder, checks its control fields,
# runs lintian on it where it is installed (no error, no warning) and runs the
# unpacked brevock.
#   check_package.sh CPACK BUILD_DIR
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$1" -G DEB -B "$scratch" --config "$2/CPackConfig.cmake" >/dev/null
deb=$(ls "$scratch"/brevock_*.deb)
for field in Package Version Architecture Maintainer Description; do
    if [ -z "$(dpkg-deb -f "$deb" "$field")" ]; then
        echo "no $field in the control file"
        exit 1
    fi
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]
dpkg-deb -x "$deb" "$scratch/root"
# The libraries the programs load are the package's dependencies: none when they are linked
# whole (BREVOCK_STATIC_RUNTIME), the C library at least when they are not.
depends=$(dpkg-deb -f "$deb" Depends)
for program in brevock brevedit brevbull orvane; do
    if LC_ALL=C readelf -l "$scratch/root/usr/bin/$program" | grep -q 'interpreter'; then
        echo "$depends" | grep -q 'libc6' || { echo "$program loads libraries; Depends: $depends"; exit 1; }
    elif [ -n "$depends" ]; then
        echo "$program is linked whole, yet the package depends on $depends"
        exit 1
    fi
done
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed: the package's own check is left out"
elif ! LC_ALL=C readelf -l "$scratch/root/usr/bin/brevock" | grep -q 'interpreter'; then
    # Debian's packages load their libraries; lintian takes a program linked whole for a
    # library.
    echo "linked whole (BREVOCK_STATIC_RUNTIME): a portable build, lintian left out"
else
    # An error or a warning fails; notes are shown. A tag let pass has its reason in
    # share/lintian/overrides/brevock.
    status=0
    lintian --pedantic --info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || status=$?
    grep -v '^running with root privileges' "$scratch/lintian" || true
    if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$scratch/lintian"; then
        echo "lintian finds errors or warnings in the package (exit $status)"
        exit 1
    fi
fi
"$scratch/root/usr/bin/brevock" --version
