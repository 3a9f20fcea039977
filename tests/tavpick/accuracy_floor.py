#!/usr/bin/python3
"""The picker's agreement with a person's picks held as a floor: on each
shared survey, the share of the person's picks matched within 1 ms, the
median difference and the share of the person's traces picked must stay
where the picker has reached (a few points of room), so that a change
cannot make it worse unseen. The figures are the benchmark's own
(bench/tavpick.py); docs/performance.md has the latest.

usage: accuracy_floor.py TAVPICK PICKS_DIR
Exit 77 (skipped) when the shared surveys are not there.
"""
import os
import sys

# Nothing written beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from tavpick import agreement, surveys  # noqa: E402

# survey: (least % within 1 ms, largest median ms, least % picked)
FLOORS = {
    "example01": (56.0, 0.95, 98.0),
    "example02": (41.0, 1.35, 98.0),
}


def main():
    tavpick, picks_dir = sys.argv[1], sys.argv[2]
    found = {name: (files, sgt) for name, files, sgt in surveys(picks_dir)}
    if not found:
        print(f"skipped: the shared surveys with a person's picks are not in {picks_dir}")
        return 77
    failures = []
    for name, (least_within, largest_median, least_picked) in FLOORS.items():
        if name not in found:
            failures.append(f"{name}: the survey is missing from {picks_dir}")
            continue
        figures = agreement(tavpick, *found[name])
        print(f"{name}: {figures['within']:.1f} % within 1 ms, median {figures['median']:.3f} ms, "
              f"{figures['picked']:.1f} % picked")
        if figures["within"] < least_within:
            failures.append(f"{name}: {figures['within']:.1f} % within 1 ms, below the floor of {least_within} %")
        if figures["median"] > largest_median:
            failures.append(f"{name}: median difference {figures['median']:.3f} ms, above {largest_median} ms")
        if figures["picked"] < least_picked:
            failures.append(f"{name}: {figures['picked']:.1f} % of the person's traces picked, below {least_picked} %")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
