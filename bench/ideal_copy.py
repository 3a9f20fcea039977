#!/usr/bin/env python3
"""The ideal copy a converter is measured against: every input read once into
one 1 MiB buffer, BYTES bytes written in 1 MiB writes, then one fsync.

usage: ideal_copy.py OUT BYTES INPUT...
"""
import os
import sys

CHUNK = 1 << 20


def main():
    out, total, inputs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    buffer = bytearray(CHUNK)
    view = memoryview(buffer)
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    filled = 0
    written = 0
    for path in inputs:
        with open(path, "rb", buffering=0) as f:
            while True:
                got = f.readinto(view[filled:])
                if not got:
                    break
                filled += got
                if filled == CHUNK:
                    step = min(CHUNK, total - written)
                    if step > 0:
                        written += os.write(fd, view[:step])
                    filled = 0
    while written < total:
        written += os.write(fd, view[:min(CHUNK, total - written)])
    os.fsync(fd)
    os.close(fd)


if __name__ == "__main__":
    main()
