#!/bin/sh
# check_exports.sh <shared-library> <exports.txt>: the library's dynamic
# symbol table defines exactly the names listed (one per line, # comments).
lib=$1 list=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '{print $NF}' |
  grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' |
  grep -vE '^(__asan|__ubsan|__sanitizer|__lsan|__odr_asan)' | sort -u >"$tmp/actual"
sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$' | sort -u >"$tmp/expected"
if ! cmp -s "$tmp/actual" "$tmp/expected"; then
  echo "FAIL: exported names of $lib differ from $list" >&2
  echo "exported but not listed:" >&2; comm -23 "$tmp/actual" "$tmp/expected" | sed 's/^/  /' >&2
  echo "listed but not exported:" >&2; comm -13 "$tmp/actual" "$tmp/expected" | sed 's/^/  /' >&2
  exit 1
fi
echo "ok: $(wc -l <"$tmp/actual") exported names of $lib match $list"
