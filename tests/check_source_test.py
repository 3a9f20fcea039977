#!/usr/bin/env python3
"""tools/check_source.py on a small made tree: each rule's breach is found
at its line, and the forms it must let pass pass."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "tools", "check_source.py")


def function(name, lines):
    body = "".join(f"    int v{i} = {i};\n" for i in range(lines - 2))
    return f"int {name}() {{\n{body}}}\n"


FILES = {
    "src/seg2sgy/long.cpp": "namespace seg2sgy {\n" + function("longest", 120) + function("tooLong", 121) + "}\n",
    "src/seg2sgy/bytes.cpp": (
        "void f(unsigned char* h) {\n"
        "    segy::store(h, segy::trace_field::OFFSET, 5);\n"       # named: fine
        "    put(17, 4, 1);\n"                                      # a byte number
        "    segy::store(h, segy::segyFieldAt(37), 1);\n"           # a field made from bytes
        "    h[3501 - 3201] = 2;\n"                                 # binary header arithmetic
        "    // store(h, 17, 1) in a comment is no call\n"
        "}\n"),
    "src/segy/fields.cpp": "void g(unsigned char* h) { store(h, 17, 1); }\n",  # the room's own
    "src/seg2/reader.cpp": '#include "seg2/block_heads.h"\n#include "run/program.h"\n#include <vector>\n',
    "src/tavinfo/files.cpp": '#include "segy/segy_fields.h"\n#include <unistd.h>\n',
    "src/platform/posix.cpp": "#include <unistd.h>\n#include <sys/stat.h>\n",
}
LINK_TXT = {
    "build/src/seg2sgy/CMakeFiles/seg2sgy.dir/link.txt": "c++ main.o -o seg2sgy libseg2sgy_lib.a\n",
    "build/src/tavinfo/CMakeFiles/tavinfo.dir/link.txt": "c++ main.o -o tavinfo ../../libseg2tav_core.a\n",
}
EXPECTED = [
    "src/seg2/reader.cpp:2: src/seg2 may not include src/run",
    "src/seg2sgy/bytes.cpp:3: a SEG-Y byte number handed to a load or store: name the field from src/segy/segy_fields.h",
    "src/seg2sgy/bytes.cpp:4: a SEG-Y byte number handed to a load or store: name the field from src/segy/segy_fields.h",
    "src/seg2sgy/bytes.cpp:5: a SEG-Y byte number handed to a load or store: name the field from src/segy/segy_fields.h",
    "src/seg2sgy/long.cpp:122: tooLong is 121 lines (at most 120)",
    "src/tavinfo/files.cpp:2: a system header outside src/platform: ask the platform room",
    "{build}/src/tavinfo/CMakeFiles/tavinfo.dir/link.txt: tavinfo links seg2tav_core, the converter's dialogue and run",
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for path, text in {**FILES, **LINK_TXT}.items():
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            with open(os.path.join(work, path), "w", encoding="utf-8") as f:
                f.write(text)
        build = os.path.join(work, "build")
        done = subprocess.run([sys.executable, CHECKER, os.path.join(work, "src"), build],
                              capture_output=True, text=True)
        got = sorted(done.stdout.splitlines())
        want = sorted(line.replace("{build}", build) for line in EXPECTED)
        if done.returncode != 1 or got != want:
            failures += 1
            print(f"made tree: status {done.returncode} (want 1)")
            for line in sorted(set(want) - set(got)):
                print(f"  missed: {line}")
            for line in sorted(set(got) - set(want)):
                print(f"  wrongly found: {line}")
        clean = {p: t for p, t in FILES.items() if p in ("src/segy/fields.cpp", "src/platform/posix.cpp")}
        with tempfile.TemporaryDirectory() as other:
            for path, text in clean.items():
                os.makedirs(os.path.dirname(os.path.join(other, path)), exist_ok=True)
                with open(os.path.join(other, path), "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, CHECKER, os.path.join(other, "src")], capture_output=True, text=True)
            if done.returncode != 0 or done.stdout:
                failures += 1
                print(f"clean tree: status {done.returncode}, said: {done.stdout}")
    print("check_source: " + ("checker failed" if failures else "every rule found where it should be, and only there"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
