// Lookup over the search path: path syntax, the directory scan, saved
// paths and lazy reading, the keeping policies, type listing, enumeration
// and the change check, all on real files in temporary directories.
#include "krims_test.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using krims_test::Entries;
using krims_test::KrimsTest;
using krims_test::Upr;
using krims_test::Warning;
using krims_test::Warnings;
using zx::test::TempDir;
using zx::test::WriteFile;

// The entry names of a list, in order.
std::vector<std::string> Names(const Entries& e) {
  std::vector<std::string> out;
  for (const auto& p : e) out.push_back(p.first);
  return out;
}

// A directory holding one Krims.upr whose only FontOutline entry is `tag`.
std::string TaggedDir(const TempDir& root, const std::string& sub, const std::string& tag) {
  std::string dir = root / sub;
  mkdir(dir.c_str(), 0755);
  WriteFile(dir + "/Krims.upr", Upr("FontOutline\n", "FontOutline\n" + tag + "=" + tag + ".pfa\n.\n"));
  return dir;
}

// Moves a directory's modification time by `seconds` from now.
void Touch(const std::string& path, int seconds) {
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec += seconds;
  tv[1] = tv[0];
  utimes(path.c_str(), tv);
}

class KrimsPath : public KrimsTest {
 protected:
  void SetUp() override {
    KrimsTest::SetUp();
    a_ = TaggedDir(root_, "a", "A");
    b_ = TaggedDir(root_, "b", "B");
    d1_ = TaggedDir(root_, "d1", "D1");
    d2_ = TaggedDir(root_, "d2", "D2");
    colon_ = TaggedDir(root_, "with:colon", "Colon");
  }
  std::vector<std::string> Read(const std::string& path, const std::string& def) {
    FreeKrimsourceStorage(1);
    return Names(krims_test::List(path.c_str(), def.c_str(), "FontOutline"));
  }
  TempDir root_;
  std::string a_, b_, d1_, d2_, colon_;
};

