#!/bin/sh
# run_case.sh <vgx-run> <case.ps>: runs one case of the language suite and
# compares what it prints with <case>.out (and <case>.err, when present,
# with what it reports on standard error).
run=$1 ps=$2
base=${ps%.ps}
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
"$run" "$ps" >"$tmp/out" 2>"$tmp/err"
status=$?
fail=0
if ! cmp -s "$base.out" "$tmp/out"; then
  echo "FAIL: output differs from $base.out" >&2
  diff -u "$base.out" "$tmp/out" >&2
  fail=1
fi
if [ -f "$base.err" ]; then
  if ! cmp -s "$base.err" "$tmp/err"; then
    echo "FAIL: errors differ from $base.err" >&2
    diff -u "$base.err" "$tmp/err" >&2
    fail=1
  fi
  [ $status -eq 1 ] || { echo "FAIL: exit status $status, expected 1" >&2; fail=1; }
else
  if [ $status -ne 0 ]; then
    echo "FAIL: exit status $status" >&2
    cat "$tmp/err" >&2
    fail=1
  fi
fi
exit $fail
