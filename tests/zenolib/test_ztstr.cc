// Strings, UTF-8, string buffers and string sets.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zt::test::StrPtr;
using zt::test::StrSetPtr;

namespace {

// Runs the string functions against tables of cases, then takes the growing buffer and the string
// set through their states step by step. Sign reduces a comparison result to -1, 0 or 1, because
// only its sign is checked. Members reads a set through its iterator, so contents and order can be
// compared at once. The file name tests depend on HOME, which ScopedHome swaps and puts back.
// Tests that inject allocation failures switch them off again right after the call under test.
int Sign(int v) { return (v > 0) - (v < 0); }

// Sets HOME (or unsets it for null) for one scope.
class ScopedHome {
 public:
  // Copies the old value before setting the new one, because setenv may invalidate the pointer
  // getenv returned. had_ keeps an unset HOME apart from an empty one, so the destructor can
  // restore either.
  explicit ScopedHome(const char* value) {
    if (const char* h = std::getenv("HOME")) saved_ = h, had_ = true;
    if (value)
      setenv("HOME", value, 1);
    else
      unsetenv("HOME");
  }
  ~ScopedHome() {
    if (had_)
      setenv("HOME", saved_.c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(ZtStr, Comparisons) {
  struct Case {
    const char *a, *b;
    int ignore_case, exact;  // signs
  };
  const Case cases[] = {
      {"Sans", "sANS", 0, -1},
      {"a", "B", -1, 1},        // folded: a < b; exact: 'a' > 'B'
      {"abc", "ab", 1, 1},
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
      {"[", "a", -1, -1},       // '[' (91) is not a letter and stays below 'a'
      {"\xe9", "\xc9", 1, 1},   // bytes above 127 never fold
      {"\xe9", "a", 1, 1},      // and compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(ZtStrCmpIgnoreCase(c.a, c.b)), c.ignore_case) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(ZtStrCmp(c.a, c.b)), c.exact) << c.a << " vs " << c.b;
  }
  const char* s = "same";
  EXPECT_EQ(ZtStrCmp(s, s), 0);
}

TEST(ZtStr, CopiesAndConcatenation) {
  EXPECT_EQ(ZtStrCopy(nullptr), nullptr);
  StrPtr copy(ZtStrCopy("Bitstream"));
  StrPtr plus(ZtStrPlus("Deja", "Vu"));
  StrPtr empty(ZtStrPlus("", ""));
  EXPECT_STREQ(copy.get(), "Bitstream");
  EXPECT_STREQ(plus.get(), "DejaVu");
  EXPECT_STREQ(empty.get(), "");
  ZtStrFree(nullptr);
}

TEST(ZtStr, StringsAreChargedWithTheirLength) {
  int status = -1;
  // Runs in a child so that the fresh library state and ZT_DEBUG do not reach the other tests; the
  // verdict comes back as the exit status.
  zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        const zt::MemRow& row = zt::globals.in_use[ZT_MEM_STRING];
        char* a = ZtStrCopy("12345");        // 6
        char* b = ZtStrPlus("ab", "cd");     // 5
        char* c = ZtStrDirname("/usr/fonts/x");  // 11
        // Each string is charged with its terminator: "12345" is 6, "abcd" is 5 and the directory
        // "/usr/fonts" is 11, together 22. row is a reference, so the later check sees the updated
        // counters.
        bool charged = row.alloc_count == 3 && row.alloc_mem == 22;
        ZtStrFree(a);
        ZtStrFree(b);
        ZtStrFree(c);
        bool returned = row.free_count == 3 && row.free_mem == 22;
        return charged && returned ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
}

TEST(ZtUtf8, DecodesOneCharacter) {
  struct Case {
    std::vector<unsigned char> bytes;
    int len;  // bytes offered
    int result;
    int ucs4;  // expected when result > 0
  };
  const Case cases[] = {
      {{0x41}, 1, 1, 0x41},
      {{0xc3, 0xa9}, 2, 2, 0xe9},
      {{0xc3, 0xa9}, 1, -1, 0},                 // truncated by len
      {{0x80}, 1, -1, 0},                       // lone continuation byte
      {{0xfe}, 1, -1, 0},
      {{0xff}, 1, -1, 0},
      {{0xc3, 0x41}, 2, -1, 0},                 // bad continuation
      {{0xe2, 0x82, 0xac}, 3, 3, 0x20ac},
      {{0xf0, 0x9d, 0x84, 0x9e}, 8, 4, 0x1d11e},
      {{0xfc, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, 6, 0x4000000},
      {{0xc0, 0x80}, 2, 2, 0},                  // overlong forms are accepted
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = c.bytes;
    // One case offers 8 bytes for a character of 4, so each input is padded with zeros to 8 and
    // the decoder never gets a len beyond the storage.
    bytes.resize(8, 0);
    int ucs4 = -7;
    int r = ZtUtf8ToUcs4(reinterpret_cast<const char*>(bytes.data()), &ucs4, c.len);
    EXPECT_EQ(r, c.result) << "lead " << std::hex << int(c.bytes[0]);
    if (c.result > 0) {
      EXPECT_EQ(ucs4, c.ucs4) << "lead " << std::hex << int(c.bytes[0]);
    }
  }
  int untouched = 42;
  EXPECT_EQ(ZtUtf8ToUcs4("x", &untouched, 0), 0);
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(ZtUtf8ToUcs4("x", &untouched, -1), -1);
}

TEST(ZtUtf8, MeasuresRuns) {
  struct Case {
    const char* text;
    bool ok;
    int nchar, wchar;
  };
  // wchar is the width in bytes that the widest character needs: 1 up to U+00FF, 2 up to U+FFFF,
  // otherwise 4. An empty string still gets 1. The zeros of the failing row are not compared,
  // since a failure must leave both outputs at -1.
  const Case cases[] = {
      {"", true, 0, 1},
      {"a\xc3\xa9", true, 2, 1},
      {"\xc3\xbf", true, 1, 1},                  // U+00FF fits a byte
      {"\xc4\x80", true, 1, 2},                  // U+0100 does not
      {"x\xe2\x82\xac", true, 2, 2},             // U+20AC
      {"\xef\xbf\xbf", true, 1, 2},              // U+FFFF
      {"a\xf0\x9d\x84\x9e" "b", true, 3, 4},     // U+1D11E
      {"ab\x80", false, 0, 0},
  };
  for (const Case& c : cases) {
    int nchar = -1, wchar = -1;
    ZtBool ok = ZtUtf8Len(c.text, static_cast<int>(std::strlen(c.text)), &nchar, &wchar);
    EXPECT_EQ(ok != 0, c.ok) << c.text;
    EXPECT_EQ(nchar, c.ok ? c.nchar : -1) << c.text;
    EXPECT_EQ(wchar, c.ok ? c.wchar : -1) << c.text;
  }
}

TEST(ZtStrBuf, GrowsFromCallerStorage) {
  char storage[8];
  ZtStrBuf b;
  ZtStrBufInit(&b, storage, sizeof storage);
  std::string expected;
  for (int i = 0; i < 2100; i++) {
    char c = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(ZtStrBufChar(&b, c));
    expected += c;
    // Sizes expected after the byte at each index. Index 7 fills the 8 bytes of storage; index 8
    // is the first to need the heap and adds 1024, giving 1032. Index 1032 doubles that to 2064,
    // and the 2100 bytes outgrow this once more.
    const struct {
      int index;
      int size;
    } steps[] = {{7, 8}, {8, 1032}, {1031, 1032}, {1032, 2064}};
    for (const auto& step : steps) {
      if (i == step.index) {
        EXPECT_EQ(b.size, step.size) << "after byte " << i + 1;
        EXPECT_EQ(b.allocated != 0, step.size > 8);
      }
    }
  }
  EXPECT_EQ(std::memcmp(storage, expected.data(), 8), 0);  // never freed nor changed
  ASSERT_TRUE(ZtStrBufString(&b, "-tail"));
  // The length is given, so the zero byte counts as data: 2100 + 5 + 2 makes 2107 bytes, which is
  // why the result is compared by size and not as a C string.
  ASSERT_TRUE(ZtStrBufData(&b, "\0z", 2));
  expected += std::string("-tail") + '\0' + 'z';
  EXPECT_EQ(b.len, static_cast<int>(expected.size()));
  char* s = ZtStrBufDone(&b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s, expected.size()), expected);
  EXPECT_EQ(s[expected.size()], '\0');
  std::free(s);
  EXPECT_EQ(b.buf, nullptr);
  EXPECT_EQ(b.size, 0);
  EXPECT_FALSE(b.allocated);
}

TEST(ZtStrBuf, FailedGrowthKeepsWhatItHolds) {
  char storage[4];
  ZtStrBuf b;
  ZtStrBufInit(&b, storage, sizeof storage);
  ASSERT_TRUE(ZtStrBufString(&b, "abc"));
  zt::TestFailAllocation(1);
  EXPECT_FALSE(ZtStrBufString(&b, "defg"));  // 'd' fits, 'e' needs the heap
  zt::TestFailAllocation(0);
  EXPECT_TRUE(b.failed);
  // The append is not undone: 'd' went into the fourth and last byte before the growth failed, so
  // len is 4. The failed flag does not block later appends, and the result reads "abcdX", with
  // "efg" lost.
  EXPECT_EQ(b.len, 4);
  EXPECT_EQ(b.buf, storage);
  EXPECT_TRUE(ZtStrBufChar(&b, 'X'));  // a later growth may succeed
  char* s = ZtStrBufDone(&b);
  EXPECT_STREQ(s, "abcdX");
  std::free(s);

  // A buffer with no storage at all, and Done failing: the buffer is still
  // released.
  ZtStrBufInit(&b, nullptr, 0);
  // Growth from size 0 must still give room, which doubling alone would not.
  ASSERT_TRUE(ZtStrBufChar(&b, 'q'));
  zt::TestFailAllocation(1);
  EXPECT_EQ(ZtStrBufDone(&b), nullptr);
  zt::TestFailAllocation(0);
  EXPECT_EQ(b.buf, nullptr);
  EXPECT_FALSE(b.allocated);
}

TEST(ZtStr, FileNames) {
  struct Case {
    const char* home;  // null: HOME unset
    const char* name;
    const char* expected;  // null: fails
  };
  // Only a '~' in first place is replaced by HOME, and the rest is appended as it stands, so
  // "~other/x" does not look up another user. Without HOME just the name that needs it fails.
  const Case cases[] = {
      {"/home/u", "~/.fonts", "/home/u/.fonts"},
      {"/home/u", "~", "/home/u"},
      {"/home/u", "~other/x", "/home/uother/x"},
      {"/home/u", "/usr/share/fonts", "/usr/share/fonts"},
      {"/home/u", "rel/~x", "rel/~x"},
      {nullptr, "~/.fonts", nullptr},
      {nullptr, "/abs", "/abs"},
  };
  for (const Case& c : cases) {
    ScopedHome home(c.home);
    StrPtr r(ZtStrCopyFilename(c.name));
    if (c.expected)
      EXPECT_STREQ(r.get(), c.expected) << c.name;
    else
      EXPECT_EQ(r.get(), nullptr) << c.name;
  }
}

TEST(ZtStr, PathComponents) {
  struct Case {
    const char *path, *dir, *base;
  };
  // The path is split at its last slash: "a/b/" gives "a/b" and an empty name. With no slash the
  // directory is ".".
  const Case cases[] = {
      {"/usr/fonts/a.pcf", "/usr/fonts", "a.pcf"},
      {"a.pcf", ".", "a.pcf"},
      {"/fonts", "/", "fonts"},  // a name in the root lives in "/"
      {"a/b/", "a/b", ""},
      {"/", "/", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    StrPtr dir(ZtStrDirname(c.path)), base(ZtStrBasename(c.path));
    EXPECT_STREQ(dir.get(), c.dir) << c.path;
    EXPECT_STREQ(base.get(), c.base) << c.path;
  }
}

// The list takes a reference on the set, so it must be given back with ZtStrListDone. The strings
// are copied and do not depend on the set afterwards.
std::vector<std::string> Members(ZtStrSet* set) {
  std::vector<std::string> out;
  ZtStrList* list = ZtStrListCreate(set);
  while (const char* s = ZtStrListNext(list)) out.push_back(s);
  ZtStrListDone(list);
  return out;
}

TEST(ZtStrSet, UniqueMembersInInsertionOrder) {
  StrSetPtr set(ZtStrSetCreate());
  // A repeat is reported as success too, so the result does not tell whether the set grew.
  for (const char* s : {"/b", "/a", "/b", "/c", "/a"}) EXPECT_TRUE(ZtStrSetAdd(set.get(), s));
  EXPECT_EQ(Members(set.get()), (std::vector<std::string>{"/b", "/a", "/c"}));
  EXPECT_EQ(set->num, 3);
  EXPECT_EQ(set->size, 3);  // one slot per member
  // The array holds one pointer beyond size, a null that ends the members; deletion keeps this by
  // closing the gap and clearing the slot behind the last member.
  EXPECT_EQ(set->strs[3], nullptr);
  EXPECT_TRUE(ZtStrSetMember(set.get(), "/a"));
  EXPECT_FALSE(ZtStrSetMember(set.get(), "/A"));  // exact comparison

  EXPECT_TRUE(ZtStrSetDel(set.get(), "/b"));
  EXPECT_FALSE(ZtStrSetDel(set.get(), "/b"));
  EXPECT_EQ(Members(set.get()), (std::vector<std::string>{"/a", "/c"}));
  EXPECT_EQ(set->strs[2], nullptr);
  EXPECT_EQ(set->size, 3);
  EXPECT_TRUE(ZtStrSetAdd(set.get(), "/b"));  // reuses the free slot
  EXPECT_EQ(set->size, 3);
  EXPECT_EQ(Members(set.get()), (std::vector<std::string>{"/a", "/c", "/b"}));
}

// Large sets are looked up through an index; it must agree with the
// members through adds, repeats and deletions, and a set whose index cannot
// be made for lack of memory still works, member by member.
TEST(ZtStrSet, LargeSetsKeepOrderAndMembership) {
  for (bool starved : {false, true}) {
    SCOPED_TRACE(starved ? "no memory for the index" : "indexed");
    StrSetPtr set(ZtStrSetCreate());
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; i++) {
      // 7919 shares no factor with 1000, so the products modulo 1000 visit each number from 0 to
      // 999 once, in scattered order: 0, 919, 838 and so on.
      const std::string s = "/fonts/" + std::to_string(i * 7919 % 1000);
      if (i % 3 == 0 && !expected.empty()) {
        ASSERT_TRUE(ZtStrSetAdd(set.get(), expected[0].c_str()));  // a repeat adds nothing
      }
      // Every allocation but the member's copy and its slot fails: the
      // index is the one left out.
      if (starved) zt::TestFailAllocation(3, true);
      const bool added = ZtStrSetAdd(set.get(), s.c_str());
      zt::TestFailAllocation(0);
      ASSERT_TRUE(added) << s;
      expected.push_back(s);
    }
    EXPECT_EQ(Members(set.get()), expected);
    for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(ZtStrSetDel(set.get(), ("/fonts/" + std::to_string(i)).c_str()));
    // substr(7) skips "/fonts/" to reach the number. The 500 odd members must remain in their old
    // order.
    std::erase_if(expected, [](const std::string& s) { return std::stoi(s.substr(7)) % 2 == 0; });
    EXPECT_EQ(Members(set.get()), expected);
    for (int i = 0; i < 1000; i++)
      EXPECT_EQ(ZtStrSetMember(set.get(), ("/fonts/" + std::to_string(i)).c_str()), i % 2 ? ZtTrue : ZtFalse) << i;
    EXPECT_FALSE(ZtStrSetMember(set.get(), "/fonts/"));
  }
}

TEST(ZtStrSet, FilenamesAreExpandedBeforeComparison) {
  ScopedHome home("/home/u");
  StrSetPtr set(ZtStrSetCreate());
  EXPECT_TRUE(ZtStrSetAddFilename(set.get(), "~/.fonts"));
  EXPECT_TRUE(ZtStrSetAdd(set.get(), "/home/u/.fonts"));
  EXPECT_EQ(Members(set.get()), (std::vector<std::string>{"/home/u/.fonts"}));
  // Overrides the outer ScopedHome. The two are destroyed in reverse order, so HOME returns first
  // to "/home/u" and then to its value from before the test.
  ScopedHome none(nullptr);
  EXPECT_FALSE(ZtStrSetAddFilename(set.get(), "~/x"));
  EXPECT_EQ(set->num, 1);
}

TEST(ZtStrSet, IteratorHoldsTheSet) {
  ZtStrSet* set = ZtStrSetCreate();
  ZtStrSetAdd(set, "one");
  ZtStrSetAdd(set, "two");
  ZtStrSetAdd(set, "three");
  ZtStrList* list = ZtStrListCreate(set);
  EXPECT_EQ(set->ref, 2);
  ZtStrSetDestroy(set);  // the creator lets go; the list keeps it alive
  EXPECT_STREQ(ZtStrListNext(list), "one");
  EXPECT_STREQ(ZtStrListNext(list), "two");
  // After two steps the position is 2. Removing "one" moves the rest down and leaves two members,
  // so the walk ends and "three" is never returned.
  ZtStrSetDel(set, "one");  // the walk cannot run past the shorter set
  EXPECT_EQ(ZtStrListNext(list), nullptr);
  EXPECT_EQ(ZtStrListNext(list), nullptr);
  ZtStrListDone(list);  // frees the set: the sanitizer build sees no leak
}

}  // namespace
