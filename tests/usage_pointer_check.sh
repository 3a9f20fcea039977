#!/bin/sh
# Every program ends a usage error the same way: one line on standard error,
# "PROGRAM: what was wrong; try 'PROGRAM --help'", nothing on standard
# output, status 2. Each program is given an unknown option and a mistake of
# its own command line.
#   tests/usage_pointer_check.sh BUILD_DIRECTORY
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/seg2tav-usage-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# check PROGRAM EXPECTED_LINE ARGUMENT...
check() {
  program=$1 expected=$2
  shift 2
  if [ ! -x "$build/$program" ]; then
    echo "FAIL: $build/$program was not built"
    failures=$((failures + 1))
    return
  fi
  status=0
  (cd "$work" && "$build/$program" "$@") < /dev/null > "$work/out" 2> "$work/err" || status=$?
  printf '%s\n' "$expected" > "$work/expected"
  if [ "$status" -ne 2 ] || [ -s "$work/out" ] || ! cmp -s "$work/err" "$work/expected"; then
    echo "FAIL: $program $*: status $status, standard error:"
    cat "$work/err"
    echo "expected:"
    cat "$work/expected"
    failures=$((failures + 1))
  fi
}

check seg2tav "seg2tav: unknown option --bogus; try 'seg2tav --help'" --bogus
check seg2tav "seg2tav: --ssn: a value is needed; try 'seg2tav --help'" --ssn
check tavinfo "tavinfo: unknown option '--bogus'; try 'tavinfo --help'" --bogus
check tavinfo "tavinfo: no FILE given; try 'tavinfo --help'"
check tav2segy "tav2segy: unknown option '--bogus'; try 'tav2segy --help'" --bogus
check tav2segy "tav2segy: no IN and OUT given; try 'tav2segy --help'"
check seg2sgy "seg2sgy: unknown option '--bogus'; try 'seg2sgy --help'" --bogus
check seg2sgy "seg2sgy: no FILE given; try 'seg2sgy --help'"

[ "$failures" -eq 0 ] || exit 1
echo "Every program's usage error points to its --help"
