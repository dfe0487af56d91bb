// Latin-1 copies, bounded copies, comparison and the bounded formatter.
// Bounded writes go into heap buffers of exactly the size given, so the
// sanitizer build catches a single byte written past it.
#include "harness.hh"

#include <gtest/gtest.h>

#include <jivu/jivu.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The folding boundaries: each range's ends, the bytes just outside, and
// the Latin-1 bytes that look like letters but have no case partner.
struct FoldCase {
  unsigned char in, lower, upper;
};
constexpr FoldCase kFoldCases[] = {
    {'@', '@', '@'},    {'A', 'a', 'A'},    {'Z', 'z', 'Z'},    {'[', '[', '['},
    {'`', '`', '`'},    {'a', 'a', 'A'},    {'z', 'z', 'Z'},    {'{', '{', '{'},
    {0xB5, 0xB5, 0xB5}, {0xBF, 0xBF, 0xBF}, {0xC0, 0xE0, 0xC0}, {0xC4, 0xE4, 0xC4},
    {0xD6, 0xF6, 0xD6}, {0xD7, 0xD7, 0xD7}, {0xD8, 0xF8, 0xD8}, {0xDE, 0xFE, 0xDE},
    {0xDF, 0xDF, 0xDF}, {0xE0, 0xE0, 0xC0}, {0xF6, 0xF6, 0xD6}, {0xF7, 0xF7, 0xF7},
    {0xF8, 0xF8, 0xD8}, {0xFE, 0xFE, 0xDE}, {0xFF, 0xFF, 0xFF},
};

TEST(JivLatin1, CopyFoldsEachByteByTheLatin1Ranges) {
  for (const FoldCase& c : kFoldCases) {
    const char src[] = {static_cast<char>(c.in), 'x', '\0'};
    char lo[3], up[3];
    JivCopyISOLatin1Lowered(lo, src);
    JivCopyISOLatin1Uppered(up, src);
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.in));
    EXPECT_EQ(static_cast<unsigned char>(lo[0]), c.lower);
    EXPECT_EQ(static_cast<unsigned char>(up[0]), c.upper);
    EXPECT_EQ(std::string(lo + 1), "x");
    EXPECT_EQ(std::string(up + 1), "X");
  }
}

TEST(JivLatin1, CopyWorksInPlace) {
  char s[] = "Gr\xDC\xDF" "e \xC0 la Carte";
  JivCopyISOLatin1Lowered(s, s);
  EXPECT_STREQ(s, "gr\xFC\xDF" "e \xE0 la carte");
  JivCopyISOLatin1Uppered(s, s);
  EXPECT_STREQ(s, "GR\xDC\xDF" "E \xC0 LA CARTE");
}

struct NCopyCase {
  const char* src;
  int size;
  const char* lowered;  // nullptr: nothing may be written
  const char* uppered;
};
constexpr NCopyCase kNCopyCases[] = {
    {"strasse", 4, "str", "STR"},
    {"strasse", 1, "", ""},
    {"strasse", 0, nullptr, nullptr},
    {"strasse", -3, nullptr, nullptr},
    {"StraSSe", 8, "strasse", "STRASSE"},
    {"StraSSe", 20, "strasse", "STRASSE"},
    {"\xD7\xDF\xF7\xFF", 5, "\xD7\xDF\xF7\xFF", "\xD7\xDF\xF7\xFF"},
};

TEST(JivLatin1, BoundedCopyNeverWritesPastSize) {
  for (const NCopyCase& c : kNCopyCases) {
    SCOPED_TRACE(testing::Message() << c.src << " size " << c.size);
    for (bool lower : {true, false}) {
      const std::size_t room = c.size > 0 ? static_cast<std::size_t>(c.size) : 1;
      char* dst = static_cast<char*>(std::malloc(room));
      std::memset(dst, '#', room);
      if (lower)
        JivNCopyISOLatin1Lowered(dst, c.src, c.size);
      else
        JivNCopyISOLatin1Uppered(dst, c.src, c.size);
      const char* want = lower ? c.lowered : c.uppered;
      if (want)
        EXPECT_STREQ(dst, want);
      else
        EXPECT_EQ(dst[0], '#');
      std::free(dst);
    }
  }
}

struct CompareCase {
  const char* first;
  const char* second;
  int sign;
};
constexpr CompareCase kCompareCases[] = {
    {"\xC4rger", "\xE4RGER", 0},
    {"abc", "ABD", -1},
    {"ab", "a", 1},
    {"a", "ab", -1},
    {"", "", 0},
    {"Xterm", "xTERM", 0},
    {"\xE9t\xE9", "zed", 1},       // accented letters sort above ASCII
    {"\xDF", "\xFF", -1},          // no case partners: compared as they are
    {"\xD7", "\xF7", -1},          // not a letter pair, so not equal
    {"[", "a", -1},                // folded to lower, not upper: [ < a
};

TEST(JivLatin1, CompareIgnoresLatin1Case) {
  for (const CompareCase& c : kCompareCases) {
    int r = JivCompareISOLatin1(c.first, c.second);
    int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.sign) << c.first << " vs " << c.second << " gave " << r;
    EXPECT_EQ(-JivCompareISOLatin1(c.second, c.first), r);
  }
  // The result is the difference of the folded bytes where they part.
  EXPECT_EQ(JivCompareISOLatin1("abc", "ABD"), 'c' - 'd');
  EXPECT_EQ(JivCompareISOLatin1("ab", "a"), 'b');
}

TEST(JivSnprintf, BoundsOutputAndReportsFullLength) {
  struct Case {
    int size;
    const char* want;  // nullptr: nothing written
    int result;
  };
  const Case cases[] = {
      {10, "ab-42", 5}, {6, "ab-42", 5}, {4, "ab-", 5}, {1, "", 5}, {0, nullptr, 0}, {-7, nullptr, -7},
  };
  for (const Case& c : cases) {
    const std::size_t room = c.size > 0 ? static_cast<std::size_t>(c.size) : 1;
    char* buf = static_cast<char*>(std::malloc(room));
    std::memset(buf, '#', room);
    EXPECT_EQ(JivSnprintf(buf, c.size, "%s-%d", "ab", 42), c.result) << "size " << c.size;
    if (c.want)
      EXPECT_STREQ(buf, c.want);
    else
      EXPECT_EQ(buf[0], '#');
    std::free(buf);
  }
}

}  // namespace
