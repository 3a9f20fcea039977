#!/bin/sh
# Says whether Windows build directory $1 makes the three programs (status
# 0) or, until every source reaches the system through src/platform, only
# the parts and suites that do (status 1).
build=${1:-build-windows}
if [ -f "$build/seg2tav.exe" ] && [ -f "$build/tav2segy.exe" ] && [ -f "$build/tavinfo.exe" ]; then
  echo "Windows programs: $build/seg2tav.exe, tav2segy.exe, tavinfo.exe"
  exit 0
fi
echo "Windows programs: not built yet (SEG2TAV_WINDOWS_PROGRAMS is off); the platform room, the parts that use it and their suites are"
exit 1
