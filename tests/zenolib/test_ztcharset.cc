// Character sets: pages, membership, set algebra, counting, coverage,
// reference counts and accounting.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <vector>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;

namespace {

std::vector<int> Pages(const ZtCharSet* cs) { return std::vector<int>(cs->numbers, cs->numbers + cs->num); }

// Rebuilds the code points straight from the pages and bit words, without ZtCharSetHasChar, so
// lookups and set operations are checked by an independent reading. Bit 1 of word 0 on page 0x4E,
// for instance, gives 0x4E00 | 1 = 0x4E01.
std::set<uint32_t> Members(const ZtCharSet* cs) {
  std::set<uint32_t> out;
  for (int i = 0; i < cs->num; i++)
    for (uint32_t bit = 0; bit < 256; bit++)
      if (cs->leaves[i]->map[bit >> 5] & (1u << (bit & 31))) out.insert((uint32_t{cs->numbers[i]} << 8) | bit);
  return out;
}

TEST(ZtCharSet, PagesStaySortedAndExact) {
  CharSetPtr cs = CharSetOf({0x41, 0x42});
  EXPECT_EQ(Pages(cs.get()), std::vector<int>{0});
  EXPECT_EQ(ZtCharSetCount(cs.get()), 2);
  ASSERT_TRUE(ZtCharSetAddChar(cs.get(), 0x4E00));
  ASSERT_TRUE(ZtCharSetAddChar(cs.get(), 0x1F600));
  ASSERT_TRUE(ZtCharSetAddChar(cs.get(), 0x2000));  // lands between 0x00 and 0x4E
  ASSERT_TRUE(ZtCharSetAddChar(cs.get(), 0x41));    // already there
  EXPECT_EQ(Pages(cs.get()), (std::vector<int>{0x00, 0x20, 0x4E, 0x1F6}));
  EXPECT_EQ(Members(cs.get()), (std::set<uint32_t>{0x41, 0x42, 0x2000, 0x4E00, 0x1F600}));
  // A hit returns the index in the sorted page list: 0x4E41 is on page 0x4E, at index 2 of 0x00,
  // 0x20, 0x4E, 0x1F6.
  EXPECT_EQ(ZtCharSetFindLeafPos(cs.get(), 0x4E41), 2);
  // A miss returns the complement of the index where the page would go. Page 0x30 belongs before
  // 0x4E, so the result is ~2 = -3; the complement keeps a miss at index 0 (-1) apart from a hit
  // there.
  EXPECT_EQ(ZtCharSetFindLeafPos(cs.get(), 0x3000), ~2);
  EXPECT_EQ(ZtCharSetFindLeafPos(cs.get(), 0xFFFFFF), ~4);
}

TEST(ZtCharSet, CodePointLimit) {
  CharSetPtr cs = CharSetOf({0x41});
  // Taken before the refused adds, so that a page or leaf left behind by a failed add would show
  // in the dump.
  const std::string before = zt::test::DumpCharSet(cs.get());
  // Page numbers are 16 bits wide: 0x1000000 >> 8 is 0x10000, one more than fits, while 0xFFFFFF
  // below lands on the last page, 0xFFFF.
  EXPECT_FALSE(ZtCharSetAddChar(cs.get(), 0x1000000));
  EXPECT_FALSE(ZtCharSetAddChar(cs.get(), 0xFFFFFFFF));
  EXPECT_EQ(zt::test::DumpCharSet(cs.get()), before);
  // Beyond 24 bits the page number must not wrap onto page 0.
  EXPECT_FALSE(ZtCharSetHasChar(cs.get(), 0x1000041));
  // Here the page is 0x100000, whose low 16 bits are 0, and the low byte is 0x41, which the set
  // holds on page 0. A lookup that truncated the page would report a hit.
  EXPECT_FALSE(ZtCharSetHasChar(cs.get(), 0x10000041));
  EXPECT_TRUE(ZtCharSetAddChar(cs.get(), 0xFFFFFF));
  EXPECT_TRUE(ZtCharSetHasChar(cs.get(), 0xFFFFFF));
  EXPECT_EQ(Pages(cs.get()), (std::vector<int>{0, 0xFFFF}));
}

// Set algebra, counts, equality and subsets against a reference model on
// random sets with overlapping and disjoint pages.
TEST(ZtCharSet, AlgebraMatchesReferenceModel) {
  const uint32_t pages[] = {0x00, 0x01, 0x03, 0x4E, 0x4F, 0xFF, 0x1F6, 0xFFFF};
  // The fixed seed gives the same sets on each run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  auto random_set = [&](std::set<uint32_t>* model) {
    CharSetPtr cs(ZtCharSetCreate());
    for (uint32_t page : pages) {
      // Leaving out about a third of the pages, separately for the two operands, gives rounds with
      // shared pages and pages found on one side only.
      if (rng() % 3 == 0) continue;
      int n = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; i++) {
        // The same character may be drawn twice; the set and the model both ignore the repeat, so
        // their counts still agree.
        uint32_t c = (page << 8) | (rng() % 256);
        ZtCharSetAddChar(cs.get(), c);
        model->insert(c);
      }
    }
    return cs;
  };
  // A failed ASSERT_NE returns from this lambda, not from the test, which is why the lambda must
  // return void.
  auto check_result = [](const ZtCharSet* r, const std::set<uint32_t>& expected, const char* what) {
    ASSERT_NE(r, nullptr) << what;
    EXPECT_EQ(r->ref, 1) << what;
    EXPECT_EQ(Members(r), expected) << what;
    for (int i = 0; i < r->num; i++) {  // no empty page survives an operation
      uint32_t any = 0;
      for (uint32_t w : r->leaves[i]->map) any |= w;
      EXPECT_NE(any, 0u) << what << " page " << r->numbers[i];
    }
  };
  for (int round = 0; round < 200; round++) {
    std::set<uint32_t> ma, mb, inter, uni, diff;
    CharSetPtr a = random_set(&ma), b = random_set(&mb);
    // Twenty of the 200 rounds use an empty right operand. The model has to be cleared along with
    // the set, or the expected results would describe the discarded one.
    if (round % 10 == 0) b = CharSetPtr(ZtCharSetCreate()), mb.clear();
    std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(inter, inter.end()));
    std::set_union(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(uni, uni.end()));
    std::set_difference(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(diff, diff.end()));

    CharSetPtr ri(ZtCharSetIntersect(a.get(), b.get()));
    CharSetPtr ru(ZtCharSetUnion(a.get(), b.get()));
    CharSetPtr rs(ZtCharSetSubtract(a.get(), b.get()));
    check_result(ri.get(), inter, "intersect");
    check_result(ru.get(), uni, "union");
    check_result(rs.get(), diff, "subtract");
    EXPECT_EQ(Members(a.get()), ma);  // operands untouched
    EXPECT_EQ(Members(b.get()), mb);

    EXPECT_EQ(ZtCharSetCount(a.get()), static_cast<int>(ma.size()));
    EXPECT_EQ(ZtCharSetIntersectCount(a.get(), b.get()), static_cast<int>(inter.size()));
    EXPECT_EQ(ZtCharSetSubtractCount(a.get(), b.get()), static_cast<int>(diff.size()));
    // The result is turned into a bool first, so that it compares with the bool from the model.
    EXPECT_EQ(ZtCharSetEqual(a.get(), b.get()) != 0, ma == mb);
    // Intersection and union must not depend on operand order. Subtraction does, so it has no
    // swapped check.
    CharSetPtr rib(ZtCharSetIntersect(b.get(), a.get())), rub(ZtCharSetUnion(b.get(), a.get()));
    EXPECT_TRUE(ZtCharSetEqual(ri.get(), rib.get()));
    EXPECT_TRUE(ZtCharSetEqual(ru.get(), rub.get()));
    // The argument orders differ: std::includes takes the containing range first,
    // ZtCharSetIsSubset the contained set.
    EXPECT_EQ(ZtCharSetIsSubset(a.get(), b.get()) != 0,
              std::includes(mb.begin(), mb.end(), ma.begin(), ma.end()));
    EXPECT_TRUE(ZtCharSetIsSubset(ri.get(), a.get()));
    EXPECT_TRUE(ZtCharSetIsSubset(a.get(), ru.get()));
    for (uint32_t c : {0x41u, 0x4E00u, 0xFFFF41u, 0x1F600u})
      EXPECT_EQ(ZtCharSetHasChar(a.get(), c) != 0, ma.count(c) == 1);
  }
}

