// The replaceable hooks: what the defaults do, that every allocation of the
// locator goes through them and is given back when storage is released, and
// that a hook that gives null fails just the call that needed the memory.
#include "krims_test.hh"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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
// Under an address-space limit the defaults write their message and give
// null back (realloc leaving the block alone); the process lives on.
TEST(KrimsHooks, DefaultsReturnNullWhenMemoryRunsOut) {
  struct Case {
    int (*fn)();
    const char* message;
  } cases[] = {
      {[] { return KrimsMalloc(1 << 30) == nullptr ? 0 : 2; }, "malloc failed\n"},
      {[] {
         char* p = KrimsMalloc(16);
         std::strcpy(p, "kept");
         if (KrimsRealloc(p, 1 << 30) != nullptr) return 2;
         int status = std::strcmp(p, "kept") == 0 ? 0 : 3;
         KrimsFree(p);
         return status;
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
    EXPECT_EQ(status, 0) << c.message;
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

// Hooks that make the n-th allocation (malloc and realloc counted
// together) fail, and with `sticky` every one after it, while counting the
// blocks the library holds.
struct Injection {
  long countdown = 0;  // 0: off
  bool sticky = false;
  long failures = 0;   // nulls handed out so far
  long live = 0;
  bool Fail() {
    if (countdown <= 0) return false;
    if (countdown == 1) {
      if (!sticky) countdown = 0;
      ++failures;
      return true;
    }
    --countdown;
    return false;
  }
};
Injection g_inject;

char* InjectMalloc(int size) {
  if (g_inject.Fail()) return nullptr;
  ++g_inject.live;
  return static_cast<char*>(std::malloc(size <= 0 ? 1 : static_cast<size_t>(size)));
}
char* InjectRealloc(char* p, int size) {
  if (!p) return KrimsMalloc(size);
  if (g_inject.Fail()) return nullptr;
  return static_cast<char*>(std::realloc(p, size <= 0 ? 1 : static_cast<size_t>(size)));
}
void InjectFree(char* p) {
  if (!p) return;
  --g_inject.live;
  std::free(p);
}

class KrimsOutOfMemory : public KrimsTest {
 protected:
  void SetUp() override {
    KrimsTest::SetUp();
    krims_test::List(nullptr, nullptr, "FontOutline");  // KRIMSOURCEPATH is fetched for good
    FreeKrimsourceStorage(1);
    saved_ = {KrimsMalloc, KrimsRealloc, KrimsFree};
    KrimsMalloc = InjectMalloc;
    KrimsRealloc = InjectRealloc;
    KrimsFree = InjectFree;
    g_inject = Injection{};
  }
  void TearDown() override {
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
    KrimsMalloc = saved_.m;
    KrimsRealloc = saved_.r;
    KrimsFree = saved_.f;
    KrimsTest::TearDown();
  }

 private:
  struct {
    char* (*m)(int);
    char* (*r)(char*, int);
    void (*f)(char*);
  } saved_{};
};

// One step of the sweep: what it gives, and what it gives when out of memory.
struct Step {
  const char* what;
  std::function<krims_test::Entries()> run;
  bool prefixOnFailure;  // an enumeration may have called back before it failed
  bool afterReads = false;  // its usual result needs the earlier steps to have succeeded
};

// Every allocation of a representative run of lookups and enumerations is
// made to fail in turn (once, and from there on): the process survives; a
// step that met a failure gives the "nothing found" result (an enumeration
// a first part of its entries) and exactly one "Out of memory" warning; a
// step that met none gives its usual result; and the same steps run again
// without failures, on whatever state was left, give their usual results.
// Nothing is leaked.
TEST_F(KrimsOutOfMemory, EveryFailedAllocationFailsOnlyItsCall) {
  using krims_test::Entries;
  TempDir root;
  // The fixture reaches every growth path: a long continued prefix and
  // type name, more than 15 types, an entry over 1000 bytes that is also
  // a continued line, and a second file.
  std::string longName(300, 'n');
  std::string longValue(1200, 'v');
  std::string types = "FontOutline\nFontAFM\nFontFamily\n" + longName.substr(0, 150) + "\\\n" +
                      longName.substr(150) + "\n";
  for (int i = 0; i < 14; ++i) types += "T" + std::to_string(i) + "\n";
  std::string prefix = "/" + root.path() + "/" + std::string(200, 'p') + "\\\n" +
                       std::string(100, 'q') + "\n";
  WriteFile(root / "Krims.upr",
            Upr(types, prefix + "FontOutline\nA=a.pfa\nB=" + longValue.substr(0, 600) + "\\\n" +
                           longValue.substr(600) + "\n.\nFontAFM\nA=a.afm\n.\n" +
                           "FontFamily\nF=Regular,A\n.\n"));
  WriteFile(root / "more.upr", Upr("FontOutline\nFontAFM\n",
                                   "FontOutline\nC=c.pfa\n.\nFontAFM\nC=c.afm\n.\n"));
  std::string path = root.path() + ":" + std::string(300, 'x');  // an element past 256 bytes
  const char* p = path.c_str();

  auto count = [](int n) { return Entries(static_cast<size_t>(n), {"", ""}); };
  const char* saved[] = {"FontAFM", nullptr};
  std::vector<Step> steps = {
      {"policy",
       [&] {
         SetKrimsourcePolicy(KrimsKeepByType, 0, saved);
         return count(InSavedList("FontAFM"));
       },
       false},
      {"list by name", [&] { return krims_test::List(p, nullptr, "FontOutline", "A"); }, false},
      {"list type", [&] { return krims_test::List(p, nullptr, "FontOutline"); }, false},
      {"list saved type", [&] { return krims_test::List(p, nullptr, "FontAFM"); }, false},
      {"types", [&] { return count(static_cast<int>(krims_test::Types(p, nullptr).size())); },
       false},
      {"enumerate known files", [&] { return krims_test::Enumerated(p, nullptr, "FontOutline"); },
       true},
      {"time", [&] { return count(CheckKrimsourceTime(p, nullptr) == 0); }, false, true},
      {"release entries",
       [&] {
         FreeKrimsourceStorage(0);
         return Entries{};
       },
       false},
      {"list after release", [&] { return krims_test::List(p, nullptr, "FontFamily"); }, false},
      {"enumerate new path",
       [&] { return krims_test::Enumerated(root.path().c_str(), nullptr, "FontOutline"); }, true},
  };

  // The usual results, and how many allocations they take.
  std::vector<Entries> expected;
  for (const Step& s : steps) expected.push_back(s.run());
  long allocations = 0;
  {
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
    g_inject.countdown = 1L << 40;
    for (const Step& s : steps) s.run();
    allocations = (1L << 40) - g_inject.countdown;
    g_inject.countdown = 0;
  }
  ASSERT_EQ(expected[1].size(), 1u);
  ASSERT_EQ(expected[2].size(), 3u);
  ASSERT_EQ(expected[4].size(), 18u);
  ASSERT_EQ(expected[9].size(), 3u);
  ASSERT_TRUE(krims_test::Warnings().empty());
  ASSERT_GT(allocations, 30);

  for (bool sticky : {false, true}) {
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (sticky ? " on" : " once"));
      FreeKrimsourceStorage(1);
      SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
      g_inject.countdown = n;
      g_inject.sticky = sticky;
      for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        krims_test::Warnings().clear();
        long before = g_inject.failures;
        Entries got = steps[i].run();
        if (g_inject.failures == before) {
          if (!steps[i].afterReads || before == 0) {
            EXPECT_EQ(got, expected[i]);
          }
          EXPECT_TRUE(krims_test::Warnings().empty());
          continue;
        }
        if (steps[i].prefixOnFailure) {
          ASSERT_LE(got.size(), expected[i].size());
          EXPECT_TRUE(std::equal(got.begin(), got.end(), expected[i].begin()));
        } else {
          EXPECT_TRUE(got.empty());  // for "time": 1, may be out of date
        }
        ASSERT_EQ(krims_test::Warnings().size(), 1u);
        EXPECT_EQ(krims_test::Warnings()[0].info, krims::kOutOfMemory);
      }
      g_inject.countdown = 0;
      krims_test::Warnings().clear();
      for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].run(), expected[i]) << "again: " << steps[i].what;
      EXPECT_TRUE(krims_test::Warnings().empty());
    }
  }
  FreeKrimsourceStorage(1);
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  EXPECT_EQ(g_inject.live, 0);
}

}  // namespace
