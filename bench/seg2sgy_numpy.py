#!/usr/bin/env python3
"""The same job as seg2sgy in numpy and segyio (Debian's python3-numpy and
python3-segyio): SEG-2 files of code 4 into one SEG-Y rev 1 file of IEEE
floats, with the channel, file number, positions, offset and interval in
the trace headers, then an fsync. A yardstick for the benchmark, not a tool.

usage: seg2sgy_numpy.py OUT INPUT...
"""
import os
import re
import struct
import sys

import numpy as np
import segyio


def read(path):
    data = np.fromfile(path, dtype=np.uint8)
    raw = data.tobytes()
    pointer_bytes, count = struct.unpack_from("<HH", raw, 4)
    pointers = struct.unpack_from(f"<{count}I", raw, 32)
    traces = []
    for p in pointers:
        block, _, ns = struct.unpack_from("<HII", raw, p + 2)
        strings = {}
        at = p + 32
        while at + 2 <= p + block:
            (length,) = struct.unpack_from("<H", raw, at)
            if length < 2:
                break
            key, _, value = raw[at + 2:at + length].split(b"\0")[0].decode("latin-1").partition(" ")
            strings[key.upper()] = value.strip()
            at += length
        samples = np.frombuffer(raw, "<f4", ns, p + block)
        traces.append((strings, samples))
    return traces


def main():
    out, inputs = sys.argv[1], sys.argv[2:]
    files = [read(path) for path in inputs]
    first = files[0][0]
    samples = len(first[1])
    spec = segyio.spec()
    spec.format = 5
    spec.samples = range(samples)
    spec.tracecount = sum(len(traces) for traces in files)
    with segyio.create(out, spec) as f:
        interval = int(round(float(first[0]["SAMPLE_INTERVAL"]) * 1e6))
        f.bin.update(hdt=interval, hns=samples, format=5)
        index = 0
        for number, (path, traces) in enumerate(zip(inputs, files), 1):
            digits = re.findall(r"\d+", os.path.splitext(os.path.basename(path))[0])
            record = int(digits[-1]) if digits else number
            for channel, (strings, values) in enumerate(traces, 1):
                sx = float(strings.get("SOURCE_LOCATION", "0").split()[0])
                rx = float(strings.get("RECEIVER_LOCATION", "0").split()[0])
                f.header[index] = {
                    segyio.su.tracl: index + 1, segyio.su.tracr: index + 1, segyio.su.fldr: record,
                    segyio.su.tracf: int(strings.get("CHANNEL_NUMBER", channel)), segyio.su.scalco: -100,
                    segyio.su.sx: int(round(sx * 100)), segyio.su.gx: int(round(rx * 100)),
                    segyio.su.offset: int(round(rx - sx)), segyio.su.ns: samples, segyio.su.dt: interval,
                }
                f.trace[index] = values
                index += 1
    fd = os.open(out, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)


if __name__ == "__main__":
    main()
