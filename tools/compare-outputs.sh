#!/usr/bin/env bash
# Runs all four programs of a build on the shared field recordings and on
# synthetic surveys, and keeps what each run gave: standard output, standard
# error, status and the bytes of every file it wrote. Two such records, of
# the build before a change and after it, must be equal.
#
# usage: tools/compare-outputs.sh BUILD RECORD_DIR         write a record
#        tools/compare-outputs.sh --diff RECORD_A RECORD_B  compare two
# The field recordings are looked for in ../shared/real-seg2 beside the
# checkout (SEG2TAV_REAL_SEG2 names another folder); without them their
# cases are left out, saying so.
set -euo pipefail

if [ "${1:-}" = --diff ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --diff RECORD_A RECORD_B" >&2; exit 2; }
  if diff -r "$2" "$3"; then echo "The records agree: $(ls "$2"/*.status | wc -l) runs."; exit 0; fi
  echo "The records differ." >&2
  exit 1
fi
[ $# -eq 2 ] || { echo "usage: $0 BUILD RECORD_DIR | --diff RECORD_A RECORD_B" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
record=$(cd "$2" && pwd)
rm -f "$record"/*
real=${SEG2TAV_REAL_SEG2:-$root/../shared/real-seg2}

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/share/tavKEYWO.RD" .

make_survey() {  # DIR PREFIX FILES CHANNELS SAMPLES FORMAT [more seg2make options]
  local dir=$1 prefix=$2 files=$3 channels=$4 samples=$5 format=$6
  shift 6
  mkdir -p "$dir"
  "$build/tools/seg2make" survey --dir "$dir" --prefix "$prefix" --ext .DAT --first 1 --files "$files" \
    --channels "$channels" --samples "$samples" --format "$format" "$@" > /dev/null
}

# One run: NAME then the command, in the work folder. The files it writes
# are named in OUTPUTS (space-separated), removed before and kept after.
OUTPUTS=""
run() {
  local name=$1
  shift
  for output in $OUTPUTS; do rm -f "$output"; done
  local status=0
  "$@" > "$record/$name.stdout" 2> "$record/$name.stderr" < /dev/null || status=$?
  echo "$status" > "$record/$name.status"
  for output in $OUTPUTS; do
    if [ -e "$output" ]; then cp "$output" "$record/$name.out.$(basename "$output")"; fi
  done
  sed -i "s#$work#WORK#g; s#$build#BUILD#g" "$record/$name.stdout" "$record/$name.stderr"
}

seg2tav=$build/seg2tav
tavinfo=$build/tavinfo
tav2segy=$build/tav2segy
seg2sgy=$build/seg2sgy

for format in 1 2 3 4 5; do make_survey "f$format" F 3 24 500 "$format"; done
make_survey big B 6 96 8000 4
make_survey delayed D 2 12 300 2 --delay -0.05
make_survey reversed X 1 6 200 2 --byte-order big
inputs=(f1 f2 f3 f4 f5 big delayed)
if [ -d "$real" ]; then
  mkdir -p real
  number=1
  for file in graphseg2_102.dat obspy_20130107_103041000.CET.3c.cont.0.seg2 refrapy_fe02_1.dat; do
    ln -s "$real/$file" "real/R$(printf '%05d' "$number").DAT"
    number=$((number + 1))
  done
  inputs+=(real)
else
  echo "Left out: the field recordings (no $real)"
fi
cp f2/F00001.DAT cut.DAT
truncate -s 3000 cut.DAT

# seg2tav
for dir in "${inputs[@]}" reversed; do
  prefix=$(basename "$(ls "$dir" | head -1)" | cut -c1)
  count=$(ls "$dir" | wc -l)
  last=$(printf '%05d' "$count")
  OUTPUTS="$dir.tav"
  run "seg2tav-$dir" "$seg2tav" -k tavKEYWO.RD --prefix "$dir/$prefix" --extension .DAT --first 00001 --last "$last" -o "$dir.tav"
  OUTPUTS="$dir-2.tav"
  run "seg2tav-$dir-sampling" "$seg2tav" -k tavKEYWO.RD -q --prefix "$dir/$prefix" --extension .DAT --first 00001 \
    --last "$last" -o "$dir-2.tav" --ssn 7 --sampling 2 --first-channel 5 --channels 30
  OUTPUTS=""
  run "seg2tav-$dir-check" "$seg2tav" -k tavKEYWO.RD -q --check --prefix "$dir/$prefix" --extension .DAT \
    --first 00001 --last "$last"
done
OUTPUTS="cut.tav"
run seg2tav-cut "$seg2tav" -k tavKEYWO.RD -q --prefix cut --extension .DAT -o cut.tav
OUTPUTS="dialogue.tav"
run seg2tav-dialogue sh -c "printf '\nf4/F\n.DAT\n00001\n00003\ny\ndialogue.tav\n101\n4\n0\n0\nn\n' | '$seg2tav' -k tavKEYWO.RD"

# seg2sgy
for dir in "${inputs[@]}" reversed; do
  files=("$dir"/*)
  OUTPUTS="$dir.sgy"
  run "seg2sgy-$dir" "$seg2sgy" "${files[@]}" -o "$dir.sgy"
  OUTPUTS="$dir-rev2.sgy"
  run "seg2sgy-$dir-rev2" "$seg2sgy" -q --rev 2 "${files[@]}" -o "$dir-rev2.sgy"
  OUTPUTS="$dir.su"
  run "seg2sgy-$dir-su" "$seg2sgy" -q --su "${files[@]}" -o "$dir.su"
  OUTPUTS="$dir-ibm.sgy"
  run "seg2sgy-$dir-ibm" "$seg2sgy" -q --ibm --descale --pad "${files[@]}" -o "$dir-ibm.sgy"
  OUTPUTS="$dir-float.sgy"
  run "seg2sgy-$dir-float" "$seg2sgy" -q --float --units feet "${files[@]}" -o "$dir-float.sgy"
  OUTPUTS=""
  run "seg2sgy-$dir-check" "$seg2sgy" --check "${files[@]}"
  run "seg2sgy-$dir-check-rev2" "$seg2sgy" --check --rev 2 "${files[@]}"
done
printf '1 0 0 0\n2 10 0 0\n3 20 0 0\n4 30 0 0\n5 40 0 0\n6 50 0 0\n' > sources.txt
seq 1 96 | awk '{ printf "%d %.1f 5 1.5\n", $1, $1 * 2.5 }' > receivers.txt
printf 'TIME_SHOT 237-240\n' > map.txt
OUTPUTS="stations.sgy"
run seg2sgy-stations "$seg2sgy" -q --sources sources.txt --receivers receivers.txt --sources-by file \
  --receivers-by channel big/B00001.DAT big/B00002.DAT -o stations.sgy
OUTPUTS=""
run seg2sgy-stations-check "$seg2sgy" --check --sources sources.txt --receivers receivers.txt big/B00001.DAT
run seg2sgy-map-check "$seg2sgy" --check --map map.txt f2/F00001.DAT
run seg2sgy-cut "$seg2sgy" cut.DAT -o -
run seg2sgy-stdout "$seg2sgy" -q f1/F00001.DAT -o -
if [ -d real ]; then
  for file in real/*; do
    name=$(basename "$file" .DAT)
    for rev in 1 2; do
      OUTPUTS="$name-$rev.sgy"
      run "seg2sgy-$name-rev$rev" "$seg2sgy" --rev "$rev" "$file" -o "$name-$rev.sgy"
      OUTPUTS="plot.png"
      run "tavinfo-$name-rev$rev" "$tavinfo" "$name-$rev.sgy"
      run "tavinfo-$name-rev$rev-headers" "$tavinfo" --headers "$name-$rev.sgy"
      run "tavinfo-$name-rev$rev-plot" "$tavinfo" --qc --plot plot.png --x offset "$name-$rev.sgy"
    done
    OUTPUTS="$name.tav"
    run "seg2tav-$name" "$seg2tav" -k tavKEYWO.RD -q --prefix "${file%.DAT}" --extension .DAT -o "$name.tav"
    OUTPUTS="$name-export.sgy"
    run "tav2segy-$name" "$tav2segy" "$name.tav" "$name-export.sgy"
    OUTPUTS=""
    run "tavinfo-$name-export" "$tavinfo" --headers "$name-export.sgy"
  done
fi

# tav2segy
for dir in "${inputs[@]}"; do
  OUTPUTS="$dir-export.sgy"
  run "tav2segy-$dir" "$tav2segy" "$dir.tav" "$dir-export.sgy"
  OUTPUTS="$dir-export.su"
  run "tav2segy-$dir-su" "$tav2segy" --su "$dir-2.tav" "$dir-export.su"
  OUTPUTS="$dir-export-ibm.sgy"
  run "tav2segy-$dir-ibm" "$tav2segy" --ibm --ascii --units feet --pad "$dir.tav" "$dir-export-ibm.sgy"
done
OUTPUTS="part.sgy"
run tav2segy-part "$tav2segy" --ssn 2 big.tav part.sgy
run tav2segy-records "$tav2segy" --records 3-40 big.tav part.sgy
run tav2segy-file "$tav2segy" --file 2 big.tav part.sgy
OUTPUTS=""
run tav2segy-stdout "$tav2segy" f3.tav -

# tavinfo, on every kind of file written above
for dir in "${inputs[@]}"; do
  first=$(ls "$dir" | head -1)
  for file in "$dir/$first" "$dir.tav" "$dir.sgy" "$dir-rev2.sgy" "$dir-ibm.sgy" "$dir-export.sgy"; do
    name=$(echo "$file" | tr '/.' '__')
    OUTPUTS=""
    run "tavinfo-$name" "$tavinfo" "$file"
    run "tavinfo-$name-headers" "$tavinfo" --headers "$file"
    run "tavinfo-$name-qc" "$tavinfo" --qc "$file"
    OUTPUTS="plot.png"
    run "tavinfo-$name-plot" "$tavinfo" --plot plot.png --agc 50 --clip 3 --fill "$file"
  done
  run "tavinfo-$dir-su" "$tavinfo" --su --headers "$dir.su"
  run "tavinfo-$dir-many" "$tavinfo" "$dir"/*
done
OUTPUTS=""
run tavinfo-fields "$tavinfo" --headers --fields FieldRecord,offset,SourceX,37-40,TRACE_SAMPLE_COUNT --csv stations.sgy
run tavinfo-words "$tavinfo" --headers --words 2,6,58-60 --records 5- big.tav
run tavinfo-ensemble "$tavinfo" --plot plot.png --ensemble 1 --x offset --normalize shot stations.sgy
run tavinfo-cut "$tavinfo" cut.DAT
run tavinfo-reversed "$tavinfo" reversed/X00001.DAT
run tavinfo-cut-tav "$tavinfo" cut.tav
# A survey converted twice onto one file: sound bytes, every shot split.
cp f2.tav twice.tav
run seg2tav-twice "$seg2tav" -k tavKEYWO.RD -q --prefix f2/F --extension .DAT --first 00001 --last 00003 -o twice.tav
run tavinfo-twice "$tavinfo" twice.tav
OUTPUTS="twice.sgy"
run tav2segy-twice "$tav2segy" twice.tav twice.sgy
OUTPUTS=""
run tavinfo-twice-sgy "$tavinfo" twice.sgy
# Usage errors, a keyword file found nowhere, SU given without --su.
for program in seg2tav tavinfo tav2segy seg2sgy; do
  run "$program-usage-unknown" "$build/$program" --bogus
done
run seg2tav-usage-value "$seg2tav" --ssn
run tavinfo-usage-no-file "$tavinfo"
mkdir -p no-keywords
run seg2tav-no-keywords sh -c "cd no-keywords && PATH=/nonexistent-dir '$seg2tav' --prefix F --output o.tav --check"
run tavinfo-su-without-su "$tavinfo" f1.su
echo "Recorded $(ls "$record"/*.status | wc -l) runs in $record"
