#!/bin/sh
# check_header.sh <compiler> <std> <include-dir> <header> <order> [cflags...]:
# the header compiles in the given dialect (c99, c11, c++98, c++17 ...) with
# all warnings, pedantic ones included, as errors.  order is "alone", or
# "freetype-first" / "freetype-after" for a unit that also includes
# FreeType's header before or after it, as most programs that draw text do.
# The cflags give the include paths of the libraries the header builds on.
# Programs built with -std=c99 -pedantic include these headers too.
cc=$1 std=$2 inc=$3 header=$4 order=$5
shift 5
case $std in
  c++*) lang=c++ ;;
  *) lang=c ;;
esac
ft='#include <ft2build.h>
#include FT_FREETYPE_H'
case $order in
  alone) unit="#include <$header>" ;;
  freetype-first) unit="$ft
#include <$header>" ;;
  freetype-after) unit="#include <$header>
$ft" ;;
  *) echo "check_header.sh: unknown order $order" >&2; exit 2 ;;
esac
printf '%s\nint zx_header_check;\n' "$unit" |
  "$cc" -std="$std" -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$@" -x "$lang" - || {
  echo "FAIL: $header does not compile ($order) as $std -pedantic-errors" >&2
  exit 1
}
echo "ok: $header compiles ($order) as $std -pedantic-errors"
