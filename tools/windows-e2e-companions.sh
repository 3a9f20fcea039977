#!/usr/bin/env bash
# tav2segy.exe, tavinfo.exe, seg2sgy.exe and tavpick.exe end to end under Wine, against the Linux build:
#   tools/windows-e2e-companions.sh LINUX_BUILD WINDOWS_BUILD
# The TAV files are made by the Linux seg2tav from the example survey and the
# real recordings; each case runs once with the Linux program and once with
# the .exe, in two directories holding the same inputs. Output files must be
# equal byte for byte; console texts line by line, CR LF read as LF. While
# the Windows build makes no companions, it says so and passes.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "${1:-build}" && pwd)
windows=$(cd "${2:-build-windows}" && pwd)
if [ ! -f "$windows/tav2segy.exe" ] || [ ! -f "$windows/tavinfo.exe" ]; then
  echo "Skipped: no tav2segy.exe and tavinfo.exe in $windows ($("$root/tools/windows-status.sh" "$windows"))"
  exit 0
fi
wine_run=("$root/tools/wine-run.sh" "$windows/wine-prefix")
real="$root/../shared/real-seg2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-e2e-companions-XXXXXX")
trap 'rm -rf "$work"' EXIT

# run SIDE CASE PROGRAM [ARGUMENT...]: runs the program of SIDE (linux or
# windows) in $work/SIDE/CASE with no input; its standard output goes to
# $work/SIDE/CASE.raw and, CR removed, to CASE.out; standard error to
# CASE.err (CR removed); its status to CASE.status.
run() {
  local side=$1 case=$2 program=$3
  shift 3
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/$side/$case" && "$linux/$program" "$@") < /dev/null > "$work/$side/$case.raw" \
      2> "$work/$side/$case.rawerr" || status=$?
  else
    (cd "$work/$side/$case" && "${wine_run[@]}" "$windows/$program.exe" "$@") < /dev/null \
      > "$work/$side/$case.raw" 2> "$work/$side/$case.rawerr" || status=$?
  fi
  tr -d '\r' < "$work/$side/$case.raw" > "$work/$side/$case.out"
  tr -d '\r' < "$work/$side/$case.rawerr" > "$work/$side/$case.err"
  echo "$status" > "$work/$side/$case.status"
}

# compare CASE [FILE...]: statuses, console texts and the named outputs.
compare() {
  local case=$1
  shift
  cmp -s "$work/linux/$case.status" "$work/windows/$case.status" ||
    fail "$case: status $(cat "$work/linux/$case.status") on Linux, $(cat "$work/windows/$case.status") on Windows"
  for stream in out err; do
    diff -u "$work/linux/$case.$stream" "$work/windows/$case.$stream" > "$work/$case.diff" ||
      { fail "$case: the console texts ($stream) differ"; head -n 40 "$work/$case.diff"; }
  done
  for file in "$@"; do
    if [ ! -e "$work/linux/$case/$file" ]; then
      fail "$case: no $file on Linux"
    elif ! cmp -s "$work/linux/$case/$file" "$work/windows/$case/$file"; then
      fail "$case: $file differs"
    fi
  done
}

both() {  # CASE PROGRAM ARGUMENTS...
  run linux "$@"
  run windows "$@"
}

# prepare CASE TAV: a directory on each side holding TAV as in.tav.
prepare() {
  for side in linux windows; do
    rm -rf "$work/$side/$1"
    mkdir -p "$work/$side/$1"
    cp "$2" "$work/$side/$1/in.tav"
  done
}

# The TAV files, made by the Linux converter.
mkdir -p "$work/made/survey"
"$linux/tools/seg2make" survey --dir "$work/made/survey" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$work/made/survey/"
(cd "$work/made/survey" && "$linux/seg2tav" < "$root/examples/answers.txt" > /dev/null) ||
  fail "the Linux seg2tav did not convert the example survey"
