#!/bin/sh
# One run of the converter under memcheck over a series of damaged files:
# fails on any memory error (uninitialised bytes reaching the output
# included) and on any ending but the converter's own statuses. Output bytes
# are not compared: valgrind computes long double at double precision.
# Usage: valgrind_check.sh VALGRIND SEG2TAV SEG2MAKE
set -eu
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
valgrind=$1
converter=$(absolute "$2")
maker=$(absolute "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-valgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# gather NUMBER FORMAT SAMPLES CHANNELS: one shot gather SEGnnnnn.DAT
gather() {
    "$maker" survey --dir . --first "$1" --format "$2" --samples "$3" --channels "$4" --seed "$1" >/dev/null
}
name() { printf 'SEG%05d.DAT' "$1"; }
# patch FILE OFFSET BYTES (printf octal escapes)
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# pointer FILE TRACE: the file offset of trace TRACE (from 0)
pointer() { od -An -t u4 -j $((32 + 4 * $2)) -N 4 "$1" | tr -d ' '; }
cut_to() { head -c "$2" "$1" >"$1.cut" && mv "$1.cut" "$1"; }

gather 1 1 40 3                                      # whole
gather 2 2 64 3; f=$(name 2)
cut_to "$f" $(($(wc -c <"$f") - 37))               # cut inside the last data block
gather 3 3 50 3; f=$(name 3)
cut_to "$f" $(($(wc -c <"$f") - 3))                # cut inside the last group
gather 4 4 32 3; f=$(name 4)
patch "$f" "$(pointer "$f" 1)" '\000\000'          # a dead trace
gather 5 5 32 3; f=$(name 5)
patch "$f" $(($(pointer "$f" 2) + 12)) '\011'      # format code 9: file abandoned
gather 6 2 32 3; f=$(name 6)
patch "$f" $(($(pointer "$f" 1) + 32)) '\001\000'  # string length 1
gather 7 5 20 3; f=$(name 7)
patch "$f" $(($(pointer "$f" 0) + 8)) '\057\165\000\000'  # ns 29999, past the end
patch "$f" $(($(pointer "$f" 1) + 8)) '\000\000\000\000'  # ns 0
gather 8 3 30 3; f=$(name 8)
patch "$f" 40 '\000\000\000\000'                   # third pointer 0: the file head
gather 9 2 16 3; f=$(name 9)
cut_to "$f" 40                                     # cut inside the pointers: the run stops

cat >tavKEYWO.RD <<'EOF'
* keywords for the memcheck run
CHANNEL_NUMBER 1 8 1
SAMPLE_INTERVAL 1 59 1000000
DELAY 1 55 1000
TRACE_TYPE 4 15
TRACE_SORT 2 3
RECEIVER_LOCATION 3 20 100
SOURCE_LOCATION 3 23 100
STACK 0 0
EOF
printf '\nSEG\n.DAT\n00001\n00009\ny\nout.tav\n1\n2\n5\n0\ny\n' >answers

status=0
"$valgrind" -q --error-exitcode=99 --leak-check=no --track-origins=yes \
    "$converter" <answers >console.txt 2>valgrind.txt || status=$?
if [ "$status" = 99 ] || [ -s valgrind.txt ]; then
    echo "memcheck reported errors:"; cat valgrind.txt; exit 1
fi
case $status in
    0 | 1 | 255) ;;
    *) echo "the converter ended with status $status"; tail -20 console.txt; exit 1 ;;
esac
if ! grep -q "Working on SEG00009.DAT" console.txt; then
    echo "the run stopped before the last file (status $status):"; tail -20 console.txt; exit 1
fi
echo "memcheck clean over 9 damaged files (status $status, $(wc -c <out.tav) output bytes)"
