#!/bin/sh
# What the test suites left outside the build directories.
#   tools/left-in-tmp.sh start RUN_TMP LIST   before the suites
#   tools/left-in-tmp.sh check RUN_TMP LIST   after them; status 1 when
#                                             anything was left
# The suites run with TMPDIR=RUN_TMP, a directory of this run alone inside
# the build directory: whatever is left in it was left by a suite, and fails
# the run. A test that wrote to /tmp by name would escape it; there other
# programs on the machine write too, another build's run of these same
# suites among them, which no name tells apart. So /tmp is only looked at
# for the names this project's tests and scripts make, new since start (LIST
# holds those found then), and they are listed as a note, not a failure.
mode=$1 run_tmp=$2 list=$3
names() {
  for pattern in 'seg2tav-*' 'seg2sgy-*' 'tav2segy-*' 'tavinfo_test_*' 'tavinfo_font_cache_*' \
                 'seg2w_survey_*' 'companion-faults-*' 'output-directory-*' 'segy-output-*' 'capture*' \
                 'input-*' 'wine-*'; do
    for entry in /tmp/$pattern; do
      [ -e "$entry" ] || [ -L "$entry" ] && echo "$entry"
    done
  done | sort -u
}
case $mode in
  start)
    rm -rf "$run_tmp"
    mkdir -p "$run_tmp"
    names > "$list"
    ;;
  check)
    left=$(find "$run_tmp" -mindepth 1 -maxdepth 1 | sort)
    new=$(names | comm -13 "$list" -)
    if [ -n "$new" ]; then
      echo "Note: new in /tmp during the tests (theirs, or another program's on this machine):"
      printf '  %s\n' $new
    fi
    if [ -z "$left" ]; then
      rmdir "$run_tmp" 2> /dev/null
      exit 0
    fi
    echo "The tests left these in their temporary directory $run_tmp:"
    printf '  %s\n' $left
    exit 1
    ;;
  *)
    echo "usage: tools/left-in-tmp.sh start|check RUN_TMP LIST" >&2
    exit 2
    ;;
esac
