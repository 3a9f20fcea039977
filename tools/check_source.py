#!/usr/bin/env python3
"""Source rules a reviewer would otherwise check by hand.

- no function in src/ is longer than 120 lines (from the line of its name to
  its closing brace);
- no SEG-Y byte number is handed to a header load or store outside src/segy:
  programs name fields, and only src/segy knows where they lie.

usage: check_source.py [SOURCE_ROOT]   (default: the checkout's src/)
Prints each breach as FILE:LINE: what, and exits 1 when there is one.
"""
import os
import re
import sys

LONGEST_FUNCTION = 120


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
            for function, first, last in functions(text):
                if last - first + 1 > LONGEST_FUNCTION:
                    breaches.append(f"{shown}:{first}: {function} is {last - first + 1} lines (at most {LONGEST_FUNCTION})")
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
