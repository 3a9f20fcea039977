#!/usr/bin/env bash
# seg2tav.exe end to end under Wine, against the Linux build:
#   tools/windows-e2e.sh LINUX_BUILD WINDOWS_BUILD
# Each case runs once with the Linux seg2tav and once with seg2tav.exe, in two
# directories holding the same inputs. Output files must be equal byte for
# byte; console texts line by line, CR LF read as LF.
#
# Not tested here: CTRL BREAK and closing the console window
# (GenerateConsoleCtrlEvent fails without a console), and a full disk
# (ulimit -f ends Wine itself). An input held open by another program is a
# case of the cross-built suite.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "${1:-build}" && pwd)
windows=$(cd "${2:-build-windows}" && pwd)
for needed in "$linux/seg2tav" "$linux/tools/seg2make" "$windows/seg2tav.exe" /usr/lib/wine/wine64; do
  if [ ! -x "$needed" ] && [ ! -f "$needed" ]; then
    echo "Left out: seg2tav under Wine (no $needed)"
    exit 1
  fi
done
wine_run=("$root/tools/wine-run.sh" "$windows/wine-prefix")
real="$root/../shared/real-seg2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-e2e-XXXXXX")
[ -n "${SEG2TAV_E2E_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# run SIDE CASE [ARGUMENT...] < input: runs the converter of SIDE (linux or
# windows) in $work/SIDE/CASE; its console text goes to $work/SIDE/CASE.out
# (CR LF read as LF), its status to $work/SIDE/CASE.status.
run() {
  local side=$1 case=$2
  shift 2
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/$side/$case" && "$linux/seg2tav" "$@") > "$work/$side/$case.raw" 2>&1 || status=$?
  else
    (cd "$work/$side/$case" && "${wine_run[@]}" "$windows/seg2tav.exe" "$@") > "$work/$side/$case.raw" 2>&1 ||
      status=$?
  fi
  sed 's/\r$//' "$work/$side/$case.raw" > "$work/$side/$case.out"
  echo "$status" > "$work/$side/$case.status"
}

# prepare CASE: the same inputs on both sides, from $work/inputs/CASE.
prepare() {
  for side in linux windows; do
    rm -rf "${work:?}/$side/$1"
    mkdir -p "$work/$side"
    cp -R "$work/inputs/$1" "$work/$side/$1"
  done
}

# compare CASE [FILE...]: statuses, console texts, and the named files, which
# must be equal or missing on both sides.
compare() {
  local case=$1
  shift
  cmp -s "$work/linux/$case.status" "$work/windows/$case.status" ||
    fail "$case: status $(cat "$work/linux/$case.status") on Linux, $(cat "$work/windows/$case.status") on Windows"
  diff -u "$work/linux/$case.out" "$work/windows/$case.out" > "$work/$case.diff" ||
    { fail "$case: the console texts differ"; head -n 40 "$work/$case.diff"; }
  for file in "$@"; do
    if [ ! -e "$work/linux/$case/$file" ]; then
      [ ! -e "$work/windows/$case/$file" ] || fail "$case: $file is there on Windows only"
    elif [ ! -e "$work/windows/$case/$file" ]; then
      fail "$case: $file is missing on Windows"
    elif ! cmp -s "$work/linux/$case/$file" "$work/windows/$case/$file"; then
      fail "$case: $file differs"
    fi
  done
}

# both CASE [ARGUMENT...] < input: the same run on both sides.
both() {
  local input
  input=$(mktemp "$work/input-XXXXXX")
  cat > "$input"
  run linux "$@" < "$input"
  run windows "$@" < "$input"
}

expect_text() {  # CASE TEXT: the Windows console text has this text
  grep -qF -- "$2" "$work/windows/$1.out" || fail "$1: no \"$2\""
}

mkdir -p "$work/inputs/survey"
"$linux/tools/seg2make" survey --dir "$work/inputs/survey" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/inputs/survey/"

echo "== the example survey by the dialogue"
prepare survey
both survey < "$root/examples/answers.txt"
compare survey survey.tav SEG00001.DAT SEG00002.DAT SEG00003.DAT
[ -s "$work/windows/survey/survey.tav" ] || fail "survey: no output"

echo "== the example survey by options, a UTF-8 output name, with deletion"
prepare survey
both survey --prefix SEG --extension .DAT --first 00001 --last 00003 --output mésure.tav --ssn 101 --delete < /dev/null
compare survey mésure.tav SEG00001.DAT SEG00002.DAT SEG00003.DAT
[ ! -e "$work/windows/survey/SEG00001.DAT" ] || fail "deletion: SEG00001.DAT is still there"
expect_text survey "Deleting SEG00003.DAT"

echo "== a second run appends to the output, as on Linux"
both survey --prefix SEG --extension .DAT --first 00001 --last 00003 --output mésure.tav --ssn 101 < /dev/null
compare survey mésure.tav

echo "== the real recordings, by options and by the dialogue"
if [ -d "$real" ]; then
  number=0
  for recording in "$real"/*.dat "$real"/*.seg2; do
    [ -f "$recording" ] || continue
    number=$((number + 1))
    mkdir -p "$work/inputs/real$number"
    cp "$recording" "$work/inputs/real$number/R00001.DAT"
    cp "$root/share/tavKEYWO.RD" "$work/inputs/real$number/"
    prepare "real$number"
    both "real$number" --prefix R --extension .DAT --first 00001 --last 00001 --output r.tav < /dev/null
    compare "real$number" r.tav
    [ -s "$work/windows/real$number/r.tav" ] || fail "$(basename "$recording"): no output"
    prepare "real$number"
    printf '\nR\n.DAT\n00001\n00001\ny\nr.tav\n7\n2\n5\n0\nn\n' | both "real$number"
    compare "real$number" r.tav R00001.DAT
  done
  [ "$number" -eq 3 ] || fail "$number real recordings in $real, not 3"
else
  # A plain clone has nothing beside it: the other cases still run.
  echo "Skipped: the real recordings (no $real)"
fi

echo "== a read-only output is refused and left as it was"
# Root writes a file whatever its mode, on Linux and under Wine alike: then
# the file is made immutable too.
read_only=yes
prepare survey
for side in linux windows; do
  printf 'old' > "$work/$side/survey/locked.tav"
  chmod 444 "$work/$side/survey/locked.tav"
  if [ "$(id -u)" -eq 0 ] && ! chattr +i "$work/$side/survey/locked.tav" 2> /dev/null; then read_only=no; fi
done
if [ "$read_only" = yes ]; then
  both survey --prefix SEG --extension .DAT --first 00001 --last 00001 --output locked.tav < /dev/null
  compare survey locked.tav
  [ "$(cat "$work/windows/survey.status")" = 1 ] || fail "read-only output: status $(cat "$work/windows/survey.status")"
  expect_text survey "**OUTPUT FILE OPEN FAILURE**"
  [ "$(cat "$work/windows/survey/locked.tav")" = old ] || fail "read-only output: it was changed"
else
  echo "Skipped: root, and no chattr +i here"
fi
for side in linux windows; do chattr -i "$work/$side/survey/locked.tav" 2> /dev/null; done

echo "== an input whose directory may not change is kept: DELETE FAILED, as on Linux"
# There Wine's deletion reports success and the name stays. Root deletes
# whatever the mode: the directory is made immutable too.
locked=yes
prepare survey
for side in linux windows; do
  rm -f "$work/$side/kept.tav"
  chmod 555 "$work/$side/survey"
  if [ "$(id -u)" -eq 0 ] && ! chattr +i "$work/$side/survey" 2> /dev/null; then locked=no; fi
done
if [ "$locked" = yes ]; then
  both survey --prefix SEG --extension .DAT --first 00001 --last 00001 --output ../kept.tav --delete < /dev/null
  compare survey SEG00001.DAT
  expect_text survey "DELETE FAILED ON SEG00001.DAT!"
  expect_text survey "1 files converted, 0 skipped, 1 kept"
  [ -e "$work/windows/survey/SEG00001.DAT" ] || fail "undeletable input: SEG00001.DAT is gone"
  cmp -s "$work/linux/kept.tav" "$work/windows/kept.tav" || fail "undeletable input: kept.tav differs"
else
  echo "Skipped: root, and no chattr +i here"
fi
for side in linux windows; do
  chattr -i "$work/$side/survey" 2> /dev/null
  chmod 755 "$work/$side/survey"
done

echo "== two runs onto one output: the second is refused"
prepare survey
for side in linux windows; do
  fifo="$work/$side/answers.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  # The first run opens and locks the output, then waits for its next answer.
  if [ "$side" = linux ]; then
    (cd "$work/$side/survey" && exec "$linux/seg2tav" < "$fifo" > "$work/$side/first.out" 2>&1) &
  else
    (cd "$work/$side/survey" && exec "${wine_run[@]}" "$windows/seg2tav.exe" < "$fifo" > "$work/$side/first.out" 2>&1) &
  fi
  first=$!
  exec 9> "$fifo"
  printf '\nSEG\n.DAT\n00001\n00001\ny\nshared.tav\n' >&9
  for _ in $(seq 100); do
    grep -q "Source Sequence Number" "$work/$side/first.out" 2> /dev/null && break
    sleep 0.1
  done
  run "$side" survey --prefix SEG --extension .DAT --first 00002 --last 00002 --output shared.tav < /dev/null
  printf '1\n1\n0\n0\nn\n' >&9
  exec 9>&-
  wait "$first" || fail "two runs, $side: the first run failed"
done
compare survey shared.tav
[ "$(cat "$work/windows/survey.status")" = 1 ] || fail "the second run onto one output was not refused"
expect_text survey "Another program is using shared.tav (a conversion writing it or an export reading it); nothing was written."

echo "== standard output appended to the output in cmd.exe: refused, and the dialogue's text taken out again"
# From cmd, as a user types it: a descriptor Wine takes over from bash tells
# nothing of its file.
prepare survey
(cd "$work/linux/survey" && "$linux/seg2tav" --prefix SEG --extension .DAT --first 00001 --last 00001 \
  --output held.tav < /dev/null > /dev/null) || fail "held.tav: the Linux run failed"
windows_exe=$("${wine_run[@]}" winepath -w "$windows/seg2tav.exe" 2> /dev/null | tr -d '\r')
printf '\r\nSEG\r\n.DAT\r\n00002\r\n00003\r\ny\r\nheld.tav\r\n' > "$work/windows/survey/answers.txt"
for command in "$windows_exe --prefix SEG --extension .DAT --first 00002 --last 00003 --output held.tav --delete" \
  "$windows_exe < answers.txt"; do
  cp "$work/linux/survey/held.tav" "$work/windows/survey/held.tav"
  status=0
  (cd "$work/windows/survey" && "${wine_run[@]}" cmd /c "$command >> held.tav" < /dev/null > /dev/null \
    2> "$work/windows/held.err") || status=$?
  [ "$status" = 1 ] || fail "standard output as the output ($command): status $status, not 1"
  grep -q "standard output is the output file held.tav; nothing was converted." "$work/windows/held.err" ||
    fail "standard output as the output ($command): $(tr -d '\r' < "$work/windows/held.err")"
  cmp -s "$work/linux/survey/held.tav" "$work/windows/survey/held.tav" ||
    fail "standard output as the output ($command): held.tav was changed"
  [ -e "$work/windows/survey/SEG00003.DAT" ] || fail "standard output as the output ($command): an input was deleted"
done

# A conversion long enough to be stopped in the middle.
mkdir -p "$work/inputs/long"
"$linux/tools/seg2make" survey --dir "$work/inputs/long" --prefix SEG --ext .DAT --first 1 --files 60 \
  --channels 48 --samples 4000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/inputs/long/"
prepare long
run linux long --prefix SEG --extension .DAT --first 00001 --last 00060 --output long.tav --quiet < /dev/null

echo "== CTRL C during a conversion (SIGINT to wine64: CTRL_C_EVENT)"
(cd "$work/windows/long" && exec "${wine_run[@]}" "$windows/seg2tav.exe" --prefix SEG --extension .DAT \
  --first 00001 --last 00060 --output long.tav --quiet < /dev/null > "$work/windows/long.raw" 2>&1) &
runner=$!
# The subshell becomes wine64 by exec; once records arrive the program runs.
for _ in $(seq 300); do
  [ -s "$work/windows/long/long.tav" ] && break
  sleep 0.05
done
kill -INT "$runner"
status=0
wait "$runner" || status=$?
[ "$status" = 58 ] || fail "CTRL C: status $status, not 58 (0xC000013A)"
sed 's/\r$//' "$work/windows/long.raw" > "$work/windows/long.out"
grep -q "^Interrupted by SIGINT " "$work/windows/long.out" || fail "CTRL C: no Interrupted line"
size=$(stat -c %s "$work/windows/long/long.tav")
full=$(stat -c %s "$work/linux/long/long.tav")
[ "$size" -lt "$full" ] || fail "CTRL C came after the end of the conversion (make the survey longer)"
# Whole files only: the records of the file under way were cut back.
[ $((size % (48 * (240 + 4 * 4000)))) = 0 ] || fail "CTRL C: the output ends inside a shot"
cmp -s -n "$size" "$work/linux/long/long.tav" "$work/windows/long/long.tav" ||
  fail "CTRL C: the output is not the first files of the Linux output"

echo "== CTRL C during the dialogue ends it at once"
prepare survey
fifo="$work/windows/dialogue.fifo"
rm -f "$fifo"
mkfifo "$fifo"
(cd "$work/windows/survey" && exec "${wine_run[@]}" "$windows/seg2tav.exe" < "$fifo" > "$work/windows/dialogue.raw" 2>&1) &
runner=$!
exec 9> "$fifo"
printf '\nSEG\n' >&9
for _ in $(seq 100); do
  grep -q "EXTENSION" "$work/windows/dialogue.raw" 2> /dev/null && break
  sleep 0.1
done
kill -INT "$runner"
status=0
wait "$runner" || status=$?
exec 9>&-
[ "$status" = 58 ] || fail "CTRL C in the dialogue: status $status, not 58 (0xC000013A)"
! grep -q "Interrupted" "$work/windows/dialogue.raw" || fail "CTRL C in the dialogue: an Interrupted line"

echo "== a closed console pipe stops the conversion within a file, as on Linux"
# The C library says EINVAL there; the pipe's own error tells the reader is gone.
prepare long
status=0
(cd "$work/windows/long" && "${wine_run[@]}" "$windows/seg2tav.exe" --prefix SEG --extension .DAT --first 00001 \
  --last 00060 --output long.tav --delete < /dev/null 2> "$work/windows/pipe.err" | head -c 100 > /dev/null
  exit "${PIPESTATUS[0]}") || status=$?
[ "$status" = 1 ] || fail "closed pipe: status $status, not 1"
grep -q "console output could not be written (Broken pipe)" "$work/windows/pipe.err" ||
  fail "closed pipe: $(tr -d '\r' < "$work/windows/pipe.err")"
kept=$(find "$work/windows/long" -name 'SEG*.DAT' | wc -l)
[ -e "$work/windows/long/SEG00060.DAT" ] || fail "closed pipe: the run went on and deleted its last input"
size=$(stat -c %s "$work/windows/long/long.tav")
[ "$size" = $(((60 - kept) * 48 * (240 + 4 * 4000))) ] ||
  fail "closed pipe: the output ($size bytes) does not hold exactly the $((60 - kept)) files deleted"

echo "== a console of its own (started from Explorer) waits for RETURN at the end; one shared with cmd does not"
# script(1) gives Wine a terminal, so that standard input is a console; run
# alone the program is that console's only process, as after a double click.
if command -v script > /dev/null 2>&1 && script -qec true /dev/null < /dev/null > /dev/null 2>&1; then
  prepare survey
  windows_name=$("${wine_run[@]}" winepath -w "$windows/seg2tav.exe" 2> /dev/null | tr -d '\r')
  # The terminal's text with Wine's cursor moves (they stand for spaces too) and spaces taken out.
  screen() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/windows/$1.raw" | tr -d ' \r'; }
  for start in alone cmd; do
    fifo="$work/windows/$start.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    if [ "$start" = alone ]; then command=$(printf '%q ' "${wine_run[@]}" "$windows/seg2tav.exe")
    else command=$(printf '%q ' "${wine_run[@]}" cmd /c "$windows_name"); fi
    # A refusal is one of the ends that wait: the output cannot be opened.
    (cd "$work/windows/survey" && exec script -qec "$command --prefix SEG --output none/x.tav; echo STATUS=\$?" \
      /dev/null < "$fifo" > "$work/windows/$start.raw" 2>&1) &
    runner=$!
    exec 9> "$fifo"
    for _ in $(seq 100); do
      screen "$start" 2> /dev/null | grep -q "STATUS=\|PressRETURN" && break
      sleep 0.1
    done
    sleep 1
    if [ "$start" = alone ]; then
      screen "$start" | grep -q "PressRETURNtoclosethiswindow." || fail "own console: no RETURN line"
      ! screen "$start" | grep -q "STATUS=" || fail "own console: it ended without waiting for RETURN"
    else
      screen "$start" | grep -q "STATUS=1" || fail "console shared with cmd: it did not end by itself"
      ! screen "$start" | grep -q "RETURN" || fail "console shared with cmd: a RETURN line"
    fi
    # In a subshell: the reader may have gone, and SIGPIPE would end this script.
    (printf '\r' >&9) 2> /dev/null
    exec 9>&-
    wait "$runner"
    screen "$start" | grep -q "OUTPUTFILEOPENFAILURE" || fail "$start: no refusal line"
    screen "$start" | grep -q "STATUS=1" || fail "$start: not status 1 after RETURN"
  done

  echo "== the dialogue typed at its own console, a name pasted with its quotes: then the wait for RETURN"
  prepare survey
  printf '\nSEG\n.DAT\n00001\n00003\ny\nout put.tav\n7\n1\n0\n0\nn\n' | run linux survey
  fifo="$work/windows/typed.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  (cd "$work/windows/survey" && exec script -qec "$(printf '%q ' "${wine_run[@]}" "$windows/seg2tav.exe"); \
    echo STATUS=\$?" /dev/null < "$fifo" > "$work/windows/typed.raw" 2>&1) &
  runner=$!
  exec 9> "$fifo"
  for answer in "" SEG .DAT 00001 00003 y '"out put.tav"' 7 1 0 0 n; do
    printf '%s\r' "$answer" >&9
    sleep 0.2
  done
  for _ in $(seq 100); do
    screen typed | grep -q "PressRETURNtoclosethiswindow." && break
    sleep 0.1
  done
  sleep 1
  screen typed | grep -q "PressRETURNtoclosethiswindow." || fail "typed dialogue: no RETURN line"
  ! screen typed | grep -q "STATUS=" || fail "typed dialogue: it ended without waiting for RETURN"
  (printf '\r' >&9) 2> /dev/null
  exec 9>&-
  wait "$runner"
  screen typed | grep -q "STATUS=0" || fail "typed dialogue: not status 0 after RETURN"
  cmp -s "$work/linux/survey/out put.tav" "$work/windows/survey/out put.tav" ||
    fail "typed dialogue: out put.tav is not the Linux run's"
else
  echo "Skipped: a console of its own (no script(1), or no terminal it can open)"
fi

[ "$failures" -eq 0 ] || { echo "seg2tav under Wine: $failures failures"; exit 1; }
echo "seg2tav under Wine: every case as on Linux"
