// Font sets and object sets: order and growth, ownership of the patterns,
// accounting, and sets left as they were when memory runs out.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using zt::test::DumpPattern;
using zt::test::SweepAllocationFailures;
using zt::test::FontSetPtr;
using zt::test::ObjectSetPtr;

using zt::test::RunBalanced;

namespace {

// Copies the names into strings so that expectations compare text. Which pointer the set stores is
// a separate question, which KeepsTheFirstPointerOfEachName answers.
std::vector<std::string> Names(const ZtObjectSet* os) {
  return std::vector<std::string>(os->objects, os->objects + os->nobject);
}

// Capacity and every stored pointer, to see that a failed call moved nothing.
std::string DumpObjectSet(const ZtObjectSet* os) {
  std::string out = std::to_string(os->nobject) + "/" + std::to_string(os->sobject);
  char ptr[32];
  for (int i = 0; i < os->nobject; i++) {
    // snprintf cuts the text at 31 characters. The one-letter names dumped here leave room for the
    // whole address; a long name would push the address out and hide a moved pointer.
    std::snprintf(ptr, sizeof ptr, " %s@%p", os->objects[i], static_cast<const void*>(os->objects[i]));
    out += ptr;
  }
  return out;
}

// Records addresses only, so a change inside a pattern does not show here. The out-of-memory test
// pairs it with DumpPattern for that reason. An empty set gives "0/0" and its null array is never
// read.
std::string DumpFontSet(const ZtFontSet* fs) {
  std::string out = std::to_string(fs->nfont) + "/" + std::to_string(fs->sfont);
  char ptr[32];
  for (int i = 0; i < fs->nfont; i++) {
    std::snprintf(ptr, sizeof ptr, " %p", static_cast<const void*>(fs->fonts[i]));
    out += ptr;
  }
  return out;
}

// A pattern that tells the fonts of a set apart.
ZtPattern* Font(int i) { return ZtPatternBuild(nullptr, "index", ZtTypeInteger, i, nullptr); }

TEST(ZtObjectSet, SortedWithoutDuplicates) {
  struct Case {
    // The names in the order they are added; the second member is the sorted content expected
    // afterwards.
    std::vector<const char*> adds;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{}, {}},
      {{"style", "family", "family"}, {"family", "style"}},
      {{"family", "style", "weight"}, {"family", "style", "weight"}},
      {{"family", "style", "weight", "foundry"}, {"family", "foundry", "style", "weight"}},
      {{"weight", "style", "size", "pixelsize", "family", "file", "antialias"},
       {"antialias", "family", "file", "pixelsize", "size", "style", "weight"}},
      {{"b", "B", "a", "A", "b"}, {"A", "B", "a", "b"}},  // byte order, case-sensitive
  };
  for (const Case& c : cases) {
    ObjectSetPtr os(ZtObjectSetCreate());
    ASSERT_TRUE(os);
    // Adding a name that is already there must also return true: the second "family" succeeds and
    // the set still holds it once.
    for (const char* name : c.adds) EXPECT_TRUE(ZtObjectSetAdd(os.get(), name)) << name;
    EXPECT_EQ(Names(os.get()), c.names) << c.adds.size() << " adds";
  }
}

TEST(ZtObjectSet, KeepsTheFirstPointerOfEachName) {
  static const char family[] = "family";
  static const char style[] = "style";
  // An array of its own, so the text equals family while the address differs. A second string
  // literal might share the first one's storage and prove nothing.
  char again[] = "family";
  ObjectSetPtr os(ZtObjectSetCreate());
  ASSERT_TRUE(ZtObjectSetAdd(os.get(), style));
  ASSERT_TRUE(ZtObjectSetAdd(os.get(), family));
  ASSERT_TRUE(ZtObjectSetAdd(os.get(), again));
  ASSERT_EQ(os->nobject, 2);
  // These compare addresses, not text. family was added second but sorts into slot 0, and the
  // later copy in again has not replaced it.
  EXPECT_EQ(os->objects[0], family);
  EXPECT_EQ(os->objects[1], style);
  EXPECT_FALSE(ZtObjectSetAdd(os.get(), nullptr));
  EXPECT_EQ(os->nobject, 2);
}

