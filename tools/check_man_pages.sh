#!/bin/sh
# Renders every manual page of the folder with groff and fails on any warning.
#   check_man_pages.sh GROFF FOLDER
groff=$1
status=0
for page in "$2"/*.[1-8]; do
    warnings=$("$groff" -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
done
exit $status
