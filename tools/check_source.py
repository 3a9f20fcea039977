#!/usr/bin/env python3
"""Source rules a reviewer would otherwise check by hand.

- no function in src/ is longer than 120 lines (from the line of its name to
  its closing brace);
- no SEG-Y byte number is handed to a header load or store outside src/segy:
  programs name fields, and only src/segy knows where they lie;
- a room includes only the rooms below it (ROOMS), and only src/platform
  includes a system header;
- with a build directory: seg2sgy, tavinfo and tavpick do not link the converter's
  library (seg2tav_core), which holds the dialogue and the run.

usage: check_source.py [SOURCE_ROOT [BUILD_DIR]]   (default: the checkout's src/)
Prints each breach as FILE:LINE: what, and exits 1 when there is one.
"""
import os
import re
import sys

LONGEST_FUNCTION = 120

# What each room of src/ may include besides itself. docs/developing.md shows
# the same table.
ROOMS = {
    "platform": [],
    "common": [],
    "cli": [],
    "tav": ["common"],
    "seg2": ["cli", "common", "platform"],
    "segy": ["common", "platform"],
    "core": ["common", "platform"],
    "output": ["core", "tav", "common", "platform"],
    "keywords": ["output", "core", "tav", "cli", "common", "platform"],
    "convert": ["seg2", "keywords", "output", "core", "tav", "common", "platform"],
    "run": ["convert", "seg2", "keywords", "output", "core", "tav", "cli", "common", "platform"],
    "main": ["run", "core", "platform"],
    "tavfile": ["tav", "cli", "common", "platform"],
    "tav2segy": ["segy", "tavfile", "tav", "cli", "common", "platform"],
    "seg2sgy": ["seg2", "segy", "tavfile", "tav", "cli", "common", "platform"],
    "tavinfo": ["seg2", "segy", "tavfile", "tav", "cli", "common", "platform"],
    "tavpick": ["seg2sgy", "tavinfo", "seg2", "segy", "tavfile", "tav", "cli", "common", "platform"],
}
SYSTEM_HEADERS = re.compile(r'#\s*include\s*<(unistd\.h|fcntl\.h|sys/[^>]*|signal\.h|csignal|windows\.h|io\.h|dirent\.h)>')
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([A-Za-z0-9_]+)/')
# Programs that must not carry the converter's dialogue and run.
WITHOUT_CONVERTER = ["seg2sgy", "tavinfo", "tavpick"]

# A header load or store handed a byte number: a literal as the field, a
# field made from a literal, or arithmetic on the binary header's first byte.
BYTE_NUMBER_ACCESS = re.compile(
    r"(^|[^.>A-Za-z0-9_])(store[A-Za-z]*|load[A-Za-z]*|put[A-Za-z]*|read(Un)?[Ss]igned|field)\s*\("
    r"\s*([A-Za-z_][A-Za-z0-9_.>-]*(\(\))?\s*,\s*)?(0x[0-9A-Fa-f]+|[0-9]+)\s*[,)]"
    r"|segyFieldAt\s*\(\s*[0-9]"
    r"|SegyField\s*[A-Za-z_]*\s*\{\s*[0-9]"
    r"|[0-9]{4}\s*-\s*3201|-\s*3201\b")


def strip(text):
    """Comments, strings and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(name, first line, last line) of every function body at namespace or class level."""
    code = strip(text)
    stack = []  # kinds of the open braces: 'scope' or 'function'
    start = 0  # where the text before the next brace began
    found = []
    line = 1
    body_start = None
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        if c in ";{}" and "function" not in stack:
            head = code[start:i]
        if c == "{":
            if "function" in stack:
                stack.append("block")
            else:
                head_flat = " ".join(head.split())
                is_function = re.search(r"\)\s*(const|noexcept|override|final|mutable|->[^{]*|:[^{]*)*\s*$", head_flat) \
                    and not re.match(r"^(namespace|class|struct|union|enum)\b", head_flat.split("=")[0].strip()) \
                    and not re.search(r"=\s*$", head_flat)
                if is_function:
                    stack.append("function")
                    name = re.findall(r"([~\w:<>]+)\s*\(", head_flat)
                    first = line - head.lstrip().count("\n")
                    body_start = (name[0] if name else "?", first)
                else:
                    stack.append("scope")
            start = i + 1
        elif c == "}":
            kind = stack.pop() if stack else "scope"
            if kind == "function":
                found.append((body_start[0], body_start[1], line))
            start = i + 1
        elif c == ";" and "function" not in stack:
            start = i + 1
    return found


def include_breaches(shown, text):
    parts = shown.split(os.sep)
    room = parts[1] if len(parts) > 2 else None
    found = []
    for number, line in enumerate(text.split("\n"), 1):
        if room != "platform" and SYSTEM_HEADERS.search(line):
            found.append(f"{shown}:{number}: a system header outside src/platform: ask the platform room")
        m = PROJECT_INCLUDE.search(line)
        if m and room in ROOMS and m.group(1) != room and m.group(1) not in ROOMS[room]:
            found.append(f"{shown}:{number}: src/{room} may not include src/{m.group(1)}")
    return found


def link_breaches(build):
    found = []
    for program in WITHOUT_CONVERTER:
        link = os.path.join(build, "src", program, "CMakeFiles", program + ".dir", "link.txt")
        if not os.path.exists(link):
            continue
        with open(link, encoding="utf-8") as f:
            if "seg2tav_core" in f.read():
                found.append(f"{link}: {program} links seg2tav_core, the converter's dialogue and run")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    breaches = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            shown = os.path.relpath(path, os.path.join(root, ".."))
            if not shown.startswith(os.path.join("src", "segy") + os.sep):
                code = strip(text)
                for number, line in enumerate(code.split("\n"), 1):
                    if BYTE_NUMBER_ACCESS.search(line):
                        breaches.append(f"{shown}:{number}: a SEG-Y byte number handed to a load or store: "
                                        f"name the field from src/segy/segy_fields.h")
            breaches += include_breaches(shown, text)
            for function, first, last in functions(text):
                if last - first + 1 > LONGEST_FUNCTION:
                    breaches.append(f"{shown}:{first}: {function} is {last - first + 1} lines (at most {LONGEST_FUNCTION})")
    if len(sys.argv) > 2:
        breaches += link_breaches(sys.argv[2])
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