TEST(ZtCharSet, NamedAlgebraCases) {
  struct Case {
    std::vector<uint32_t> a, b;
    std::vector<uint32_t> inter, uni, diff;
    bool a_in_b;
  };
  // Columns are a, b, intersection, union, a minus b, and whether a is a subset of b. In the first
  // row both sets use page 0 but share no bit, so a plain AND would leave a page of zeros; in the
  // second they share no page.
  const Case cases[] = {
      {{0x41}, {0x42}, {}, {0x41, 0x42}, {0x41}, false},
      {{0x41}, {0x4E00}, {}, {0x41, 0x4E00}, {0x41}, false},
      {{0x41, 0x42}, {0x42}, {0x42}, {0x41, 0x42}, {0x41}, false},
      {{0x41, 0x4E00}, {0x41}, {0x41}, {0x41, 0x4E00}, {0x4E00}, false},
      {{0x41}, {0x41, 0x4E00}, {0x41}, {0x41, 0x4E00}, {}, true},
      {{}, {0x41}, {}, {0x41}, {}, true},
      {{0x4E00}, {0x41, 0x2000, 0x4E00, 0x4E01}, {0x4E00}, {0x41, 0x2000, 0x4E00, 0x4E01}, {}, true},
  };
  auto make = [](const std::vector<uint32_t>& v) {
    CharSetPtr cs(ZtCharSetCreate());
    for (uint32_t c : v) ZtCharSetAddChar(cs.get(), c);
    return cs;
  };
  auto as_set = [](const std::vector<uint32_t>& v) { return std::set<uint32_t>(v.begin(), v.end()); };
  for (const Case& c : cases) {
    CharSetPtr a = make(c.a), b = make(c.b);
    CharSetPtr ri(ZtCharSetIntersect(a.get(), b.get()));
    CharSetPtr ru(ZtCharSetUnion(a.get(), b.get()));
    CharSetPtr rs(ZtCharSetSubtract(a.get(), b.get()));
    EXPECT_EQ(Members(ri.get()), as_set(c.inter));
    EXPECT_EQ(Members(ru.get()), as_set(c.uni));
    EXPECT_EQ(Members(rs.get()), as_set(c.diff));
    EXPECT_EQ(ZtCharSetIsSubset(a.get(), b.get()) != 0, c.a_in_b);
    if (c.inter.empty()) {  // the empty page is dropped: equal to a fresh set
      EXPECT_EQ(ri->num, 0);
      CharSetPtr empty(ZtCharSetCreate());
      EXPECT_TRUE(ZtCharSetEqual(ri.get(), empty.get()));
    }
  }
}

