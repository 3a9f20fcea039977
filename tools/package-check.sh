#!/bin/sh
# Checks what make package made: the Debian package of package build $1 by
# lintian, by its contents and by running its programs (extracted with
# dpkg-deb -x) on the example survey; and the Windows zip of Windows build
# $2 by its contents, when there is one.
set -u
build=${1:-build-package}
windows_build=${2:-build-windows}
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb=$(ls "$build"/seg2tav_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb in $build (run make package)"; exit 1; }
echo "== lintian $deb"
if command -v lintian > /dev/null 2>&1; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  fail "lintian is missing (Debian: lintian)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/seg2tav usr/bin/tav2segy usr/bin/tavinfo usr/bin/seg2sgy usr/bin/tavpick \
  usr/share/seg2tav/tavKEYWO.RD usr/share/seg2tav/tav2segy.map \
  usr/share/man/man1/seg2tav.1.gz usr/share/man/man1/tav2segy.1.gz usr/share/man/man1/tavinfo.1.gz usr/share/man/man1/seg2sgy.1.gz \
  usr/share/man/man1/tavpick.1.gz \
  usr/share/doc/seg2tav/copyright usr/share/doc/seg2tav/changelog.gz; do
  [ -f "$work/root/$file" ] || fail "the package has no /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case $depends in *libc6*) ;; *) fail "Depends names no libc6: $depends" ;; esac

echo "== the packaged programs on the example survey"
mkdir -p "$work/survey"
"$build/tools/seg2make" survey --dir "$work/survey" --prefix SEG --ext .DAT --first 1 --files 3 \
  --channels 24 --samples 1000 --format 2 --interval 0.00025 > /dev/null || fail "seg2make failed"
cp "$work/root/usr/share/seg2tav/tavKEYWO.RD" "$work/survey/"
bin="$work/root/usr/bin"
(cd "$work/survey" && "$bin/seg2tav" < "$root/examples/answers.txt" > seg2tav.out) ||
  { fail "seg2tav from the package: status $?"; cat "$work/survey/seg2tav.out"; }
[ -s "$work/survey/survey.tav" ] || fail "seg2tav from the package wrote no survey.tav"
"$bin/tavinfo" "$work/survey/survey.tav" > "$work/tavinfo.out" ||
  { fail "tavinfo from the package: status $?"; cat "$work/tavinfo.out"; }
"$bin/tav2segy" "$work/survey/survey.tav" "$work/survey.segy" > "$work/tav2segy.out" 2>&1 ||
  { fail "tav2segy from the package: status $?"; cat "$work/tav2segy.out"; }
[ -s "$work/survey.segy" ] || fail "tav2segy from the package wrote no survey.segy"
"$bin/seg2sgy" -q "$work"/survey/SEG*.DAT -o "$work/direct.sgy" > "$work/seg2sgy.out" 2>&1 ||
  { fail "seg2sgy from the package: status $?"; cat "$work/seg2sgy.out"; }
[ -s "$work/direct.sgy" ] || fail "seg2sgy from the package wrote no direct.sgy"
"$build/tools/seg2make" survey --dir "$work/refraction" --prefix REF --ext .DAT --files 3 \
  --refraction 600,2400,8 > /dev/null || fail "seg2make --refraction failed"
"$bin/tavpick" "$work"/refraction/REF*.DAT -o "$work/line.sgt" > "$work/tavpick.out" 2>&1 ||
  { fail "tavpick from the package: status $?"; cat "$work/tavpick.out"; }
[ -s "$work/line.sgt" ] || fail "tavpick from the package wrote no line.sgt"
man -l "$work/root/usr/share/man/man1/seg2tav.1.gz" > /dev/null 2>&1 || fail "the packaged man page does not render"

zip=$(ls "$windows_build"/seg2tav-*-windows-x86_64.zip 2> /dev/null | head -n 1)
if [ -n "$zip" ] && ! command -v unzip > /dev/null 2>&1; then
  fail "unzip is missing (Debian: unzip): the zip is not checked"
elif [ -n "$zip" ]; then
  echo "== $zip"
  folder=$(basename "$zip" .zip)
  # Exactly these files, in one folder.
  expected="LICENSE.txt README.txt seg2sgy.exe seg2sgy.txt seg2tav.exe seg2tav.txt tav2segy.exe tav2segy.map
    tav2segy.txt tavKEYWO.RD tavinfo.exe tavinfo.txt tavpick.exe tavpick.txt"
  printf '%s\n' $expected | sed "s|^|$folder/|" | sort > "$work/zip-expected"
  unzip -Z1 "$zip" | grep -v '/$' | sort > "$work/zip-listing"
  diff -u "$work/zip-expected" "$work/zip-listing" > "$work/zip-diff" ||
    { fail "the zip's contents are not the expected ones"; cat "$work/zip-diff"; }
  unzip -q "$zip" -d "$work/zip"
  unzipped="$work/zip/$folder"
  grep -q "GCC Runtime Library Exception" "$unzipped/LICENSE.txt" 2> /dev/null ||
    fail "the zip's LICENSE.txt has no GCC runtime notice"
  grep -q "winpthreads" "$unzipped/LICENSE.txt" 2> /dev/null || fail "the zip's LICENSE.txt has no winpthreads notice"
  grep -q "MIT" "$unzipped/LICENSE.txt" 2> /dev/null || fail "the zip's LICENSE.txt has no MIT licence"
  for text in LICENSE.txt README.txt seg2tav.txt tav2segy.txt tavinfo.txt seg2sgy.txt tavpick.txt tavKEYWO.RD tav2segy.map; do
    [ -s "$unzipped/$text" ] || { fail "the zip's $text is empty or missing"; continue; }
    # Every line ends in CR LF, for Notepad.
    if tr -d '\r' < "$unzipped/$text" | cmp -s - "$unzipped/$text" || grep -q "$(printf '[^\r]$')" "$unzipped/$text"; then
      fail "the zip's $text does not have CR LF line ends"
    fi
  done
  for program in seg2tav tav2segy tavinfo seg2sgy tavpick; do
    [ "$(head -c 2 "$unzipped/$program.exe" 2> /dev/null)" = MZ ] || fail "the zip's $program.exe is no Windows program"
    # The manifest, UTF-8 text in the resources: UTF-8 names, and long ones.
    for setting in '<activeCodePage[^>]*>UTF-8<' '<longPathAware[^>]*>true<'; do
      grep -aq "$setting" "$unzipped/$program.exe" || fail "the zip's $program.exe has no manifest with $setting"
    done
  done
  tr -d '\r' < "$unzipped/tavKEYWO.RD" | cmp -s - "$root/share/tavKEYWO.RD" || fail "the zip's tavKEYWO.RD is not the example"
  tr -d '\r' < "$unzipped/tav2segy.map" | cmp -s - "$root/share/tav2segy.map" || fail "the zip's tav2segy.map is not the map"
  # Each text manual holds what man shows of its page, word for word (tables
  # laid out, no character dropped); spaces, line ends and hyphens aside.
  if command -v man > /dev/null 2>&1; then
    for page in seg2tav tav2segy tavinfo seg2sgy tavpick; do
      MANWIDTH=78 LC_ALL=C man -l "$root/man/$page.1" 2> /dev/null | col -b | tr -d ' \t\r\n-' > "$work/$page-man"
      tr -d ' \t\r\n-' < "$unzipped/$page.txt" > "$work/$page-text"
      cmp -s "$work/$page-man" "$work/$page-text" || fail "the zip's $page.txt is not the man page as man shows it"
    done
  else
    fail "man is missing (Debian: man-db): the zip's manuals are not compared"
  fi
  # The programs run from the unzipped folder and name a manual that is beside them.
  if [ -x /usr/lib/wine/wine64 ]; then
    for program in seg2tav tav2segy tavinfo seg2sgy tavpick; do
      "$root/tools/wine-run.sh" "$windows_build/wine-prefix" "$unzipped/$program.exe" --help < /dev/null \
        > "$work/$program-help.txt" 2>&1 || fail "$program.exe --help from the zip: status $?"
      manual=$(tr -d '\r' < "$work/$program-help.txt" | sed '/^$/d' | tail -n 1 | grep -o '[A-Za-z0-9_-]*\.txt' | head -n 1)
      [ -n "$manual" ] && [ -f "$unzipped/$manual" ] ||
        fail "$program.exe --help names no manual beside it: $(tail -n 1 "$work/$program-help.txt")"
    done
    # The keyword file beside seg2tav.exe, with its CR LF line ends, converts
    # the example survey as the packaged Linux program does.
    mkdir -p "$work/zip-survey"
    cp "$work/survey"/SEG*.DAT "$work/zip-survey/"
    (cd "$work/zip-survey" && "$root/tools/wine-run.sh" "$windows_build/wine-prefix" "$unzipped/seg2tav.exe" \
      < "$root/examples/answers.txt" > seg2tav.out 2>&1) || fail "seg2tav.exe from the zip: status $?"
    grep -q "Using the keyword file installed with the program" "$work/zip-survey/seg2tav.out" ||
      fail "seg2tav.exe from the zip did not use the keyword file beside it"
    cmp -s "$work/zip-survey/survey.tav" "$work/survey/survey.tav" ||
      fail "seg2tav.exe from the zip, with its keyword file, did not write what the package's seg2tav wrote"
  fi
elif [ -f "$windows_build/zip-programs.txt" ]; then
  fail "no Windows zip in $windows_build, which makes the programs (run make package)"
else
  echo "No Windows zip in $windows_build: not checked (the Windows build makes no programs yet)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package check passed"