tavs=("$work/made/survey/survey.tav")
if [ -d "$real" ]; then
  number=0
  for recording in "$real"/*.dat "$real"/*.seg2; do
    [ -f "$recording" ] || continue
    number=$((number + 1))
    mkdir -p "$work/made/real$number"
    cp "$recording" "$work/made/real$number/R00001.DAT"
    cp "$root/share/tavKEYWO.RD" "$work/made/real$number/"
    (cd "$work/made/real$number" &&
      "$linux/seg2tav" --prefix R --extension .DAT --first 00001 --last 00001 --output real$number.tav \
        < /dev/null > /dev/null) || fail "the Linux seg2tav did not convert $recording"
    tavs+=("$work/made/real$number/real$number.tav")
  done
else
  echo "Skipped: the real recordings (no $real)"
fi

for tav in "${tavs[@]}"; do
  case=$(basename "$tav" .tav)
  echo "== $case: tav2segy (SEG-Y IEEE, --ibm, --su, to a file and to -) and tavinfo"
  prepare "$case" "$tav"
  both "$case" tav2segy in.tav out.segy && compare "$case" out.segy
  both "$case" tav2segy --ibm in.tav out-ibm.segy && compare "$case" out-ibm.segy
  both "$case" tav2segy --ibm --ascii --units feet in.tav out-ascii.segy && compare "$case" out-ascii.segy
  both "$case" tav2segy --su in.tav out.su && compare "$case" out.su
  # Standard output in binary mode when it carries data: every byte as on Linux.
  for options in "" "--ibm" "--su"; do
    # shellcheck disable=SC2086
    both "$case" tav2segy $options in.tav -
    compare "$case"
    cmp -s "$work/linux/$case.raw" "$work/windows/$case.raw" || fail "$case: tav2segy $options to - differs"
    [ -s "$work/linux/$case.raw" ] || fail "$case: tav2segy $options to - wrote nothing"
  done
  both "$case" tav2segy out.segy bad.segy && compare "$case" # not a TAV file: refused alike
  both "$case" tavinfo in.tav && compare "$case"
  both "$case" tavinfo --headers in.tav && compare "$case"
  both "$case" tavinfo --headers --csv --words 1-120 in.tav && compare "$case"
  both "$case" tavinfo --headers --records 2-3 in.tav && compare "$case"
  both "$case" tavinfo --qc in.tav && compare "$case"
  both "$case" tavinfo out.segy && compare "$case"
  both "$case" tavinfo --headers --csv --fields FieldRecord,offset,37-40 out-ibm.segy && compare "$case"
  both "$case" tavinfo --qc out-ascii.segy && compare "$case"
  both "$case" tavinfo --su --qc out.su && compare "$case"
  run windows "$case" tavinfo --plot shot.png in.tav
  [ "$(cat "$work/windows/$case.status")" = 2 ] || fail "$case: tavinfo --plot: status $(cat "$work/windows/$case.status"), not 2"
  [ "$(wc -l < "$work/windows/$case.err")" -eq 1 ] && grep -q "no plots" "$work/windows/$case.err" ||
    fail "$case: tavinfo --plot did not say in one line that this build has no plots"
  [ ! -e "$work/windows/$case/shot.png" ] || fail "$case: tavinfo --plot wrote a picture"
done

echo "== seg2sgy: SEG-2 straight to SEG-Y, the .exe expanding SEG*.DAT itself"
for side in linux windows; do
  rm -rf "$work/$side/direct"
  mkdir -p "$work/$side/direct"
  cp "$work"/made/survey/SEG*.DAT "$work/$side/direct/"
  printf 'junk' > "$work/$side/direct/junk.dat"
done
if [ -f "$windows/seg2sgy.exe" ]; then
  names=$(cd "$work/linux/direct" && ls SEG*.DAT)
  for options in "" "--rev 2" "--ibm" "--su" "--float --pad"; do
    # shellcheck disable=SC2086
    run linux direct seg2sgy $options $names -o out.sgy
    # shellcheck disable=SC2086
    run windows direct seg2sgy $options 'SEG*.DAT' -o out.sgy
    compare direct out.sgy
  done
  # shellcheck disable=SC2086
  run linux direct seg2sgy -q --rev 2 $names -o -
  run windows direct seg2sgy -q --rev 2 'SEG*.DAT' -o -
  compare direct
  cmp -s "$work/linux/direct.raw" "$work/windows/direct.raw" || fail "direct: seg2sgy to - differs"
  # shellcheck disable=SC2086
  run linux direct seg2sgy --check $names
  run windows direct seg2sgy --check 'SEG*.DAT'
  compare direct
  both direct seg2sgy junk.dat SEG00001.DAT -o refused.sgy && compare direct
  [ ! -e "$work/windows/direct/refused.sgy" ] || fail "direct: a refused run wrote refused.sgy"
  if [ -d "$real" ]; then
    for recording in "$real"/*.dat "$real"/*.seg2; do
      [ -f "$recording" ] || continue
      for side in linux windows; do cp "$recording" "$work/$side/direct/"; done
      name=$(basename "$recording")
      both direct seg2sgy "$name" -o real.sgy && compare direct real.sgy
      both direct seg2sgy --rev 2 "$name" -o real2.sgy && compare direct real2.sgy
    done
  fi
  run windows direct seg2sgy --help
  tail -n 1 "$work/windows/direct.out" | grep -qx "See the manual seg2sgy.txt beside seg2sgy.exe." ||
    fail "seg2sgy --help does not end by naming seg2sgy.txt"
else
  fail "no seg2sgy.exe in $windows"
fi

echo "== tavpick: the same picks on Windows as on Linux"
for side in linux windows; do
  rm -rf "$work/$side/picks"
  mkdir -p "$work/$side/picks"
done
"$linux/tools/seg2make" survey --dir "$work/linux/picks" --prefix REF --files 3 --channels 24 --samples 1000 \
  --format 4 --refraction 800,2500,6 --shots -2,46,94 > /dev/null
cp "$work"/linux/picks/REF*.DAT "$work/windows/picks/"
if [ -f "$windows/tavpick.exe" ]; then
  names=$(cd "$work/linux/picks" && ls REF*.DAT)
  # shellcheck disable=SC2086
  run linux picks tavpick $names -o picks.sgt
  run windows picks tavpick 'REF*.DAT' -o picks.sgt
  compare picks picks.sgt
  # shellcheck disable=SC2086
  both picks tavpick $names -o picks.csv && compare picks picks.csv
  # shellcheck disable=SC2086
  both picks tavpick --check $names && compare picks
  # shellcheck disable=SC2086
  both picks tavpick -q --picks picks.sgt --compare picks.csv $names && compare picks
  # The person-picked surveys: every pick, and the comparison with the person's.
  for survey in "$root/../shared/picks"/example*; do
    [ -d "$survey" ] || continue
    name=$(basename "$survey")
    for side in linux windows; do mkdir -p "$work/$side/$name" && cp "$survey"/*.dat "$survey"/*.sgt "$work/$side/$name/"; done
    files=$(cd "$survey" && ls ./*.dat)
    sgt=$(cd "$survey" && ls ./*.sgt)
    # shellcheck disable=SC2086
    both "$name" tavpick $files -o auto.sgt --compare $sgt && compare "$name" auto.sgt
  done
  # shellcheck disable=SC2086
  run windows picks tavpick $names -o picks.sgt --plot shot.png
  [ "$(cat "$work/windows/picks.status")" = 2 ] || fail "tavpick --plot: status $(cat "$work/windows/picks.status"), not 2"
  grep -q "this build has no pictures" "$work/windows/picks.err" || fail "tavpick --plot did not say the build has no pictures"
  [ ! -e "$work/windows/picks/shot.png" ] || fail "tavpick --plot wrote a picture"
  run windows picks tavpick --help
  tail -n 1 "$work/windows/picks.out" | grep -qx "See the manual tavpick.txt beside tavpick.exe." ||
    fail "tavpick --help does not end by naming tavpick.txt"
else
  fail "no tavpick.exe in $windows"
fi

echo "== SEG-2 files: tavinfo's summary, listing, QC and survey"
for side in linux windows; do
  rm -rf "$work/$side/seg2"
  mkdir -p "$work/$side/seg2"
  cp "$work/made/survey/"SEG0000?.DAT "$work/$side/seg2/"
done
both seg2 tavinfo SEG00001.DAT && compare seg2
both seg2 tavinfo --headers --csv SEG00002.DAT && compare seg2
both seg2 tavinfo --qc SEG00003.DAT && compare seg2
both seg2 tavinfo SEG00001.DAT SEG00002.DAT SEG00003.DAT && compare seg2

echo "== UTF-8 names: IN, OUT and the map"
prepare names "${tavs[0]}"
for side in linux windows; do
  mv "$work/$side/names/in.tav" "$work/$side/names/mésure.tav"
  cp "$root/share/tav2segy.map" "$work/$side/names/carté.map"
done
both names tav2segy --map carté.map mésure.tav sortie-é.segy && compare names sortie-é.segy
both names tavinfo mésure.tav && compare names

echo "== --help names the text manual beside the .exe"
prepare help "${tavs[0]}"
run windows help tav2segy --help
tail -n 1 "$work/windows/help.out" | grep -qx "See the manual tav2segy.txt beside tav2segy.exe." ||
  fail "tav2segy --help does not end by naming tav2segy.txt"
run windows help tavinfo --help
tail -n 1 "$work/windows/help.out" | grep -qx "See the manual tavinfo.txt beside tavinfo.exe." ||
  fail "tavinfo --help does not end by naming tavinfo.txt"
grep -q "no plots" "$work/windows/help.out" || fail "tavinfo --help does not say that this build has no plots"

echo "== an existing read-only OUT is refused and kept"
prepare locked "${tavs[0]}"
printf 'old' > "$work/windows/locked/locked.segy"
chmod 444 "$work/windows/locked/locked.segy"
run windows locked tav2segy in.tav locked.segy
[ "$(cat "$work/windows/locked.status")" = 1 ] || fail "read-only OUT: status $(cat "$work/windows/locked.status"), not 1"
grep -q "^tav2segy: cannot write locked.segy: " "$work/windows/locked.err" ||
  { fail "read-only OUT: no refusal line"; cat "$work/windows/locked.err"; }
[ "$(cat "$work/windows/locked/locked.segy")" = old ] || fail "read-only OUT: changed"
if [ "$(id -u)" -ne 0 ]; then
  printf 'old' > "$work/linux/locked/locked.segy"
  chmod 444 "$work/linux/locked/locked.segy"
  run linux locked tav2segy in.tav locked.segy
  cmp -s "$work/linux/locked.status" "$work/windows/locked.status" || fail "read-only OUT: statuses differ"
fi

echo "== CTRL C during an export (SIGINT to wine64: CTRL_C_EVENT)"
mkdir -p "$work/windows/long"
for _ in $(seq 1 40); do cat "${tavs[0]}"; done > "$work/windows/long/part.tav"
for _ in $(seq 1 25); do cat "$work/windows/long/part.tav"; done > "$work/windows/long/in.tav"
rm "$work/windows/long/part.tav"
printf 'old' > "$work/windows/long/out.segy"
"${wine_run[@]}" cmd /c exit < /dev/null > /dev/null 2>&1  # the server up, so that the start is quick
(cd "$work/windows/long" && WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
  TMPDIR="$windows/wine-tmp" \
  exec /usr/lib/wine/wine64 "$windows/tav2segy.exe" --ibm in.tav out.segy < /dev/null > "$work/windows/long.raw" 2>&1) &
runner=$!
# The temporary file appears once the first walk has planned the export.
for _ in $(seq 1 500); do
  ls -A "$work/windows/long" | grep -q '^\.out\.segy\.' && break
  sleep 0.02
done
# The subshell became wine64 by exec: the signal goes to it alone.
kill -INT "$runner"
status=0
wait "$runner" || status=$?
[ "$status" = 58 ] || fail "CTRL C: status $status, not 58 (0xC000013A)"
tr -d '\r' < "$work/windows/long.raw" | grep -qx "tav2segy: stopped by signal 2; out.segy left as it was" ||
  { fail "CTRL C: no stop line"; cat "$work/windows/long.raw"; }
[ "$(cat "$work/windows/long/out.segy")" = old ] || fail "CTRL C: OUT changed"
leftover=$(ls -A "$work/windows/long" | grep '^\.out\.segy\.')
[ -z "$leftover" ] || fail "CTRL C: the temporary file $leftover is left"

[ "$failures" -eq 0 ] || exit 1
echo "Windows end-to-end runs of tav2segy, tavinfo, seg2sgy and tavpick passed"
