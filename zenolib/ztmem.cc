// Memory accounting: every module charges the records it allocates and frees
// to one of thirteen categories.  Counting costs nothing unless debug bit 512
// is set; then the table is printed whenever a megabyte has been allocated or
// freed since the last report.  The allocator that tests can make fail lives
// here too, beside the accounting it feeds.  The machinery of both is the
// project's (support/zx_memory); the categories, the report and the state
// are zenolib's.
#include "ztint.hh"

namespace zt {
namespace {

// The categories' names, indexed by ZT_MEM_* (the report prints eight
// characters of each).
constexpr const char* kZtMemNames[] = {
    "charset", "charnode", "fontset", "fontptr", "objectset", "objectptr", "matrix",
    "pattern", "patelt",   "vallist", "substate", "string",   "listbuck",
};
static_assert(sizeof kZtMemNames / sizeof kZtMemNames[0] == ZT_MEM_NUM);

constexpr zx::MemReportFormat kZtMemReport = {"Zt Memory Usage:", kZtMemNames, true};

}  // namespace

void* Malloc(std::size_t size) { return zx::Malloc(globals, size); }

void* Realloc(void* p, std::size_t size) { return zx::Realloc(globals, p, size); }

void Free(void* p) { zx::Free(p); }

void TestFailAllocation(long n, bool sticky) { globals.ArmFailure(n, sticky); }

}  // namespace zt

using zt::globals;

extern "C" void ZtMemAlloc(int kind, int size) {
  if ((ZtDebug() & ZT_DBG_MEMORY) && globals.CountAlloc(kind, size)) ZtMemReport();
}

extern "C" void ZtMemFree(int kind, int size) {
  if ((ZtDebug() & ZT_DBG_MEMORY) && globals.CountFree(kind, size)) ZtMemReport();
}

extern "C" void ZtMemReport(void) { globals.ReportMemory(zt::kZtMemReport); }