TEST(ZtCharSet, CoverageAndPageWalk) {
  CharSetPtr cs = CharSetOf({0x41, 0x4E00});
  uint32_t map[8];
  struct Case {
    uint32_t page, next;
    uint32_t word, bit;  // the one bit expected set, or word 8 for none
  };
  // When the asked page is not in the set, the walk moves on to the next one that is: 0x0100
  // yields the bits of page 0x4E, with 0xFFFFFFFF as next because nothing follows. Past the last
  // page, as for 0x4F00, the map is zeroed and next is 0.
  const Case cases[] = {
      {0x0000, 0x4E00, 2, 1},  // U+0041: word 2, bit 1
      {0x0041, 0x4E00, 2, 1},  // low 8 bits ignored
      {0x0100, 0xFFFFFFFF, 0, 0},
      {0x4E80, 0xFFFFFFFF, 0, 0},
      {0x4F00, 0, 8, 0},
  };
  for (const Case& c : cases) {
    // The filler exposes words that the call leaves unwritten, including those that should be
    // zero.
    std::fill(std::begin(map), std::end(map), 0xdeadbeef);
    EXPECT_EQ(ZtCharSetCoverage(cs.get(), c.page, map), c.next) << std::hex << c.page;
    for (uint32_t w = 0; w < 8; w++)
      EXPECT_EQ(map[w], w == c.word ? 1u << c.bit : 0u) << std::hex << c.page << " word " << w;
  }

  // FirstPage/NextPage enumerate every page and then stop.
  uint32_t next = 12345;
  std::vector<uint32_t> bases;
  // The variable next carries the position from one call to the following one, so it must not be
  // changed inside the loop.
  for (uint32_t base = ZtCharSetFirstPage(cs.get(), map, &next); base != 0xFFFFFFFF;
       base = ZtCharSetNextPage(cs.get(), map, &next))
    bases.push_back(base);
  EXPECT_EQ(bases, (std::vector<uint32_t>{0, 0x4E00}));
  EXPECT_EQ(next, 0xFFFFFFFF);
}

