#!/bin/sh
# Installs the build, stripped, into a scratch prefix and checks what lands there.
#   check_install.sh CMAKE BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" --strip >/dev/null
for file in bin/brevock bin/brevedit bin/brevbull bin/orvane \
    share/man/man8/brevock.8.gz share/man/man6/brevedit.6.gz share/man/man6/brevbull.6.gz \
    share/man/man6/orvane.6.gz share/brevock/defaults/phrases.txt \
    share/brevock/defaults/popup.cfg share/doc/brevock/crontab \
    share/doc/brevock/brevock.service share/doc/brevock/brevock.timer \
    share/doc/brevock/logrotate share/doc/brevock/README share/doc/brevock/copyright \
    share/doc/brevock/changelog.gz share/doc/brevock/changelog.Debian.gz; do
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
# The manual pages and changelogs are whole gzip files.
for file in "$prefix"/share/man/man*/*.gz "$prefix"/share/doc/brevock/*.gz; do
    gzip -t "$file" || { echo "not a whole gzip file: $file"; exit 1; }
done
"$prefix/bin/brevock" --version
