// fontmem: the font machinery's allocator with its failure injection, over
// the project's allocator (support/zx_memory) with a hook of its own.
#include "font/fontmem.hh"

#include "font/fontstate.hh"

namespace vgx::font {

void* Malloc(std::size_t size) { return zx::Malloc(state.alloc_failure, size); }

void* Realloc(void* p, std::size_t size) { return zx::Realloc(state.alloc_failure, p, size); }

void Free(void* p) { zx::Free(p); }

void TestFailAllocation(long n, bool sticky) { state.alloc_failure.ArmFailure(n, sticky); }

bool TestFailurePending() { return state.alloc_failure.FailurePending(); }

char* StrDup(const char* s) {
  std::size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(Malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

}  // namespace vgx::font
