#!/bin/sh
# The fresh-machine path: tools/install-dependencies.sh reports what it
# cannot install and never fails the build, and `make demo` / `make test` in
# a build where tavinfo and the tests are hidden still build the converter,
# say what was left out with the command that brings it, and make test fails.
# usage: setup_check.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
script="$source_dir/tools/install-dependencies.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() { # FILE TEXT WHAT
  grep -qF -- "$2" "$1" || { fail "$3: no line with '$2' in:"; cat "$1"; }
}

rm -rf "$work"
mkdir -p "$work/fake-bin"
calls="$work/apt-calls.log"
: > "$calls"
# apt-get fails as it does without network; sudo needs no password.
cat > "$work/fake-bin/apt-get" <<FAKE
#!/bin/sh
echo "apt-get \$*" >> "$calls"
exit 100
FAKE
cat > "$work/fake-bin/apt-cache" <<FAKE
#!/bin/sh
exit 0
FAKE
cat > "$work/fake-bin/sudo" <<FAKE
#!/bin/sh
[ "\$1" = -n ] && shift
exec "\$@"
FAKE
chmod +x "$work/fake-bin/"*
fake_path="$work/fake-bin:$PATH"
missing=seg2tav-no-such-package
unset MAKEFLAGS MAKELEVEL MFLAGS SEG2TAV_NO_INSTALL

# Everything present: silent, nothing run.
out="$work/present.out"
PATH=$fake_path SEG2TAV_PACKAGES="dash" "$script" > "$out" 2>&1 || fail "all present: status $?"
[ -s "$out" ] && { fail "all present: the script spoke:"; cat "$out"; }
[ -s "$calls" ] && fail "all present: apt-get was run"

# A failed install: tried once with update and install, then the one line.
out="$work/failed-install.out"
PATH=$fake_path SEG2TAV_PACKAGES="dash $missing" "$script" > "$out" 2>&1 || fail "failed install: status $?"
expect_in "$calls" "update" "failed install"
expect_in "$calls" "install -y --no-install-recommends $missing" "failed install"
expect_in "$out" "apt-get install $missing" "failed install"
[ "$(grep -c 'apt-get install' "$out")" -eq 1 ] || fail "failed install: not exactly one apt-get install line"
grep -q "apt-get install.* dash" "$out" && fail "failed install: an installed package is named"
: > "$calls"

# make demo and make test with nothing to install and tavinfo and the tests
# hidden, as on a machine without pkg-config, cairo and GoogleTest.
build="$work/build"
cmake -S "$source_dir" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/configure.out" 2>&1 ||
  { fail "configure without pkg-config and GoogleTest:"; cat "$work/configure.out"; }

out="$work/demo.out"
PATH=$fake_path SEG2TAV_NO_INSTALL=1 SEG2TAV_PACKAGES="dash $missing" \
  make --no-print-directory -C "$source_dir" demo BUILD="$build" JOBS=2 > "$out" 2>&1 || { fail "make demo: status $?"; cat "$out"; }
expect_in "$out" "To install them: " "make demo, the script's line"
expect_in "$out" "apt-get install $missing" "make demo, the script's line"
[ -x "$build/seg2tav" ] || fail "make demo: no seg2tav"
[ -e "$build/tavinfo" ] && fail "make demo: tavinfo built though hidden"
[ -s "$build/demo/survey.tav" ] || fail "make demo: no survey.tav"
# From the list of what the demo made to the end: the left-out lines close it.
sed -n '/^== The demo made:$/,$p' "$out" > "$work/demo.tail"
expect_in "$work/demo.tail" "demo/survey.tav  (TAV SEG-Y, from seg2tav)" "make demo, last lines"
expect_in "$work/demo.tail" "tavinfo (needs pkg-config libcairo2-dev)" "make demo, last lines"
expect_in "$work/demo.tail" "apt-get install pkg-config libcairo2-dev libgtest-dev" "make demo, last lines"

out="$work/test.out"
if PATH=$fake_path SEG2TAV_NO_INSTALL=1 SEG2TAV_PACKAGES="dash $missing" \
  make --no-print-directory -C "$source_dir" test BUILD="$build" JOBS=2 WINDOWS=no CTEST_ARGS="-R left_out" > "$out" 2>&1; then
  fail "make test passed with tavinfo and the tests left out"
fi
tail -n 6 "$out" > "$work/test.tail"
expect_in "$work/test.tail" "tavinfo (needs pkg-config libcairo2-dev)" "make test, last lines"
expect_in "$work/test.tail" "tests (needs libgtest-dev)" "make test, last lines"
expect_in "$out" "left_out (Failed)" "make test, ctest"
[ -s "$calls" ] && { fail "SEG2TAV_NO_INSTALL=1 ran apt-get:"; cat "$calls"; }

[ "$failures" -eq 0 ] || exit 1
echo "setup check passed"
