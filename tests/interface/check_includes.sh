#!/bin/sh
# check_includes.sh <source-root> <allowlist>: every `#include <...>` in the
# project's sources names an allowed header.  Entries before the "[tests]"
# line are allowed everywhere; entries after it only under tests/, bench/ and
# fuzz/.  An entry ending in "/*" allows a whole directory.
root=$1 list=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | awk '
  /^\[tests\]$/ { tests = 1; next }
  /^$/ { next }
  { print > (tests ? "'"$tmp"'/tests" : "'"$tmp"'/all") }'
touch "$tmp/all" "$tmp/tests"
cat "$tmp/all" "$tmp/tests" >"$tmp/both"

allowed() { # allowed <header> <listfile>
  grep -qxF "$1" "$2" && return 0
  dir=$1
  while [ "${dir%/*}" != "$dir" ]; do
    dir=${dir%/*}
    grep -qxF "$dir/*" "$2" && return 0
  done
  return 1
}

bad=0 count=0
cd "$root" || exit 1
for f in $(find support zenolib vyn vgx vgxtk krims mimra jivu include tools tests bench fuzz \
             \( -name '*.c' -o -name '*.cc' -o -name '*.h' -o -name '*.hh' -o -name '*.cpp' \) \
             2>/dev/null | sort); do
  case "$f" in tests/*|bench/*|fuzz/*) l="$tmp/both" ;; *) l="$tmp/all" ;; esac
  for h in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$f"); do
    count=$((count + 1))
    if ! allowed "$h" "$l"; then
      echo "FAIL: $f includes <$h>, which is not allowed" >&2
      bad=1
    fi
  done
done
[ $bad -eq 0 ] && echo "ok: $count system includes, all allowed"
exit $bad
