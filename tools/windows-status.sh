#!/bin/sh
# Says which of the five Windows programs build directory $1 makes, one
# line each; status 0 when all five are there (the zip needs them all).
build=${1:-build-windows}
status=0
for program in seg2tav tav2segy tavinfo seg2sgy tavpick; do
  if [ -f "$build/$program.exe" ]; then
    echo "Windows program $program.exe: built ($build/$program.exe)"
  else
    echo "Windows program $program.exe: not built"
    status=1
  fi
done
exit $status
