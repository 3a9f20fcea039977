#!/usr/bin/python3
"""The two checkers of the pages find what they are there to find: an example
that drifted, an unmarked block, and the texts of messages (and not help
texts, tables, names or comments) in the sources.

usage: doc_checkers_test.py SOURCE_DIR BUILD_DIR
"""
import pathlib
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_doc_examples  # noqa: E402
import check_messages_index  # noqa: E402

PAGE = """# A page

<!-- run in: build/demo -->
```
$ ls SEG00001.DAT
SEG00001.DAT
$ printf 'one\\ntwo\\nthree four five\\n'; echo "status $?"
one
…
three … five
status 0
$ echo drifted
as shown once
```

```
an output with no command
```

<!-- not run: a reason -->
```
never looked at
```

```sh
true
false
```

```powershell
Get-ChildItem
```
"""

SOURCE = r'''
const char* const USAGE_TEXT =
    "Usage: a help line is not a message\n"
#if defined(_WIN32)
    "See the manual beside the program.\n";
#else
    "See the manual page.\n";
#endif
constexpr Field FIELDS[] = {
    {1, 4, "a field name in a table"},
};
inline constexpr char HEADER_NAME[] = "SEG00000";
void run() {
    console.message("Working through %s: %d records kept so far\n", name, count);
    err << "seg2sgy: " << path << ": the station file has no rows\n";  // "not this comment"
    throw UsageError{"--rev takes 1 or 2"};
    const std::string why = std::format("the interval {} us is not whole", interval);
    char quote = '"'; console.print("a text after a quote character\n");
    static_assert(sizeof(int) == 4, "a compile-time text here");
    open("/dev/null");
}
'''

def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    failures = []

    with tempfile.TemporaryDirectory(prefix="doc-checkers-") as temporary:
        root = pathlib.Path(temporary)
        (root / "src" / "run").mkdir(parents=True)
        (root / "src" / "run" / "run.cpp").write_text(SOURCE)
        found = check_messages_index.message_pieces(root)
        pieces = sorted(piece for _, piece in found.get("src/run/run.cpp", []))
        expected = sorted(["Working through", "seg2sgy:", ": the station file has no rows", "--rev takes 1 or 2",
                           "a text after a quote character", "records kept so far", "the interval",
                           "us is not whole"])
        if pieces != expected:
            failures.append(f"message pieces: {pieces}\n  expected: {expected}")

        if (build / "tools" / "seg2make").exists():
            # A project of its own, so that the real pages' checks never meet the fixture.
            project = root / "project"
            (project / "docs").mkdir(parents=True)
            for name in ["examples", "share", "tools", "man"]:
                (project / name).symlink_to(source / name)
            page = project / "docs" / "doc-checkers-fixture.md"
            page.write_text(PAGE)
            faults, commands = check_doc_examples.check_page(page, project, build)
            summary = [fault.split("\n")[0] for fault in faults]
            expected_faults = [
                "docs/doc-checkers-fixture.md:4: $ echo drifted",
                "docs/doc-checkers-fixture.md:16: a block of output with no '$ ' command; run it or mark it "
                "<!-- not run: REASON -->",
                "docs/doc-checkers-fixture.md:25: false",
                "docs/doc-checkers-fixture.md:30: a ```powershell block cannot run here; mark it "
                "<!-- not run: REASON -->",
            ]
            if summary != expected_faults or commands != 5:
                failures.append("example faults:\n  " + "\n  ".join(summary) + f"\n  ({commands} commands)")
        else:
            print(f"skipped the examples' checker: {build} has no tools/seg2make")

    for failure in failures:
        print(failure)
    if not failures:
        print("the checkers find the drifted example, the unmarked blocks and the texts of messages")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
