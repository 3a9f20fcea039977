#!/usr/bin/python3
"""Reads what tav2segy writes with segyio, as a user's own program would.

usage: check_segyio.py TAV2SEGY SEG2TAV SEG2MAKE SOURCE_DIR REAL_DIR WORK_DIR

Converts the demo survey, and each field recording in REAL_DIR when it is
there, with seg2tav and the example keyword file, exports each TAV file as
SEG-Y (IEEE and IBM) and as Seismic Unix, and opens them with segyio: the
trace count, the sample interval, every field the map feeds, in every
trace, against the TAV header words, and every sample bit for bit (IBM
within its precision). Beside segyio, a reader of its own decodes the bytes
by the SEG-Y rev 1 table: the binary header's sorting code, fold and
measurement system, and in every trace the identification code, summed
traces, scalars and the offset, which for the field recordings must also
follow from their RECEIVER_LOCATION and SOURCE_LOCATION strings; in SU,
bytes 181-240 stay zero.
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


def su_entries(entries):
    """Seismic Unix keeps bytes 181-240: the default map's entries there are left out."""
    return [entry for entry in entries if entry[1] < 181]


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
        expected[31] = max(expected.get(31, 1), 1)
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


def away_from_zero(value):
    return math.floor(abs(value) + 0.5)


def expected_offset(source, group):
    """Signed distance in whole units, halves away from zero, negative with the receiver behind the source."""
    distance = away_from_zero(math.hypot(group[0] - source[0], group[1] - source[1]))
    return -distance if (group[0], group[1]) < (source[0], source[1]) else distance


def check_own_reading(name, data, records, entries, su, locations):
    """Decodes the file by the rev 1 byte table and checks what segyio does not name or reads otherwise."""
    by_start = {start: (word, constant, pairs) for word, start, _w, constant, pairs in entries}

    def mapped(start, words):
        word, constant, pairs = by_start[start]
        return constant if word is None else pairs.get(words[word - 1], words[word - 1])

    at = 0
    if not su:
        binary = data[3200:3600]
        check(name, struct.unpack_from(">h", binary, 26)[0] == 1, "ensemble fold (3227-3228) is not 1")
        check(name, struct.unpack_from(">h", binary, 28)[0] == 1, "sorting code (3229-3230) is not 1")
        check(name, struct.unpack_from(">h", binary, 54)[0] == 1, "measurement system (3255-3256) is not 1, metres")
        check(name, struct.unpack_from(">H", binary, 300)[0] == 0x0100, "revision (3501-3502) is not 0x0100")
        at = 3600
    endian = "<" if su else ">"
    longest = max(len(samples) for _words, samples in records) // 4
    wrong = 0
    for i, (words, _samples) in enumerate(records):
        header = data[at:at + 240]
        at += 240 + 4 * longest
        trace_id, summed = struct.unpack_from(endian + "hh", header, 28)
        offset = struct.unpack_from(endian + "i", header, 36)[0]
        elevation_scalar, coordinate_scalar = struct.unpack_from(endian + "hh", header, 68)
        scalar = mapped(71, words)
        source = [mapped(73, words) / -scalar, mapped(77, words) / -scalar]
        group = [mapped(81, words) / -scalar, mapped(85, words) / -scalar]
        faults = []
        if trace_id != mapped(29, words) or trace_id == 3:
            faults.append(f"trace identification {trace_id}")
        if summed < 1:
            faults.append(f"vertically summed traces {summed}")
        if (elevation_scalar, coordinate_scalar) != (mapped(69, words), scalar):
            faults.append(f"scalars {elevation_scalar}, {coordinate_scalar}")
        if offset != expected_offset(source, group):
            faults.append(f"offset {offset}, expected {expected_offset(source, group)}")
        if locations is not None and offset != expected_offset(*locations[i]):
            faults.append(f"offset {offset}, the recording's locations {locations[i]} give"
                          f" {expected_offset(*locations[i])}")
        if su and header[180:240] != bytes(60):
            faults.append("bytes 181-240 are not zero")
        if faults:
            wrong += 1
            if wrong <= 5:
                check(name, False, f"trace {i + 1}: " + "; ".join(faults))
    check(name, wrong == 0, f"{wrong} traces wrong by the rev 1 table")


def seg2_locations(path):
    """Per trace the (source, receiver) x and y of a SEG-2 file, from its location strings."""
    data = open(path, "rb").read()
    endian = "<" if data[:2] == b"\x55\x3a" else ">"
    count = struct.unpack_from(endian + "H", data, 6)[0]
    pointers = struct.unpack_from(f"{endian}{count}I", data, 32)
    result = []
    for pointer in pointers:
        size = struct.unpack_from(endian + "H", data, pointer + 2)[0]
        strings, at = {}, pointer + 32
        while at + 2 <= pointer + size:
            length = struct.unpack_from(endian + "H", data, at)[0]
            if length == 0:
                break
            text = data[at + 2:at + length].split(b"\0")[0].decode("ascii", "replace").split()
            if text and text[0].upper() in ("SOURCE_LOCATION", "RECEIVER_LOCATION"):
                strings[text[0].upper()] = [float(v) for v in text[1:3]]
            at += length

        def xy(key):
            values = strings.get(key, []) + [0.0, 0.0]
            return values[:2]
        result.append((xy("SOURCE_LOCATION"), xy("RECEIVER_LOCATION")))
    return result


def export_and_compare(name, tav, entries, locations=None):
    records = read_tav(tav)
    segy, su, ibm = tav + ".sgy", tav + ".su", tav + ".ibm.sgy"
    for argv in ([TAV2SEGY, tav, segy], [TAV2SEGY, "--su", tav, su], [TAV2SEGY, "--ibm", tav, ibm]):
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
        compare(name + " (SU)", f, records, su_entries(entries))
    with segyio.open(ibm, ignore_geometry=True) as f:
        check(name, f.bin[segyio.BinField.Format] == 1, "IBM format code")
        for i, (_words, samples) in enumerate(records):
            want = np.frombuffer(samples, dtype="<f4").astype(np.float64)
            got = np.asarray(f.trace[i], dtype=np.float64)
            if not check(name, np.all(np.abs(got - want) <= np.abs(want) * 2.0 ** -20), f"IBM trace {i + 1} differs"):
                break
    check_own_reading(name + " (SEG-Y)", open(segy, "rb").read(), records, entries, False, locations)
    check_own_reading(name + " (SU)", open(su, "rb").read(), records, su_entries(entries), True, locations)
    print(f"{name}: {len(records)} traces checked in SEG-Y, IBM SEG-Y and SU")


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
            export_and_compare(recording, convert(directory, "SEG", ".DAT", "00001", "00001"), entries,
                               seg2_locations(os.path.join(REAL, recording)))
    for failure in failures:
        print("FAIL " + failure)
    sys.exit(1 if failures else 0)


main()
