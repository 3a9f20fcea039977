#!/usr/bin/python3
"""Every fixed text of a message the programs print must be in docs/messages.md.

usage: check_messages_index.py SOURCE_DIR [--list]

The texts are taken from the sources under src/: the string literals of
message code (print and message calls, printf templates, streams to the
console, texts of errors, refusals and warnings, and the pieces a message is
built from). A literal is cut at its printf conversions and line ends; each
piece of eight characters or more, with at least one letter and one blank,
must appear in the index, blanks counted as one. Help texts, which the man
pages document, the bytes written into output files, text drawn into a
picture and compile-time checks are not messages.

A missing text is printed as a ready list, grouped by source file, with the
line, so that the index can be filled in from it. --list prints every piece
found.
"""
import pathlib
import re
import sys

# Literals that are not messages: help texts, and texts written into files.
SKIPPED_FILES = {
    "src/tav2segy/textual_header.cpp",   # the SEG-Y textual header
    "src/tav2segy/default_map.h.in",
}
HELP_NAMES = re.compile(r"(usage|help)(_?text)?$", re.I)  # USAGE_TEXT, helpText, usage()
CONVERSION = re.compile(r"%[-+ #0']*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:hh|h|ll|l|j|z|t|L)?[diouxXeEfFgGaAcspn%]"
                        r"|\{\d*(?::[^{}]*)?\}")  # printf's, and std::format's {} and {:>8}
MIN_PIECE = 8


def masked(text):
    """The text with comments, string and character literals blanked out
    (same length), so that brackets can be counted in it."""
    out = list(text)
    for _, _, start, end in literals(text, comments_out=out):
        for index in range(start, end):
            if out[index] != "\n":
                out[index] = " "
    return "".join(out)


