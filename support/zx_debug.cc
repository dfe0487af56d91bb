// The debug-switch reader.  See zx_debug.hh.
#include "zx_debug.hh"

#include <cstdio>
#include <cstdlib>

namespace zx {

// The number is read as atoi reads it (leading blanks, a sign, digits up to
// the first other character), without atoi's undefined result for numbers
// out of range.
int DebugBits::ReadDebug(const char* name, int not_positive) {
  if (!debug_read) {
    debug_read = true;
    if (const char* e = std::getenv(name)) {
      std::printf("%s=%s\n", name, e);
      debug = static_cast<int>(std::strtol(e, nullptr, 10));
      if (debug <= 0) debug = not_positive;
    }
  }
  return debug;
}

}  // namespace zx
