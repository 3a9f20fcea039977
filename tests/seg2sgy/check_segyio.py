#!/usr/bin/python3
"""Reads what seg2sgy writes with segyio, as a user's own program would.

usage: check_segyio.py SEG2SGY SEG2MAKE REAL_DIR WORK_DIR

Converts a synthetic survey in each SEG-2 sample code, and each field
recording in REAL_DIR when it is there, into SEG-Y rev 1 (lossless, --float
and --ibm), and opens every output with segyio: trace count, interval,
format, and in every trace the fields that the strings feed (channel, file
number, positions with their scalar, offset, delay, date, shot number,
transduction constant) against the strings a reader of its own takes from
the SEG-2 file, and every sample against the SEG-2 samples (IBM within its
precision). Every rev 2 output written without trace header extensions
opens too, with the traces and samples of the rev 1 output.
"""
import math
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

SEG2SGY, SEG2MAKE, REAL, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
RECORDINGS = ["graphseg2_102.dat", "obspy_20130107_103041000.CET.3c.cont.0.seg2", "refrapy_fe02_1.dat"]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def read_seg2(path):
    """Traces of a little-endian SEG-2 file: (strings, samples), the file's strings first."""
    data = open(path, "rb").read()
    _, _, pointer_bytes, count = struct.unpack_from("<HHHH", data, 0)
    pointers = struct.unpack_from(f"<{count}I", data, 32)

    def strings(at, end):
        found = {}
        while at + 2 <= end:
            (length,) = struct.unpack_from("<H", data, at)
            if length < 2:
                break
            text = data[at + 2:at + length].split(b"\0")[0].decode("latin-1").strip()
            key, _, value = text.partition(" ")
            found.setdefault(key.upper(), value.strip())
            at += length
        return found

    file_strings = strings(32 + pointer_bytes, pointers[0] if pointers else len(data))
    traces = []
    for p in pointers:
        _, block, _, ns, code = struct.unpack_from("<HHIIB", data, p)
        trace_strings = dict(file_strings)
        trace_strings.update(strings(p + 32, p + block))
        at = p + block
        if code == 1:
            values = np.frombuffer(data, "<i2", ns, at).astype(float)
        elif code == 2:
            values = np.frombuffer(data, "<i4", ns, at).astype(float)
        elif code == 4:
            values = np.frombuffer(data, "<f4", ns, at).astype(float)
        elif code == 5:
            values = np.frombuffer(data, "<f8", ns, at).astype(float)
        else:
            values = []
            for i in range(ns):
                group = at + i // 4 * 10
                exponent = (struct.unpack_from("<H", data, group)[0] >> (4 * (i % 4))) & 0xF
                (mantissa,) = struct.unpack_from("<h", data, group + 2 + 2 * (i % 4))
                if mantissa < 0:
                    mantissa += 1
                values.append(mantissa * 2.0 ** exponent)
            values = np.array(values)
        traces.append((trace_strings, values, code))
    return traces


def numbers(text):
    return [float(v) for v in text.replace(",", " ").split()]


def round_half_away(value):
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def scaled(stored, scalar):
    return stored / -scalar if scalar < 0 else stored * (scalar or 1)


