#!/usr/bin/env python3
"""tavinfo over a 300 MB SEG-Y file: 97 shots of 96 traces x 8000 samples.

Writes the file once (kept in the work directory for later runs), reads it
into the page cache, then times tavinfo's summary and its plot of one shot
beside plain reads of the same bytes (the first 120 header bytes of every
trace; the record number and sample count of every trace and the shot's
traces whole) and cat of the whole
file. The bytes each run read come from its own /proc/self/io (rchar, by
the preloaded report_io.so); the summary and the plot must each stay under
2 % of the file, or the benchmark fails.

usage: tavinfo_segy.py BUILD_DIR WORK_DIR [--runs N]
"""
import argparse
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from survey import timed, warm, PEAK_FILE  # noqa: E402

SHOTS = 97
TRACES = 96
SAMPLES = 8000
INTERVAL_US = 250
HEADER = 240
TRACE_BYTES = HEADER + 4 * SAMPLES
LIMIT = 0.02
EBCDIC = {c: e for c, e in zip(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                               [0x40] + list(range(0xF0, 0xFA)) + list(range(0xC1, 0xCA)) +
                               list(range(0xD1, 0xDA)) + list(range(0xE2, 0xEA)))}


def textual_header():
    lines = [f"C{n:2d} BENCHMARK FILE {SHOTS} SHOTS OF {TRACES} TRACES".ljust(80) for n in range(1, 41)]
    return bytes(EBCDIC.get(c, 0x40) for c in "".join(lines))


def binary_header():
    b = bytearray(400)
    struct.pack_into(">hhhhh", b, 12, TRACES, 0, INTERVAL_US, 0, SAMPLES)
    struct.pack_into(">h", b, 24, 5)
    struct.pack_into(">Hhh", b, 300, 0x0100, 1, 0)
    return bytes(b)


def waves():
    blocks = []
    for k in range(8):
        onset = 1500 + 300 * k
        values = [math.exp(-((i - onset) / 300.0) ** 2) * math.sin(i / 15.0) + 0.02 * math.sin(i * 1.3 + k)
                  for i in range(SAMPLES)]
        blocks.append(struct.pack(f">{SAMPLES}f", *values))
    return blocks


def make_file(work):
    path = os.path.join(work, "tavinfo", "segy-300mb.sgy")
    stamp = path + ".shape"
    shape = f"{SHOTS} {TRACES} {SAMPLES}\n"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == shape:
        return path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    blocks = waves()
    with open(path, "wb") as f:
        f.write(textual_header() + binary_header())
        number = 0
        for shot in range(1, SHOTS + 1):
            for channel in range(1, TRACES + 1):
                number += 1
                h = bytearray(HEADER)
                struct.pack_into(">iiii", h, 0, number, number, shot, channel)
                struct.pack_into(">h", h, 28, 1)
                struct.pack_into(">i", h, 36, 5 * channel)
                struct.pack_into(">HH", h, 114, SAMPLES, INTERVAL_US)
                f.write(h)
                f.write(blocks[channel % len(blocks)])
    with open(stamp, "w") as f:
        f.write(shape)
    return path


def rchar_of(argv, shim):
    with tempfile.NamedTemporaryFile("r", suffix=".io") as report:
        env = dict(os.environ, LD_PRELOAD=shim, REPORT_IO_FILE=report.name)
        subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, check=True)
        for line in open(report.name):
            if line.startswith("rchar:"):
                return int(line.split()[1])
    sys.exit("report_io.so reported nothing")


def plain_read(path, ranges):
    """Reads the byte ranges as one program would; returns the seconds."""
    start = time.perf_counter()
    fd = os.open(path, os.O_RDONLY)
    try:
        for offset, count in ranges:
            os.pread(fd, count, offset)
    finally:
        os.close(fd)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="build directory holding tavinfo and bench/report_io.so")
    parser.add_argument("work", help="work directory for the file (300 MB) and the picture")
    parser.add_argument("--runs", type=int, default=3, help="timed runs of each (default 3)")
    args = parser.parse_args()

    tavinfo = os.path.abspath(os.path.join(args.build, "tavinfo"))
    shim = os.path.abspath(os.path.join(args.build, "bench", "report_io.so"))
    path = make_file(os.path.abspath(args.work))
    png = os.path.join(os.path.dirname(path), "segy-shot.png")
    size = os.path.getsize(path)
    warm([path])

    offsets = [3600 + TRACE_BYTES * i for i in range(SHOTS * TRACES)]
    shot = 50
    summary_argv = [tavinfo, path]
    plot_argv = [tavinfo, "--plot", png, path, "--record", str(shot), "--agc", "100"]
    runs = {"cat FILE > /dev/null": [], "tavinfo FILE": [], "plain read of its header bytes": [],
            f"tavinfo --plot (record {shot})": [], "plain read of the keys and the shot": []}
    header_ranges = [(o, 120) for o in offsets]
    # The shot is found from the record number and the sample count alone.
    key_ranges = [r for o in offsets for r in ((o, 24), (o + 114, 4))]
    shot_ranges = key_ranges + [(offsets[(shot - 1) * TRACES + t], TRACE_BYTES) for t in range(TRACES)]
    with open(os.devnull, "w") as null:
        for _ in range(args.runs):
            runs["cat FILE > /dev/null"].append(timed(["cat", path], stdout=null).seconds)
            runs["tavinfo FILE"].append(timed(summary_argv, stdout=null).seconds)
            runs["plain read of its header bytes"].append(plain_read(path, header_ranges))
            runs[f"tavinfo --plot (record {shot})"].append(timed(plot_argv, stdout=null).seconds)
            runs["plain read of the keys and the shot"].append(plain_read(path, shot_ranges))
    read = {"tavinfo FILE": rchar_of(summary_argv, shim),
            f"tavinfo --plot (record {shot})": rchar_of(plot_argv, shim)}

    print(f"\ntavinfo over a SEG-Y file of {SHOTS} shots x {TRACES} traces x {SAMPLES} samples "
          f"({size / 1e6:.1f} MB), median of {args.runs}")
    print("| run | wall s | bytes read | share of the file |")
    print("|---|---:|---:|---:|")
    failed = False
    for name, seconds in runs.items():
        bytes_read = read.get(name)
        share = f"{100 * bytes_read / size:.2f} %" if bytes_read is not None else ""
        print(f"| {name} | {statistics.median(seconds):.3f} | {bytes_read if bytes_read is not None else ''} | {share} |")
        if bytes_read is not None and bytes_read > LIMIT * size:
            failed = True
    if os.path.exists(PEAK_FILE):
        os.remove(PEAK_FILE)
    if failed:
        sys.exit(f"tavinfo read more than {100 * LIMIT:.0f} % of the file")


if __name__ == "__main__":
    main()
