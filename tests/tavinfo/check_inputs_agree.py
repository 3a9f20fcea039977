#!/usr/bin/python3
"""One survey read three ways by tavinfo gives the same traces and positions.

usage: check_inputs_agree.py TAVINFO SEG2TAV SEG2MAKE SEG2SGY|none SOURCE_DIR REAL_DIR WORK_DIR

For synthetic surveys of sample codes 1, 2, 3 and 4 and for each field
recording in REAL_DIR (skipped with a line when absent): tavinfo --qc on the
SEG-2 files, on the TAV file seg2tav makes of them, and on the SEG-Y files
seg2sgy makes of them (rev 1 and rev 2; skipped with a line without
seg2sgy) gives per trace the same sample count, RMS and peak (for code 3 the
TAV values differ by seg2tav's own reading of the format and are left out),
and the same findings; the offsets of the SEG-2 strings are those of the TAV
words 93/94 and 96/97 (tenths, cut) and of the SEG-Y bytes 37-40 (whole
units, half away from zero) within their rounding.
"""
import csv
import io
import math
import os
import shutil
import subprocess
import sys

TAVINFO, SEG2TAV, SEG2MAKE, SEG2SGY, SOURCE, REAL, WORK = sys.argv[1:8]
RECORDINGS = ["graphseg2_102.dat", "obspy_20130107_103041000.CET.3c.cont.0.seg2", "refrapy_fe02_1.dat"]
failures = []


def check(name, condition, text):
    if not condition:
        failures.append(f"{name}: {text}")


def tavinfo(*args):
    run = subprocess.run([TAVINFO, *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"tavinfo {' '.join(args)} failed ({run.returncode}): {run.stderr}")
    return run.stdout


def qc(*paths):
    """(samples, RMS, peak) per trace and the findings, over the files in order."""
    rows, findings = [], []
    for path in paths:
        for line in tavinfo("--qc", path).splitlines()[1:]:
            if line.startswith("trace "):
                findings.append(line)
            elif not line.startswith("no findings"):
                parts = line.split()
                rows.append((int(parts[2]), float(parts[3]), float(parts[4])))
    return rows, findings


def near(a, b):
    return abs(a - b) <= 2e-6 * max(abs(a), abs(b), 1e-30)


def compare_values(name, reference, other, label):
    check(name, len(reference) == len(other), f"{label}: {len(other)} traces, SEG-2 {len(reference)}")
    for index, (a, b) in enumerate(zip(reference, other)):
        if a[0] != b[0] or not near(a[1], b[1]) or not near(a[2], b[2]):
            check(name, False, f"{label} trace {index + 1}: {b}, SEG-2 {a}")
            break


def seg2_offsets(paths):
    offsets = []
    for path in paths:
        rows = list(csv.reader(io.StringIO(tavinfo("--headers", "--csv", path))))
        header = rows[0]
        for row in rows[1:]:
            cells = dict(zip(header, row))

            def xy(key):
                numbers = cells.get(key, "").split()
                return [float(n) for n in numbers[:2]] + [0.0] * (2 - len(numbers[:2])) if numbers else None
            source, receiver = xy("SOURCE_LOCATION"), xy("RECEIVER_LOCATION")
            if source is None or receiver is None:
                offsets.append(None)
                continue
            distance = math.hypot(receiver[0] - source[0], receiver[1] - source[1])
            before = receiver[0] < source[0] if receiver[0] != source[0] else receiver[1] < source[1]
            offsets.append(-distance if before else distance)
    return offsets


def tav_offsets(tav):
    offsets = []
    for row in tavinfo("--headers", "--csv", tav, "--words", "93,94,96,97").splitlines()[1:]:
        rx, ry, sx, sy = (int(v) / 10 for v in row.split(",")[2:])
        distance = math.hypot(rx - sx, ry - sy)
        before = rx < sx if rx != sx else ry < sy
        offsets.append(-distance if before else distance)
    return offsets


def segy_offsets(sgy):
    return [int(row.split(",")[2]) for row in tavinfo("--headers", "--csv", sgy, "--fields", "offset").splitlines()[1:]]


def convert(directory, first, last):
    answers = f"\nSEG\n.DAT\n{first}\n{last}\ny\nout.tav\n1\n1\n0\n0\nn\n"
    shutil.copy(os.path.join(SOURCE, "share", "tavKEYWO.RD"), directory)
    run = subprocess.run([SEG2TAV], input=answers, capture_output=True, text=True, cwd=directory)
    if run.returncode != 0:
        sys.exit(f"seg2tav failed in {directory}: {run.stdout[-500:]}")
    return os.path.join(directory, "out.tav")


def agree(name, directory, paths, first, last, code3):
    reference, findings = qc(*paths)
    offsets = seg2_offsets(paths)
    tav = convert(directory, first, last)
    tav_rows, tav_findings = qc(tav)
    if code3:
        check(name, [r[0] for r in tav_rows] == [r[0] for r in reference], "TAV sample counts")
    else:
        compare_values(name, reference, tav_rows, "TAV")
        check(name, tav_findings == findings, f"TAV findings {tav_findings}, SEG-2 {findings}")
    for index, (a, b) in enumerate(zip(offsets, tav_offsets(tav))):
        # The keyword file keeps tenths, cut toward zero.
        if a is not None and abs(a - b) > 0.15:
            check(name, False, f"TAV trace {index + 1} offset {b}, SEG-2 {a}")
            break
    if SEG2SGY == "none":
        return
    for revision in ("1", "2"):
        sgy = os.path.join(directory, f"out-rev{revision}.sgy")
        subprocess.run([SEG2SGY, "-q", "--rev", revision, *paths, "-o", sgy], check=True, stdout=subprocess.DEVNULL)
        rows, sgy_findings = qc(sgy)
        compare_values(name, reference, rows, f"SEG-Y rev {revision}")
        check(name, [f.split(":")[1] for f in sgy_findings] == [f.split(":")[1] for f in findings],
              f"SEG-Y rev {revision} findings {sgy_findings}, SEG-2 {findings}")
        for index, (a, b) in enumerate(zip(offsets, segy_offsets(sgy))):
            if a is not None and abs(a - b) > 0.5 + 1e-9:
                check(name, False, f"SEG-Y rev {revision} trace {index + 1} offset {b}, SEG-2 {a}")
                break


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    if SEG2SGY == "none":
        print("skipping the SEG-Y path: seg2sgy is not built")
    for code in (1, 2, 3, 4):
        directory = os.path.join(WORK, f"code{code}")
        os.makedirs(directory)
        subprocess.run([SEG2MAKE, "survey", "--dir", directory, "--prefix", "SEG", "--ext", ".DAT", "--first", "1",
                        "--files", "2", "--channels", "12", "--samples", "500", "--format", str(code),
                        "--delay", "-0.005"], check=True, stdout=subprocess.DEVNULL)
        paths = [os.path.join(directory, f"SEG0000{n}.DAT") for n in (1, 2)]
        agree(f"code {code} survey", directory, paths, "00001", "00002", code == 3)
    if not os.path.isdir(REAL):
        print(f"skipping the field recordings: {REAL} is absent")
    else:
        for number, recording in enumerate(RECORDINGS, 1):
            directory = os.path.join(WORK, f"real{number}")
            os.makedirs(directory)
            path = os.path.join(directory, "SEG00001.DAT")
            shutil.copy(os.path.join(REAL, recording), path)
            agree(recording, directory, [path], "00001", "00001", False)
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


main()
