#!/usr/bin/env python3
"""tavinfo over one huge shot: 3000 traces x 32767 samples of one SSN (394 MB).

Writes the TAV file once (kept in the work directory for later runs), reads it
into the page cache, then times, alternating: cat of the file (the speed of
reading it), tavinfo's summary, and tavinfo --plot of the shot. Reports
medians of wall and CPU time and the peak resident memory (GNU time's %M).

usage: tavinfo_plot.py BUILD_DIR WORK_DIR [--runs N] [--compare OTHER_TAVINFO]
"""
import argparse
import array
import math
import os
import statistics
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from survey import timed, warm, PEAK_FILE  # noqa: E402

TRACES = 3000
SAMPLES = 32767
SSN = 7
DISTINCT_WAVES = 16


def header(channel, last):
    words = [0] * 121  # numbered from 1
    words[2] = TRACES
    words[6] = 1
    words[8] = channel
    words[14] = channel
    words[15] = 1
    words[58] = SAMPLES
    words[59] = 250
    words[60] = 0x55AA
    words[88] = 1 if last else 0
    words[92] = SSN
    return struct.pack("<120h", *[w - 65536 if w > 32767 else w for w in words[1:]])


def waves():
    """A few decaying wavelets with noise, as little-endian float bytes."""
    blocks = []
    for k in range(DISTINCT_WAVES):
        onset = 2000 + 600 * k
        samples = array.array("f", (
            math.exp(-((i - onset) / 400.0) ** 2) * math.sin(i / 18.0) + 0.02 * math.sin(i * 1.7 + k)
            for i in range(SAMPLES)))
        if sys.byteorder != "little":
            samples.byteswap()
        blocks.append(samples.tobytes())
    return blocks


def make_shot(work):
    path = os.path.join(work, "tavinfo", "huge-shot.tav")
    stamp = path + ".shape"
    shape = f"{TRACES} {SAMPLES} {SSN}\n"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == shape:
        return path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    blocks = waves()
    with open(path, "wb") as f:
        for trace in range(TRACES):
            f.write(header(trace + 1, trace + 1 == TRACES))
            f.write(blocks[trace % DISTINCT_WAVES])
    with open(stamp, "w") as f:
        f.write(shape)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="build directory holding tavinfo")
    parser.add_argument("work", help="work directory for the shot (394 MB) and the pictures")
    parser.add_argument("--runs", type=int, default=3, help="timed runs of each (default 3)")
    parser.add_argument("--compare", metavar="PROGRAM", help="another tavinfo to time beside this one")
    args = parser.parse_args()

    tavinfo = os.path.abspath(os.path.join(args.build, "tavinfo"))
    shot = make_shot(os.path.abspath(args.work))
    png = os.path.join(os.path.dirname(shot), "huge-shot.png")
    size = os.path.getsize(shot)
    warm([shot])

    contestants = [("cat FILE > /dev/null", ["cat", shot]),
                   ("tavinfo FILE", [tavinfo, shot]),
                   ("tavinfo --plot", [tavinfo, "--plot", png, shot])]
    if args.compare:
        contestants.append(("other tavinfo --plot", [os.path.abspath(args.compare), "--plot", png, shot]))
    results = {name: [] for name, _ in contestants}
    with open(os.devnull, "w") as null:
        for _ in range(args.runs):
            for name, argv in contestants:
                results[name].append(timed(argv, stdout=null))

    print(f"\ntavinfo over one shot of {TRACES} traces x {SAMPLES} samples ({size / 1e6:.1f} MB), "
          f"median of {args.runs}")
    print(f"| run | wall s | CPU s | MB/s | peak RSS KiB |")
    print(f"|---|---:|---:|---:|---:|")
    for name, _ in contestants:
        runs = results[name]
        wall = statistics.median(r.seconds for r in runs)
        cpu = statistics.median(r.cpu for r in runs)
        peak = max(r.peak for r in runs)
        print(f"| {name} | {wall:.2f} | {cpu:.2f} | {size / 1e6 / wall:.0f} | {peak} |")
    if os.path.exists(PEAK_FILE):
        os.remove(PEAK_FILE)


if __name__ == "__main__":
    main()
