// The allocator that tests can make fail, and the memory-accounting table.
//
// Every library of the project allocates through an allocator of its own
// (zt::Malloc, vyn::Malloc, vgx::font::Malloc ...) so that a test can make
// the n-th allocation fail, or every allocation from the n-th on, and check
// that each caller reports the failure and leaves its objects as they were.
// Those allocators are one-line wrappers over the functions below, each
// handing in the failure hook kept in its library's globals.
//
// The accounting table counts, per category, the records allocated and
// freed with their bytes, and the totals over all categories; a report is
// due once more than kMemNotice bytes were allocated (or freed) since the
// last one.  The library decides whether to count at all (a debug switch),
// names the categories and says how its report looks.
//
// Nothing here locks: the libraries start no threads, and their state is
// used from one thread at a time like the rest of their globals.  The
// records are plain values, so a library's globals stay copyable (tests
// save and restore them).  Counts wrap around instead of overflowing.
#ifndef ZX_SUPPORT_ZX_MEMORY_HH
#define ZX_SUPPORT_ZX_MEMORY_HH

#include <cstddef>
#include <cstdlib>

namespace zx {

// ---- Allocation with a failure hook ---------------------------------------

// The failure hook of one library's allocator.  0 in fail_countdown turns
// injection off; n > 0 makes the n-th allocation from now fail, and with
// fail_sticky every one after it too.
struct FailHook {
  long fail_countdown = 0;
  bool fail_sticky = false;

  // Test support: arms the hook (n >= 1) or disarms it (n = 0).
  void ArmFailure(long n, bool sticky) {
    fail_countdown = n;
    fail_sticky = sticky;
  }
  // True while an armed failure has not fired yet, and, once a sticky one
  // has, until the hook is disarmed.
  bool FailurePending() const { return fail_countdown > 0; }
  // Counts one allocation: true when it is the one that must fail.  The
  // hook fires on the allocation that brings the countdown to 1; a sticky
  // hook stays at 1, so every later allocation fails too.
  bool FailureFires() {
    if (fail_countdown <= 0) return false;
    if (fail_countdown == 1) {
      if (!fail_sticky) fail_countdown = 0;
      return true;
    }
    --fail_countdown;
    return false;
  }
};

// The allocator is inline: each library's wrapper compiles to the hook's
// test and the C library's call, as before it was shared.

// Caller owns the result (Free); null when hook fires or memory runs out.
// A size of 0 still gives a distinct block.  Never throws.
inline void* Malloc(FailHook& hook, std::size_t size) {
  if (hook.FailureFires()) return nullptr;
  return std::malloc(size ? size : 1);
}
// Resizes p (null: allocates) as realloc does; null, with p untouched, when
// hook fires or memory runs out.
inline void* Realloc(FailHook& hook, void* p, std::size_t size) {
  if (hook.FailureFires()) return nullptr;
  return std::realloc(p, size ? size : 1);
}
// Releases a block of Malloc or Realloc; null is ignored.
inline void Free(void* p) { std::free(p); }

// ---- Memory accounting ------------------------------------------------------

// Bytes allocated (or freed) since the last report that make the next one
// due.
inline constexpr int kMemNotice = 1048576;

// One category of the table.
struct MemRow {
  int alloc_count = 0;
  int alloc_mem = 0;
  int free_count = 0;
  int free_mem = 0;
};

// The totals over all categories, and the bytes since the last report.
struct MemTotals {
  int alloc_count = 0, alloc_mem = 0, free_count = 0, free_mem = 0;
  int alloc_notify = 0, free_notify = 0;
};

// How a library prints its table: the first line, the name of each
// category (printed in eight columns), and whether the Active columns
// (allocated less freed) follow the Alloc and Free ones.
struct MemReportFormat {
  const char* title;
  const char* const* names;
  bool active;
};

// Charges size bytes to row and the totals, as allocated (or freed):
// true when the bytes since the last report passed kMemNotice.
bool MemCount(MemRow& row, MemTotals& totals, int size, bool freed);
// Prints the table on standard output in format and starts the bytes since
// the last report again.
void MemPrint(const MemRow* rows, int count, MemTotals& totals, const MemReportFormat& format);

// A table of Kinds categories.  Kinds outside the table are not counted.
template <int Kinds>
struct MemTable : MemTotals {
  MemRow in_use[Kinds] = {};

  // Charges an allocation (a release) of size bytes to kind: true when a
  // report is due.
  bool CountAlloc(int kind, int size) { return kind >= 0 && kind < Kinds && MemCount(in_use[kind], *this, size, false); }
  bool CountFree(int kind, int size) { return kind >= 0 && kind < Kinds && MemCount(in_use[kind], *this, size, true); }
  // format names Kinds categories.
  void ReportMemory(const MemReportFormat& format) { MemPrint(in_use, Kinds, *this, format); }
};

}  // namespace zx

#endif  // ZX_SUPPORT_ZX_MEMORY_HH
