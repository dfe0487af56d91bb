// Exhausted memory: every constructor and adder either succeeds or leaves
// its target exactly as it was.  Each case makes the 1st, 2nd, 3rd ...
// allocation of the call fail until the call succeeds, and compares the
// target with its state before the call after every failure.  The sanitizer
// build adds that nothing made for a failed call leaks.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::DumpCharSet;
using zt::test::DumpPattern;
using zt::test::PatternPtr;
using zt::test::StrSetPtr;
using zt::test::SweepAllocationFailures;

namespace {

// A pattern with elements "b", "d", "f" holding a string, a matrix and a
// charset, so that adds land before, between and after existing elements.
PatternPtr SmallPattern(ZtCharSet* cs) {
  static const ZtMatrix m = {1, 0.2, 0, 1};
  return PatternPtr(ZtPatternBuild(nullptr, "b", ZtTypeString, "bee", "d", ZtTypeMatrix, &m, "f",
                                   ZtTypeCharSet, cs, nullptr));
}

TEST(ZtAlloc, PatternCreateAndDuplicate) {
  ZtPattern* made = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (made = ZtPatternCreate()) != nullptr; }, [] {}), 1);
  ZtPatternDestroy(made);

  CharSetPtr cs = CharSetOf({0x41, 0x4E00});
  PatternPtr p = SmallPattern(cs.get());
  ZtPatternAddString(p.get(), "b", "second");
  const std::string before = DumpPattern(p.get());
  ZtPattern* dup = nullptr;
  int failures = SweepAllocationFailures([&] { return (dup = ZtPatternDuplicate(p.get())) != nullptr; },
                                         [&] {
                                           EXPECT_EQ(DumpPattern(p.get()), before);
                                           EXPECT_EQ(cs->ref, 2);  // partial copies let go
                                         });
  EXPECT_EQ(failures, 9);  // record, array, 4 nodes, 2 strings, 1 matrix
  EXPECT_TRUE(ZtPatternEqual(dup, p.get()));
  ZtPatternDestroy(dup);
}

TEST(ZtAlloc, PatternAddAtEveryPosition) {
  CharSetPtr cs = CharSetOf({0x41});
  struct Case {
    const char* object;
    ZtBool append;
  };
  const Case cases[] = {
      {"a", ZtTrue},   // new element in front
      {"c", ZtTrue},   // between
      {"g", ZtTrue},   // behind the last
      {"b", ZtTrue},   // existing element, at the end of its list
      {"b", ZtFalse},  // existing element, at the front of its list
  };
  for (const Case& c : cases) {
    PatternPtr p = SmallPattern(cs.get());
    const std::string before = DumpPattern(p.get());
    ZtValue v{ZtTypeString, {}};
    v.u.string = "value";
    int failures = SweepAllocationFailures([&] { return ZtPatternAdd(p.get(), c.object, v, c.append) != 0; },
                                           [&] { EXPECT_EQ(DumpPattern(p.get()), before) << c.object; });
    EXPECT_EQ(failures, 2) << c.object;  // node and string copy
  }

  // Matrix and charset payloads.
  PatternPtr p = SmallPattern(cs.get());
  const std::string before = DumpPattern(p.get());
  const ZtMatrix m = {2, 0, 0, 2};
  EXPECT_EQ(SweepAllocationFailures([&] { return ZtPatternAddMatrix(p.get(), "e", &m) != 0; },
                                    [&] { EXPECT_EQ(DumpPattern(p.get()), before); }),
            2);
  const std::string before_cs = DumpPattern(p.get());
  EXPECT_EQ(SweepAllocationFailures([&] { return ZtPatternAddCharSet(p.get(), "h", cs.get()) != 0; },
                                    [&] {
                                      EXPECT_EQ(DumpPattern(p.get()), before_cs);
                                      EXPECT_EQ(cs->ref, 2);
                                    }),
            1);
}

