#!/usr/bin/env python3
"""tavpick benchmark: how far its picks are from a person's, how long it
takes beside seg2sgy converting the same files, and its peak memory.

1. Agreement: tavpick with --compare over each survey of the shared picks
   folder (../shared/picks, beside the checkout; its README says where the
   surveys and the person's picks come from). Every trace the person picked
   counts, untrusted automatic picks included: the share of the person's
   picks matched within 1 ms, the median difference, and the share of the
   person's traces that got a pick; then the same per shot.
2. Speed: tavpick writing an .sgt beside seg2sgy writing SEG-Y from the same
   files (the shared surveys, and 100 refraction shots of 60 x 4096 samples
   from seg2make), alternating runs, the fastest of each.
3. Memory: tavpick's peak resident set over 30 and over 300 shots of
   60 x 4096 samples, every pick kept for the reciprocity check.

usage: tavpick.py BUILD_DIR WORK_DIR [--runs N] [--picks DIR]
"""
import argparse
import collections
import glob
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from survey import timed, warm  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TRACE_LINE = re.compile(r"record (-?\d+) channel (-?\d+): made ([-\d.]+) ms, other ([-\d.]+) ms, difference ([-\d.]+) ms")
SUMMARY = re.compile(r"compared (\d+) picks?: ([\d.]+) % within 1 ms, median difference ([\d.]+) ms, "
                     r"largest ([\d.]+) ms; (\d+) only here, (\d+) only in")
GOAL_WITHIN, GOAL_MEDIAN_MS, GOAL_PICKED = 85.0, 0.5, 98.0


def surveys(picks_dir):
    """(name, SEG-2 files, the person's sgt) of each survey folder."""
    found = []
    for folder in sorted(glob.glob(os.path.join(picks_dir, "*"))):
        sgt = sorted(glob.glob(os.path.join(folder, "*.sgt")))
        files = sorted(glob.glob(os.path.join(folder, "*.dat")) + glob.glob(os.path.join(folder, "*.DAT")))
        if sgt and files:
            found.append((os.path.basename(folder), files, sgt[0]))
    return found


def agreement(tavpick, files, sgt):
    """The comparison's figures and its per-trace differences."""
    run = subprocess.run([tavpick, "-q"] + files + ["--compare", sgt], capture_output=True, text=True)
    if run.returncode not in (0, 3):
        sys.exit(f"tavpick --compare failed with status {run.returncode}: {run.stderr.strip()}")
    summary = SUMMARY.search(run.stdout)
    if summary is None:
        sys.exit(f"tavpick --compare printed no comparison line:\n{run.stdout}")
    traces = [(int(m[1]), abs(float(m[5]))) for m in map(TRACE_LINE.search, run.stdout.splitlines()) if m]
    compared, only_other = int(summary[1]), int(summary[6])
    person = compared + only_other
    return {
        "compared": compared,
        "person": person,
        "within": float(summary[2]) * compared / person if person else 0.0,  # of the person's picks
        "median": float(summary[3]),
        "largest": float(summary[4]),
        "picked": 100.0 * compared / person if person else 0.0,
        "traces": traces,
    }


def print_agreement(tavpick, picks_dir):
    found = surveys(picks_dir)
    if not found:
        print(f"\ntavpick agreement skipped: no survey with its picks under {picks_dir}")
        return
    print("\ntavpick against a person's picks (every trace the person picked; untrusted picks count)")
    print(f"goal: >= {GOAL_WITHIN:.0f} % within 1 ms, median <= {GOAL_MEDIAN_MS} ms, >= {GOAL_PICKED:.0f} % picked")
    header = f"{'survey':<12} {'shot':>6} {'person':>6} {'picked %':>8} {'within 1 ms %':>13} {'median ms':>9} {'largest ms':>10}"
    print(header)
    print("-" * len(header))
    for name, files, sgt in found:
        figures = agreement(tavpick, files, sgt)
        print(f"{name:<12} {'all':>6} {figures['person']:>6} {figures['picked']:>8.1f} {figures['within']:>13.1f}"
              f" {figures['median']:>9.3f} {figures['largest']:>10.3f}")
        by_shot = collections.defaultdict(list)
        for record, difference in figures["traces"]:
            by_shot[record].append(difference)
        for record in sorted(by_shot):
            d = by_shot[record]
            within = 100.0 * sum(x <= 1.0 for x in d) / len(d)
            print(f"{'':<12} {record:>6} {len(d):>6} {'':>8} {within:>13.1f} {statistics.median(d):>9.3f} {max(d):>10.3f}")


