// Debug switches and memory accounting.  ZT_DEBUG is read once per process,
// so each case runs in a child process with its own environment, starting
// from fresh library state (the parent may have read the switches).
#include "harness.hh"
#include "ztint.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using zx::test::CaptureChild;

namespace {

struct DebugCase {
  const char* value;  // ZT_DEBUG, or null for unset
  int expected;
  const char* printed;
};

TEST(ZtDebug, ReadsEnvironmentOnce) {
  // Text that is negative or no number leaves the switches at 0, yet a set value is echoed as it
  // was written; the unset case alone prints nothing.
  const DebugCase cases[] = {
      {nullptr, 0, ""},
      {"6", 6, "ZT_DEBUG=6\n"},
      {"-3", 0, "ZT_DEBUG=-3\n"},
      {"banana", 0, "ZT_DEBUG=banana\n"},
      {"512", 512, "ZT_DEBUG=512\n"},
  };
  for (const DebugCase& c : cases) {
    int status = -1;
    std::string out = CaptureChild(
        [&] {
          zt::globals = zt::Globals{};
          if (c.value) setenv("ZT_DEBUG", c.value, 1);
          int first = ZtDebug();
          // No case expects 1, so a second reading of the environment would change the result of
          // the second call.
          setenv("ZT_DEBUG", "1", 1);  // never read again
          return first == c.expected && ZtDebug() == c.expected ? 0 : 1;
        },
        &status);
    EXPECT_EQ(status, 0) << "ZT_DEBUG=" << (c.value ? c.value : "(unset)");
    EXPECT_EQ(out, c.printed);
  }
}

TEST(ZtMem, CountsOnlyUnderDebugBit) {
  int status = -1;
  std::string out = CaptureChild(
      [] {
        zt::globals = zt::Globals{};
        // With no switch set, this pair must leave both the total and the pattern row at zero and
        // print nothing.
        ZtMemAlloc(ZT_MEM_PATTERN, 100);
        ZtMemFree(ZT_MEM_PATTERN, 100);
        return zt::globals.alloc_count == 0 && zt::globals.in_use[ZT_MEM_PATTERN].alloc_count == 0 ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");
}

TEST(ZtMem, CountsCategoriesAndIgnoresStrayOnes) {
  int status = -1;
  CaptureChild(
      [] {
        zt::globals = zt::Globals{};
        setenv("ZT_DEBUG", "512", 1);
        ZtMemAlloc(ZT_MEM_STRING, 10);
        ZtMemAlloc(ZT_MEM_STRING, 20);
        ZtMemFree(ZT_MEM_STRING, 10);
        // The rows run from 0 to 12, so 13 is the first index past the end and -1 lies before the
        // start. Neither may reach a row or the totals, for a free as for an allocation.
        ZtMemAlloc(13, 99);
        ZtMemAlloc(-1, 99);
        ZtMemFree(13, 99);
        const zt::MemRow& r = zt::globals.in_use[ZT_MEM_STRING];
        // Two calls allocate 10 + 20 = 30 bytes and one frees 10; a stray 99 that was counted
        // would show in the totals.
        bool ok = r.alloc_count == 2 && r.alloc_mem == 30 && r.free_count == 1 &&
                  r.free_mem == 10 && zt::globals.alloc_count == 2 &&
                  zt::globals.alloc_mem == 30 && zt::globals.free_count == 1;
        return ok ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

TEST(ZtMem, ReportAfterAMegabyte) {
  // The dashed lines show which call printed what. The first allocation brings the sum to exactly
  // 1048576 and prints just the switch line. The second makes it 1048577, which is over the limit,
  // and its report already counts that byte. The third starts from a sum of zero and stays silent.
  std::string out = CaptureChild([] {
    zt::globals = zt::Globals{};
    setenv("ZT_DEBUG", "512", 1);
    ZtMemAlloc(ZT_MEM_OBJECTSET, 1048576);  // not yet over the threshold
    std::printf("--\n");
    ZtMemAlloc(ZT_MEM_OBJECTSET, 1);
    std::printf("--\n");
    ZtMemAlloc(ZT_MEM_OBJECTSET, 1);  // sums were reset by the report
    return 0;
  });
  // Category names are cut to eight characters and right-aligned, as in "objectse", and the active
  // columns are allocations minus frees.
  const std::string expected =
      "ZT_DEBUG=512\n--\n"
      "Zt Memory Usage:\n"
      "\t   Which       Alloc           Free           Active\n"
      "\t           count   bytes   count   bytes   count   bytes\n"
      "\t charset       0       0       0       0       0       0\n"
      "\tcharnode       0       0       0       0       0       0\n"
      "\t fontset       0       0       0       0       0       0\n"
      "\t fontptr       0       0       0       0       0       0\n"
      "\tobjectse       2 1048577       0       0       2 1048577\n"
      "\tobjectpt       0       0       0       0       0       0\n"
      "\t  matrix       0       0       0       0       0       0\n"
      "\t pattern       0       0       0       0       0       0\n"
      "\t  patelt       0       0       0       0       0       0\n"
      "\t vallist       0       0       0       0       0       0\n"
      "\tsubstate       0       0       0       0       0       0\n"
      "\t  string       0       0       0       0       0       0\n"
      "\tlistbuck       0       0       0       0       0       0\n"
      "\t   Total       2 1048577       0       0       2 1048577\n"
      "--\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
