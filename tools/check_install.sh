#!/bin/sh
# Installs the build, stripped, into a scratch prefix and checks what lands there.
#   check_install.sh CMAKE BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" --strip >/dev/null
for file in bin/brevock bin/brevedit bin/brevbull bin/orvane \
    share/man/man8/brevock.8 share/man/man6/brevedit.6 share/man/man6/brevbull.6 \
    share/man/man6/orvane.6 share/brevock/defaults/phrases.txt \
    share/brevock/defaults/popup.cfg share/doc/brevock/crontab \
    share/doc/brevock/brevock.service share/doc/brevock/brevock.timer \
    share/doc/brevock/logrotate; do
    if [ ! -f "$prefix/$file" ]; then
        echo "not installed: $file"
        exit 1
    fi
done
for program in brevock brevedit brevbull orvane; do
    if readelf -S "$prefix/bin/$program" | grep -q '\.debug_info'; then
        echo "not stripped: bin/$program"
        exit 1
    fi
done
"$prefix/bin/brevock" --version
