#!/usr/bin/env bash
# The Windows programs end to end under Wine, against the Linux build:
#   tools/windows-e2e.sh LINUX_BUILD WINDOWS_BUILD
# Each case runs once with the Linux programs and once with the .exe files,
# in two directories holding the same inputs. Output files must be equal
# byte for byte; console texts line by line, CR LF read as LF. While the
# Windows build makes only the parts (tools/windows-status.sh), it says so
# and passes.
#
# Not tested here: CTRL BREAK and closing the console window
# (GenerateConsoleCtrlEvent fails without a console), and a full disk
# (ulimit -f ends Wine itself).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "${1:-build}" && pwd)
windows=$(cd "${2:-build-windows}" && pwd)
if ! "$root/tools/windows-status.sh" "$windows" > /dev/null; then
  echo "Skipped: $("$root/tools/windows-status.sh" "$windows")"
  exit 0
fi
wine_run=("$root/tools/wine-run.sh" "$windows/wine-prefix")
real="$root/../shared/real-seg2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT

# run SIDE CASE PROGRAM [ARGUMENT...] < input: runs the program of SIDE
# (linux or windows) in $work/SIDE/CASE; its console text goes to
# $work/SIDE/CASE.out (CR removed), its status to $work/SIDE/CASE.status.
run() {
  local side=$1 case=$2 program=$3
  shift 3
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/$side/$case" && "$linux/$program" "$@") > "$work/$side/$case.raw" 2>&1 || status=$?
  else
    (cd "$work/$side/$case" && "${wine_run[@]}" "$windows/$program.exe" "$@") > "$work/$side/$case.raw" 2>&1 ||
      status=$?
  fi
  tr -d '\r' < "$work/$side/$case.raw" > "$work/$side/$case.out"
  echo "$status" > "$work/$side/$case.status"
}

# prepare CASE: the same inputs on both sides, from $work/inputs/CASE.
prepare() {
  for side in linux windows; do
    rm -rf "$work/$side/$1"
    mkdir -p "$work/$side"
    cp -R "$work/inputs/$1" "$work/$side/$1"
  done
}

# compare CASE [FILE...]: statuses, console texts and the named outputs.
compare() {
  local case=$1
  shift
  cmp -s "$work/linux/$case.status" "$work/windows/$case.status" ||
    fail "$case: status $(cat "$work/linux/$case.status") on Linux, $(cat "$work/windows/$case.status") on Windows"
  diff -u "$work/linux/$case.out" "$work/windows/$case.out" > "$work/$case.diff" ||
    { fail "$case: the console texts differ"; head -n 40 "$work/$case.diff"; }
  for file in "$@"; do
    if [ ! -e "$work/linux/$case/$file" ]; then
      [ ! -e "$work/windows/$case/$file" ] || fail "$case: $file made on Windows only"
    elif ! cmp -s "$work/linux/$case/$file" "$work/windows/$case/$file"; then
      fail "$case: $file differs"
    fi
  done
}

both() {  # CASE PROGRAM ARGUMENTS... < input
  local input
  input=$(mktemp "$work/input-XXXXXX")
  cat > "$input"
  run linux "$@" < "$input"
  run windows "$@" < "$input"
}

mkdir -p "$work/inputs/survey"
"$linux/tools/seg2make" survey --dir "$work/inputs/survey" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/inputs/survey/"

echo "== the example survey by the dialogue, then tavinfo and tav2segy"
prepare survey
both survey seg2tav < "$root/examples/answers.txt"
compare survey survey.tav SEG00001.DAT SEG00003.DAT
for side in linux windows; do cp "$work/linux/survey/survey.tav" "$work/$side/survey/in.tav"; done
both survey tavinfo in.tav < /dev/null && compare survey
both survey tavinfo --headers in.tav < /dev/null && compare survey
both survey tavinfo --headers --csv in.tav < /dev/null && compare survey
both survey tav2segy in.tav out.segy < /dev/null && compare survey out.segy
both survey tav2segy --su in.tav out.su < /dev/null && compare survey out.su
both survey tav2segy --ibm --ascii in.tav out-ibm.segy < /dev/null && compare survey out-ibm.segy
# Standard output in binary mode when it carries data.
run linux survey tav2segy in.tav - < /dev/null
run windows survey tav2segy in.tav - < /dev/null
cmp -s "$work/linux/survey.raw" "$work/windows/survey.raw" || fail "tav2segy to standard output differs"