TEST(ZtAlloc, PatternAddGrowingTheArray) {
  static char names[16][4];
  PatternPtr p(ZtPatternCreate());
  for (int i = 0; i < 15; i++) {
    std::snprintf(names[i], sizeof names[i], "k%02d", i * 2);
    ASSERT_TRUE(ZtPatternAddInteger(p.get(), names[i], i));
  }
  ASSERT_EQ(p->capacity, 16);
  const std::string before = DumpPattern(p.get());
  // The 16th element, in the middle, needs the node and then a larger array.
  int failures = SweepAllocationFailures([&] { return ZtPatternAddInteger(p.get(), "k07", 99) != 0; },
                                         [&] { EXPECT_EQ(DumpPattern(p.get()), before); });
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(p->capacity, 32);
  EXPECT_EQ(p->elements[4].object, std::string("k07"));
}

TEST(ZtAlloc, PatternBuild) {
  CharSetPtr cs = CharSetOf({0x41});
  const ZtMatrix m = {1, 0, 0, 1};
  PatternPtr p = SmallPattern(cs.get());
  for (const char* o : {"h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r"}) ZtPatternAddBool(p.get(), o, 1);
  ASSERT_EQ(p->count, 14);
  const std::string before = DumpPattern(p.get());
  auto build = [&](ZtPattern* target) {
    return ZtPatternBuild(target, "family", ZtTypeString, "Sans", "b", ZtTypeString, "more", "matrix",
                          ZtTypeMatrix, &m, "charset", ZtTypeCharSet, cs.get(), "size", ZtTypeDouble, 12.0,
                          nullptr);
  };
  // Into an existing pattern: 5 nodes, 2 strings, 1 matrix and the array.
  int failures = SweepAllocationFailures([&] { return build(p.get()) != nullptr; },
                                         [&] {
                                           EXPECT_EQ(DumpPattern(p.get()), before);
                                           EXPECT_EQ(cs->ref, 2);
                                         });
  EXPECT_EQ(failures, 9);
  EXPECT_EQ(p->count, 18);

  // Into a new pattern: whatever was made is released (checked for leaks
  // by the sanitizer build).
  ZtPattern* made = nullptr;
  failures = SweepAllocationFailures([&] { return (made = build(nullptr)) != nullptr; },
                                     [&] { EXPECT_EQ(cs->ref, 3); });
  EXPECT_EQ(failures, 10);
  ZtPatternDestroy(made);
}

TEST(ZtAlloc, StringSets) {
  ZtStrSet* made = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (made = ZtStrSetCreate()) != nullptr; }, [] {}), 1);
  StrSetPtr set(made);

  auto dump = [&] {
    std::string out = std::to_string(set->num) + "/" + std::to_string(set->size) + ":";
    for (int i = 0; i <= set->num; i++) out += set->strs ? (set->strs[i] ? set->strs[i] : "(null)") : "-";
    return out;
  };
  // Every add grows the array by one slot: copy and array can both fail.
  for (const char* s : {"/one", "/two", "/three"}) {
    const std::string before = dump();
    EXPECT_EQ(SweepAllocationFailures([&] { return ZtStrSetAdd(set.get(), s) != 0; },
                                      [&] { EXPECT_EQ(dump(), before) << s; }),
              2)
        << s;
  }
  ASSERT_TRUE(ZtStrSetDel(set.get(), "/two"));  // leaves a free slot
  std::string before = dump();
  EXPECT_EQ(SweepAllocationFailures([&] { return ZtStrSetAdd(set.get(), "/four") != 0; },
                                    [&] { EXPECT_EQ(dump(), before); }),
            1);

  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/u", 1);
  before = dump();
  EXPECT_EQ(SweepAllocationFailures([&] { return ZtStrSetAddFilename(set.get(), "~/.fonts") != 0; },
                                    [&] { EXPECT_EQ(dump(), before); }),
            2);
  EXPECT_TRUE(ZtStrSetMember(set.get(), "/home/u/.fonts"));
  setenv("HOME", home.c_str(), 1);

  ZtStrList* list = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (list = ZtStrListCreate(set.get())) != nullptr; },
                                    [&] { EXPECT_EQ(set->ref, 1); }),
            1);
  ZtStrListDone(list);
}

