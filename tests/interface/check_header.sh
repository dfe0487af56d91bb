#!/bin/sh
# check_header.sh <compiler> <std> <include-dir> <header>: the header compiles
# on its own in the given dialect (c99, c11, c++17 ...) with all warnings,
# pedantic ones included, as errors.  Programs built with -std=c99 -pedantic
# include these headers too.
cc=$1 std=$2 inc=$3 header=$4
case $std in
  c++*) lang=c++ ;;
  *) lang=c ;;
esac
printf '#include <%s>\nint zx_header_check;\n' "$header" |
  "$cc" -std="$std" -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I"$inc" -x "$lang" - || {
  echo "FAIL: $header does not compile alone as $std -pedantic-errors" >&2
  exit 1
}
echo "ok: $header compiles alone as $std -pedantic-errors"