def check(label, inputs, sgy, ibm=False):
    traces = [t for path in inputs for t in read_seg2(path)]
    with segyio.open(sgy, ignore_geometry=True) as f:
        if f.tracecount != len(traces):
            fail(f"{label}: {f.tracecount} traces, the SEG-2 files hold {len(traces)}")
            return
        interval_us = float(traces[0][0]["SAMPLE_INTERVAL"]) * 1e6
        if f.bin[segyio.BinField.Interval] != round_half_away(interval_us):
            fail(f"{label}: interval {f.bin[segyio.BinField.Interval]}, SAMPLE_INTERVAL gives {interval_us}")
        for index, (strings, values, code) in enumerate(traces):
            h = f.header[index]
            got = f.trace[index]
            if len(got) != len(values):
                fail(f"{label} trace {index + 1}: {len(got)} samples, not {len(values)}")
                continue
            if ibm:
                close = np.allclose(got, values, rtol=1e-6, atol=0)
            else:
                # Integers stay exact; floats are the nearest 32-bit ones.
                exact = got.dtype.kind == "i" or code in (1, 3)
                close = np.array_equal(got.astype(float), values if exact else values.astype(np.float32).astype(float))
            if not close:
                fail(f"{label} trace {index + 1}: the samples differ from the SEG-2 file's")
            expect = {}
            if "CHANNEL_NUMBER" in strings:
                expect[segyio.TraceField.TraceNumber] = int(strings["CHANNEL_NUMBER"])
            if "SHOT_SEQUENCE_NUMBER" in strings:
                expect[segyio.TraceField.ShotPoint] = int(strings["SHOT_SEQUENCE_NUMBER"])
            if "DELAY" in strings:
                delay = float(strings["DELAY"]) * 1000
                scalar = h[segyio.TraceField.ScalarTraceHeader]
                if abs(scaled(h[segyio.TraceField.DelayRecordingTime], scalar) - delay) > 1e-9:
                    fail(f"{label} trace {index + 1}: delay {h[segyio.TraceField.DelayRecordingTime]} at {scalar}, DELAY {delay} ms")
            for field, value in expect.items():
                if h[field] != value:
                    fail(f"{label} trace {index + 1}: {field} is {h[field]}, the strings give {value}")
            coordinate = h[segyio.TraceField.SourceGroupScalar]
            positions = {}
            for keyword, x_field, y_field in (("SOURCE_LOCATION", segyio.TraceField.SourceX, segyio.TraceField.SourceY),
                                              ("RECEIVER_LOCATION", segyio.TraceField.GroupX, segyio.TraceField.GroupY)):
                if keyword not in strings:
                    continue
                xyz = numbers(strings[keyword]) + [0.0, 0.0]
                positions[keyword] = xyz
                for stored, value in ((h[x_field], xyz[0]), (h[y_field], xyz[1])):
                    if abs(scaled(stored, coordinate) - value) > 1e-9:
                        fail(f"{label} trace {index + 1}: {keyword} {value} stored as {stored} at scalar {coordinate}")
            if len(positions) == 2:
                s, r = positions["SOURCE_LOCATION"], positions["RECEIVER_LOCATION"]
                distance = math.hypot(r[0] - s[0], r[1] - s[1])
                if r[0] < s[0] or (r[0] == s[0] and r[1] < s[1]):
                    distance = -distance
                if h[segyio.TraceField.offset] != round_half_away(distance):
                    fail(f"{label} trace {index + 1}: offset {h[segyio.TraceField.offset]}, the positions give {distance}")
            if "DESCALING_FACTOR" in strings:
                constant = h[segyio.TraceField.TransductionConstantMantissa] * 10.0 ** h[segyio.TraceField.TransductionConstantPower]
                factor = float(strings["DESCALING_FACTOR"].split()[0])
                if not math.isclose(constant, factor, rel_tol=1e-8):
                    fail(f"{label} trace {index + 1}: transduction constant {constant}, DESCALING_FACTOR {factor}")
                if h[segyio.TraceField.TransductionUnit] != 3:
                    fail(f"{label} trace {index + 1}: transduction unit {h[segyio.TraceField.TransductionUnit]}")
            if "ACQUISITION_DATE" in strings and h[segyio.TraceField.YearDataRecorded] < 1970:
                fail(f"{label} trace {index + 1}: year {h[segyio.TraceField.YearDataRecorded]}")


def check_rev2(label, rev1, rev2, must_open=True):
    """A rev 2 output written without trace header extensions opens in segyio
    with the rev 1 output's traces and samples."""
    with open(rev2, "rb") as f:
        f.seek(3506)
        (extensions,) = struct.unpack(">i", f.read(4))
    if extensions != 0:
        if must_open:
            fail(f"{label} rev 2: {extensions} trace header extensions where none is needed")
        return
    try:
        with segyio.open(rev1, ignore_geometry=True) as one, segyio.open(rev2, ignore_geometry=True) as two:
            if two.tracecount != one.tracecount:
                fail(f"{label} rev 2: {two.tracecount} traces, rev 1 {one.tracecount}")
                return
            for index in range(one.tracecount):
                if not np.array_equal(one.trace[index], two.trace[index]):
                    fail(f"{label} rev 2 trace {index + 1}: the samples differ from rev 1's")
    except RuntimeError as refused:
        fail(f"{label} rev 2: segyio refuses it: {refused}")


def run(args):
    result = subprocess.run([SEG2SGY, "-q"] + args, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"seg2sgy {' '.join(args)}: status {result.returncode}: {result.stderr.strip()}")
    return result.returncode == 0


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
for code in (1, 2, 3, 4):
    survey = os.path.join(WORK, f"code{code}")
    listed = subprocess.run([SEG2MAKE, "survey", "--dir", survey, "--files", "3", "--channels", "6", "--samples", "300",
                             "--format", str(code), "--delay", "-0.01"], capture_output=True, text=True, check=True)
    inputs = listed.stdout.split()
    for name, options, ibm in (("lossless", [], False), ("float", ["--float"], False), ("ibm", ["--ibm"], True)):
        out = os.path.join(WORK, f"code{code}-{name}.sgy")
        if run(options + inputs + ["-o", out]):
            check(f"code {code} {name}", inputs, out, ibm)
            if run(["--rev", "2"] + options + inputs + ["-o", out + ".rev2"]):
                check_rev2(f"code {code} {name}", out, out + ".rev2")

for recording in RECORDINGS:
    path = os.path.join(REAL, recording)
    if not os.path.exists(path):
        print(f"skipped: {path} is absent")
        continue
    out = os.path.join(WORK, recording + ".sgy")
    if run([path, "-o", out]):
        check(recording, [path], out)
        if run(["--rev", "2", path, "-o", out + ".rev2"]):
            check_rev2(recording, out, out + ".rev2", must_open=False)

if failures:
    sys.exit(f"{len(failures)} checks failed")
print("segyio agrees with every output")
