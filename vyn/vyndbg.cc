// Debug flags, memory statistics and the library's allocator.
//
// The flags are one process-wide bit mask read from VYN_DEBUG on first use;
// each bit turns on one group of diagnostics on standard output.  The
// statistics count the library's own records by kind and cost nothing
// unless flag 512 is set; then the table is printed whenever more than a
// megabyte has been allocated (or freed) since the last report.  The
// allocator that tests can make fail and the eviction's random source live
// here too.
#include "vynint.hh"

#include <cstdio>
#include <cstdlib>

namespace vyn {

Globals globals;

int VynDebug() {
  if (!globals.debug_read) {
    globals.debug_read = true;
    if (const char* e = std::getenv("VYN_DEBUG")) {
      std::printf("VYN_DEBUG=%s\n", e);
      // Any text that is not a positive number still asks for diagnostics.
      globals.debug = std::atoi(e);
      if (globals.debug <= 0) globals.debug = 1;
    }
  }
  return globals.debug;
}

extern "C" VYN_API int VynGetVersion() { return kVersion; }

// One side of the statistics: the kind's count and bytes, the totals, and
// the bytes since the last report, which prints past the notice.
static void vyndbg_count(int kind, int size, int MemRow::*count, int MemRow::*mem, int* total_count,
                         int* total_mem, int* notify) {
  if (!(VynDebug() & kDbgMemory) || kind < 0 || kind >= kMemKinds) return;
  MemRow& row = globals.in_use[kind];
  row.*count += 1;
  row.*mem += size;
  *total_count += 1;
  *total_mem += size;
  *notify += size;
  if (*notify > kMemNotice) VynMemReport();
}

void VynMemAlloc(int kind, int size) {
  vyndbg_count(kind, size, &MemRow::alloc_count, &MemRow::alloc_mem, &globals.alloc_count, &globals.alloc_mem,
               &globals.alloc_notify);
}

void VynMemFree(int kind, int size) {
  vyndbg_count(kind, size, &MemRow::free_count, &MemRow::free_mem, &globals.free_count, &globals.free_mem,
               &globals.free_notify);
}

void VynMemReport() {
  std::printf("Vyn Memory Usage:\n");
  std::printf("\t   Which       Alloc           Free\n");
  std::printf("\t           count   bytes   count   bytes\n");
  for (const MemRow& row : globals.in_use)
    std::printf("\t%8.8s%8d%8d%8d%8d\n", row.name, row.alloc_count, row.alloc_mem, row.free_count,
                row.free_mem);
  std::printf("\t%8.8s%8d%8d%8d%8d\n", "Total", globals.alloc_count, globals.alloc_mem,
              globals.free_count, globals.free_mem);
  globals.alloc_notify = 0;
  globals.free_notify = 0;
}

static bool vyndbg_inject_failure() {
  if (globals.fail_countdown <= 0) return false;
  if (globals.fail_countdown == 1) {
    if (!globals.fail_sticky) globals.fail_countdown = 0;
    return true;
  }
  --globals.fail_countdown;
  return false;
}

void* Malloc(std::size_t size) {
  if (vyndbg_inject_failure()) return nullptr;
  return std::malloc(size ? size : 1);
}

void Free(void* p) { std::free(p); }

void TestFailAllocation(long n, bool sticky) {
  globals.fail_countdown = n;
  globals.fail_sticky = sticky;
}

// xorshift32: spreads choices well enough for eviction, and never reaches
// the zero state from a non-zero seed.
unsigned Random() {
  uint32_t x = globals.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  globals.random_state = x;
  return x;
}

void SeedRandom(unsigned seed) { globals.random_state = seed ? seed : 0x2545F491u; }

}  // namespace vyn
