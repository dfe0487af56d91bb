#!/bin/sh
# demo.sh: builds the libraries and tools, then asks zenolib what this
# machine's fonts are and which of them it gives for a few requests.
set -u
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh || exit 1
# Only the library and the two tools the demo runs are built.
echo "== building zenolib, zt-list and zt-match into build/ (log in build.log) ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target zt-list zt-match >build.log 2>&1 ||
  { tail -50 build.log; exit 1; }

# The configuration the project ships, read from the source tree: nothing
# needs installing.
ZENOTYPE_FILE=$PWD/zenolib/fonts.conf
export ZENOTYPE_FILE
# zenolib keeps what it learnt of the fonts in a per-user cache file in
# HOME.  The demo uses a temporary HOME, removed at the end, so that it never
# writes into your home directory; run it with ZT_DEMO_HOME=$HOME to keep the
# cache there instead (later programs then start faster).
if [ -n "${ZT_DEMO_HOME:-}" ]; then
  HOME=$ZT_DEMO_HOME
else
  HOME=$(mktemp -d) || exit 1
  trap 'rm -rf "$HOME"' EXIT
fi
export HOME
tools=build/tools

echo "== zt-list : family    (the families installed)"
"$tools/zt-list" : family || exit 1
echo
echo "== zt-list 'DejaVu Sans' family style file    (the styles of one family)"
"$tools/zt-list" 'DejaVu Sans' family style file || exit 1
echo
echo "== zt-match <request>    (the font a program asking for it gets)"
for request in Sans-12 Serif:bold Mono-10 Times Helvetica:italic :lang=cyrillic; do
  answer=$("$tools/zt-match" "$request") || exit 1
  printf '  %-18s %s\n' "$request" "$answer"
done
echo
echo "== zt-match -s Mono    (fonts in order of closeness, each adding characters)"
"$tools/zt-match" -s Mono | head -8
