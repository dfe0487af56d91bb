// The charset text form: exact texts of values and sets, reading back,
// sharing of pages and sets between reads, malformed texts (including the
// fuzzer's findings), memory exhaustion and accounting.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;

namespace {

std::string Unparse(const ZtCharSet* cs) {
  ZtStrBuf buf;
  ZtStrBufInit(&buf, nullptr, 0);
  EXPECT_TRUE(ZtNameUnparseCharSet(&buf, cs));
  std::string out(buf.buf ? buf.buf : "", static_cast<size_t>(buf.len));
  ZtStrBufDestroy(&buf);
  return out;
}

std::string Value(uint32_t v) {
  ZtStrBuf buf;
  ZtStrBufInit(&buf, nullptr, 0);
  EXPECT_TRUE(ZtCharSetUnparseValue(&buf, v));
  std::string out(buf.buf, static_cast<size_t>(buf.len));
  ZtStrBufDestroy(&buf);
  return out;
}

const std::string kSpaces8(8, ' ');

TEST(ZtCharSetText, Values) {
  struct Case {
    uint32_t v;
    const char* text;
  } cases[] = {
      {0, " "},          {1, "!!!!#"},          {2, "!!!!$"},     {84, "!!!!~"},
      {85, "!!!#!"},     {0x4E00, "!!$jx"},     {0x10000, "!!.)#"}, {0xFFFFFFFF, "|>^1!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Value(c.v), c.text);
    uint32_t v = 7;
    const char* end = ZtCharSetParseValue(c.text, &v);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end, c.text + std::string(c.text).size());
    EXPECT_EQ(v, c.v);
  }
  // Five symbols reach beyond 32 bits; the reader keeps the value modulo 2^32.
  uint32_t v = 0;
  ASSERT_NE(ZtCharSetParseValue("~~~~~", &v), nullptr);
  EXPECT_EQ(v, static_cast<uint32_t>(4437053124ull));
  // Five zero symbols are another spelling of 0; the reader stops after five.
  ASSERT_STREQ(ZtCharSetParseValue("!!!!!#", &v), "#");
  EXPECT_EQ(v, 0u);
  for (const char* bad : {"", "!!!!", "!!!! ", "!!,!!", "!!!!-", "\x80!!!!"})
    EXPECT_EQ(ZtCharSetParseValue(bad, &v), nullptr) << '"' << bad << '"';

  // The whole alphabet, symbol by symbol; every other byte is invalid.
  const std::string alphabet = "!#$%&()*+./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^abcdefghijklmnopqrstuvwxyz{|}~";
  ASSERT_EQ(alphabet.size(), 85u);
  for (uint32_t k = 1; k < 85; k++) EXPECT_EQ(Value(k), "!!!!" + alphabet.substr(k, 1));  // 0 is a space
  for (int byte = 1; byte < 256; byte++) {
    const std::string text = "!!!!" + std::string(1, static_cast<char>(byte));
    const bool valid = alphabet.find(static_cast<char>(byte)) != std::string::npos;
    EXPECT_EQ(ZtCharSetParseValue(text.c_str(), &v) != nullptr, valid) << byte;
  }
}

TEST(ZtCharSetText, ExactTextOfSets) {
  struct Case {
    std::initializer_list<uint32_t> chars;
    std::string text;
  } cases[] = {
      {{}, ""},
      // page 0, two zero words, the word with value 2, five zero words
      {{0x41}, "   !!!!$     "},
      {{0x41, 0x4E00}, "   !!!!$     !!$jx!!!!#       "},
      // bit 31 of word 0, bit 0 of word 1, bit 31 of word 7
      {{0x1F, 0x20, 0xFF}, " P0oWR!!!!#     P0oWR"},
  };
  for (const Case& c : cases) {
    CharSetPtr cs = CharSetOf(c.chars);
    EXPECT_EQ(Unparse(cs.get()), c.text);
    ZtCharSet* back = ZtNameParseCharSet(c.text.c_str());
    ASSERT_NE(back, nullptr) << c.text;
    EXPECT_TRUE(ZtCharSetEqual(back, cs.get())) << c.text;
    EXPECT_TRUE(back->constant);
  }
  EXPECT_EQ(Unparse(nullptr), "");
}

// Random sets over low, high and last pages read back equal, as constant
// sets that refuse changes and survive destroys.
TEST(ZtCharSetText, RoundTripRandomSets) {
  std::mt19937 rng(2718);
  const uint32_t pages[] = {0x00, 0x01, 0x20, 0x4E, 0x1F6, 0x10FF, 0xFFFF};
  for (int round = 0; round < 40; round++) {
    CharSetPtr cs(ZtCharSetCreate());
    for (uint32_t page : pages) {
      if (rng() % 2) continue;
      for (int i = 1 + static_cast<int>(rng() % 40); i > 0; i--) ZtCharSetAddChar(cs.get(), (page << 8) | (rng() % 256));
    }
    const std::string text = Unparse(cs.get());
    ZtCharSet* back = ZtNameParseCharSet(text.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(zt::test::DumpCharSet(back).substr(5), zt::test::DumpCharSet(cs.get()).substr(5));  // all but ref
    EXPECT_EQ(Unparse(back), text);
    EXPECT_FALSE(ZtCharSetAddChar(back, 0x41));
    ZtCharSetDestroy(back);
    EXPECT_EQ(ZtCharSetCopy(back), back);
    ZtCharSetDestroy(back);
    EXPECT_EQ(ZtNameParseCharSet(text.c_str()), back);
  }
}

TEST(ZtCharSetText, ReadsShareSetsAndPages) {
  CharSetPtr a = CharSetOf({0x41, 0x4E00});
  CharSetPtr b = CharSetOf({0x42, 0x4E00});
  const std::string ta = Unparse(a.get()), tb = Unparse(b.get());
  ZtCharSet* ra = ZtNameParseCharSet(ta.c_str());
  ZtCharSet* rb = ZtNameParseCharSet(tb.c_str());
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(ZtNameParseCharSet(ta.c_str()), ra);
  EXPECT_NE(ra, rb);
  ASSERT_EQ(ra->num, 2);
  ASSERT_EQ(rb->num, 2);
  EXPECT_NE(ra->leaves[0], rb->leaves[0]);
  EXPECT_EQ(ra->leaves[1], rb->leaves[1]);  // page 0x4E is the same in both

  // Other spellings of the same set are the same object: low bits of a
  // page's code point, five "!" for a zero word, a page written twice (the
  // later record wins), and a page of eight zero words, which adds nothing.
  const std::string page0 = "   !!!!$     ";
  const std::string page4e = ta.substr(page0.size());
  const std::string spellings[] = {
      Value(0x41) + ta.substr(1),
      "!!!!!" + ta.substr(1),
      "   !!!!%     " + ta,
      page0 + Value(0x300) + kSpaces8 + page4e,
      page4e + page0,
  };
  for (const std::string& text : spellings) EXPECT_EQ(ZtNameParseCharSet(text.c_str()), ra) << text;

  ZtCharSet* empty = ZtNameParseCharSet("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->num, 0);
  EXPECT_EQ(empty->leaves, nullptr);
  EXPECT_TRUE(empty->constant);
  EXPECT_EQ(ZtNameParseCharSet((Value(0x4E00) + kSpaces8).c_str()), empty);
  EXPECT_EQ(ZtNameParseCharSet(" "), nullptr);
}

TEST(ZtCharSetText, MalformedTextIsRejected) {
  const std::string a = "   !!!!$     ";
  const std::string cases[] = {
      // Text that stops after the page value, inside the last word, or
      // right at the start of a second page.
      " ", "!!$jx", a.substr(0, a.size() - 1), a + " ", a + "!!!",
      // A comma, a quote or an underscore where a value should be.
      "   !!!!$    ,", "   !!!!$,    ", "   !!!!\"     ", "_" + a.substr(1),
      // Pages beyond the 16-bit page numbers.
      Value(0x1000000) + a.substr(1), Value(0xFFFFFFFF) + a.substr(1),
  };
  for (const std::string& text : cases) EXPECT_EQ(ZtNameParseCharSet(text.c_str()), nullptr) << '"' << text << '"';
  EXPECT_EQ(ZtNameParseCharSet(nullptr), nullptr);
  // The last page number that fits reads back.
  ZtCharSet* top = ZtNameParseCharSet((Value(0xFFFF00) + a.substr(1)).c_str());
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(ZtCharSetHasChar(top, 0xFFFF41));
}

// Every failing allocation makes the read fail cleanly (the sanitizer build
// checks that nothing leaks), and writing into a buffer that cannot grow
// reports it.
TEST(ZtCharSetText, MemoryExhaustion) {
  CharSetPtr cs(ZtCharSetCreate());
  for (uint32_t c = 0; c < 200 * 256; c += 97) ZtCharSetAddChar(cs.get(), c);  // 200 new pages
  const std::string text = Unparse(cs.get());
  ZtCharSet* result = nullptr;
  int failures = zt::test::SweepAllocationFailures(
      [&] {
        result = ZtNameParseCharSet(text.c_str());
        return result != nullptr;
      },
      [] {});
  EXPECT_GT(failures, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(ZtCharSetEqual(result, cs.get()));

  ZtStrBuf buf;
  char small[20];
  ZtStrBufInit(&buf, small, sizeof small);
  zt::TestFailAllocation(1, true);
  EXPECT_FALSE(ZtNameUnparseCharSet(&buf, cs.get()));
  zt::TestFailAllocation(0);
  EXPECT_TRUE(buf.failed);
  ZtStrBufDestroy(&buf);
}

// Reading charges nothing lasting to the charset rows: the working set is
// released, and the shared tables are not counted.
TEST(ZtCharSetText, ReadingLeavesAccountingBalanced) {
  int status = -1;
  zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        const zt::MemRow& set = zt::globals.in_use[ZT_MEM_CHARSET];
        const zt::MemRow& node = zt::globals.in_use[ZT_MEM_CHARNODE];
        ZtCharSet* r = ZtNameParseCharSet("   !!!!$     !!$jx!!!!#       ");
        bool ok = r && r->num == 2 && set.alloc_count > 0 && set.alloc_mem == set.free_mem &&
                  set.alloc_count == set.free_count && node.alloc_count == 0;
        return ok ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
