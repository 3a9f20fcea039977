#!/bin/sh
# Makes the Windows zip of Windows build $1 with CPack, once that build makes
# the programs: then each of them must be there, and a missing one fails the
# make. A build that makes none yet (see tools/windows-status.sh) says so.
build=${1:-build-windows}
expected="$build/zip-programs.txt"
if [ ! -f "$expected" ]; then
  echo "The Windows zip waits for the Windows programs ($("$(dirname "$0")/windows-status.sh" "$build"))"
  exit 0
fi
missing=""
while IFS= read -r program; do
  [ -n "$program" ] && [ ! -f "$build/$program" ] && missing="$missing $program"
done < "$expected"
if [ -n "$missing" ]; then
  echo "FAIL: the Windows zip needs$missing in $build, which the build did not make"
  exit 1
fi
(cd "$build" && cpack -G ZIP) || { echo "FAIL: cpack could not make the Windows zip"; exit 1; }