echo "== the example survey by options, with deletion"
prepare survey
both survey seg2tav --prefix SEG --extension .DAT --first 00001 --last 00003 --output options.tav --ssn 101 \
  --delete < /dev/null
compare survey options.tav SEG00001.DAT SEG00002.DAT SEG00003.DAT

echo "== the real recordings"
if [ -d "$real" ]; then
  number=0
  for recording in "$real"/*.dat "$real"/*.seg2; do
    [ -f "$recording" ] || continue
    number=$((number + 1))
    mkdir -p "$work/inputs/real$number"
    cp "$recording" "$work/inputs/real$number/R00001.DAT"
    cp "$root/share/tavKEYWO.RD" "$work/inputs/real$number/"
    prepare "real$number"
    both "real$number" seg2tav --prefix R --extension .DAT --first 00001 --last 00001 --output r.tav < /dev/null
    compare "real$number" r.tav
    prepare "real$number"
    printf '\nR\n.DAT\n00001\n00001\ny\nr.tav\n1\n1\n0\n0\nn\n' | both "real$number" seg2tav
    compare "real$number" r.tav
  done
else
  echo "No $real: the real recordings are not compared"
fi

echo "== a read-only output"
if [ "$(id -u)" -eq 0 ]; then
  echo "Skipped: root writes a read-only file on Linux"
else
prepare survey
for side in linux windows; do
  printf 'old' > "$work/$side/survey/locked.tav"
  chmod 444 "$work/$side/survey/locked.tav"
done
both survey seg2tav --prefix SEG --extension .DAT --first 00001 --last 00001 --output locked.tav < /dev/null
compare survey locked.tav
fi

echo "== two runs onto one output: the second is refused"
prepare survey
for side in linux windows; do
  fifo="$work/$side/answers.fifo"
  mkfifo "$fifo"
  # The first run opens and locks the output, then waits for its next answer.
  if [ "$side" = linux ]; then
    (cd "$work/$side/survey" && "$linux/seg2tav" < "$fifo" > "$work/$side/first.out" 2>&1) &
  else
    (cd "$work/$side/survey" && "${wine_run[@]}" "$windows/seg2tav.exe" < "$fifo" > "$work/$side/first.out" 2>&1) &
  fi
  first=$!
  exec 9> "$fifo"
  printf '\nSEG\n.DAT\n00001\n00001\ny\nshared.tav\n' >&9
  sleep 3
  run "$side" survey seg2tav --prefix SEG --extension .DAT --first 00002 --last 00002 --output shared.tav < /dev/null
  printf '1\n1\n0\n0\nn\n' >&9
  exec 9>&-
  wait "$first"
done
compare survey shared.tav
[ "$(cat "$work/linux/survey.status")" != 0 ] || fail "the second run onto one output was not refused"

echo "== CTRL C during a conversion (SIGINT to wine64: CTRL_C_EVENT)"
mkdir -p "$work/inputs/long"
"$linux/tools/seg2make" survey --dir "$work/inputs/long" --prefix SEG --ext .DAT --first 1 --files 400 \
  --channels 48 --samples 4000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/inputs/long/"
prepare long
(cd "$work/windows/long" && exec /usr/lib/wine/wine64 "$windows/seg2tav.exe" --prefix SEG --extension .DAT \
  --first 00001 --last 00400 --output long.tav --quiet < /dev/null > "$work/windows/long.raw" 2>&1) &
runner=$!
sleep 4
# The subshell became wine64 by exec: the signal goes to it alone.
kill -INT "$runner"
status=0
wait "$runner" || status=$?
[ "$status" = 58 ] || fail "CTRL C: status $status, not 58 (0xC000013A)"
tr -d '\r' < "$work/windows/long.raw" | grep -q "Interrupted" || fail "CTRL C: no Interrupted line"
"$linux/tavinfo" "$work/windows/long/long.tav" > /dev/null || fail "CTRL C: the output is not whole records"

[ "$failures" -eq 0 ] || exit 1
echo "Windows end-to-end runs passed"
