#!/bin/sh
# demo.sh: builds the libraries and tools, asks zenolib what this machine's
# fonts are and which of them it gives for a few requests, then draws on a
# private X server of its own: a specimen sheet of text through vyn and EPS
# files through vgx and the toolkit, written as PNG files into demo-out/.
set -u
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh demo || exit 1
# Only the libraries and the tools the demo runs are built.
echo "== building the libraries and the tools the demo runs into build/ (log in build.log) ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target zt-list zt-match vyn-demo vgx-run vgx-render vgxtk-preview >build.log 2>&1 ||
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
echo

out=$PWD/demo-out
mkdir -p "$out" || exit 1
# vgx paints a PNG file in memory: no display at all.
echo "== vgx-render -r 144 -o demo-out/tiger.png tests/vgxtk/eps/tiger.eps    (vgx painting an EPS file, no X server)"
env -u DISPLAY "$tools/vgx-render" -r 144 -o "$out/tiger.png" tests/vgxtk/eps/tiger.eps || exit 1
echo

# The rest runs on a private Xvfb that picks a free display number and is
# stopped at the end; your own display is never used.
numfile=$(mktemp) || exit 1
Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 >"$numfile" 2>"$out/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$numfile"; [ -n "${ZT_DEMO_HOME:-}" ] || rm -rf "$HOME"' EXIT
n=0
while [ ! -s "$numfile" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
[ -s "$numfile" ] || { echo "demo: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
DISPLAY=:$(head -1 "$numfile")
export DISPLAY

echo "== vgx-run    (the PostScript interpreter on its own: 3 4 add =)"
echo '3 4 add =' | "$tools/vgx-run" || exit 1
echo
echo "== vyn-demo -o demo-out/vyn-demo.png    (text drawn through vyn, fonts found through zenolib)"
"$tools/vyn-demo" -o "$out/vyn-demo.png" || exit 1
echo
echo "== vgxtk-preview -o demo-out/golfer.png tests/vgxtk/eps/golfer.eps    (the toolkit's EPS preview)"
"$tools/vgxtk-preview" -o "$out/golfer.png" tests/vgxtk/eps/golfer.eps || exit 1
echo
echo "The pictures are in $out: vyn-demo.png, tiger.png, golfer.png."
