#!/bin/sh
# Runs a test-driver program against its stand-in sibling library and compares the whole standard
# output byte for byte (the program prints no timing), then checks that the loader refuses to
# start a copy of the program whose sibling library, or whose imported function, is missing.
#
# Usage: driver_test.sh PROGRAM FUNCTION HOLLOW_LIBRARY
#   FUNCTION        the version query the program imports (ZVAdataTest, ZVApricingTest)
#   HOLLOW_LIBRARY  a library with the sibling's file name that lacks FUNCTION
set -u
program=$1
function=$2
hollow_library=$3
library_name=$(basename "$hollow_library")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# The output for a query result and six cells: expected_output RES C1 C2 C3 C4 C5 C6
expected_output() {
  printf '\n---------- Testing ZVA Asset Management for C++ ----------\n'
  printf '\n---------- Testing function %s ----------\n' "$function"
  printf 'res=%s\nProductId=%s\nMajorVersion=%s\nMinorVersion=%s\n' "$1" "$2" "$3" "$4"
  printf 'build_number=%s\nmagicnumber1=%s\nmagicnumber2=%s\n' "$5" "$6" "$7"
  printf '\n---------------------------------------------\n'
}

# Cases: name | what the stand-in returns and writes | the seven values expected in the output.
# 40896 = 0x9FC0: the default control register 0x1F80 with flush-to-zero (0x8000) and
# denormals-are-zero (0x0040) set, which the query must already see.
cases='worked example|0 10 4 1 -1 7 8|0 10 4 1 -1 7 8
negative result|-3 10 4 1 -1 7 8|-3 10 4 1 -1 7 8
32-bit extremes|-2147483648 2147483647 0 -2147483648 2147483647 -1 0|-2147483648 2147483647 0 -2147483648 2147483647 -1 0
floating-point mode seen by the query|0 mxcsr 4 1 0 0 0|0 40896 4 1 0 0 0'

while IFS='|' read -r name setting values; do
  # shellcheck disable=SC2086 # the values are split into the seven fields on purpose
  expected_output $values >"$work/expected"
  ZVA_STANDIN_QUERY="$setting" "$program" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$name: exit code $rc"
  elif [ -s "$work/err" ]; then
    fail "$name: wrote to standard error:" && cat "$work/err"
  elif ! cmp -s "$work/expected" "$work/out"; then
    fail "$name: output differs (expected, then actual):"
    od -c "$work/expected"
    od -c "$work/out"
  else
    pass
  fi
done <<CASES
$cases
CASES

# refused NAME FOLDER TEXT: a copy of the program in FOLDER must not start, and the loader's
# message must name TEXT. Standard output is unbuffered, so that the banners of a program that
# did start (and failed only at the call) would show; the sanitizer runtime then tolerates the
# preloaded buffering library.
refused() {
  cp "$program" "$2/"
  env -u LD_LIBRARY_PATH ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    stdbuf -o0 "$2/$(basename "$program")" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  if [ "$rc" -eq 0 ]; then
    fail "$1: the program started"
  elif [ -s "$work/out" ]; then
    fail "$1: the program wrote to standard output" && cat "$work/out"
  elif ! grep -q "$3" "$work/err"; then
    fail "$1: the loader's message does not name $3:" && cat "$work/err"
  else
    pass
  fi
}

mkdir "$work/alone" "$work/hollow"
refused "sibling library missing" "$work/alone" "$library_name"
cp "$hollow_library" "$work/hollow/"
refused "imported function missing" "$work/hollow" "$function"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
