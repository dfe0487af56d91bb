#!/bin/sh
# deps.sh [test]: makes sure the Debian packages the build needs (and, with
# "test", those the test suite needs) are installed.  As root it installs
# what is missing; otherwise it prints the apt-get line to run and fails.
build_pkgs="build-essential cmake pkg-config libx11-dev libxext-dev libxrender-dev libfreetype-dev libexpat1-dev libpng-dev"
test_pkgs="libgtest-dev libbenchmark-dev xvfb xauth fonts-dejavu-core xfonts-base tex-gyre"
pkgs=$build_pkgs
[ "$1" = test ] && pkgs="$pkgs $test_pkgs"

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
