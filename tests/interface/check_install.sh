#!/bin/sh
# check_install.sh <cmake> <build-dir> <source-dir> <cc> <libraries> [<cflags>]
#
# Installs the build into a temporary prefix, as a user would, and checks
# what landed there:
#   - every installed file lies below the prefix (the configuration file in
#     its etc/fonts too), and DESTDIR staging keeps every file below DESTDIR;
#   - an existing configuration file is never replaced;
#   - for each library, a small C program naming one of its exported
#     functions builds and runs twice: through pkg-config (PKG_CONFIG_PATH
#     pointing into the prefix) and through find_package in a tiny CMake
#     project;
#   - every installed tool and every library has a manual page, and man
#     renders each page without warnings.
# <libraries> is a ;-separated list; <cflags> go to every compile and link
# (the sanitizer build passes its flags, since the libraries need them).
set -u
cmake=$1 build=$2 src=$3 cc=$4 libs=$(echo "$5" | tr ';' ' ') cflags=${6:-}
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# install_into <below> <prefix> [<destdir>]: installs the build with the
# given prefix (staged into DESTDIR when given) and checks that every file
# it wrote lies below <below>.
install_into() {
  below=$1 pfx=$2 dest=${3:-}
  if ! DESTDIR=$dest "$cmake" --install "$build" --prefix "$pfx" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install --prefix $pfx ${dest:+(DESTDIR=$dest)} failed" >&2
    exit 1
  fi
  grep -E '^-- (Installing|Up-to-date): ' "$tmp/install.log" | sed 's/^-- [A-Za-z-]*: //' >"$tmp/written"
  [ -s "$tmp/written" ] || fail "the install reported no files"
  while read -r f; do
    case $f in "$below"/*) ;; *) fail "installed outside $below: $f" ;; esac
  done <"$tmp/written"
}

# ---- A personal prefix -------------------------------------------------
install_into "$prefix" "$prefix"
[ -f "$prefix/etc/fonts/fonts.conf" ] || fail "no etc/fonts/fonts.conf below the prefix"
[ -e "$prefix/bin/zt-demo" ] && fail "the demo program was installed"

# A configuration someone edited survives a second install.
echo "<!-- edited -->" >"$prefix/etc/fonts/fonts.conf"
install_into "$prefix" "$prefix"
grep -q edited "$prefix/etc/fonts/fonts.conf" || fail "a second install replaced the edited fonts.conf"

# ---- Staging for a system install ---------------------------------------
stage=$tmp/stage
install_into "$stage" /usr "$stage"
[ -f "$stage/etc/fonts/fonts.conf" ] || fail "DESTDIR: no etc/fonts/fonts.conf below DESTDIR (prefix /usr)"

# ---- Programs against the installed libraries ---------------------------
libdir=$prefix/lib
export PKG_CONFIG_PATH="$libdir/pkgconfig"
mkdir -p "$tmp/probe"
cat >"$tmp/probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(zx_install_probe C)
foreach(lib IN LISTS PROBE_LIBS)
  find_package(${lib} 1 CONFIG REQUIRED)
  string(FIND "${${lib}_DIR}" "${PROBE_PREFIX}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${lib} found in ${${lib}_DIR}, outside ${PROBE_PREFIX}")
  endif()
  add_executable(probe-${lib} probe-${lib}.c)
  target_link_libraries(probe-${lib} PRIVATE ${lib}::${lib})
endforeach()
CMAKE
for lib in $libs; do
  symbol=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$src/$lib/exports.txt" | grep -v '^$' | head -n 1)
  # The exported name is looked up by the dynamic loader at start-up.
  cat >"$tmp/probe/probe-$lib.c" <<C
#include <$lib/$lib.h>
#include <stdio.h>
int main(void) {
  printf("$lib: $symbol at %p\n", (void*)&$symbol);
  return 0;
}
C
  pc_prefix=$(pkg-config --variable=prefix "$lib") || fail "pkg-config does not know $lib"
  [ "$(cd "$pc_prefix" 2>/dev/null && pwd -P)" = "$(cd "$prefix" && pwd -P)" ] ||
    fail "$lib.pc points at $pc_prefix, not the prefix it was installed into"
  # shellcheck disable=SC2046,SC2086
  if $cc $cflags -o "$tmp/probe/pc-$lib" "$tmp/probe/probe-$lib.c" $(pkg-config --cflags --libs "$lib") \
      2>"$tmp/cc.log"; then
    LD_LIBRARY_PATH=$libdir "$tmp/probe/pc-$lib" || fail "the pkg-config build against $lib does not run"
  else
    cat "$tmp/cc.log" >&2
    fail "a program does not build against $lib through pkg-config"
  fi
done
if "$cmake" -S "$tmp/probe" -B "$tmp/probe/build" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" \
    -DCMAKE_PREFIX_PATH="$prefix" -DPROBE_PREFIX="$prefix" -DPROBE_LIBS="$(echo $libs | tr ' ' ';')" \
    >"$tmp/cmake.log" 2>&1 && "$cmake" --build "$tmp/probe/build" >>"$tmp/cmake.log" 2>&1; then
  for lib in $libs; do
    LD_LIBRARY_PATH=$libdir "$tmp/probe/build/probe-$lib" || fail "the find_package build against $lib does not run"
  done
else
  cat "$tmp/cmake.log" >&2
  fail "programs do not build against the libraries through find_package"
fi

# ---- Manual pages -------------------------------------------------------
man=$prefix/share/man
for tool in "$prefix"/bin/*; do
  [ -e "$tool" ] || continue
  [ -f "$man/man1/${tool##*/}.1" ] || fail "no manual page for the tool ${tool##*/}"
done
for lib in $libs; do
  [ -f "$man/man3/$lib.3" ] || fail "no manual page for the library $lib"
done
for page in "$man"/man*/*; do
  [ -f "$page" ] || continue
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/man.log" ||
      [ -s "$tmp/man.log" ] || [ ! -s "$tmp/page.txt" ]; then
    cat "$tmp/man.log" >&2
    fail "man does not render ${page#"$man"/} cleanly"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: installed into a temporary prefix, programs build against every library, every page renders"
