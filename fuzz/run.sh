#!/bin/sh
# Runs one fuzz target for a bounded time and fails on any finding.
#   fuzz/run.sh TARGET SECONDS [JOBS] [LIBFUZZER-FLAGS...]
# TARGET: seg2 (fuzz_seg2_file), seg2reader (fuzz_seg2_reader), keywords (fuzz_keywords),
# tav (fuzz_tav) or seg2sgy (fuzz_seg2sgy). JOBS: fuzzing
# processes (default 2). The seeds are copied into a work corpus under the
# build directory ($SEG2TAV_FUZZ_BUILD, default build-fuzz beside this
# directory); fuzz/corpus itself is never written. Crash, timeout, memory and
# leak reproducers land in the work directory's artifacts/.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 seg2|seg2reader|keywords|tav|seg2sgy SECONDS [JOBS] [LIBFUZZER-FLAGS...]" >&2
    exit 2
fi
target=$1
seconds=$2
jobs=${3:-2}
[ $# -ge 3 ] && shift 3 || shift $#

here=$(cd "$(dirname "$0")" && pwd)
build=${SEG2TAV_FUZZ_BUILD:-$(dirname "$here")/build-fuzz}

case $target in
    seg2 | fuzz_seg2_file) name=fuzz_seg2_file seeds=seg2 dict=seg2.dict ;;
    seg2reader | fuzz_seg2_reader) name=fuzz_seg2_reader seeds=seg2reader dict=seg2.dict ;;
    keywords | fuzz_keywords) name=fuzz_keywords seeds=keywords dict=keywords.dict ;;
    tav | fuzz_tav) name=fuzz_tav seeds=tav dict=tav.dict ;;
    seg2sgy | fuzz_seg2sgy) name=fuzz_seg2sgy seeds=seg2sgy dict=seg2.dict ;;
    *) echo "$0: unknown target $target (seg2, seg2reader, keywords, tav or seg2sgy)" >&2; exit 2 ;;
esac

exe=$build/fuzz/$name
if [ ! -x "$exe" ]; then
    echo "$0: $exe not built (configure with -DSEG2TAV_FUZZ=ON and build $name)" >&2
    exit 2
fi

work=$build/fuzz-work/$name
mkdir -p "$work/corpus" "$work/artifacts"
cp -f "$here/corpus/$seeds/"* "$work/corpus/"
before=$(ls "$work/artifacts" | wc -l)

status=0
# Every input kept so far runs once first: the fork mode's start-up merge
# would drop one that now crashes without a word.
"$exe" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/last-run.log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
    "$exe" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="$here/$dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "$@" "$work/corpus" >>"$work/last-run.log" 2>&1 || status=$?
fi

grep -E '^#[0-9]+: cov:' "$work/last-run.log" | tail -n 1 || true
after=$(ls "$work/artifacts" | wc -l)
if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
    tail -n 80 "$work/last-run.log"
    echo "$name: FINDING (status $status); reproducers in $work/artifacts:" >&2
    ls -t "$work/artifacts" | head -n 10 >&2
    exit 1
fi
echo "$name: no findings in $seconds s on $jobs jobs (log: $work/last-run.log)"
