// Blanks lists: members without duplicates, growth past one block of slots,
// and memory exhaustion leaving the list as it was.
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <memory>

using zt::test::BlanksPtr;

namespace {

TEST(ZtBlanks, MembersAndGrowth) {
  BlanksPtr b(ZtBlanksCreate());
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(ZtBlanksIsMember(b.get(), 0x20));
  for (uint32_t c = 0x2000; c < 0x2000 + 40; c++) ASSERT_TRUE(ZtBlanksAdd(b.get(), c));
  ASSERT_TRUE(ZtBlanksAdd(b.get(), 0x2000));  // already there: added once
  ASSERT_TRUE(ZtBlanksAdd(b.get(), 0x20));
  EXPECT_EQ(b->nblank, 41);
  EXPECT_EQ(b->sblank, 64);
  for (uint32_t c : {0x20u, 0x2000u, 0x201Fu, 0x2020u, 0x2027u}) EXPECT_TRUE(ZtBlanksIsMember(b.get(), c)) << c;
  for (uint32_t c : {0x21u, 0x1FFFu, 0x2028u, 0u}) EXPECT_FALSE(ZtBlanksIsMember(b.get(), c)) << c;
  ZtBlanksDestroy(nullptr);
}

TEST(ZtBlanks, ExhaustionKeepsTheList) {
  BlanksPtr b(ZtBlanksCreate());
  for (uint32_t c = 0; c < 32; c++) ASSERT_TRUE(ZtBlanksAdd(b.get(), c));
  zt::TestFailAllocation(1);
  EXPECT_FALSE(ZtBlanksAdd(b.get(), 100));  // needs a second block of slots
  zt::TestFailAllocation(0);
  EXPECT_EQ(b->nblank, 32);
  EXPECT_FALSE(ZtBlanksIsMember(b.get(), 100));
  EXPECT_TRUE(ZtBlanksIsMember(b.get(), 31));
  zt::TestFailAllocation(1);
  EXPECT_TRUE(ZtBlanksAdd(b.get(), 5));  // a member needs no memory
  zt::TestFailAllocation(0);
  EXPECT_TRUE(ZtBlanksAdd(b.get(), 100));

  zt::TestFailAllocation(1);
  EXPECT_EQ(ZtBlanksCreate(), nullptr);
  zt::TestFailAllocation(0);
}

}  // namespace
