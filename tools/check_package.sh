#!/bin/sh
# Builds the .deb from the build folder into a scratch folder, checks its control fields and
# runs the unpacked brevock.
#   check_package.sh CPACK BUILD_DIR
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$1" -G DEB -B "$scratch" --config "$2/CPackConfig.cmake" >/dev/null
deb=$(ls "$scratch"/brevock_*.deb)
for field in Package Version Architecture Maintainer Description Depends; do
    if [ -z "$(dpkg-deb -f "$deb" "$field")" ]; then
        echo "no $field in the control file"
        exit 1
    fi
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ]
# The C++ runtime is linked in (BREVOCK_STATIC_RUNTIME): the C library is what is left.
dpkg-deb -f "$deb" Depends | grep -q 'libc6'
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/brevock" --version
