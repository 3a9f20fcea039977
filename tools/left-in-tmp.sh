#!/bin/sh
# What the test suites left outside the build directories.
#   tools/left-in-tmp.sh start LIST           before the suites: makes
#                                             RUN_TMP and prints its path
#   tools/left-in-tmp.sh check RUN_TMP LIST   after them: removes RUN_TMP;
#                                             status 1 when anything was left
# The suites run with TMPDIR=RUN_TMP, a directory of this run alone in the
# system's temporary directory, open to every user as /tmp is (the tests
# that run a program as nobody make their folders there): whatever is left
# in it was left by a suite, and fails the run. A test that wrote to /tmp by name would escape it; there other
# programs on the machine write too, another build's run of these same
# suites among them, which no name tells apart. So /tmp is only looked at
# for the names this project's tests and scripts make, new since start (LIST
# holds those found then), and they are listed as a note, not a failure.
system_tmp=/tmp
names() {
  for pattern in 'seg2tav-*' 'seg2sgy-*' 'tav2segy-*' 'tavinfo_test_*' 'tavinfo_font_cache_*' \
                 'seg2w_survey_*' 'companion-faults-*' 'output-directory-*' 'segy-output-*' 'capture*' \
                 'input-*' 'wine-*'; do
    for entry in $system_tmp/$pattern; do
      [ -e "$entry" ] || [ -L "$entry" ] && echo "$entry"
    done
  done | sort -u
}
case $1 in
  start)
    list=$2
    names > "$list"
    run_tmp=$(mktemp -d "$system_tmp/seg2tav-suites-XXXXXX") || exit 1
    chmod 1777 "$run_tmp"
    echo "$run_tmp"
    ;;
  check)
    run_tmp=$2 list=$3
    case $run_tmp in
      "$system_tmp"/seg2tav-suites-*) ;;
      *) echo "tools/left-in-tmp.sh: $run_tmp is no run folder of this script" >&2; exit 2 ;;
    esac
    left=$(find "$run_tmp" -mindepth 1 -maxdepth 1 | sort)
    rm -rf "$run_tmp"
    new=$(names | comm -13 "$list" -)
    if [ -n "$new" ]; then
      echo "Note: new in $system_tmp during the tests (theirs, or another program's on this machine):"
      printf '  %s\n' $new
    fi
    [ -z "$left" ] && exit 0
    echo "The tests left these in their temporary directory $run_tmp (now removed):"
    printf '  %s\n' $left
    exit 1
    ;;
  *)
    echo "usage: tools/left-in-tmp.sh start LIST | check RUN_TMP LIST" >&2
    exit 2
    ;;
esac
