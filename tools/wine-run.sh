#!/bin/sh
# Runs a Windows program of the cross build under Wine:
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# PREFIX is the Wine prefix of the build directory, made on first use. One
# wineserver is kept alive between the runs (a start without one costs
# seconds); it ends by itself a minute after the last program.
prefix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
# Wine makes its server's folder (wine-XXXXXX) under TMPDIR: beside the
# prefix, so that it stays in the build directory. Every run of a prefix and
# its wineserver must agree on it, or they would not find each other.
TMPDIR=$(dirname "$prefix")/wine-tmp
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES TMPDIR
mkdir -p "$TMPDIR"
wine=${SEG2TAV_WINE:-/usr/lib/wine/wine64}
server=${SEG2TAV_WINESERVER:-/usr/lib/wine/wineserver}
mkdir -p "$prefix"
# A new server starts Wine's own services with the first program: started
# here, they hold no pipe of the caller's open (ctest would wait on it).
if "$server" -p60 > /dev/null 2>&1 || [ ! -f "$prefix/system.reg" ]; then
  "$wine" wineboot --init < /dev/null > /dev/null 2>&1
fi
exec "$wine" "$@"
