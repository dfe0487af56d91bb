// The replaceable hooks: what the defaults do, and that every allocation of
// the locator goes through them and is given back when storage is released.
#include "krims_test.hh"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

using krims_test::KrimsTest;
using krims_test::Upr;
using zx::test::CaptureChild;
using zx::test::TempDir;
using zx::test::WriteFile;

TEST(KrimsHooks, DefaultWarningWritesTheSyntaxErrorReport) {
  int status = -1;
  std::string out = CaptureChild(
      [] {
        KrimsFileWarningHandler("/x/Krims.upr", "Malformed header");
        return 0;
      },
      &status, true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Syntax error found in PostScript resource file /x/Krims.upr:\n  Malformed header\n");
}

int g_hook_mallocs = 0;
char* CountingMalloc(int size) {
  ++g_hook_mallocs;
  return static_cast<char*>(std::malloc(size <= 0 ? 1 : static_cast<size_t>(size)));
}

TEST(KrimsHooks, DefaultsTreatSmallSizesAsOneAndReallocOfNullUsesTheMallocHook) {
  for (int size : {0, -7, 1}) {
    char* p = KrimsMalloc(size);
    ASSERT_NE(p, nullptr);
    p[0] = 'x';
    p = KrimsRealloc(p, size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 'x');
    KrimsFree(p);
  }
  KrimsFree(nullptr);

  char* (*saved)(int) = KrimsMalloc;
  KrimsMalloc = CountingMalloc;
  g_hook_mallocs = 0;
  char* p = KrimsRealloc(nullptr, 16);
  KrimsMalloc = saved;
  EXPECT_EQ(g_hook_mallocs, 1);
  KrimsFree(p);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(KrimsHooks, DefaultsEndTheProcessWhenMemoryRunsOut) {
  struct Case {
    int (*fn)();
    const char* message;
  } cases[] = {
      {[] {
         KrimsMalloc(1 << 30);
         return 0;
       },
       "malloc failed\n"},
      {[] {
         KrimsRealloc(KrimsMalloc(16), 1 << 30);
         return 0;
       },
       "realloc failed\n"},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string out = CaptureChild(
        [&] {
          struct rlimit limit = {256 << 20, 256 << 20};
          setrlimit(RLIMIT_AS, &limit);
          return c.fn();
        },
        &status, true);
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_EQ(out, c.message);
  }
}
#endif

// Counting hooks: the number of blocks the library holds.
long g_live = 0;
char* LiveMalloc(int size) {
  ++g_live;
  return static_cast<char*>(std::malloc(size <= 0 ? 1 : static_cast<size_t>(size)));
}
char* LiveRealloc(char* p, int size) {
  if (!p) return KrimsMalloc(size);
  return static_cast<char*>(std::realloc(p, size <= 0 ? 1 : static_cast<size_t>(size)));
}
void LiveFree(char* p) {
  if (!p) return;
  --g_live;
  std::free(p);
}

TEST_F(KrimsTest, EveryAllocationGoesThroughTheHooksAndIsGivenBack) {
  TempDir root;
  std::string text = Upr("FontOutline\nFontAFM\nFontFamily\n",
                         "FontOutline\nA=a.pfa\nB=b.pfa\n.\nFontAFM\nA=a.afm\n.\n"
                         "FontFamily\nF=Regular,A\n.\n");
  WriteFile(root / "Krims.upr", text);
  WriteFile(root / "more.upr", text);
  std::string longPath = root.path() + ":" + std::string(300, 'x');
  krims_test::List(nullptr, nullptr, "FontOutline");  // fetches KRIMSOURCEPATH once, for good
  FreeKrimsourceStorage(1);

  auto* m = KrimsMalloc;
  auto* r = KrimsRealloc;
  auto* f = KrimsFree;
  KrimsMalloc = LiveMalloc;
  KrimsRealloc = LiveRealloc;
  KrimsFree = LiveFree;
  g_live = 0;
  const char* saved[] = {"FontFamily", nullptr};
  for (int policy : {KrimsKeepRequested, KrimsKeepByType, KrimsKeepEverything}) {
    SetKrimsourcePolicy(policy, 0, saved);
    EXPECT_EQ(krims_test::List(longPath.c_str(), nullptr, "FontOutline", "A").size(), 2u);
    EXPECT_EQ(krims_test::List(longPath.c_str(), nullptr, "FontOutline", "B").size(), 2u);
    EXPECT_EQ(krims_test::List(longPath.c_str(), nullptr, "FontOutline").size(), 4u);
    EXPECT_EQ(krims_test::Types(longPath.c_str(), nullptr).size(), 3u);
    EXPECT_EQ(krims_test::Enumerated(longPath.c_str(), nullptr, "FontAFM").size(), 2u);
    FreeKrimsourceStorage(0);
    EXPECT_EQ(krims_test::Enumerated(root.path().c_str(), nullptr, "FontAFM").size(), 2u);
    FreeKrimsourceStorage(1);
  }
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  long live = g_live;
  KrimsMalloc = m;
  KrimsRealloc = r;
  KrimsFree = f;
  EXPECT_EQ(live, 0);
}

}  // namespace
