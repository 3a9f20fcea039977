#!/usr/bin/python3
"""Every relative link in README.md and docs/*.md must reach a file, and an
#anchor must name a heading of its target, as GitHub makes heading anchors."""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]`]|`[^`]*`)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def prose_lines(text):
    """The lines outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line.lstrip()):
            fenced = not fenced
            continue
        if not fenced:
            yield line


def anchor_of(heading):
    """GitHub's rule: lower case, punctuation dropped, blanks become hyphens."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    seen = {}
    for line in prose_lines(path.read_text(encoding="utf-8")):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        anchor = anchor_of(heading.group(1))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def check(page, root):
    faults = []
    for number, line in enumerate(prose_lines(page.read_text(encoding="utf-8")), 1):
        for match in LINK.finditer(line):
            target = match.group(1)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue
            name, _, anchor = target.partition("#")
            resolved = (page.parent / name).resolve() if name else page.resolve()
            if not resolved.exists():
                faults.append(f"{page.relative_to(root)}: {target}: no such file")
                continue
            if not resolved.is_relative_to(root):
                faults.append(f"{page.relative_to(root)}: {target}: outside the project")
                continue
            if anchor:
                if resolved.suffix != ".md":
                    faults.append(f"{page.relative_to(root)}: {target}: an anchor into a file that is not Markdown")
                elif anchor not in anchors(resolved):
                    faults.append(f"{page.relative_to(root)}: {target}: no heading makes #{anchor}")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    links = 0
    for page in pages:
        faults += check(page, root)
        links += sum(len(LINK.findall(line)) for line in prose_lines(page.read_text(encoding="utf-8")))
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{links} links in {len(pages)} pages resolve")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
