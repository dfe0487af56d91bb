// Debug switches: one process-wide bit mask read from ZT_DEBUG on first use.
// Each bit turns on one group of diagnostic output on standard output.
#include "ztint.hh"

#include <cstdio>
#include <cstdlib>

using zt::globals;

extern "C" int ZtDebug(void) {
  if (!globals.debug_read) {
    globals.debug_read = true;
    if (const char* e = std::getenv("ZT_DEBUG")) {
      std::printf("ZT_DEBUG=%s\n", e);
      globals.debug = std::atoi(e);
      if (globals.debug < 0) globals.debug = 0;
    }
  }
  return globals.debug;
}
