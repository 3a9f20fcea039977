#!/usr/bin/env python3
"""Survey benchmark: the converter beside the floor of each shape.

Makes the surveys with seg2make (kept in the work directory for later runs),
reads them once into the page cache, then times, alternating with a rotating
order and after one warm-up round, the converter and the floor of each shape.
The floor is one command that reads the inputs once with cat (to /dev/null)
and appends as many bytes as the converter writes in 128 KiB writes (dd); for
format 2 at 1:1 it is cat of the inputs appended to one file, the headline.
Reports medians of wall and CPU time, peak resident memory as the kernel
counts it (GNU time's %M), and the write and allocation calls of one run.
Then the time per trace over 10, 100 and 1000 files.

usage: survey.py BUILD_DIR WORK_DIR [--runs N] [--only a,b] [--no-scaling]
                 [--no-allocations] [--compare OTHER_SEG2TAV]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

MB = 1_000_000

# name, files, traces, samples, format.
SURVEYS = [
    ("format2", 100, 96, 8000, 2),
    ("format1", 50, 96, 8000, 1),
    ("format3", 50, 96, 4001, 3),
    ("format5", 25, 96, 8000, 5),
    ("many-files", 1000, 24, 500, 2),
    ("long-traces", 20, 12, 30000, 2),
]
# shape name, survey, resampling; the first is the headline, measured
# against cat >>.
SHAPES = [
    ("format2 1:1", "format2", 1),
    ("format2 1:2", "format2", 2),
    ("format2 1:4", "format2", 4),
    ("format1 1:1", "format1", 1),
    ("format3 1:1", "format3", 1),
    ("format5 1:1", "format5", 1),
    ("many-files 1:1", "many-files", 1),
    ("long-traces 1:1", "long-traces", 1),
]
SCALING = [10, 100, 1000]  # files of 24 traces x 1000 samples, format 2
SCALING_SHAPE = (24, 1000, 2)
MINIMAL_KEYWORDS = "* benchmark keywords\nSAMPLE_INTERVAL 1 59 1000000.001\nCHANNEL_NUMBER 1 8 1\n"


def make_survey(seg2make, root, name, files, traces, samples, fmt, extra=()):
    directory = os.path.join(root, "surveys", name)
    stamp = os.path.join(directory, "shape")
    shape = " ".join([str(files), str(traces), str(samples), str(fmt), *extra]) + "\n"
    if not (os.path.exists(stamp) and open(stamp).read() == shape):
        shutil.rmtree(directory, ignore_errors=True)
        subprocess.run([seg2make, "survey", "--dir", directory, "--files", str(files), "--channels", str(traces),
                        "--samples", str(samples), "--format", str(fmt), *extra], check=True,
                       stdout=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write(shape)
    paths = [os.path.join(directory, f"SEG{n:05d}.DAT") for n in range(1, files + 1)]
    return {"name": name, "dir": directory, "paths": paths, "files": files, "traces": traces, "samples": samples,
            "format": fmt, "bytes": sum(os.path.getsize(p) for p in paths)}


def warm(paths):
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


GNU_TIME = "/usr/bin/time"
PEAK_FILE = os.path.join("/tmp", f"seg2tav-bench-peak-{os.getpid()}")


class Run:
    def __init__(self, seconds, cpu, peak):
        self.seconds = seconds  # wall clock
        self.cpu = cpu  # user + system, the child and its children
        self.peak = peak  # peak resident set, KiB


def timed(argv, stdin=None, stdout=None, cwd=None):
    """Runs one child; returns its Run.

    A child forked from Python starts with Python's resident pages, which
    its rusage keeps; GNU time, a small process, reports the program's own.
    """
    wrapped = [GNU_TIME, "-f", "%M", "-o", PEAK_FILE] + argv if os.access(GNU_TIME, os.X_OK) else argv
    start = time.perf_counter()
    child = subprocess.Popen(wrapped, stdin=stdin, stdout=stdout, cwd=cwd)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    cpu = usage.ru_utime + usage.ru_stime
    if wrapped is argv:
        return Run(seconds, cpu, usage.ru_maxrss)
    with open(PEAK_FILE) as f:
        return Run(seconds, cpu, int(f.read().split()[-1]))


class Contestants:
    def __init__(self, seg2tav, work, survey):
        self.seg2tav = seg2tav
        self.work = work
        self.survey = survey
        self.output = os.path.join(work, "out", survey["name"] + ".out")
        os.makedirs(os.path.dirname(self.output), exist_ok=True)

    def clear(self):
        if os.path.exists(self.output):
            os.remove(self.output)

    def cat(self, flags):
        self.clear()
        fd = os.open(self.output, os.O_WRONLY | os.O_CREAT | flags, 0o644)
        try:
            return timed(["cat"] + self.survey["paths"], stdout=fd)
        finally:
            os.close(fd)

    def cat_append(self):
        return self.cat(os.O_APPEND)

    def output_bytes(self, factor):
        s = self.survey
        return s["files"] * s["traces"] * (240 + 4 * (s["samples"] // factor))

    def floor(self, factor):
        """cat of the inputs to /dev/null, then the converter's output bytes
        appended in 128 KiB writes: one command."""
        self.clear()
        script = ('cat "$@" > /dev/null && exec dd if=/dev/zero of="$OUT" bs=128K count=$BYTES iflag=count_bytes'
                  ' oflag=append conv=notrunc status=none')
        env = f"OUT={self.output}", f"BYTES={self.output_bytes(factor)}"
        return timed(["env", *env, "sh", "-c", script, "floor"] + self.survey["paths"])

    def answers(self, factor, numbers=None):
        s = self.survey
        first, last = numbers or (1, s["files"])
        prefix = os.path.relpath(os.path.join(s["dir"], "SEG"), self.work)
        lines = ["", prefix, ".DAT", f"{first:05d}", f"{last:05d}", "y", os.path.relpath(self.output, self.work), "1",
                 str(factor), "0", "0", "n"]
        path = os.path.join(self.work, "out", f"{s['name']}.answers{factor}")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def converter(self, factor, console=None, program=None):
        self.clear()
        with open(self.answers(factor)) as answers:
            target = open(console, "w") if console else subprocess.DEVNULL
            try:
                result = timed([program or self.seg2tav], stdin=answers, stdout=target, cwd=self.work)
            finally:
                if console:
                    target.close()
        s = self.survey
        expected = self.output_bytes(factor)
        if os.path.getsize(self.output) != expected:
            sys.exit(f"{s['name']} 1:{factor}: {os.path.getsize(self.output)} bytes written, {expected} expected")
        return result

    def startup(self):
        """A run over one missing file: the dialogue, the keyword file, no conversion."""
        self.clear()
        with open(self.answers(1, (99999, 99999))) as answers:
            return timed([self.seg2tav], stdin=answers, stdout=subprocess.DEVNULL, cwd=self.work)


class Medians:
    def __init__(self, runs):
        self.seconds = statistics.median(r.seconds for r in runs)
        self.cpu = statistics.median(r.cpu for r in runs)
        self.peak = max(r.peak for r in runs)


def measure(contestants, runs, names):
    """Alternates the contestants, rotating their order each round, after
    one warm-up round; returns the Medians of each."""
    results = {name: [] for name in names}
    for name in names:
        names[name]()
    order = list(names)
    for round_number in range(runs):
        shift = round_number % len(order)
        for name in order[shift:] + order[:shift]:
            results[name].append(names[name]())
    contestants.clear()
    return {name: Medians(r) for name, r in results.items()}


def counted_run(seg2tav, shim, contestants, factor):
    """One run under the counting shim: (write calls, allocation calls)."""
    tally = os.path.join(contestants.work, "out", "counts")
    env = dict(os.environ, LD_PRELOAD=shim, COUNT_ALLOCATIONS_FILE=tally)
    contestants.clear()
    with open(contestants.answers(factor)) as answers:
        subprocess.run([seg2tav], stdin=answers, stdout=subprocess.DEVNULL, cwd=contestants.work, env=env, check=True)
    contestants.clear()
    calls, _, writes = open(tally).read().split()
    return int(writes), int(calls)


def survey_table(seg2tav, shim, work, surveys, shapes, runs, compare=None):
    print(f"\nSurvey benchmark: medians of {runs} alternating runs, input in the page cache. floor: cat >> of the"
          " inputs for the headline, else cat of the inputs to /dev/null and the same output bytes appended in"
          " 128 KiB writes; ratio: seg2tav / floor, of the wall time and of the CPU time (user + system)")
    header = (f"{'shape':<16} {'in MB':>7} {'out MB':>7} {'seg2tav s':>9} {'floor s':>8} {'ratio':>6} {'cpu':>5} "
              f"{'peak RSS KiB':>12} {'writes':>7} {'allocs':>6}")
    print(header)
    print("-" * len(header))
    notes = []
    for number, (name, survey_name, factor) in enumerate(shapes):
        survey = surveys[survey_name]
        warm(survey["paths"])
        c = Contestants(seg2tav, work, survey)
        headline = number == 0 and factor == 1 and survey["format"] == 2
        names = {"floor": c.cat_append if headline else (lambda: c.floor(factor)),
                 "conv": lambda: c.converter(factor)}
        if compare and number == 0:
            names["compared"] = lambda: c.converter(factor, program=compare)
        m = measure(c, runs, names)
        writes, allocs = counted_run(seg2tav, shim, c, factor) if shim else (0, 0)
        print(f"{name:<16} {survey['bytes'] / MB:>7.1f} {c.output_bytes(factor) / MB:>7.1f} "
              f"{m['conv'].seconds:>9.3f} {m['floor'].seconds:>8.3f} {m['conv'].seconds / m['floor'].seconds:>6.2f} "
              f"{m['conv'].cpu / max(m['floor'].cpu, 1e-9):>5.2f} {m['conv'].peak:>12} {writes:>7} {allocs:>6}",
              flush=True)
        if "compared" in m:
            notes.append(f"{name} with {compare}: {m['compared'].seconds:.3f} s, ratio"
                         f" {m['compared'].seconds / m['floor'].seconds:.2f}")
    for note in notes:
        print("  " + note)


def scaling_table(seg2make, seg2tav, work, runs):
    traces, samples, fmt = SCALING_SHAPE
    print(f"\nScaling: files of {traces} traces x {samples} samples, format {fmt}, 1:1; medians of {runs} runs;"
          " per trace: (time - start-up) / traces, start-up = a run over one missing file")
    header = (f"{'files':>6} {'traces':>7} {'input MB':>8} {'seg2tav s':>9} {'start-up s':>10} {'us/trace':>9} "
              f"{'cat >> us/trace':>15} {'ratio':>6} {'peak RSS KiB':>12}")
    print(header)
    print("-" * len(header))
    for files in SCALING:
        survey = make_survey(seg2make, work, f"scaling-{files}", files, traces, samples, fmt)
        warm(survey["paths"])
        c = Contestants(seg2tav, work, survey)
        m = measure(c, runs, {"cat_append": c.cat_append, "conv1": lambda: c.converter(1), "startup": c.startup})
        count = files * traces
        print(f"{files:>6} {count:>7} {survey['bytes'] / MB:>8.1f} {m['conv1'].seconds:>9.3f} "
              f"{m['startup'].seconds:>10.3f} {(m['conv1'].seconds - m['startup'].seconds) / count * 1e6:>9.2f} "
              f"{m['cat_append'].seconds / count * 1e6:>15.2f} "
              f"{m['conv1'].seconds / m['cat_append'].seconds:>6.2f} {m['conv1'].peak:>12}")


# Recorders write the same interval as 0.00025 or padded to 20 characters;
# the count must not depend on which.
NUMBER_TEXTS = [("short", "0.00025"), ("long", "0.000250000000000000")]


def number_text_table(seg2make, seg2tav, shim, work):
    """malloc calls of whole runs over the same small survey with short and
    long number strings."""
    print("\nAllocations by the text of the SAMPLE_INTERVAL strings, 10 files of 96 traces x 1000 samples, 1:1")
    print(f"{'interval text':>22} {'traces':>7} {'calls':>6}")
    for name, text in NUMBER_TEXTS:
        numbers = make_survey(seg2make, work, f"numbers-{name}", 10, 96, 1000, 2, ("--interval-text", text))
        _, calls = counted_run(seg2tav, shim, Contestants(seg2tav, work, numbers), 1)
        print(f"{text:>22} {10 * 96:>7} {calls:>6}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="build directory holding seg2tav and tools/seg2make")
    parser.add_argument("work", help="work directory for the surveys and outputs (about 1.2 GB)")
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each contestant (default 7)")
    parser.add_argument("--only", help="comma-separated survey or shape names (default: all)")
    parser.add_argument("--no-scaling", action="store_true")
    parser.add_argument("--no-allocations", action="store_true")
    parser.add_argument("--compare", metavar="PROGRAM",
                        help="another seg2tav build, timed beside the others on the first shape")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    seg2tav = os.path.join(build, "seg2tav")
    seg2make = os.path.join(build, "tools", "seg2make")
    shim = os.path.join(build, "bench", "count_allocations.so")
    for tool in (seg2tav, seg2make):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} not found: configure {build} with -DSEG2TAV_BENCH=ON and build it")
    os.makedirs(os.path.join(work, "out"), exist_ok=True)

    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    keywords = os.path.join(source, "share", "tavKEYWO.RD")
    if os.path.exists(keywords):
        shutil.copyfile(keywords, os.path.join(work, "tavKEYWO.RD"))
    else:
        with open(os.path.join(work, "tavKEYWO.RD"), "w") as f:
            f.write(MINIMAL_KEYWORDS)

    wanted = args.only.split(",") if args.only else [shape[0].split()[0] for shape in SHAPES]
    shapes = [shape for shape in SHAPES if shape[1] in wanted or shape[0] in wanted]
    needed = {shape[1] for shape in shapes}
    surveys = {s[0]: make_survey(seg2make, work, *s) for s in SURVEYS if s[0] in needed}
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; load average {os.getloadavg()[0]:.1f}")
    compare = os.path.abspath(args.compare) if args.compare else None
    counting = shim if not args.no_allocations and os.path.exists(shim) else None
    survey_table(seg2tav, counting, work, surveys, shapes, args.runs, compare=compare)
    if not args.no_scaling:
        scaling_table(seg2make, seg2tav, work, args.runs)
    if counting:
        number_text_table(seg2make, seg2tav, shim, work)
    if os.path.exists(PEAK_FILE):
        os.remove(PEAK_FILE)


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


if __name__ == "__main__":
    main()