def literals(text, comments_out=None):
    """[line, value, start, end] of each string literal outside comments,
    adjacent literals joined as the compiler joins them."""
    found = []
    index = 0
    length = len(text)
    while index < length:
        char = text[index]
        if text.startswith("//", index) or text.startswith("/*", index):
            end = text.find("\n", index) if text[index + 1] == "/" else text.find("*/", index + 2) + 2
            end = length if end < 2 and text[index + 1] == "*" or end < 0 else end
            if comments_out is not None:
                for blank in range(index, end):
                    if comments_out[blank] != "\n":
                        comments_out[blank] = " "
            index = end
        elif char == "'":
            start = index
            index += 1
            while index < length and text[index] != "'":
                index += 2 if text[index] == "\\" else 1
            index += 1
            if comments_out is not None:
                for blank in range(start, index):
                    comments_out[blank] = " "
        elif char == "R" and text.startswith('R"', index) and not (index and (text[index - 1].isalnum() or text[index - 1] == "_")):
            open_paren = text.find("(", index)
            delimiter = text[index + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            found.append([text.count("\n", 0, index) + 1, text[open_paren + 1:end], index, end + len(delimiter) + 2])
            index = end + len(delimiter) + 2
        elif char == '"':
            start = index
            index += 1
            value = []
            while index < length and text[index] != '"':
                if text[index] == "\\":
                    number = re.match(r"x[0-9A-Fa-f]+|[0-7]{1,3}", text[index + 1:index + 4] if text[index + 1] != "x"
                                      else text[index + 1:index + 12])
                    if number:  # a byte given by its number: not text
                        value.append("\n")
                        index += 1 + len(number.group(0))
                    else:
                        value.append(unescape(text[index + 1]))
                        index += 2
                else:
                    value.append(text[index])
                    index += 1
            index += 1
            between = text[found[-1][3]:start] if found else ""
            # Literals joined across #if branches count as one text too.
            between = "\n".join(line for line in between.split("\n") if not line.strip().startswith("#"))
            if found and between.strip() == "":
                found[-1][1] += "".join(value)
                found[-1][3] = index
            else:
                found.append([text.count("\n", 0, start) + 1, "".join(value), start, index])
        else:
            index += 1
    return found


def unescape(char):
    return {"n": "\n", "t": "\t", "a": "", "r": "", "\\": "\\", '"': '"', "'": "'"}.get(char, char)


def is_table_data(code, start):
    """A literal in the braces of a constant's initializer, such as a row of
    a table of fields: data, not a message."""
    depth = 0
    index = start
    while index > 0:
        index -= 1
        char = code[index]
        if char in ")}]":
            depth += 1
        elif char in "({[":
            if depth > 0:
                depth -= 1
                continue
            if char != "{":
                return False
            before = code[:index].rstrip()
            if before.endswith(("{", ",")):
                continue  # a row inside a table: look at the table's own braces
            statement = code[max(code.rfind(";", 0, index), code.rfind("}", 0, index)) + 1:index]
            return re.search(r"\b(constexpr|const)\b", statement) is not None and "(" not in statement.split("=")[-1]
    return False


# Calls whose texts are not printed: compile-time checks, text drawn into a picture.
NOT_PRINTED_CALLS = re.compile(r"^(static_assert|drawText|cairo_\w+)$")


def innermost_call(code, start):
    """The name before the innermost unclosed '(' around the offset."""
    depth = 0
    index = start
    while index > 0:
        index -= 1
        char = code[index]
        if char == ")":
            depth += 1
        elif char == "(":
            if depth == 0:
                name = re.search(r"(\w+)\s*$", code[:index])
                return name.group(1) if name else None
            depth -= 1
        elif char in ";{}" and depth == 0:
            return None
    return None


def is_named_word(code, start, value):
    """One word given to a named constant, such as a file or header name."""
    head = code[max(code.rfind(";", 0, start), code.rfind("{", 0, start), code.rfind("}", 0, start)) + 1:start]
    return len(value.split()) == 1 and re.search(r"\bconstexpr\b.*\b[A-Z][A-Z_0-9]*\s*(\[\s*\])?\s*=\s*$", head,
                                                  re.S) is not None


def is_preprocessor_or_help(text, start):
    line_start = text.rfind("\n", 0, start) + 1
    line = text[line_start:start].lstrip()
    if line.startswith("#"):
        return True
    # The declaration or function the literal belongs to: the last name before
    # an '=' or '(' that opened the statement.
    statement_start = start
    while True:
        statement_start = max(text.rfind(";", 0, statement_start), text.rfind("}", 0, statement_start),
                              text.rfind("{\n", 0, statement_start))
        between = [line.strip() for line in text[statement_start + 1:start].split("\n")]
        # A text chosen by #if goes on the statement before it.
        if statement_start <= 0 or not all(not line or line.startswith("#") for line in between) \
                or not any(between):
            break
    head = text[statement_start + 1:start]
    declared = re.search(r"(\w+)\s*(\[\s*\])?\s*=\s*$|(\w+)\s*(\[\s*\])?\s*=\s*[\s\S]*", head)
    if declared and HELP_NAMES.search(declared.group(1) or declared.group(3) or ""):
        return True
    function = function_around(text, start)
    return bool(function and HELP_NAMES.search(function))


def function_around(text, start):
    """The name of the function whose body holds the offset, roughly."""
    depth = 0
    index = start
    while index > 0:
        index -= 1
        if text[index] == "}":
            depth += 1
        elif text[index] == "{":
            if depth == 0:
                head = text[max(0, index - 300):index]
                name = re.search(r"(\w+)\s*\([^()]*\)\s*(const\s*)?(noexcept\s*)?(->\s*[\w:<>]+\s*)?$", head)
                if name and name.group(1) not in ("if", "for", "while", "switch", "catch"):
                    return name.group(1)
            else:
                depth -= 1
    return None


def pieces(value):
    for line in value.split("\n"):
        for piece in CONVERSION.split(line):
            piece = " ".join(piece.split())
            if len(piece) < MIN_PIECE or not re.search(r"[A-Za-z]", piece):
                continue
            # One word with a slash is a path (/dev/null), one joined by
            # underscores a keyword or a column name (SAMPLE_INTERVAL,
            # interval_s), by commas a list of names (trace,byte), one
            # beginning with a dash an option (--ensemble), one in capitals a
            # keyword or unit (INSTRUMENT, SEG00000), a long run of letters
            # and digits a table of characters: names, not messages.
            if " " not in piece and (re.search(r"[/\\]", piece) or re.fullmatch(r"[a-z0-9]{20,}", piece)
                                     or re.fullmatch(r"[A-Za-z0-9]+(_[A-Za-z0-9]+)+", piece)
                                     or re.fullmatch(r"[\w-]+(,[\w-]+)+", piece) or piece.startswith("-")
                                     or re.fullmatch(r"[A-Z0-9]+", piece)):
                continue
            yield piece


def normalized(text):
    text = text.replace("\\|", "|").replace("`", "")
    return " ".join(text.split())


def message_pieces(root):
    """{source file: [(line, piece)]} of every message text in src/."""
    found = {}
    for path in sorted((root / "src").rglob("*")):
        if not path.name.endswith((".cpp", ".h", ".cpp.in", ".h.in")) or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative in SKIPPED_FILES:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        code = masked(text)
        for line, value, start, _ in literals(text):
            if is_named_word(code, start, value):
                continue
            call = innermost_call(code, start)
            if is_preprocessor_or_help(code, start) or is_table_data(code, start) or \
                    (call and NOT_PRINTED_CALLS.match(call)):
                continue
            for piece in pieces(value):
                found.setdefault(relative, []).append((line, piece))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    index_path = root / "docs" / "messages.md"
    index = normalized(index_path.read_text(encoding="utf-8")) if index_path.exists() else ""
    found = message_pieces(root)
    if "--list" in sys.argv:
        for source, items in found.items():
            for line, piece in items:
                print(f"{source}:{line}: {piece}")
        return 0
    missing = {}
    total = 0
    for source, items in found.items():
        seen = set()
        for line, piece in items:
            total += 1
            if piece not in index and piece not in seen:
                seen.add(piece)
                missing.setdefault(source, []).append((line, piece))
    if not missing:
        print(f"docs/messages.md holds all {total} fixed texts of the messages in src/")
        return 0
    count = sum(len(items) for items in missing.values())
    print(f"docs/messages.md lacks {count} fixed texts of messages; add each under its program:")
    for source, items in missing.items():
        print(f"\n{source}")
        for line, piece in items:
            print(f"  line {line}: {piece}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
