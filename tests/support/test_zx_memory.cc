// The allocator's failure hook and the memory-accounting table.
#include "harness.hh"
#include "zx_memory.hh"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Which of six allocations fail after arming the hook: "." succeeds, "x"
// fails; and whether a failure is still pending afterwards.
TEST(ZxFailHook, FailsTheNthAllocationOrEveryOneFromIt) {
  struct Case {
    long n;
    bool sticky;
    const char* pattern;
    bool pending_after;
  };
  const Case cases[] = {
      {0, false, "......", false},
      {1, false, "x.....", false},
      {3, false, "..x...", false},
      {3, true, "..xxxx", true},  // a sticky hook stays armed
      {8, false, "......", true},
  };
  for (const Case& c : cases) {
    zx::FailHook hook;
    hook.ArmFailure(c.n, c.sticky);
    EXPECT_EQ(hook.FailurePending(), c.n > 0);
    std::string seen;
    for (int i = 0; i < 6; i++) {
      // Malloc and Realloc count alike.
      void* p = i % 2 ? zx::Realloc(hook, nullptr, 16) : zx::Malloc(hook, 16);
      seen += p ? '.' : 'x';
      zx::Free(p);
    }
    EXPECT_EQ(seen, c.pattern) << "n=" << c.n << " sticky=" << c.sticky;
    EXPECT_EQ(hook.FailurePending(), c.pending_after) << "n=" << c.n;
  }
}

TEST(ZxFailHook, FailedReallocKeepsTheBlockAndZeroSizesGiveBlocks) {
  zx::FailHook hook;
  char* p = static_cast<char*>(zx::Malloc(hook, 4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  hook.ArmFailure(1, false);
  EXPECT_EQ(zx::Realloc(hook, p, 1 << 20), nullptr);
  EXPECT_STREQ(p, "abc");  // still the caller's, unchanged
  p = static_cast<char*>(zx::Realloc(hook, p, 0));
  ASSERT_NE(p, nullptr);
  void* q = zx::Malloc(hook, 0);
  EXPECT_NE(q, nullptr);
  EXPECT_NE(q, p);
  zx::Free(q);
  zx::Free(p);
  zx::Free(nullptr);
}

// ---- Accounting ---------------------------------------------------------------

TEST(ZxMemTable, CountsKindsAndTotalsAndIgnoresStrayKinds) {
  zx::MemTable<3> t;
  EXPECT_FALSE(t.CountAlloc(1, 10));
  EXPECT_FALSE(t.CountAlloc(1, 20));
  EXPECT_FALSE(t.CountFree(1, 10));
  EXPECT_FALSE(t.CountAlloc(2, 5));
  EXPECT_FALSE(t.CountAlloc(3, 99));
  EXPECT_FALSE(t.CountAlloc(-1, 99));
  EXPECT_FALSE(t.CountFree(3, 99));
  EXPECT_EQ(t.in_use[0].alloc_count, 0);
  const zx::MemRow& r = t.in_use[1];
  EXPECT_EQ(r.alloc_count, 2);
  EXPECT_EQ(r.alloc_mem, 30);
  EXPECT_EQ(r.free_count, 1);
  EXPECT_EQ(r.free_mem, 10);
  EXPECT_EQ(t.alloc_count, 3);
  EXPECT_EQ(t.alloc_mem, 35);
  EXPECT_EQ(t.free_count, 1);
  EXPECT_EQ(t.free_mem, 10);
  EXPECT_EQ(t.alloc_notify, 35);
  EXPECT_EQ(t.free_notify, 10);
}

// A report is due past the notice, on allocations and frees separately;
// printing it starts both counts again.
TEST(ZxMemTable, ReportIsDuePastTheNoticeAndPrintsInTheLibrarysFormat) {
  static const char* const names[] = {"first", "longername"};
  const zx::MemReportFormat with_active = {"T Memory Usage:", names, true};
  const zx::MemReportFormat without = {"U Memory Usage:", names, false};
  int status = -1;
  const std::string out = zx::test::CaptureChild(
      [&] {
        zx::MemTable<2> t;
        if (t.CountAlloc(0, zx::kMemNotice - 1) || t.CountAlloc(1, 1)) return 1;  // exactly the notice
        if (t.CountFree(1, zx::kMemNotice)) return 2;
        if (!t.CountAlloc(1, 1)) return 3;
        t.ReportMemory(with_active);
        if (t.alloc_notify != 0 || t.free_notify != 0) return 4;
        if (!t.CountFree(0, zx::kMemNotice + 1)) return 5;
        t.ReportMemory(without);
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "T Memory Usage:\n"
            "\t   Which       Alloc           Free           Active\n"
            "\t           count   bytes   count   bytes   count   bytes\n"
            "\t   first       1 1048575       0       0       1 1048575\n"
            "\tlongerna       2       2       1 1048576       1-1048574\n"
            "\t   Total       3 1048577       1 1048576       2       1\n"
            "U Memory Usage:\n"
            "\t   Which       Alloc           Free\n"
            "\t           count   bytes   count   bytes\n"
            "\t   first       1 1048575       1 1048577\n"
            "\tlongerna       2       2       1 1048576\n"
            "\t   Total       3 1048577       2 2097153\n");
}

// Totals past INT_MAX wrap instead of overflowing (the sanitized build
// traps an overflow), and the bytes since the last report stay due.
TEST(ZxMemTable, LargeTotalsWrapAndTheNoticeStaysDue) {
  zx::MemTable<1> t;
  EXPECT_TRUE(t.CountAlloc(0, INT_MAX));
  EXPECT_TRUE(t.CountAlloc(0, 2));
  EXPECT_EQ(t.alloc_mem, INT_MIN + 1);
  EXPECT_EQ(t.in_use[0].alloc_mem, INT_MIN + 1);
  EXPECT_EQ(t.alloc_notify, INT_MAX);
}

}  // namespace