TEST(ZtAlloc, CharSetAddChar) {
  struct Case {
    uint32_t ucs4;
    int allocations;
  };
  const Case cases[] = {
      {0x0041, 3},    // new first page: leaf and both arrays
      {0x2000, 3},    // new middle page
      {0x1F600, 3},   // new last page
      {0x4E01, 0},    // existing page: nothing to allocate
  };
  for (const Case& c : cases) {
    CharSetPtr cs = CharSetOf({0x0100, 0x4E00});
    const std::string before = DumpCharSet(cs.get());
    EXPECT_EQ(SweepAllocationFailures([&] { return ZtCharSetAddChar(cs.get(), c.ucs4) != 0; },
                                      [&] { EXPECT_EQ(DumpCharSet(cs.get()), before) << std::hex << c.ucs4; }),
              c.allocations)
        << std::hex << c.ucs4;
    EXPECT_TRUE(ZtCharSetHasChar(cs.get(), c.ucs4));
  }
}

TEST(ZtAlloc, CharSetOperationsAndCopies) {
  CharSetPtr a = CharSetOf({0x41, 0x2000, 0x4E00, 0x1F600});
  CharSetPtr b = CharSetOf({0x42, 0x4E00, 0x4E01, 0xFF00});
  const std::string before_a = DumpCharSet(a.get()), before_b = DumpCharSet(b.get());
  using Op = ZtCharSet* (*)(const ZtCharSet*, const ZtCharSet*);
  struct Case {
    const char* name;
    Op op;
    int pages;  // of the result: one leaf and two arrays each, plus the record
  };
  const Case cases[] = {
      {"intersect", ZtCharSetIntersect, 1},
      {"union", ZtCharSetUnion, 5},
      {"subtract", ZtCharSetSubtract, 3},  // page 0x4E empties and is dropped
  };
  for (const Case& c : cases) {
    ZtCharSet* r = nullptr;
    int failures = SweepAllocationFailures([&] { return (r = c.op(a.get(), b.get())) != nullptr; },
                                           [&] {
                                             EXPECT_EQ(DumpCharSet(a.get()), before_a) << c.name;
                                             EXPECT_EQ(DumpCharSet(b.get()), before_b) << c.name;
                                           });
    EXPECT_EQ(failures, 1 + 3 * c.pages) << c.name;
    EXPECT_EQ(r->num, c.pages) << c.name;
    ZtCharSetDestroy(r);
  }

  // A copy is a reference: it never allocates, so it cannot fail.
  ZtCharSet* copy = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (copy = ZtCharSetCopy(a.get())) != nullptr; }, [] {}), 0);
  EXPECT_EQ(copy, a.get());
  ZtCharSetDestroy(copy);
  EXPECT_EQ(DumpCharSet(a.get()), before_a);

  ZtCharSet* made = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (made = ZtCharSetCreate()) != nullptr; }, [] {}), 1);
  ZtCharSetDestroy(made);
}

TEST(ZtAlloc, StringsAndMatrices) {
  char* s = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (s = ZtStrCopy("x")) != nullptr; }, [] {}), 1);
  ZtStrFree(s);
  EXPECT_EQ(SweepAllocationFailures([&] { return (s = ZtStrPlus("x", "y")) != nullptr; }, [] {}), 1);
  ZtStrFree(s);
  const ZtMatrix m = {1, 0, 0, 1};
  ZtMatrix* c = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (c = ZtMatrixCopy(&m)) != nullptr; }, [] {}), 1);
  ZtMatrixFree(c);
}

}  // namespace
