#!/usr/bin/env python3
"""seg2sgy benchmark: SEG-2 straight to SEG-Y beside the ideal copy.

Makes 100 SEG-2 files of 96 traces x 8000 samples in code 4 (about 310 MB,
kept in the work directory), reads them into the page cache, then times,
alternating: seg2sgy into a file (temporary file, fsync, rename), the ideal
copy of the same bytes (bench/ideal_copy.cpp: every input read once into
one 1 MiB buffer, as many bytes written as seg2sgy writes, in 1 MiB writes,
then one fsync), and a numpy + segyio script doing the same job (seg2sgy_numpy.py).
seg2sgy hands every 8 MiB it has written to the device as it goes, so its
final sync waits for little; the copy with the same hints ("--writeback") is
shown beside the goal's copy for a like-for-like figure.
Then the peak resident memory of seg2sgy over 100 files of 96 traces and
1 000 files of 24 (1 000 samples each: the plan is what grows). Before
every run the previous output is removed and the dirty pages are synced, so
each contestant starts from the same page cache. The kernel's cost of
writing the same bytes varies by up to five times from run to run on a
shared machine, so the ratios are taken between the fastest runs (what each
costs when nothing else intervenes); medians are shown beside them.

usage: seg2sgy.py BUILD_DIR WORK_DIR [--runs N]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from survey import MB, timed, warm  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def make(seg2make, directory, files, channels, samples):
    paths = sorted(glob.glob(os.path.join(directory, "SEG*.DAT")))
    if len(paths) == files:
        return paths
    subprocess.run([seg2make, "survey", "--dir", directory, "--files", str(files), "--channels", str(channels),
                    "--samples", str(samples), "--format", "4"], check=True, stdout=subprocess.DEVNULL)
    return sorted(glob.glob(os.path.join(directory, "SEG*.DAT")))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    seg2sgy = os.path.join(build, "seg2sgy")
    if not os.access(seg2sgy, os.X_OK):
        print(f"\nseg2sgy benchmark skipped: {seg2sgy} was not built")
        return
    seg2make = os.path.join(build, "tools", "seg2make")
    ideal_copy = os.path.join(build, "bench", "ideal_copy")
    if not os.access(ideal_copy, os.X_OK):
        print(f"\nseg2sgy benchmark skipped: {ideal_copy} was not built (configure with -DSEG2TAV_BENCH=ON)")
        return
    work = os.path.join(os.path.abspath(args.work), "seg2sgy")
    inputs = make(seg2make, os.path.join(work, "100x96x8000"), 100, 96, 8000)
    warm(inputs)
    out = os.path.join(work, "out.sgy")

    def fresh():
        if os.path.exists(out):
            os.remove(out)
        os.sync()

    fresh()
    timed([seg2sgy, "-q"] + inputs + ["-o", out])
    size = os.path.getsize(out)
    contestants = {
        "ideal copy + fsync": lambda: (fresh(), timed([ideal_copy, out, str(size)] + inputs))[1],
        "copy, writeback": lambda: (fresh(), timed([ideal_copy, "--writeback", out, str(size)] + inputs))[1],
        "seg2sgy": lambda: (fresh(), timed([seg2sgy, "-q"] + inputs + ["-o", out]))[1],
        "seg2sgy --rev 2": lambda: (fresh(), timed([seg2sgy, "-q", "--rev", "2"] + inputs + ["-o", out]))[1],
    }
    numpy_ready = subprocess.run(["/usr/bin/python3", "-c", "import numpy, segyio"], capture_output=True).returncode == 0
    if numpy_ready:
        contestants["numpy + segyio"] = lambda: (fresh(), timed(["/usr/bin/python3", os.path.join(HERE, "seg2sgy_numpy.py"),
                                                                 out] + inputs))[1]
    results = {name: [] for name in contestants}
    order = list(contestants)
    for round_number in range(args.runs):
        shift = round_number % len(order)
        for name in order[shift:] + order[:shift]:
            results[name].append(contestants[name]())
    fresh()

    copy = min(r.seconds for r in results["ideal copy + fsync"])
    print(f"\nseg2sgy benchmark: 100 files x 96 traces x 8000 samples (code 4), {size / MB:.1f} MB of SEG-Y;"
          f" {args.runs} alternating runs, fastest and median")
    like = min(r.seconds for r in results["copy, writeback"])
    header = (f"{'contestant':<20} {'min s':>7} {'median s':>8} {'MB/s':>6} {'/ copy':>7} {'/ wb copy':>9}"
              f" {'cpu s':>6} {'peak RSS KiB':>12}")
    print(header)
    print("-" * len(header))
    for name, runs in results.items():
        fastest = min(r.seconds for r in runs)
        median = statistics.median(r.seconds for r in runs)
        cpu = min(r.cpu for r in runs)
        peak = max(r.peak for r in runs)
        print(f"{name:<20} {fastest:>7.3f} {median:>8.3f} {size / MB / fastest:>6.0f} {fastest / copy:>7.2f}"
              f" {fastest / like:>9.2f} {cpu:>6.3f} {peak:>12}")
    if not numpy_ready:
        print("numpy + segyio left out: /usr/bin/python3 cannot import numpy and segyio")

    print("\nseg2sgy peak resident memory by the shape of the run (1000 samples a trace)")
    peaks = {}
    for files, channels in ((100, 96), (1000, 24)):
        shape = make(seg2make, os.path.join(work, f"{files}x{channels}x1000"), files, channels, 1000)
        warm(shape)
        fresh()
        peaks[(files, channels)] = timed([seg2sgy, "-q"] + shape + ["-o", out]).peak
        print(f"{files:>5} files x {channels:>2} traces: {peaks[(files, channels)]:>8} KiB")
    fresh()
    print(f"ratio 1000x24 / 100x96: {peaks[(1000, 24)] / peaks[(100, 96)]:.2f}")
    stack_case(seg2sgy, ideal_copy, inputs, work, out, fresh, args.runs)


def stack_case(seg2sgy, ideal_copy, inputs, work, out, fresh, runs):
    """--stack over every file given twice: each file, then a copy of it (a
    second identity, numbered in order), summed into one record."""
    copies = os.path.join(work, "stack-copies")
    os.makedirs(copies, exist_ok=True)
    repeated = []
    for path in inputs:
        copy = os.path.join(copies, os.path.basename(path))
        if not os.path.exists(copy) or os.path.getsize(copy) != os.path.getsize(path):
            shutil.copyfile(path, copy)
        repeated += [path, copy]
    warm(repeated)
    command = [seg2sgy, "-q", "--stack", "--record-numbers", "order"] + repeated + ["-o", out]
    fresh()
    timed(command)
    size = os.path.getsize(out)
    read = sum(os.path.getsize(path) for path in repeated)
    contestants = {
        "copy of the inputs": lambda: (fresh(), timed([ideal_copy, out, str(read)] + repeated))[1],
        "inputs into OUT's size": lambda: (fresh(), timed([ideal_copy, out, str(size)] + repeated))[1],
        "seg2sgy --stack": lambda: (fresh(), timed(command))[1],
    }
    results = {name: [] for name in contestants}
    order = list(contestants)
    for round_number in range(runs):
        shift = round_number % len(order)
        for name in order[shift:] + order[:shift]:
            results[name].append(contestants[name]())
    fresh()
    copy = min(r.seconds for r in results["copy of the inputs"])
    print(f"\nseg2sgy --stack: {len(inputs)} files each given twice, {read / MB:.1f} MB in, {size / MB:.1f} MB of SEG-Y;"
          f" {runs} alternating runs")
    header = f"{'contestant':<24} {'min s':>7} {'median s':>8} {'/ copy':>7} {'cpu s':>6} {'peak RSS KiB':>12}"
    print(header)
    print("-" * len(header))
    for name, runs_of in results.items():
        fastest = min(r.seconds for r in runs_of)
        median = statistics.median(r.seconds for r in runs_of)
        print(f"{name:<24} {fastest:>7.3f} {median:>8.3f} {fastest / copy:>7.2f} {min(r.cpu for r in runs_of):>6.3f}"
              f" {max(r.peak for r in runs_of):>12}")


if __name__ == "__main__":
    main()
