#!/bin/sh
# run-tests.sh: builds everything and runs the whole test suite twice, once
# plain (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/).  Fails if either run fails.
set -u
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh test || exit 1
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() { # run_suite <build-dir> <cmake options...>
  dir=$1; shift
  echo "==== $dir: configure and build"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" || return 1
  echo "==== $dir: tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

mkdir -p build build-asan
status=0
run_suite build || status=1
run_suite build-asan -DZX_SANITIZE=ON -DZX_BUILD_BENCHMARKS=OFF || status=1
[ $status -eq 0 ] && echo "==== all tests passed (plain and sanitized)" || echo "==== some tests FAILED"
exit $status
