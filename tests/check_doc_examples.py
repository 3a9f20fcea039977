#!/usr/bin/python3
"""Runs the examples of README.md and docs/*.md against the demo survey.

usage: check_doc_examples.py SOURCE_DIR BUILD_DIR [PAGE...]

Each page gets a fresh copy of what `make demo` leaves: a directory laid out
as the project's root, with build/ holding the programs and build/demo/ the
converted example survey. The page's fenced blocks then run in order there,
so a later block sees the files an earlier one made.

- A block with no language whose first line starts with "$ " is commands and
  their output: each "$ " line (continued by a trailing backslash or on
  lines that start with "> ", the shell's second prompt) runs in
  bash, standard output and error together, and what it prints must be the
  lines below it, up to the next "$ " line. A line that is only "…" stands
  for any lines, and "…" inside a line for any text.
- A ```sh block is commands alone: each line must end with status 0.
- Any other block shows output, or commands of another shell (cmd.exe,
  PowerShell), so it must be marked <!-- not run: REASON --> before it, as
  must a block that cannot run here.
- <!-- run in: DIR --> before a block runs it in DIR (below the root),
  <!-- run as: COMMAND --> runs COMMAND in place of the block's one command,
  and <!-- needs: PROGRAM... --> skips it, saying so, where a program (or
  python3-MODULE, a Python module) is missing.

A mismatch prints the page and line, the command, the expected and the
actual text.
"""
import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(```|~~~)\s*(\S*)\s*$")
MARK = re.compile(r"^<!--\s*(not run|run in|run as|needs):\s*(.*?)\s*-->\s*$")
ELLIPSIS = "…"
END_MARK = "@@doc-example-end@@"
PROGRAMS = ["seg2tav", "tavinfo", "tav2segy", "seg2sgy", "tavpick"]


class Block:
    def __init__(self, page, line, language, lines, marks):
        self.page, self.line, self.language, self.lines, self.marks = page, line, language, lines, marks


def blocks_of(page):
    lines = page.read_text(encoding="utf-8").splitlines()
    marks = {}
    index = 0
    while index < len(lines):
        text = lines[index]
        fence = FENCE.match(text)
        mark = MARK.match(text.strip())
        if mark:
            marks[mark.group(1)] = mark.group(2)
        elif fence:
            end = index + 1
            while end < len(lines) and not re.match(r"^(```|~~~)\s*$", lines[end]):
                end += 1
            yield Block(page, index + 1, fence.group(2), lines[index + 1:end], marks)
            marks = {}
            index = end
        elif text.strip():
            marks = {}
        index += 1


def joined_lines(lines):
    """The lines, each that ends in a backslash joined to the next, as bash reads them."""
    joined = []
    for line in lines:
        if joined and joined[-1].endswith("\\"):
            joined[-1] += "\n" + line
        else:
            joined.append(line)
    return joined


def commands_and_output(lines):
    """[(command, expected lines)] of a block of "$ " lines."""
    runs = []
    index = 0
    while index < len(lines):
        if not lines[index].startswith("$ "):
            runs[-1][1].append(lines[index])
            index += 1
            continue
        command = lines[index][2:]
        while index + 1 < len(lines) and (command.endswith("\\") or lines[index + 1].startswith("> ")
                                          or lines[index + 1] == ">"):
            index += 1
            following = lines[index]
            command += "\n" + (following[2:] if following.startswith(">") else following)
        runs.append((command, []))
        index += 1
    return runs


def line_matches(pattern, text):
    if ELLIPSIS not in pattern:
        return pattern == text
    pieces = [re.escape(piece) for piece in pattern.split(ELLIPSIS)]
    return re.fullmatch(".*".join(pieces), text) is not None


def output_matches(expected, actual):
    """Whether the actual lines fit the expected ones, "…" lines standing for any lines."""
    if not expected:
        return not actual
    if expected[0].strip() == ELLIPSIS:
        return any(output_matches(expected[1:], actual[skip:]) for skip in range(len(actual) + 1))
    return bool(actual) and line_matches(expected[0], actual[0]) and output_matches(expected[1:], actual[1:])