TEST(ZtObjectSet, GrowsByFourSlots) {
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  // Capacity after the (i+1)-th add: the fifth name takes it from 4 to 8, the ninth from 8 to 12.
  const int capacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
  ObjectSetPtr os(ZtObjectSetCreate());
  EXPECT_EQ(os->sobject, 0);
  EXPECT_EQ(os->objects, nullptr);
  for (int i = 0; i < 9; i++) {
    // Names go in from "i" back to "a", so each one belongs in front of those already stored, and
    // the order has to survive both the shifting and the growth.
    ASSERT_TRUE(ZtObjectSetAdd(os.get(), names[8 - i]));
    EXPECT_EQ(os->sobject, capacity[i]) << i + 1 << " names";
  }
  EXPECT_EQ(Names(os.get()), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
}

TEST(ZtObjectSet, Build) {
  ObjectSetPtr os(ZtObjectSetBuild("style", "family", "weight", "family", "slant", nullptr));
  ASSERT_TRUE(os);
  EXPECT_EQ(Names(os.get()), (std::vector<std::string>{"family", "slant", "style", "weight"}));
  // A list holding only the terminator still gives a set, with no names, rather than null.
  ObjectSetPtr empty(ZtObjectSetBuild(nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->nobject, 0);
}

TEST(ZtObjectSet, UnchangedWhenMemoryRunsOut) {
  ZtObjectSet* made = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (made = ZtObjectSetCreate()) != nullptr; }, [] {}), 1);
  ZtObjectSetDestroy(made);

  // A full set (4 of 4), then one that still has room, with the new name in
  // front so that every stored pointer would have to move.
  for (const char* extra : {static_cast<const char*>("d"), static_cast<const char*>(nullptr)}) {
    // A null extra ends the argument list early, leaving f, g and h in four slots. With "d" the
    // set is full, and adding "a" needs a larger array.
    ObjectSetPtr os(ZtObjectSetBuild("f", "g", "h", extra, nullptr));
    const std::string before = DumpObjectSet(os.get());
    int failures = SweepAllocationFailures([&] { return ZtObjectSetAdd(os.get(), "a") != 0; },
                                           [&] { EXPECT_EQ(DumpObjectSet(os.get()), before); });
    // Growing the full set takes one allocation, so one failure is seen; with a free slot nothing
    // is allocated and the add succeeds at once.
    EXPECT_EQ(failures, extra ? 1 : 0);
  }

  ZtObjectSet* built = nullptr;
  EXPECT_EQ(SweepAllocationFailures(
                [&] { return (built = ZtObjectSetBuild("a", "b", "c", "d", "e", nullptr)) != nullptr; }, [] {}),
            3);  // record and two growths; the sanitizer build checks the partial sets went
  ZtObjectSetDestroy(built);
}

TEST(ZtFontSet, GrowsByThirtyTwoAndKeepsOrder) {
  FontSetPtr fs(ZtFontSetCreate());
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->sfont, 0);
  EXPECT_EQ(fs->fonts, nullptr);
  for (int i = 0; i < 65; i++) {
    ASSERT_TRUE(ZtFontSetAdd(fs.get(), Font(i)));
    // Growth happens on the add that finds the array full: the 32nd font still fits in 32 slots,
    // the 33rd makes it 64 and the 65th makes it 96.
    EXPECT_EQ(fs->sfont, i < 32 ? 32 : i < 64 ? 64 : 96) << i + 1 << " fonts";
  }
  EXPECT_EQ(fs->nfont, 65);
  for (int i = 0; i < 65; i++) {
    // Reset for each font, so a lookup that stores nothing cannot pass on the previous value.
    int index = -1;
    EXPECT_EQ(ZtPatternGetInteger(fs->fonts[i], "index", 0, &index), ZtResultMatch);
    EXPECT_EQ(index, i);
  }
}

TEST(ZtFontSet, RefusesANullPattern) {
  FontSetPtr fs(ZtFontSetCreate());
  EXPECT_FALSE(ZtFontSetAdd(fs.get(), nullptr));
  EXPECT_EQ(fs->nfont, 0);
  // Capacity is still 0, so the null is refused before any array is allocated.
  EXPECT_EQ(fs->sfont, 0);
}

