#!/bin/sh
# check_soname.sh <shared-library> <soname>: the library carries that SONAME.
lib=$1 want=$2
got=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$got" = "$want" ] || { echo "FAIL: SONAME of $lib is '$got', not '$want'" >&2; exit 1; }
echo "ok: $lib has SONAME $got"
