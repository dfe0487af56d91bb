// Debug flags, memory statistics and the library's allocator.
//
// The flags are one process-wide bit mask read from VYN_DEBUG on first use;
// each bit turns on one group of diagnostics on standard output.  The
// statistics count the library's own records by kind and cost nothing
// unless flag 512 is set; then the table is printed whenever more than a
// megabyte has been allocated (or freed) since the last report.  The
// allocator that tests can make fail and the eviction's random source live
// here too.  The machinery is the project's (support/); the flags, kinds,
// report and state are Vyn's.
#include "vynint.hh"

namespace vyn {

Globals globals;

// Any text that is not a positive number still asks for diagnostics.
int VynDebug() { return globals.ReadDebug("VYN_DEBUG", 1); }

extern "C" VYN_API int VynGetVersion() { return kVersion; }

namespace {

// The kinds' names, indexed by kMem* (the report prints eight characters of
// each).
constexpr const char* kVynMemNames[] = {"VynDraw", "VynFont", "VynFtFile", "VynGlyph"};
static_assert(sizeof kVynMemNames / sizeof kVynMemNames[0] == kMemKinds);

constexpr zx::MemReportFormat kVynMemReport = {"Vyn Memory Usage:", kVynMemNames, false};

}  // namespace

void VynMemAlloc(int kind, int size) {
  if ((VynDebug() & kDbgMemory) && globals.CountAlloc(kind, size)) VynMemReport();
}

void VynMemFree(int kind, int size) {
  if ((VynDebug() & kDbgMemory) && globals.CountFree(kind, size)) VynMemReport();
}

void VynMemReport() { globals.ReportMemory(kVynMemReport); }

void* Malloc(std::size_t size) { return zx::Malloc(globals, size); }

void Free(void* p) { zx::Free(p); }

void TestFailAllocation(long n, bool sticky) { globals.ArmFailure(n, sticky); }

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
