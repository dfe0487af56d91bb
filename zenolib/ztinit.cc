// Memory accounting: every module charges the records it allocates and frees
// to one of thirteen categories.  Counting costs nothing unless debug bit 512
// is set; then the table is printed whenever a megabyte has been allocated or
// freed since the last report.  The allocator that tests can make fail lives
// here too, beside the accounting it feeds.
#include "ztint.hh"

#include <cstdio>
#include <cstdlib>

namespace zt {

Globals globals;

static bool ztinit_inject_failure() {
  if (globals.fail_countdown <= 0) return false;
  if (globals.fail_countdown == 1) {
    if (!globals.fail_sticky) globals.fail_countdown = 0;
    return true;
  }
  --globals.fail_countdown;
  return false;
}

void* Malloc(std::size_t size) {
  if (ztinit_inject_failure()) return nullptr;
  return std::malloc(size ? size : 1);
}

void* Realloc(void* p, std::size_t size) {
  if (ztinit_inject_failure()) return nullptr;
  return std::realloc(p, size ? size : 1);
}

void Free(void* p) { std::free(p); }

void TestFailAllocation(long n, bool sticky) {
  globals.fail_countdown = n;
  globals.fail_sticky = sticky;
}

}  // namespace zt

using zt::globals;

extern "C" void ZtMemAlloc(int kind, int size) {
  if (!(ZtDebug() & ZT_DBG_MEMORY) || kind < 0 || kind >= ZT_MEM_NUM) return;
  zt::MemRow& row = globals.in_use[kind];
  row.alloc_count++;
  row.alloc_mem += size;
  globals.alloc_count++;
  globals.alloc_mem += size;
  globals.alloc_notify += size;
  if (globals.alloc_notify > zt::kMemNotice) ZtMemReport();
}

extern "C" void ZtMemFree(int kind, int size) {
  if (!(ZtDebug() & ZT_DBG_MEMORY) || kind < 0 || kind >= ZT_MEM_NUM) return;
  zt::MemRow& row = globals.in_use[kind];
  row.free_count++;
  row.free_mem += size;
  globals.free_count++;
  globals.free_mem += size;
  globals.free_notify += size;
  if (globals.free_notify > zt::kMemNotice) ZtMemReport();
}

extern "C" void ZtMemReport(void) {
  std::printf("Zt Memory Usage:\n");
  std::printf("\t   Which       Alloc           Free           Active\n");
  std::printf("\t           count   bytes   count   bytes   count   bytes\n");
  for (const zt::MemRow& row : globals.in_use)
    std::printf("\t%8.8s%8d%8d%8d%8d%8d%8d\n", row.name, row.alloc_count,
                row.alloc_mem, row.free_count, row.free_mem,
                row.alloc_count - row.free_count,
                row.alloc_mem - row.free_mem);
  std::printf("\t%8.8s%8d%8d%8d%8d%8d%8d\n", "Total", globals.alloc_count,
              globals.alloc_mem, globals.free_count, globals.free_mem,
              globals.alloc_count - globals.free_count,
              globals.alloc_mem - globals.free_mem);
  globals.alloc_notify = 0;
  globals.free_notify = 0;
}
