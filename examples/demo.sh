#!/usr/bin/env bash
# The bundled example: a synthetic survey of three shot records, converted by
# an unattended run of the real dialogue with the answers in answers.txt.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$root" && cd "$build" && pwd)
work="$build/demo"

rm -rf "$work"
mkdir -p "$work"
"$build/tools/seg2make" survey --dir "$work" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/"

echo "== seg2tav < examples/answers.txt   (in $work)"
status=0
(cd "$work" && "$build/seg2tav" < "$here/answers.txt") || status=$?
echo

if [ -x "$build/tavinfo" ]; then
  echo
  echo "== tavinfo survey.tav"
  "$build/tavinfo" "$work/survey.tav"
  "$build/tavinfo" --plot "$work/shot.png" "$work/survey.tav"
  echo "Plot of the first shot: $work/shot.png"
fi
exit "$status"
