#!/bin/sh
# deps.sh [test|demo]: makes sure the Debian packages the build needs (and,
# with "test", those the test suite needs; with "demo", the X server and the
# fonts the demo draws with) are installed.  As root it installs
# what is missing; otherwise it prints the apt-get line to run and fails.
build_pkgs="build-essential cmake pkg-config libx11-dev libxext-dev libxrender-dev libfreetype-dev libexpat1-dev python3 libjpeg-dev zlib1g-dev libpng-dev"
test_pkgs="libgtest-dev libbenchmark-dev xvfb fonts-dejavu-core xfonts-base tex-gyre fonts-texgyre"
pkgs=$build_pkgs
# The font-matching tests tell DejaVu Sans Book from its ExtraLight face;
# the colour-glyph tests draw from a real bitmap-only colour font.
test_pkgs="$test_pkgs fonts-dejavu-extra fonts-noto-color-emoji"
[ "$1" = test ] && pkgs="$pkgs $test_pkgs"
[ "$1" = demo ] && pkgs="$pkgs xvfb fonts-dejavu-core tex-gyre"
# The fixture fonts' regeneration check needs fontTools; the install test
# renders the manual pages with man.
[ "$1" = test ] && pkgs="$pkgs python3-fonttools man-db groff-base"

missing=""
for p in $pkgs; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)
  case "$status" in *" installed") ;; *) missing="$missing $p" ;; esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends $missing || exit 1
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