def fastest(command, runs):
    return min((timed(command, stdout=subprocess.DEVNULL) for _ in range(runs)), key=lambda r: r.seconds)


def side_by_side(tavpick, seg2sgy, name, files, work, runs):
    """tavpick and seg2sgy on the same files, alternating; (tavpick, seg2sgy) Runs."""
    warm(files)
    picks, sgy = os.path.join(work, "picks.sgt"), os.path.join(work, "out.sgy")
    results = {"tavpick": [], "seg2sgy": []}
    commands = {"tavpick": [tavpick, "-q"] + files + ["-o", picks], "seg2sgy": [seg2sgy, "-q"] + files + ["-o", sgy]}
    for round_number in range(runs + 1):
        order = ["tavpick", "seg2sgy"] if round_number % 2 == 0 else ["seg2sgy", "tavpick"]
        for contestant in order:
            run = timed(commands[contestant], stdout=subprocess.DEVNULL)
            if round_number > 0:  # the first round warms up
                results[contestant].append(run)
    for path in (picks, sgy):
        if os.path.exists(path):
            os.remove(path)
    pick, convert = (min(results[c], key=lambda r: r.seconds) for c in ("tavpick", "seg2sgy"))
    print(f"{name:<28} {pick.seconds:>9.3f} {convert.seconds:>9.3f} {pick.seconds / convert.seconds:>7.2f}"
          f" {pick.cpu:>7.3f} {convert.cpu:>7.3f}")


def refraction_shots(seg2make, work, shots):
    directory = os.path.join(work, f"refraction-{shots}x60x4096")
    paths = sorted(glob.glob(os.path.join(directory, "SEG*.DAT")))
    if len(paths) == shots:
        return paths
    subprocess.run([seg2make, "survey", "--dir", directory, "--files", str(shots), "--channels", "60",
                    "--samples", "4096", "--format", "4", "--refraction", "800,2500,6", "--spacing", "2"],
                   check=True, stdout=subprocess.DEVNULL)
    return sorted(glob.glob(os.path.join(directory, "SEG*.DAT")))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--picks", default=os.path.join(HERE, "..", "..", "shared", "picks"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tavpick, seg2sgy = os.path.join(build, "tavpick"), os.path.join(build, "seg2sgy")
    seg2make = os.path.join(build, "tools", "seg2make")
    if not os.access(tavpick, os.X_OK):
        print(f"\ntavpick benchmark skipped: {tavpick} was not built")
        return
    work = os.path.join(os.path.abspath(args.work), "tavpick")
    os.makedirs(work, exist_ok=True)
    print_agreement(tavpick, os.path.abspath(args.picks))

    print(f"\ntavpick beside seg2sgy on the same files ({args.runs} alternating runs, the fastest of each)")
    header = f"{'files':<28} {'tavpick s':>9} {'seg2sgy s':>9} {'ratio':>7} {'cpu s':>7} {'cpu s':>7}"
    print(header)
    print("-" * len(header))
    for name, files, _ in surveys(os.path.abspath(args.picks)):
        side_by_side(tavpick, seg2sgy, name, files, work, args.runs)
    shots = refraction_shots(seg2make, work, 100)
    side_by_side(tavpick, seg2sgy, "100 shots x 60 x 4096", shots, work, args.runs)

    print("\ntavpick peak resident memory (shots of 60 traces x 4096 samples)")
    picks = os.path.join(work, "picks.sgt")
    for count in (30, 300):
        files = refraction_shots(seg2make, work, count)
        warm(files)
        run = timed([tavpick, "-q"] + files + ["-o", picks], stdout=subprocess.DEVNULL)
        print(f"{count:>5} shots: {run.peak:>8} KiB ({run.peak / 1024:.1f} MiB), {run.seconds:.3f} s")
    os.remove(picks)


if __name__ == "__main__":
    main()