TEST(ZtCharSet, ReferencesAndConstantSets) {
  // A raw pointer, because this test takes and drops the references by hand.
  ZtCharSet* cs = ZtCharSetCreate();
  ZtCharSetAddChar(cs, 0x41);
  EXPECT_EQ(ZtCharSetCopy(cs), cs);
  EXPECT_EQ(cs->ref, 2);
  // Drops the reference taken by the copy; one is left, so cs may still be read below.
  ZtCharSetDestroy(cs);
  EXPECT_EQ(cs->ref, 1);
  EXPECT_TRUE(ZtCharSetHasChar(cs, 0x41));
  ZtCharSetDestroy(cs);  // frees; the sanitizer build checks both ways
  ZtCharSetDestroy(nullptr);

  // A constant set (as the text reader makes them) refuses changes and
  // survives destroys.
  ZtCharLeaf leaf = {{0, 0, 2, 0, 0, 0, 0, 0}};
  // Leaf, arrays and record live on the stack, so a destroy that tried to free them would corrupt
  // the heap.
  ZtCharLeaf* leaves[] = {&leaf};
  uint16_t numbers[] = {0};
  ZtCharSet constant = {0, ZtTrue, 1, leaves, numbers};
  EXPECT_FALSE(ZtCharSetAddChar(&constant, 0x42));
  // The copy is the same object, and two destroys follow it although the count starts at 0: a
  // constant set must not be released by its count.
  EXPECT_EQ(ZtCharSetCopy(&constant), &constant);
  ZtCharSetDestroy(&constant);
  ZtCharSetDestroy(&constant);
  // A successful add of 0x42 would have set bit 2 of this word and made it 6.
  EXPECT_EQ(leaf.map[2], 2u);
  EXPECT_TRUE(ZtCharSetHasChar(&constant, 0x41));
  CharSetPtr same = CharSetOf({0x41});
  // Equality goes by content, so the constant flag and the reference count make no difference.
  EXPECT_TRUE(ZtCharSetEqual(&constant, same.get()));
  EXPECT_TRUE(ZtCharSetIsSubset(&constant, same.get()));
}

TEST(ZtCharSet, LeafPrimitives) {
  CharSetPtr cs = CharSetOf({0x41});
  // Bit 0 of word 0 and bit 31 of word 7 are the first and last characters of a page: 0x300 and
  // 0x3FF on page 3.
  const ZtCharLeaf words = {{1, 0, 0, 0, 0, 0, 0, 0x80000000}};
  ASSERT_TRUE(ZtCharSetAddLeaf(cs.get(), 0x300, &words));  // new page, copied
  // The leaf is replaced, not merged, which is why 0x41 is missing from the members below.
  ASSERT_TRUE(ZtCharSetAddLeaf(cs.get(), 0x0, &words));    // existing page, overwritten
  EXPECT_EQ(Members(cs.get()), (std::set<uint32_t>{0x00, 0xFF, 0x300, 0x3FF}));
  EXPECT_NE(ZtCharSetFindLeaf(cs.get(), 0x300), &words);

  // InsertLeaf keeps the caller's leaf itself, replacing an existing one.
  ZtCharLeaf shared = {{0, 0, 0, 0, 0, 0, 0, 1}};
  // Fetched before the insertion, which overwrites the set's pointer to this leaf.
  ZtCharLeaf* mine = ZtCharSetFindLeaf(cs.get(), 0x0);
  ASSERT_TRUE(ZtCharSetInsertLeaf(cs.get(), 0x0, &shared));
  EXPECT_EQ(ZtCharSetFindLeaf(cs.get(), 0x0), &shared);
  // Page 0 sorts first, so its leaf is at index 0. Without this step, destroying cs would free the
  // stack object and leak the original leaf.
  cs->leaves[0] = mine;  // hand the set its own leaf back before it is freed
  EXPECT_FALSE(ZtCharSetPutLeaf(cs.get(), 0x1000000, &shared, cs->num));
}

TEST(ZtCharSet, RecordsAndLeavesAreCharged) {
  // Starts at a failing value, so a child that reports nothing cannot pass.
  int status = -1;
  zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        // References, so the later reads see the current counters.
        const zt::MemRow& set = zt::globals.in_use[ZT_MEM_CHARSET];
        const zt::MemRow& node = zt::globals.in_use[ZT_MEM_CHARNODE];
        ZtCharSet* a = ZtCharSetCreate();
        ZtCharSetAddChar(a, 0x41);
        ZtCharSetAddChar(a, 0x4E00);
        ZtCharSetAddChar(a, 0x4E01);
        ZtCharSet* b = ZtCharSetCopy(a);
        ZtCharSet* u = ZtCharSetUnion(a, b);
        // Two pages need two leaf pointers and two page numbers; with 8-byte pointers that is 2 *
        // (8 + 2) = 20 bytes per set.
        const int arrays = static_cast<int>(2 * (sizeof(ZtCharLeaf*) + sizeof(uint16_t)));
        // Four leaves of 8 words, 32 bytes apiece: two for a, since 0x4E00 and 0x4E01 share a
        // page, and two for the union. The copy b adds none. The set row is compared net of what
        // was freed, so arrays replaced while growing do not matter.
        bool live = node.alloc_count == 4 && node.alloc_mem == 4 * 32 &&
                    set.alloc_mem - set.free_mem == 2 * static_cast<int>(sizeof(ZtCharSet)) + 2 * arrays;
        // a and b are one object with two references, so the next call is the one that frees it.
        ZtCharSetDestroy(a);
        ZtCharSetDestroy(b);
        ZtCharSetDestroy(u);
        bool balanced = node.free_count == 4 && node.free_mem == node.alloc_mem &&
                        set.free_mem == set.alloc_mem;
        return live && balanced ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
