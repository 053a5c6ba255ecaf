#!/bin/sh
# Builds the .deb from the build folder into a scratch folder, checks its control fields and
# runs the unpacked brevock.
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
"$scratch/root/usr/bin/brevock" --version