TEST_F(KrimsPath, WalksElementsInOrderWithTheDefaultPathAtDoubleColons) {
  std::string def = d1_ + ":" + d2_;
  struct Case {
    std::string path;
    std::vector<std::string> tags;
  } cases[] = {
      {a_ + "::" + b_, {"A", "D1", "D2", "B"}},
      {a_ + ":", {"A"}},
      {":" + a_, {"A"}},
      {"::" + a_, {"D1", "D2", "A"}},
      {a_ + ":::" + b_, {"A", "D1", "D2", "D1", "D2", "B"}},
      {a_ + ":" + a_, {"A", "A"}},  // listed twice, read twice
      {root_ / "with\\:colon", {"Colon"}},
      {root_ / "no-such-dir:" + b_, {"B"}},
      {a_ + "\\", {"A"}},  // a backslash at the very end is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.path, def), c.tags) << c.path;
}

TEST_F(KrimsPath, TheDefaultPathDoesNotRecurseAndAnEmptyOneReadsNothing) {
  // With no override and no KRIMSOURCEPATH the path is "::": the default path.
  EXPECT_EQ(Read("", a_ + "::" + b_), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Read("", ""), std::vector<std::string>{});
  EXPECT_EQ(Read("::", ""), std::vector<std::string>{});
}

TEST_F(KrimsPath, LongPathsAndDirectoryNamesUseAllocatedBuffers) {
  std::string deep = root_.path();
  while (deep.size() < 300) {
    deep += "/" + std::string(60, 'n');
    mkdir(deep.c_str(), 0755);
  }
  WriteFile(deep + "/Krims.upr", Upr("FontOutline\n", "FontOutline\nDeep=deep.pfa\n.\n"));
  FreeKrimsourceStorage(1);
  EXPECT_EQ(krims_test::List((a_ + ":" + deep).c_str(), nullptr, "FontOutline"),
            (Entries{{"A", a_ + "/A.pfa"}, {"Deep", deep + "/deep.pfa"}}));
}

TEST_F(KrimsTest, KrimsourcePathIsTheEnvironmentPathFetchedOnce) {
  TempDir root;
  std::string a = TaggedDir(root, "a", "A"), d = TaggedDir(root, "d", "D");
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [&] {
        krims::Free(krims::globals.environmentPath);
        krims::globals.environmentPath = nullptr;
        setenv("KRIMSOURCEPATH", (a + "::").c_str(), 1);
        std::string first;
        for (const auto& n : Names(krims_test::List(nullptr, d.c_str(), "FontOutline")))
          first += n + " ";
        // Changed later, but the value fetched first stays in force.
        setenv("KRIMSOURCEPATH", d.c_str(), 1);
        FreeKrimsourceStorage(1);
        for (const auto& n : Names(krims_test::List(nullptr, d.c_str(), "FontOutline")))
          first += n + " ";
        // An override wins over the environment.
        FreeKrimsourceStorage(1);
        for (const auto& n : Names(krims_test::List(d.c_str(), nullptr, "FontOutline")))
          first += n + " ";
        std::fputs(first.c_str(), stdout);
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "A D A D D ");
}

// ---- The directory scan ----

TEST_F(KrimsTest, ScanReadsKrimsUprFirstThenOtherUprFilesUnlessExclusive) {
  TempDir root;
  std::string dir = root / "fonts";
  mkdir(dir.c_str(), 0755);
  auto tagged = [](const std::string& tag) {
    return Upr("FontOutline\n", "FontOutline\n" + tag + "=x\n.\n");
  };
  WriteFile(dir + "/Krims.upr", tagged("Main"));
  WriteFile(dir + "/extra.upr", tagged("Extra"));
  WriteFile(dir + "/.upr", tagged("Dot"));        // four characters, the suffix alone
  WriteFile(dir + "/upr", tagged("Short"));       // shorter than the suffix
  WriteFile(dir + "/caps.UPR", tagged("Caps"));   // the suffix is case-sensitive
  WriteFile(dir + "/notes.txt", tagged("Text"));
  mkdir((dir + "/sub.upr").c_str(), 0755);        // a directory is no database
  mkfifo((dir + "/fifo.upr").c_str(), 0644);      // neither is a FIFO, and it must not block

  std::vector<std::string> names = Names(krims_test::List(dir.c_str(), nullptr, "FontOutline"));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Main");
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "Dot", "Extra"}));
  EXPECT_TRUE(Warnings().empty());

  // The exclusive fixture's other.upr is never read.
  FreeKrimsourceStorage(1);
  std::string excl = krims_test::Fixture("exclusive");
  EXPECT_EQ(Names(krims_test::List(excl.c_str(), nullptr, "FontOutline")),
            std::vector<std::string>{"Main"});
  // Without Krims.upr the other files are read all the same.
  FreeKrimsourceStorage(1);
  unlink((dir + "/Krims.upr").c_str());
  names = Names(krims_test::List(dir.c_str(), nullptr, "FontOutline"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Dot", "Extra"}));
}

// ---- Saved paths, lazy reading and section offsets ----

// Two types in one file; rewriting keeps every byte offset.
std::string TwoTypes(const std::string& outline, const std::string& afm) {
  return Upr("FontOutline\nFontAFM\n",
             "FontOutline\n" + outline + "=o.pfa\n.\nFontAFM\n" + afm + "=a.afm\n.\n");
}

TEST_F(KrimsTest, SamePathsReadNoDirectoryAndReopenOnlyFilesWithUnreadSections) {
  TempDir root;
  std::string file = root / "Krims.upr";
  WriteFile(file, TwoTypes("O1", "A1"));
  const char* path = root.path().c_str();
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontOutline")), std::vector<std::string>{"O1"});

  // The file changes in place and a new one appears.
  WriteFile(file, TwoTypes("O2", "A2"));
  WriteFile(root / "new.upr", TwoTypes("N", "N"));
  // FontOutline is in memory: the file is not opened again.
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontOutline")), std::vector<std::string>{"O1"});
  // FontAFM was not read yet: the file is reopened (the new one is not seen).
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontAFM")), std::vector<std::string>{"A2"});

  // Other paths release everything and read afresh.
  EXPECT_EQ(Names(krims_test::List(path, "/other/default", "FontOutline")),
            (std::vector<std::string>{"O2", "N"}));
}

TEST_F(KrimsTest, KnownSectionOffsetsLetLaterReadsSeekPastOtherSections) {
  TempDir root;
  std::string file = root / "Krims.upr";
  std::string text = TwoTypes("O1", "A1");
  WriteFile(file, text);
  SetKrimsourcePolicy(KrimsKeepRequested, 0, nullptr);
  // One walk learns where every section starts.
  EXPECT_EQ(Names(krims_test::List(root.path().c_str(), nullptr, "FontOutline")),
            std::vector<std::string>{"O1"});

  // Damage the FontOutline section (same length): only a seek gets past it.
  size_t from = text.find("FontOutline\nO1"), to = text.find("FontAFM\nA1");
  ASSERT_NE(from, std::string::npos);
  text.replace(from, to - from, std::string(to - from - 1, '#') + "\n");
  WriteFile(file, text);
  EXPECT_EQ(krims_test::List(root.path().c_str(), nullptr, "FontAFM"),
            (Entries{{"A1", root.path() + "/a.afm"}}));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(KrimsTest, ChangedFileFoundWhenSeekingToAKnownSectionIsReported) {
  TempDir root;
  std::string file = root / "Krims.upr";
  WriteFile(file, TwoTypes("O1", "A1"));
  SetKrimsourcePolicy(KrimsKeepRequested, 0, nullptr);
  EXPECT_EQ(krims_test::List(root.path().c_str(), nullptr, "FontOutline", "O1").size(), 1u);
  // Shift everything: the known FontAFM offset now points at the wrong line.
  WriteFile(file, Upr("FontOutline\nFontAFM\n", "% moved\n% along\nFontOutline\nO1=o.pfa\n.\n"));
  EXPECT_TRUE(krims_test::List(root.path().c_str(), nullptr, "FontAFM").empty());
  EXPECT_EQ(Warnings(),
            (std::vector<Warning>{{file, "Trouble parsing resource type FontAFM"}}));
}

// ---- Policies ----

TEST_F(KrimsTest, KeepRequestedKeepsOnlyTheNamedEntriesAndOldStringsStayValid) {
  TempDir root;
  WriteFile(root / "Krims.upr",
            Upr("FontOutline\n", "FontOutline\nA=a1.pfa\nB=b.pfa\nA=a2.pfa\n.\n"));
  SetKrimsourcePolicy(KrimsKeepRequested, 0, nullptr);
  const char* path = root.path().c_str();
  char** names = nullptr;
  char** files = nullptr;
  ASSERT_EQ(ListKrimsourceFiles(path, nullptr, "FontOutline", "A", &names, &files), 2);
  const char* firstA = files[0];
  const krims::ResourceType& type = krims::globals.resDir->types[0];
  EXPECT_EQ(type.entryCount, 2);
  EXPECT_FALSE(type.filled);

  // Another name reads the section again; the strings handed out live on.
  EXPECT_EQ(krims_test::List(path, nullptr, "FontOutline", "B"),
            (Entries{{"B", root.path() + "/b.pfa"}}));
  EXPECT_EQ(std::string(firstA), root.path() + "/a1.pfa");
  EXPECT_EQ(std::string(names[1]), "A");
  KrimsFree(reinterpret_cast<char*>(names));
  KrimsFree(reinterpret_cast<char*>(files));

  // No name: the whole section, which then answers every later request.
  EXPECT_EQ(krims_test::List(path, nullptr, "FontOutline").size(), 3u);
  EXPECT_TRUE(type.filled);
  EXPECT_EQ(krims_test::List(path, nullptr, "FontOutline", "A").size(), 2u);
  EXPECT_TRUE(krims_test::List(path, nullptr, "FontOutline", "Missing").empty());
}

TEST_F(KrimsTest, KeepByTypeLoadsTheSavedTypesInTheSamePass) {
  struct Case {
    const char* saved[2];
    const char* expectAfm;  // what FontAFM gives after the file changed
  } cases[] = {
      {{"FontAFM", nullptr}, "A1"},  // loaded with FontOutline: the file is not reopened
      {{nullptr, nullptr}, "A2"},    // not loaded: read from the changed file
  };
  for (const Case& c : cases) {
    TempDir root;
    WriteFile(root / "Krims.upr", TwoTypes("O1", "A1"));
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(KrimsKeepByType, 0, c.saved[0] ? const_cast<const char**>(c.saved) : nullptr);
    EXPECT_EQ(InSavedList("FontAFM"), c.saved[0] ? 1 : 0);
    EXPECT_EQ(Names(krims_test::List(root.path().c_str(), nullptr, "FontOutline")),
              std::vector<std::string>{"O1"});
    WriteFile(root / "Krims.upr", TwoTypes("O2", "A2"));
    EXPECT_EQ(Names(krims_test::List(root.path().c_str(), nullptr, "FontAFM")),
              std::vector<std::string>{c.expectAfm});
  }
}

TEST_F(KrimsTest, KeepEverythingReadsEverySectionAndOtherPoliciesReadNothing) {
  TempDir root;
  WriteFile(root / "Krims.upr", TwoTypes("O1", "A1"));
  const char* path = root.path().c_str();
  SetKrimsourcePolicy(KrimsKeepEverything, 0, nullptr);
  EXPECT_EQ(krims_test::Types(path, nullptr).size(), 2u);  // reads every section too
  WriteFile(root / "Krims.upr", TwoTypes("O2", "A2"));
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontAFM")), std::vector<std::string>{"A1"});
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontOutline")),
            std::vector<std::string>{"O1"});

  FreeKrimsourceStorage(1);
  SetKrimsourcePolicy(7, 1, nullptr);
  EXPECT_EQ(krims::globals.currentWillList, 1);
  EXPECT_TRUE(krims_test::List(path, nullptr, "FontOutline").empty());
}

TEST_F(KrimsTest, SavedTypeListIsCopiedAndMatchedExactly) {
  std::string a = "FontAFM", b = "Encoding";
  const char* list[] = {a.c_str(), b.c_str(), nullptr};
  SetKrimsourcePolicy(KrimsKeepByType, 0, list);
  a = "changed";
  EXPECT_EQ(InSavedList("FontAFM"), 1);
  EXPECT_EQ(InSavedList("Encoding"), 1);
  EXPECT_EQ(InSavedList("Font"), 0);
  EXPECT_EQ(InSavedList("FontAFMx"), 0);
  SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  EXPECT_EQ(InSavedList("FontAFM"), 0);
}

TEST_F(KrimsTest, FreeingEntriesKeepsFilesAndOffsetsFreeingEverythingRereads) {
  TempDir root;
  WriteFile(root / "Krims.upr", TwoTypes("O1", "A1"));
  const char* path = root.path().c_str();
  EXPECT_EQ(krims_test::List(path, nullptr, "FontOutline").size(), 1u);
  long offset = krims::globals.resDir->types[1].sectionOffset;
  EXPECT_GT(offset, 0);

  FreeKrimsourceStorage(0);
  ASSERT_NE(krims::globals.resDir, nullptr);
  EXPECT_EQ(krims::globals.resDir->types[0].entryCount, 0);
  EXPECT_EQ(krims::globals.resDir->types[1].sectionOffset, offset);
  WriteFile(root / "Krims.upr", TwoTypes("O2", "A2"));
  WriteFile(root / "new.upr", TwoTypes("N", "N"));
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontOutline")), std::vector<std::string>{"O2"});

  FreeKrimsourceStorage(1);
  EXPECT_EQ(krims::globals.resDir, nullptr);
  EXPECT_EQ(krims::globals.savedPathOverride, nullptr);
  EXPECT_EQ(Names(krims_test::List(path, nullptr, "FontOutline")),
            (std::vector<std::string>{"O2", "N"}));
}

// ---- Types ----

TEST_F(KrimsTest, TypesAreListedOnceInOrderOfFirstAppearance) {
  TempDir root;
  std::string a = root / "a", b = root / "b";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  WriteFile(a + "/Krims.upr", Upr("FontOutline\nEncoding\n", ""));
  // "AB" and "BA" share a checksum; "FontAFM" comes new.
  WriteFile(b + "/Krims.upr", Upr("Encoding\nAB\nFontAFM\nBA\nFontOutline\n", ""));
  EXPECT_EQ(krims_test::Types((a + ":" + b).c_str(), nullptr),
            (std::vector<std::string>{"FontOutline", "Encoding", "AB", "FontAFM", "BA"}));

  // More types than the first allocation holds.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "T" + std::to_string(i) + "\n";
  WriteFile(a + "/Krims.upr", Upr(many, ""));
  FreeKrimsourceStorage(1);
  EXPECT_EQ(krims_test::Types(a.c_str(), nullptr).size(), 40u);

  char** types = reinterpret_cast<char**>(1);
  FreeKrimsourceStorage(1);
  EXPECT_EQ(ListKrimsourceTypes((root / "none").c_str(), nullptr, &types), 0);
  EXPECT_EQ(types, nullptr);
}

// ---- Enumeration ----

int StopAtFirst(const char*, const char* name, const char*, char* data) {
  reinterpret_cast<std::vector<std::string>*>(data)->push_back(name);
  return 1;
}

TEST_F(KrimsTest, EnumerationStopsAtTheFirstNonZeroResultButStillReadsEveryFile) {
  TempDir root;
  std::string a = TaggedDir(root, "a", "A"), b = TaggedDir(root, "b", "B");
  WriteFile(a + "/Krims.upr", Upr("FontOutline\nFontAFM\n",
                                  "FontOutline\nA1=x\nA2=x\n.\nFontAFM\nF=f\n.\n"));
  std::string path = a + ":" + b;
  for (int round = 0; round < 2; ++round) {  // first read, then from known files
    std::vector<std::string> seen;
    EnumerateKrimsourceFiles(path.c_str(), nullptr, "FontOutline", nullptr, StopAtFirst,
                             reinterpret_cast<char*>(&seen));
    EXPECT_EQ(seen, std::vector<std::string>{"A1"}) << round;
  }
  // Both files were stored; enumeration kept no entries.
  EXPECT_EQ(krims_test::Types(path.c_str(), nullptr),
            (std::vector<std::string>{"FontOutline", "FontAFM"}));
  ASSERT_NE(krims::globals.resDir->next, nullptr);

  EXPECT_EQ(krims_test::Enumerated(path.c_str(), nullptr, "FontOutline", "B"),
            (Entries{{"B", b + "/B.pfa"}}));
  // It records where sections start, but keeps no entries.
  EXPECT_EQ(krims::globals.resDir->types[0].entryCount, 0);
  EXPECT_GT(krims::globals.resDir->types[1].sectionOffset, 0);
}

// Callbacks that call back into the locator find it busy.
int ReenterCallback(const char*, const char*, const char*, char* data) {
  char** names = nullptr;
  char** files = nullptr;
  *reinterpret_cast<int*>(data) +=
      ListKrimsourceFiles("/elsewhere", nullptr, "FontOutline", nullptr, &names, &files);
  FreeKrimsourceStorage(1);
  return 0;
}

TEST_F(KrimsTest, ReenteringFromACallbackChangesNothing) {
  TempDir root;
  std::string a = TaggedDir(root, "a", "A");
  int listed = 0;
  EnumerateKrimsourceFiles(a.c_str(), nullptr, "FontOutline", nullptr, ReenterCallback,
                           reinterpret_cast<char*>(&listed));
  EXPECT_EQ(listed, 0);
  EXPECT_NE(krims::globals.resDir, nullptr);
  EXPECT_STREQ(krims::globals.savedPathOverride, a.c_str());
}

// ---- Change check ----

TEST_F(KrimsTest, CheckTimeNoticesChangedDirectoriesAndOtherPaths) {
  TempDir root;
  std::string a = TaggedDir(root, "a", "A"), d = TaggedDir(root, "d", "D");
  EXPECT_EQ(CheckKrimsourceTime(a.c_str(), d.c_str()), 1);  // nothing read yet
  Touch(a, -100);
  Touch(d, -100);
  krims_test::List((a + "::").c_str(), d.c_str(), "FontOutline");
  EXPECT_EQ(CheckKrimsourceTime((a + "::").c_str(), d.c_str()), 0);
  EXPECT_EQ(CheckKrimsourceTime(a.c_str(), d.c_str()), 1);

  // A file added to the default path's directory.
  WriteFile(d + "/more.upr", Upr("Encoding\n", ""));
  EXPECT_EQ(CheckKrimsourceTime((a + "::").c_str(), d.c_str()), 1);
  // Nothing is discarded: the same paths still answer from memory.
  EXPECT_EQ(krims_test::Types((a + "::").c_str(), d.c_str()),
            std::vector<std::string>{"FontOutline"});
}

TEST_F(KrimsTest, CheckTimeSeesChangesWithinTheSameSecond) {
  TempDir root;
  std::string a = TaggedDir(root, "a", "A");
  struct timespec times[2] = {{1000000, 100}, {1000000, 100}};
  utimensat(AT_FDCWD, a.c_str(), times, 0);
  krims_test::List(a.c_str(), nullptr, "FontOutline");
  EXPECT_EQ(CheckKrimsourceTime(a.c_str(), nullptr), 0);
  times[0].tv_nsec = times[1].tv_nsec = 900;
  utimensat(AT_FDCWD, a.c_str(), times, 0);
  EXPECT_EQ(CheckKrimsourceTime(a.c_str(), nullptr), 1);
}

}  // namespace
