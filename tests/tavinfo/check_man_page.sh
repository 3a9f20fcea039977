#!/bin/sh
# Renders a man page as a reader's terminal would and fails on any warning.
page=$1
if ! command -v man >/dev/null 2>&1; then
    echo "man is not installed (Debian: man-db)"
    exit 77
fi
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    echo "$page: man exited with $status"
    printf '%s\n' "$warnings"
    exit 1
fi