TEST(ZtFontSet, UnchangedWhenMemoryRunsOut) {
  ZtFontSet* made = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (made = ZtFontSetCreate()) != nullptr; }, [] {}), 1);
  ZtFontSetDestroy(made);

  // Empty (first array), full at 32, and with room: the pattern stays the
  // caller's after each failure and is added intact at the end.
  for (int held : {0, 32, 33}) {
    FontSetPtr fs(ZtFontSetCreate());
    for (int i = 0; i < held; i++) ASSERT_TRUE(ZtFontSetAdd(fs.get(), Font(i)));
    const std::string before = DumpFontSet(fs.get());
    // The smart pointer owns the pattern while adds fail. Index 99 matches none of the fonts
    // already held, whose indexes stop at 32.
    zt::test::PatternPtr font(Font(99));
    const std::string font_before = DumpPattern(font.get());
    int failures = SweepAllocationFailures([&] { return ZtFontSetAdd(fs.get(), font.get()) != 0; },
                                           [&] {
                                             EXPECT_EQ(DumpFontSet(fs.get()), before);
                                             EXPECT_EQ(DumpPattern(font.get()), font_before);
                                           });
    // With 33 fonts the capacity is already 64 and no allocation is needed; 0 and 32 each need a
    // new array, which is the one allocation that can fail.
    EXPECT_EQ(failures, held == 33 ? 0 : 1) << held;
    // Without the release both the smart pointer and the set would destroy the same pattern.
    ZtPattern* owned = font.release();  // the set has it now
    EXPECT_EQ(fs->fonts[held], owned);
  }
}

// The set owns its fonts; a set whose count was cleared first (as sorted
// sets are released) lets them live.
TEST(ZtFontSet, DestroyReleasesTheFontsItHolds) {
  EXPECT_EQ(RunBalanced([] {
              ZtFontSet* fs = ZtFontSetCreate();
              // Forty fonts pass the first growth at 32, so the set being destroyed has already
              // replaced its array once.
              for (int i = 0; i < 40; i++)
                if (!ZtFontSetAdd(fs, Font(i))) return false;
              ZtFontSetDestroy(fs);
              return true;
            }),
            0);

  EXPECT_EQ(RunBalanced([] {
              const zt::MemRow* rows = zt::globals.in_use;
              ZtPattern* a = Font(1);
              ZtPattern* b = Font(2);
              ZtFontSet* fs = ZtFontSetCreate();
              ZtFontSetAdd(fs, a);
              ZtFontSetAdd(fs, b);
              // Destruction goes by the count, so at 0 it frees the set but reaches neither
              // pattern. a and b keep the only pointers the test can free them through.
              fs->nfont = 0;
              ZtFontSetDestroy(fs);
              // Compared with absolute counts, so the rows have to start from zero when this body
              // runs.
              bool alive = rows[ZT_MEM_PATTERN].free_count == 0 && rows[ZT_MEM_FONTSET].free_count == 1;
              int index = 0;
              // The short circuit matters: b is read only once the counters show that no pattern
              // was freed.
              alive = alive && ZtPatternGetInteger(b, "index", 0, &index) == ZtResultMatch && index == 2;
              ZtPatternDestroy(a);
              ZtPatternDestroy(b);
              return alive;
            }),
            0);
}

TEST(ZtFontSet, SetsAreCharged) {
  EXPECT_EQ(RunBalanced([] {
              const zt::MemRow* rows = zt::globals.in_use;
              ZtFontSet* fs = ZtFontSetCreate();
              for (int i = 0; i < 33; i++) ZtFontSetAdd(fs, Font(i));
              ZtObjectSet* os = ZtObjectSetBuild("a", "b", "c", "d", "e", nullptr);
              // Taken before the sets are destroyed, since that changes the freed totals.
              // Allocated minus freed leaves just the arrays in use, whatever growth gave back: 33
              // fonts hold 64 slots and 5 names hold 8.
              bool charged =
                  rows[ZT_MEM_FONTSET].alloc_mem == static_cast<int>(sizeof(zt::FontSetRec)) &&
                  rows[ZT_MEM_FONTPTR].alloc_mem - rows[ZT_MEM_FONTPTR].free_mem ==
                      64 * static_cast<int>(sizeof(ZtPattern*)) &&
                  rows[ZT_MEM_OBJECTSET].alloc_mem == static_cast<int>(sizeof(ZtObjectSet)) &&
                  rows[ZT_MEM_OBJECTPTR].alloc_mem - rows[ZT_MEM_OBJECTPTR].free_mem ==
                      8 * static_cast<int>(sizeof(const char*));
              ZtObjectSetDestroy(os);
              ZtFontSetDestroy(fs);
              return charged;
            }),
            0);
}

}  // namespace
