#!/usr/bin/python3
"""tavinfo's reading of SEG-Y against segyio's reading of the same file.

usage: check_segyio_reading.py TAVINFO TAV2SEGY SEG2TAV SEG2MAKE SOURCE_DIR REAL_DIR WORK_DIR

Converts the demo survey, and each field recording in REAL_DIR when it is
there, with seg2tav, exports each TAV file as SEG-Y (IEEE, IBM, ASCII text)
and as Seismic Unix, and compares: every trace header field by its segyio
name (tavinfo --headers --csv --fields ALL) with segyio's header of every
trace, the binary header by name, the textual header, and per trace the RMS
and peak of tavinfo --qc with those of segyio's samples.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import segyio
except ImportError as missing:
    sys.exit(f"{sys.executable} cannot import segyio ({missing}): install Debian's python3-segyio")

TAVINFO, TAV2SEGY, SEG2TAV, SEG2MAKE, SOURCE, REAL, WORK = (os.path.abspath(a) for a in sys.argv[1:8])
RECORDINGS = ["graphseg2_102.dat", "obspy_20130107_103041000.CET.3c.cont.0.seg2", "refrapy_fe02_1.dat"]
TRACE_FIELDS = sorted(((name, value) for name, value in vars(segyio.TraceField).items() if isinstance(value, int)),
                      key=lambda item: item[1])
BINARY_FIELDS = [(name, value) for name, value in vars(segyio.BinField).items()
                 if isinstance(value, int) and not name.startswith("Unassigned")]
failures = []


def check(name, condition, text):
    if not condition:
        failures.append(f"{name}: {text}")


def tavinfo(*args):
    run = subprocess.run([TAVINFO, *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"tavinfo {' '.join(args)} failed ({run.returncode}): {run.stderr}")
    return run.stdout


def compare(name, path, su):
    extra = ["--su"] if su else []
    names = ",".join(field for field, _ in TRACE_FIELDS)
    rows = tavinfo("--headers", "--csv", path, "--fields", names, *extra).splitlines()
    columns = rows[0].split(",")
    check(name, columns[2:] == [field for field, _ in TRACE_FIELDS], f"columns {columns[:6]}...")
    opened = segyio.su.open(path, ignore_geometry=True, endian="little") if su else \
        segyio.open(path, ignore_geometry=True)
    with opened as f:
        check(name, len(rows) - 1 == f.tracecount, f"{len(rows) - 1} rows for {f.tracecount} traces")
        for index, row in enumerate(rows[1:]):
            values = [int(v) for v in row.split(",")[2:]]
            header = f.header[index]
            for (field, key), value in zip(TRACE_FIELDS, values):
                if header[key] != value:
                    check(name, False, f"trace {index + 1} {field}: tavinfo {value}, segyio {header[key]}")
                    break
        qc = tavinfo("--qc", path, *extra).splitlines()
        for index in range(f.tracecount):
            parts = qc[1 + index].split()
            data = f.trace[index].astype(np.float64)
            rms = float(np.sqrt(np.mean(data * data))) if data.size else 0.0
            peak = float(np.max(np.abs(data))) if data.size else 0.0
            if abs(float(parts[3]) - rms) > 1e-5 * max(rms, 1e-30) or abs(float(parts[4]) - peak) > 1e-5 * max(peak, 1e-30):
                check(name, False, f"trace {index + 1}: tavinfo RMS {parts[3]} peak {parts[4]}, segyio {rms:.6g} {peak:.6g}")
                break
        if su:
            return
        summary = tavinfo(path)
        binary = {}
        in_binary = False
        for line in summary.splitlines():
            if line == "Binary header":
                in_binary = True
            elif in_binary and line.startswith("  "):
                parts = line.split()
                binary[parts[0]] = int(parts[1])
            elif in_binary:
                in_binary = False
        for field, key in BINARY_FIELDS:
            check(name, binary.get(field) == f.bin[key], f"binary {field}: tavinfo {binary.get(field)}, segyio {f.bin[key]}")
        with open(path, "rb") as raw:
            ascii_text = raw.read(1) == b"C"
        # segyio decodes the textual header as EBCDIC whatever it holds.
        text = (open(path, "rb").read(3200) if ascii_text else f.text[0]).decode("ascii", "replace")
        lines = [text[80 * i:80 * i + 80].rstrip() for i in range(40)]
        start = summary.index("Textual header\n") + len("Textual header\n")
        shown = [line[2:] for line in summary[start:].splitlines()[:40]]
        check(name, shown == lines, f"textual header: tavinfo {shown[:2]}, segyio {lines[:2]}")


def convert(directory, prefix, extension, first, last):
    answers = f"\n{prefix}\n{extension}\n{first}\n{last}\ny\nout.tav\n1\n1\n0\n0\nn\n"
    shutil.copy(os.path.join(SOURCE, "share", "tavKEYWO.RD"), directory)
    run = subprocess.run([SEG2TAV], input=answers, capture_output=True, text=True, cwd=directory)
    if run.returncode != 0:
        sys.exit(f"seg2tav failed in {directory}: {run.stdout[-500:]}")
    return os.path.join(directory, "out.tav")


def export_and_compare(name, tav):
    for label, options, su in [("IEEE", [], False), ("IBM", ["--ibm"], False), ("ASCII", ["--ascii"], False),
                               ("SU", ["--su"], True)]:
        out = tav[:-4] + "-" + label + (".su" if su else ".sgy")
        subprocess.run([TAV2SEGY, *options, tav, out], check=True, stdout=subprocess.DEVNULL)
        compare(f"{name} {label}", out, su)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    demo = os.path.join(WORK, "demo")
    os.makedirs(demo)
    subprocess.run([SEG2MAKE, "survey", "--dir", demo, "--prefix", "SEG", "--ext", ".DAT", "--first", "1", "--files",
                    "3", "--channels", "24", "--samples", "1000", "--format", "2", "--interval", "0.00025",
                    "--delay", "-0.01"], check=True, stdout=subprocess.DEVNULL)
    export_and_compare("demo survey", convert(demo, "SEG", ".DAT", "00001", "00003"))
    if not os.path.isdir(REAL):
        print(f"skipping the field recordings: {REAL} is absent")
    else:
        for number, recording in enumerate(RECORDINGS, 1):
            directory = os.path.join(WORK, f"real{number}")
            os.makedirs(directory)
            shutil.copy(os.path.join(REAL, recording), os.path.join(directory, "SEG00001.DAT"))
            export_and_compare(recording, convert(directory, "SEG", ".DAT", "00001", "00001"))
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


main()
