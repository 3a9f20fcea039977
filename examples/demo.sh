#!/usr/bin/env bash
# The bundled example: a synthetic survey of three shot records, converted by
# an unattended run of the real dialogue with the answers in answers.txt,
# then checked and plotted by tavinfo and exported by tav2segy, and written
# straight to SEG-Y by seg2sgy with the station files shots.txt and
# geophones.txt; last, five refraction shots picked by tavpick, the picks
# written for the inversion and drawn; each when it is built.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$root" && cd "$build" && pwd)
work="$build/demo"

# Paths under the current directory are shown relative to it.
shown() {
  case $1 in
    "$PWD"/*) printf '%s\n' "${1#"$PWD/"}" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

rm -rf "$work"
mkdir -p "$work"
"$build/tools/seg2make" survey --dir "$work" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null
cp "$root/share/tavKEYWO.RD" "$root/examples/shots.txt" "$root/examples/geophones.txt" "$work/"

# The dialogue's questions, in the order answers.txt answers them.
questions=(
  "RETURN to start"
  "prefix of the file names"
  "extension"
  "starting number"
  "ending number"
  "is this correct?"
  "output file"
  "starting source sequence number"
  "sampling (1, 2 or 4)"
  "first channel number (0 keeps them)"
  "number of channels (0 keeps it)"
  "delete the inputs?"
)
echo "== seg2tav < examples/answers.txt   (in $(shown "$work"))"
echo "The answers it is fed, one per question:"
number=0
while IFS= read -r answer || [ -n "$answer" ]; do
  answer=${answer%$'\r'}
  question=${questions[$number]:-"(no question left)"}
  number=$((number + 1))
  printf '%4d. %-38s %s\n' "$number" "$question" "${answer:-(just RETURN)}"
done < "$here/answers.txt"
echo

status=0
(cd "$work" && "$build/seg2tav" < "$here/answers.txt") || status=$?

tav=$(shown "$work/survey.tav")
made=("$tav  (TAV SEG-Y, from seg2tav)")
if [ -x "$build/tavinfo" ]; then
  echo
  echo "== tavinfo $tav"
  "$build/tavinfo" "$tav" || status=1
  "$build/tavinfo" --plot "$(shown "$work/shot.png")" "$tav" --fill || status=1
  made+=("$(shown "$work/shot.png")  (plot of the first shot, from tavinfo)")
fi
if [ -x "$build/tav2segy" ]; then
  echo
  echo "== tav2segy survey.tav survey.sgy   (in $(shown "$work"))"
  (cd "$work" && "$build/tav2segy" survey.tav survey.sgy) || status=1
  made+=("$(shown "$work/survey.sgy")  (standard SEG-Y, from tav2segy)")
fi
if [ -x "$build/seg2sgy" ]; then
  # What it would write first, then the conversion.
  stations=(--sources shots.txt --receivers geophones.txt)
  echo
  echo "== seg2sgy --check ${stations[*]} SEG*.DAT   (in $(shown "$work"))"
  if (cd "$work" && "$build/seg2sgy" --check "${stations[@]}" SEG*.DAT); then
    echo
    echo "== seg2sgy ${stations[*]} SEG*.DAT -o direct.sgy   (in $(shown "$work"))"
    (cd "$work" && "$build/seg2sgy" "${stations[@]}" SEG*.DAT -o direct.sgy) || status=1
    made+=("$(shown "$work/direct.sgy")  (standard SEG-Y with every header, from seg2sgy)")
  else
    status=1
  fi
fi
if [ -x "$build/tavpick" ]; then
  # Shots over two layers, whose first arrivals move out with offset.
  refraction="$work/refraction"
  "$build/tools/seg2make" survey --dir "$refraction" --prefix REF --ext .DAT --first 1 --files 5 \
    --channels 24 --samples 1000 --format 2 --interval 0.00025 --refraction 600,2400,8 > /dev/null
  # The pictures are tavinfo's plot: a build without tavinfo (no cairo) has none.
  pictures=()
  [ -x "$build/tavinfo" ] && pictures=(--plot shot.png --traveltimes traveltimes.png)
  echo
  echo "== tavpick --check REF*.DAT   (in $(shown "$refraction"))"
  if (cd "$refraction" && "$build/tavpick" --check REF*.DAT); then
    echo
    echo "== tavpick REF*.DAT -o line.sgt${pictures[*]:+ ${pictures[*]}}   (in $(shown "$refraction"))"
    if (cd "$refraction" && "$build/tavpick" REF*.DAT -o line.sgt ${pictures[@]+"${pictures[@]}"}); then
      # The points' heading and first points, then the measurements'.
      sgt="$refraction/line.sgt"
      points=$(head -n 1 "$sgt" | cut -d ' ' -f 1)
      echo
      echo "== $(shown "$sgt"): its first points and first measurements"
      head -n 5 "$sgt"
      echo "…"
      sed -n "$((points + 3)),$((points + 7))p" "$sgt"
      made+=("$(shown "$refraction/line.sgt")  (first-break picks for the inversion, from tavpick)")
      if [ ${#pictures[@]} -gt 0 ]; then
        made+=("$(shown "$refraction/shot.png")  (the first shot with its picks, from tavpick)")
        made+=("$(shown "$refraction/traveltimes.png")  (every shot's travel times, from tavpick)")
      fi
    else
      status=1
    fi
  else
    status=1
  fi
fi

echo
echo "== The demo made:"
for path in "${made[@]}"; do
  echo "  $path"
done
"$root/tools/left-out.sh" "$build" || true
exit "$status"
