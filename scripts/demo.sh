#!/bin/sh
# demo.sh: builds the libraries and tools and shows what they do on this
# machine.
set -u
cd "$(dirname "$0")/.." || exit 1
sh scripts/deps.sh || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >build.log 2>&1 ||
  { tail -50 build.log; exit 1; }
echo "== zt-demo"
./build/tools/zt-demo
