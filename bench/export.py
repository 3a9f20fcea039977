#!/usr/bin/env python3
"""Export benchmark: tav2segy beside cat over the same TAV file.

Writes a TAV file of 100 shots x 96 traces x 8000 samples (about 310 MB,
kept in the work directory), reads it into the page cache, then times,
alternating: cat IN >> out (a fresh file), cat IN >> out followed by a sync
of it (the same durability as tav2segy's), and tav2segy in SEG-Y (IEEE) and
SU, once into a file (temporary file, fsync, rename) and once to standard
output redirected into a file (written directly, no sync). Medians of wall
and CPU time, peak resident memory from GNU time. Each export is compared
with the copy that does the same work: into a file with cat + sync (the
export fsyncs its temporary file before the rename, by design), to standard
output with plain cat.

usage: export.py BUILD_DIR WORK_DIR [--runs N]
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from survey import MB, timed, warm  # noqa: E402

SHOTS, TRACES, SAMPLES = 100, 96, 8000


def make_tav(path):
    size = SHOTS * TRACES * (240 + 4 * SAMPLES)
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    samples = struct.pack(f"<{SAMPLES}f", *[((i * 7919) % 20001 - 10000) * 0.5 for i in range(SAMPLES)])
    with open(path, "wb") as f:
        for shot in range(1, SHOTS + 1):
            for channel in range(1, TRACES + 1):
                words = [0] * 121
                words[2], words[6], words[8], words[14], words[15] = TRACES, shot, channel, channel, 1
                words[58], words[59], words[60], words[88], words[92] = SAMPLES, 250, 0x55AA, int(
                    channel == TRACES), shot
                f.write(struct.pack("<120h", *words[1:]) + samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    tav2segy = os.path.join(os.path.abspath(args.build), "tav2segy")
    if not os.access(tav2segy, os.X_OK):
        print(f"\nExport benchmark skipped: {tav2segy} was not built")
        return
    work = os.path.join(os.path.abspath(args.work), "export")
    os.makedirs(work, exist_ok=True)
    tav = os.path.join(work, "survey.tav")
    make_tav(tav)
    warm([tav])
    out = os.path.join(work, "out")

    def fresh():
        if os.path.exists(out):
            os.remove(out)

    def to_file(argv):
        fresh()
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        try:
            return timed(argv, stdout=fd)
        finally:
            os.close(fd)

    contestants = {
        "cat >>": lambda: to_file(["cat", tav]),
        "cat >> + sync": lambda: (fresh(), timed(["sh", "-c", f"cat '{tav}' >> '{out}' && sync '{out}'"]))[1],
        "SEG-Y to file": lambda: (fresh(), timed([tav2segy, tav, out]))[1],
        "SU to file": lambda: (fresh(), timed([tav2segy, "--su", tav, out]))[1],
        "SEG-Y to stdout": lambda: to_file([tav2segy, tav, "-"]),
        "SU to stdout": lambda: to_file([tav2segy, "--su", tav, "-"]),
        "IBM to stdout": lambda: to_file([tav2segy, "--ibm", tav, "-"]),
    }
    results = {name: [] for name in contestants}
    for name in contestants:
        contestants[name]()
    order = list(contestants)
    for round_number in range(args.runs):
        shift = round_number % len(order)
        for name in order[shift:] + order[:shift]:
            results[name].append(contestants[name]())
    fresh()

    size = os.path.getsize(tav)
    cat = statistics.median(r.seconds for r in results["cat >>"])
    cat_sync = statistics.median(r.seconds for r in results["cat >> + sync"])
    print(f"\nExport benchmark: {SHOTS} shots x {TRACES} traces x {SAMPLES} samples, {size / MB:.1f} MB of TAV in the"
          f" page cache; medians of {args.runs} alternating runs")
    header = (f"{'contestant':<16} {'wall s':>7} {'MB/s':>6} {'/ cat >>':>8} {'/ cat+sync':>10} {'/ its copy':>10}"
              f" {'cpu s':>6} {'peak RSS KiB':>12}")
    print(header)
    print("-" * len(header))
    for name, runs in results.items():
        wall = statistics.median(r.seconds for r in runs)
        cpu = statistics.median(r.cpu for r in runs)
        peak = max(r.peak for r in runs)
        reference = "" if name.startswith("cat") else f"{wall / (cat_sync if 'file' in name else cat):.2f}"
        print(f"{name:<16} {wall:>7.3f} {size / MB / wall:>6.0f} {wall / cat:>8.2f} {wall / cat_sync:>10.2f}"
              f" {reference:>10} {cpu:>6.3f} {peak:>12}")


if __name__ == "__main__":
    main()
