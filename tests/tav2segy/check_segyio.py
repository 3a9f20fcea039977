#!/usr/bin/python3
"""Reads what tav2segy writes with segyio, as a user's own program would.

usage: check_segyio.py TAV2SEGY SEG2TAV SEG2MAKE SOURCE_DIR REAL_DIR WORK_DIR

Converts the demo survey, and each field recording in REAL_DIR when it is
there, with seg2tav and the example keyword file, exports each TAV file as
SEG-Y and as Seismic Unix, and opens both with segyio: the trace count, the
sample interval, every field the map feeds, in every trace, against the TAV
header words, and every sample bit for bit.
"""
import os
import shutil
import struct
import subprocess
import sys

try:
    import numpy as np
    import segyio
except ImportError as missing:
    sys.exit(f"{sys.executable} cannot import segyio ({missing}): install Debian's python3-segyio")

TAV2SEGY, SEG2TAV, SEG2MAKE, SOURCE, REAL, WORK = (os.path.abspath(a) for a in sys.argv[1:7])
RECORDINGS = ["graphseg2_102.dat", "obspy_20130107_103041000.CET.3c.cont.0.seg2", "refrapy_fe02_1.dat"]
failures = []


def read_map(path):
    """The map's entries as (word or None, first byte, width, constant, translations)."""
    widths = {}
    for start in list(range(1, 29, 4)) + [37, 41, 45, 49, 53, 57, 61, 65, 73, 77, 81, 85, 181, 185, 189, 193, 197,
                                           205, 219, 225, 233, 237]:
        widths[start] = 4
    entries = []
    for line in open(path, encoding="ascii"):
        if line.startswith("*"):
            continue
        fields = line.split("*")[0].split()
        if not fields:
            continue
        start = int(fields[1].split("-")[0])
        width = widths.get(start, 2)
        if fields[0] == "SET":
            entries.append((None, start, width, int(fields[2]), {}))
        else:
            pairs = dict(tuple(int(v) for v in pair.split("=")) for pair in fields[2:])
            entries.append((int(fields[0]), start, width, 0, pairs))
    return entries


def read_tav(path):
    data = open(path, "rb").read()
    records, at = [], 0
    while at < len(data):
        words = struct.unpack_from("<120h", data, at)
        count = words[57]
        records.append((words, data[at + 240:at + 240 + 4 * count]))
        at += 240 + 4 * count
    return records


def check(name, condition, text):
    if not condition:
        failures.append(f"{name}: {text}")
    return condition


def compare(name, handle, records, entries):
    if not check(name, handle.tracecount == len(records), f"{handle.tracecount} traces, {len(records)} records"):
        return
    interval = records[0][0][58]
    # segyio's sample positions in ms, from the binary header or, in SU, the first trace header.
    step = handle.samples[1] - handle.samples[0] if len(handle.samples) > 1 else interval / 1000
    check(name, round(step * 1000) == interval, f"interval {step} ms, not {interval} us")
    wrong = 0
    for i, (words, samples) in enumerate(records):
        header = handle.header[i]
        expected = {1: i + 1, 5: i + 1, 115: words[57], 117: interval}
        for word, start, _width, constant, pairs in entries:
            expected[start] = constant if word is None else pairs.get(words[word - 1], words[word - 1])
        for start, value in expected.items():
            if header[start] != value:
                wrong += 1
                if wrong <= 5:
                    check(name, False, f"trace {i + 1} byte {start}: {header[start]}, expected {value}")
        got = np.ascontiguousarray(handle.trace[i], dtype=np.float32).view(np.uint32)
        want = np.frombuffer(samples, dtype="<u4")
        if not np.array_equal(got, want):
            wrong += 1
            check(name, False, f"trace {i + 1}: samples differ in {np.count_nonzero(got != want)} places")
    check(name, wrong == 0, f"{wrong} mismatches in all")


def export_and_compare(name, tav, entries):
    records = read_tav(tav)
    segy, su = tav + ".sgy", tav + ".su"
    for argv in ([TAV2SEGY, tav, segy], [TAV2SEGY, "--su", tav, su]):
        run = subprocess.run(argv, capture_output=True, text=True)
        if not check(name, run.returncode == 0, f"{' '.join(argv)}: status {run.returncode}: {run.stderr}"):
            return
    with segyio.open(segy, ignore_geometry=True) as f:
        compare(name + " (SEG-Y)", f, records, entries)
        check(name, f.bin[segyio.BinField.Format] == 5, "format code")
        check(name, f.bin[segyio.BinField.Samples] == records[0][0][57], "binary header sample count")
        text = bytes(f.text[0]).decode("ascii", "replace")
        check(name, text[38 * 80:38 * 80 + 14] == "C39 SEG Y REV1", "line C39")
        check(name, text[39 * 80:39 * 80 + 22] == "C40 END TEXTUAL HEADER", "line C40")
    with segyio.su.open(su, endian="little", ignore_geometry=True) as f:
        compare(name + " (SU)", f, records, entries)
    print(f"{name}: {len(records)} traces checked in SEG-Y and SU")


def convert(directory, prefix, extension, first, last):
    answers = f"\n{prefix}\n{extension}\n{first}\n{last}\ny\nout.tav\n1\n1\n0\n0\nn\n"
    shutil.copy(os.path.join(SOURCE, "share", "tavKEYWO.RD"), directory)
    run = subprocess.run([SEG2TAV], input=answers, capture_output=True, text=True, cwd=directory)
    if run.returncode != 0:
        sys.exit(f"seg2tav failed in {directory}: {run.stdout[-500:]}")
    return os.path.join(directory, "out.tav")


def main():
    entries = read_map(os.path.join(SOURCE, "share", "tav2segy.map"))
    shutil.rmtree(WORK, ignore_errors=True)
    demo = os.path.join(WORK, "demo")
    os.makedirs(demo)
    subprocess.run([SEG2MAKE, "survey", "--dir", demo, "--prefix", "SEG", "--ext", ".DAT", "--first", "1", "--files",
                    "3", "--channels", "24", "--samples", "1000", "--format", "2", "--interval", "0.00025"],
                   check=True, stdout=subprocess.DEVNULL)
    export_and_compare("demo survey", convert(demo, "SEG", ".DAT", "00001", "00003"), entries)
    if not os.path.isdir(REAL):
        print(f"skipping the field recordings: {REAL} is absent")
    else:
        for number, recording in enumerate(RECORDINGS, 1):
            directory = os.path.join(WORK, f"real{number}")
            os.makedirs(directory)
            shutil.copy(os.path.join(REAL, recording), os.path.join(directory, "SEG00001.DAT"))
            export_and_compare(recording, convert(directory, "SEG", ".DAT", "00001", "00001"), entries)
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


main()
