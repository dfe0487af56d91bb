#!/bin/sh
# check_header.sh <cc> <include-dir> <header>: the header compiles on its own
# as C11 with all warnings as errors.
cc=$1 inc=$2 header=$3
printf '#include <%s>\nint zx_header_check;\n' "$header" |
  "$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$inc" -x c - || {
  echo "FAIL: $header does not compile alone as C11" >&2
  exit 1
}
echo "ok: $header compiles alone as C11"