def trimmed(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def make_root(source, build, work):
    """The demo's files, laid out as the project's root is after `make demo`."""
    root = work / "root"
    (root / "build" / "tools").mkdir(parents=True)
    for name in ["examples", "share", "tools", "man"]:
        (root / name).symlink_to(source / name)
    bin_dir = work / "bin"
    bin_dir.mkdir()
    for name in PROGRAMS:
        if (build / name).exists():
            (root / "build" / name).symlink_to(build / name)
            (bin_dir / name).symlink_to(build / name)
    (root / "build" / "tools" / "seg2make").symlink_to(build / "tools" / "seg2make")
    if (build / "left-out.txt").exists():
        shutil.copy(build / "left-out.txt", root / "build" / "left-out.txt")
    environment = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin:{os.environ.get('PATH', '')}", LC_ALL="C.UTF-8")
    made = subprocess.run(["bash", "examples/demo.sh", "build"], cwd=root, env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        raise RuntimeError("the demo failed:\n" + made.stdout)
    return root, environment


def run_block(commands, cwd, environment):
    """[(status, output lines)] of the commands, run one after the other in one bash,
    so that a later command sees the directory, the variables and the $? of those before."""
    script = ""
    for command in commands:
        script += f"{command}\n__status=$?; printf '\\n{END_MARK} %d\\n' $__status; (exit $__status)\n"
    done = subprocess.run(["bash", "-c", script], cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                          timeout=300)
    pieces = re.split(f"\n{END_MARK} (\\d+)\n", done.stdout)
    results = [(int(pieces[i + 1]), pieces[i].splitlines()) for i in range(0, len(pieces) - 1, 2)]
    if len(results) < len(commands):
        # The shell itself ended early (an exit in a command): the rest did not run.
        results.append((done.returncode, pieces[-1].splitlines()))
        results += [(None, ["(not run: the shell ended before it)"])] * (len(commands) - len(results))
    return results


def available(need, environment):
    """A program on PATH, or python3-MODULE: a module the Debian python3 imports."""
    if need.startswith("python3-"):
        return subprocess.run(["/usr/bin/python3", "-c", f"import {need[len('python3-'):]}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    return shutil.which(need, path=environment["PATH"]) is not None


def check_page(page, source, build):
    faults = []
    commands = 0
    with tempfile.TemporaryDirectory(prefix="doc-examples-") as temporary:
        root, environment = make_root(source, build, pathlib.Path(temporary))
        for block in blocks_of(page):
            where = f"{page.relative_to(source)}:{block.line}"
            if "not run" in block.marks:
                continue
            if block.language not in ("", "sh"):
                faults.append(f"{where}: a ```{block.language} block cannot run here; mark it "
                              "<!-- not run: REASON -->")
                continue
            lacking = [need for need in block.marks.get("needs", "").split() if not available(need, environment)]
            if lacking:
                print(f"skipped: {where} needs {' '.join(lacking)}, which this machine lacks")
                continue
            cwd = root / block.marks.get("run in", ".")
            if block.language == "sh":
                commands_only = [line for line in joined_lines(block.lines)
                                 if line.strip() and not line.lstrip().startswith("#")]
                for command, (status, output) in zip(commands_only, run_block(commands_only, cwd, environment)):
                    commands += 1
                    if status != 0:
                        faults.append(f"{where}: {command}\n--- ended with status {status}:\n" + "\n".join(output))
                continue
            if not block.lines or not block.lines[0].startswith("$ "):
                faults.append(f"{where}: a block of output with no '$ ' command; run it or mark it "
                              "<!-- not run: REASON -->")
                continue
            runs = commands_and_output(block.lines)
            if "run as" in block.marks and len(runs) == 1:
                runs = [(block.marks["run as"], runs[0][1])]
            results = run_block([command for command, _ in runs], cwd, environment)
            for (command, expected), (_, actual) in zip(runs, results):
                commands += 1
                expected, actual = trimmed(expected), trimmed(actual)
                if not output_matches(expected, actual):
                    difference = difflib.unified_diff(expected, actual, "shown", "printed", lineterm="", n=1)
                    faults.append(f"{where}: $ {command}\n--- expected:\n" + "\n".join(expected) +
                                  "\n--- actual:\n" + "\n".join(actual) +
                                  "\n--- difference (a '…' of the page shows as a difference too):\n" +
                                  "\n".join(list(difference)[2:]))
    return faults, commands


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    if not (build / "tools" / "seg2make").exists():
        print(f"skipped: {build} has no tools/seg2make to make the demo survey with")
        return 0
    pages = [source / name for name in sys.argv[3:]] or \
        [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    faults = []
    commands = 0
    for page in pages:
        found, ran = check_page(page, source, build)
        faults += found
        commands += ran
    for fault in faults:
        print(fault, end="\n\n")
    if faults:
        print(f"{len(faults)} examples differ from what they show")
        return 1
    print(f"{commands} commands in {len(pages)} pages give what they show")
    return 0


if __name__ == "__main__":
    sys.exit(main())
