#!/bin/sh
# check_needed.sh <shared-library> <allowlist>: every NEEDED entry of the
# library is in the allowlist (one name per line; sanitizer runtimes are
# allowed too, for the sanitized build).
lib=$1 list=$2
bad=0
for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case "$needed" in libasan.so.*|libubsan.so.*) continue ;; esac
  if ! grep -qxF "$needed" "$list"; then
    echo "FAIL: $lib needs $needed, which is not allowed" >&2
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "ok: $lib needs only allowed libraries"
exit $bad
