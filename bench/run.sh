#!/bin/sh
# The whole benchmark: the microbenchmarks, the output check before
# appending, the survey benchmark, then tavinfo over one huge shot.
# usage: bench/run.sh BUILD_DIR [WORK_DIR [survey.py options, e.g. --runs 9]]
# BUILD_DIR: a Release build configured with -DSEG2TAV_BENCH=ON and built.
# WORK_DIR (default BUILD_DIR/bench-work) receives the surveys (about 1.2 GB,
# kept for later runs) and the outputs.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [WORK_DIR [survey.py options]]" >&2
    exit 2
fi
build=$1
work=${2:-$build/bench-work}
[ $# -ge 2 ] && shift 2 || shift 1
here=$(dirname "$0")
for tool in seg2tav tools/seg2make bench/decoders_bench bench/seg2_reader_bench bench/output_check_bench bench/count_allocations.so bench/report_io.so; do
    if [ ! -e "$build/$tool" ]; then
        echo "$0: $build/$tool is missing: configure with -DSEG2TAV_BENCH=ON and build" >&2
        exit 2
    fi
done
"$build/bench/decoders_bench" --benchmark_min_time=0.5
"$build/bench/seg2_reader_bench" --benchmark_min_time=0.5
mkdir -p "$work"
"$build/bench/output_check_bench" "$work"
python3 "$here/survey.py" "$build" "$work" "$@"
# tavinfo is built only with cairo.
if [ -x "$build/tavinfo" ]; then
    python3 "$here/tavinfo_plot.py" "$build" "$work"
    python3 "$here/tavinfo_segy.py" "$build" "$work"
fi
# tav2segy beside cat over one TAV file (skipped when tav2segy was not built).
python3 "$here/export.py" "$build" "$work"
# seg2sgy beside the ideal synced copy (skipped when seg2sgy was not built).
python3 "$here/seg2sgy.py" "$build" "$work"
# tavpick against a person's picks, beside seg2sgy, and its memory.
python3 "$here/tavpick.py" "$build" "$work"
