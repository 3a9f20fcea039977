#!/bin/sh
# Runs the cross-built Windows suites of build directory $1 under Wine, with
# the build's own Wine prefix and one wineserver for the whole run.
build=${1:-build-windows}
jobs=${JOBS:-4}
wine=${SEG2TAV_WINE:-/usr/lib/wine/wine64}
server=${SEG2TAV_WINESERVER:-/usr/lib/wine/wineserver}
if [ ! -x "$wine" ] || [ ! -x "$server" ]; then
  echo "Left out: the Windows tests under Wine (needs wine64)"
  exit 1
fi
WINEPREFIX="$(cd "$build" && pwd)/wine-prefix"
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
# Wine's server folder in the build directory, as tools/wine-run.sh has it.
TMPDIR="$(cd "$build" && pwd)/wine-tmp"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES TMPDIR
mkdir -p "$TMPDIR"
# The server and Wine's services first, so that no test waits on them.
tools/wine-run.sh "$build/wine-prefix" cmd /c exit < /dev/null > /dev/null 2>&1
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
# The server of this build's prefix only; it would end by itself in a minute.
"$server" -k > /dev/null 2>&1
exit $status
