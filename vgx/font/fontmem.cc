// fontmem: the font machinery's allocator with its failure injection.
#include "font/fontmem.hh"

#include <cstdlib>

#include "font/fontstate.hh"

namespace vgx::font {

namespace {

bool fontmem_inject_failure() {
  State& s = state;
  if (s.fail_countdown <= 0) return false;
  if (s.fail_countdown == 1) {
    if (!s.fail_sticky) s.fail_countdown = 0;
    return true;
  }
  --s.fail_countdown;
  return false;
}

}  // namespace

void* Malloc(std::size_t size) {
  if (fontmem_inject_failure()) return nullptr;
  return std::malloc(size ? size : 1);
}

void* Realloc(void* p, std::size_t size) {
  if (fontmem_inject_failure()) return nullptr;
  return std::realloc(p, size ? size : 1);
}

void Free(void* p) { std::free(p); }

void TestFailAllocation(long n, bool sticky) {
  state.fail_countdown = n;
  state.fail_sticky = sticky;
}

bool TestFailurePending() { return state.fail_countdown > 0; }

char* StrDup(const char* s) {
  std::size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(Malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

}  // namespace vgx::font
