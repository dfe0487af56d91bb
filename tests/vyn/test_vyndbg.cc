// Debug flags, memory statistics, version and byte order: no X server.
#include "vyn_testing.hh"

#include <cstdlib>

using namespace vyn_test;

namespace {

// ---- Debug flags ----------------------------------------------------------

TEST(VynDebugFlags, EnvironmentIsReadOnceAndNonNumbersMeanOne) {
  struct Case {
    const char* value;  // null: unset
    int flags;
    const char* printed;
  };
  // Only a positive number is taken as it stands: 640 gives 640, while abc, 0 and -5 all give 1,
  // and the printed line still shows the text as it was set.
  const Case cases[] = {
      {nullptr, 0, ""},
      {"abc", 1, "VYN_DEBUG=abc\n"},
      {"0", 1, "VYN_DEBUG=0\n"},
      {"-5", 1, "VYN_DEBUG=-5\n"},
      {"640", 640, "VYN_DEBUG=640\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    int status = -1;
    // A child of its own: the flags are read once per process.
    const std::string out = zx::test::CaptureChild(
        [&] {
          if (c.value)
            setenv("VYN_DEBUG", c.value, 1);
          else
            unsetenv("VYN_DEBUG");
          // The first call fixes the flags and prints the line. The second must return the same
          // number although the variable now says 7, and must print nothing, since the expected
          // output holds the line once.
          const int first = VynDebug();
          setenv("VYN_DEBUG", "7", 1);
          return first == c.flags && VynDebug() == c.flags ? 0 : 1;
        },
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, c.printed);
  }
  EXPECT_EQ(VynGetVersion(), 20000);
}

// ---- Memory statistics -------------------------------------------------------

void ResetStatistics() {
  // Tests share these globals, so counts left by an earlier test would show in the rows and in the
  // totals.
  for (MemRow& r : globals.in_use) r.alloc_count = r.alloc_mem = r.free_count = r.free_mem = 0;
  globals.alloc_count = globals.alloc_mem = globals.free_count = globals.free_mem = 0;
  globals.alloc_notify = globals.free_notify = 0;
}

TEST(VynMemStatistics, CountNothingWithoutTheFlag) {
  DebugFlags flags(128);
  ResetStatistics();
  const std::string out = Capture([] {
    // 2000000 bytes are past the notice of 1048576, so with counting on both calls would also
    // print a report.
    VynMemAlloc(kMemFont, 2000000);
    VynMemFree(kMemGlyph, 2000000);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(globals.alloc_count, 0);
  EXPECT_EQ(globals.in_use[kMemFont].alloc_mem, 0);
  EXPECT_EQ(globals.in_use[kMemGlyph].free_count, 0);
}

TEST(VynMemStatistics, ReportFollowsTheFirstAllocationPastTheNotice) {
  DebugFlags flags(512);
  ResetStatistics();
  // Exactly the notice since the last report prints nothing.
  std::string out = Capture([] {
    // 1048000 + 576 = 1048576 is the notice itself, and a report needs more than that. The 20
    // freed bytes go to the free counters and are not taken off the allocated ones.
    VynMemAlloc(kMemFont, 1048000);
    VynMemAlloc(kMemGlyph, 576);
    VynMemFree(kMemGlyph, 20);
  });
  EXPECT_EQ(out, "");
  // One byte more makes 1048577. The report already includes this allocation, as the row with
  // count 1 and 1 byte shows.
  out = Capture([] { VynMemAlloc(kMemFile, 1); });
  EXPECT_EQ(out,
            "Vyn Memory Usage:\n"
            "\t   Which       Alloc           Free\n"
            "\t           count   bytes   count   bytes\n"
            "\t VynDraw       0       0       0       0\n"
            "\t VynFont       1 1048000       0       0\n"
            "\tVynFtFil       1       1       0       0\n"
            "\tVynGlyph       1     576       1      20\n"
            "\t   Total       3 1048577       1      20\n");
  // One report clears both counters, including the 20 freed bytes.
  EXPECT_EQ(globals.alloc_notify, 0);
  EXPECT_EQ(globals.free_notify, 0);
  // The count restarts: the next megabyte is quiet again.
  EXPECT_EQ(Capture([] { VynMemAlloc(kMemDraw, 1048576); }), "");
  // Frees report on their own counter.
  EXPECT_NE(Capture([] { VynMemFree(kMemDraw, 1048577); }), "");
}

// ---- Byte order ------------------------------------------------------------------

TEST(VynSwap, WordsAndThreeByteGroupsAreSwappedInPlace) {
  const int one = 1;
  EXPECT_EQ(VynNativeByteOrder(), *reinterpret_cast<const char*>(&one) ? LSBFirst : MSBFirst);

  CARD32 words[] = {0x11223344u, 0xA0B0C0D0u};
  VynSwapCARD32(words, 2);
  EXPECT_EQ(words[0], 0x44332211u);
  EXPECT_EQ(words[1], 0xD0C0B0A0u);

  CARD16 halves[] = {0x1122, 0xABCD, 0x0102};
  VynSwapCARD16(halves, 2);
  EXPECT_EQ(halves[0], 0x2211);
  EXPECT_EQ(halves[1], 0xCDAB);
  EXPECT_EQ(halves[2], 0x0102);  // beyond n

  // Two rows of 7 bytes: groups 0-2 and 3-5 swap their outer bytes, byte 6
  // stays.
  CARD8 rows[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16};
  // 7 / 3 gives two whole groups a row, and the second row starts at byte 7, so the odd byte is
  // stepped over and not joined to the next row.
  VynSwapCARD24(rows, 7, 2);
  const CARD8 want[] = {2, 1, 0, 5, 4, 3, 6, 12, 11, 10, 15, 14, 13, 16};
  EXPECT_EQ(std::memcmp(rows, want, sizeof want), 0);
}

TEST(VynSwap, ImagesAreSwappedByTheirBitsPerPixel) {
  struct Case {
    int bpp;
    std::vector<unsigned char> want;  // 8 bytes of data after the swap
  };
  // Four bytes a row hold one 32-bit word, one 24-bit group with a byte left over, or two 16-bit
  // halves; at 8 and 1 bits there is nothing to swap.
  const Case cases[] = {
      {32, {3, 2, 1, 0, 7, 6, 5, 4}},
      {24, {2, 1, 0, 3, 6, 5, 4, 7}},  // bytes per line 4: one group per row
      {16, {1, 0, 3, 2, 5, 4, 7, 6}},
      {8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {1, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    unsigned char data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    XImage image{};
    image.data = reinterpret_cast<char*>(data);
    image.bits_per_pixel = c.bpp;
    image.bytes_per_line = 4;
    image.height = 2;
    VynSwapImage(&image);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 8), c.want);
  }
}

}  // namespace
