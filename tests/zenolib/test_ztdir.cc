// Directory scanning over real files in temporary directories: which
// entries become fonts or subdirectories, what the file cache and a
// directory's "fonts.cache" save (counted through the debug lines printed
// around every FreeType query), force, failures, and exhausted memory at
// every allocation of a scan.
#include "harness.hh"
#include "zt_test_util.hh"
#include "ztdir.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using zt::test::PatternPtr;
using zt::test::StrSetPtr;
using zt::test::FontSetPtr;

namespace {

struct CacheDeleter {
  void operator()(ZtFileCache* c) const { ZtFileCacheDestroy(c); }
};
using CachePtr = std::unique_ptr<ZtFileCache, CacheDeleter>;

std::string Fixture(const char* name) { return zx::test::FixtureDir() + "/fonts/" + name; }

void Copy(const std::string& from, const std::string& to) {
  ASSERT_TRUE(zx::test::WriteFile(to, zx::test::ReadFile(from))) << to;
}

// Sets a file's modification time to now + seconds.
void Touch(const std::string& path, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Runs fn with the given debug bits and standard output going to a file;
// returns what was printed.
template <typename Fn>
std::string WithDebugOutput(int bits, Fn fn) {
  std::fflush(stdout);
  FILE* log = std::tmpfile();
  const int saved = dup(1);
  dup2(fileno(log), 1);
  const zt::Globals before = zt::globals;
  zt::globals.debug_read = true;
  zt::globals.debug = bits;
  fn();
  std::fflush(stdout);
  zt::globals.debug_read = before.debug_read;
  zt::globals.debug = before.debug;
  dup2(saved, 1);
  close(saved);
  std::rewind(log);
  std::string out;
  for (int c; (c = std::fgetc(log)) != EOF;) out += char(c);
  std::fclose(log);
  return out;
}

// The files handed to FreeType, from the scan's debug lines.
std::vector<std::string> Queried(const std::string& log) {
  std::vector<std::string> files;
  const std::string open = "\tScanning file ", close = "...done\n";
  for (size_t at = 0; (at = log.find(open, at)) != std::string::npos;) {
    const size_t end = log.find(close, at);
    if (end == std::string::npos) break;
    files.push_back(log.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One line per font, sorted: file, index and the font's name text, which
// holds every registered element but "file" (and so leaves out the query's
// "source", which a name cannot carry).
std::vector<std::string> Fonts(const ZtFontSet* set) {
  std::vector<std::string> out;
  for (int i = 0; i < set->nfont; i++) {
    const char* file = "(none)";
    int index = -1;
    ZtPatternGetString(set->fonts[i], "file", 0, &file);
    ZtPatternGetInteger(set->fonts[i], "index", 0, &index);
    char* name = ZtNameUnparse(set->fonts[i]);
    out.push_back(std::string(file) + " " + std::to_string(index) + " " + (name ? name : "(null)"));
    std::free(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Dirs(const ZtStrSet* dirs) {
  std::vector<std::string> out(dirs->strs, dirs->strs + dirs->num);
  std::sort(out.begin(), out.end());
  return out;
}

struct Scan {
  FontSetPtr set{ZtFontSetCreate()};
  StrSetPtr dirs{ZtStrSetCreate()};
  ZtBool ok = ZtFalse;
  std::vector<std::string> queried;
};

Scan ScanDir(const std::string& dir, ZtFileCache* cache, ZtBool force) {
  Scan s;
  s.queried = Queried(WithDebugOutput(ZT_DBG_SCAN, [&] {
    s.ok = ZtDirScan(s.set.get(), s.dirs.get(), cache, nullptr, dir.c_str(), force);
  }));
  return s;
}

// A font directory: a collection of three faces, a single face, a text
// file, a hidden copy of a font, and a subdirectory holding a font.
class ZtDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(Fixture("zx-collection.ttc"), tmp_ / "c.ttc");
    Copy(Fixture("zx-mono.ttf"), tmp_ / "mono.ttf");
    ASSERT_TRUE(zx::test::WriteFile(tmp_ / "notes.txt", "not a font\n"));
    Copy(Fixture("zx-mono.ttf"), tmp_ / ".hidden.ttf");
    ASSERT_EQ(mkdir((tmp_ / "sub").c_str(), 0755), 0);
    Copy(Fixture("zx-symbol.ttf"), tmp_ / "sub/symbol.ttf");
  }
  std::string dir() const { return tmp_.path(); }
  std::string at(const char* name) const { return tmp_ / name; }
  // One query per face of every visible entry, sorted, with extra names.
  std::vector<std::string> AllQueries(std::vector<std::string> extra = {}) const {
    for (const char* name : {"c.ttc", "c.ttc", "c.ttc", "mono.ttf", "notes.txt", "sub"}) extra.push_back(at(name));
    std::sort(extra.begin(), extra.end());
    return extra;
  }

  zx::test::TempDir tmp_;
};

// Without caches: every face of every visible entry is queried once, the three faces
// come back with index 0, 1 and 2, the subdirectory is reported and not
// entered, and hidden files are never looked at.
TEST_F(ZtDirTest, WalkWithoutCaches) {
  Scan s = ScanDir(dir(), nullptr, ZtFalse);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.queried, AllQueries());
  EXPECT_EQ(Dirs(s.dirs.get()), std::vector<std::string>{at("sub")});
  ASSERT_EQ(s.set->nfont, 4);
  std::vector<std::string> faces;
  for (int i = 0; i < s.set->nfont; i++) {
    const char* file;
    int index, count = 0;
    ASSERT_EQ(ZtPatternGetString(s.set->fonts[i], "file", 0, &file), ZtResultMatch);
    ASSERT_EQ(ZtPatternGetInteger(s.set->fonts[i], "index", 0, &index), ZtResultMatch);
    faces.push_back(std::string(file).substr(dir().size()) + ":" + std::to_string(index));
    // Each is exactly what the query makes of that face.
    PatternPtr q(ZtFreeTypeQuery(file, index, nullptr, &count));
    EXPECT_TRUE(ZtPatternEqual(s.set->fonts[i], q.get())) << faces.back();
  }
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<std::string>{"/c.ttc:0", "/c.ttc:1", "/c.ttc:2", "/mono.ttf:0"}));
}

// Entries are taken in byte order of their names, whatever order the file
// system lists them in, so that ties between equal fonts fall the same way
// everywhere: capitals before small letters, bytes above 0x7F last.
TEST(ZtDirOrder, EntriesInByteOrder) {
  zx::test::TempDir tmp;
  const std::vector<std::string> names = {"Z.ttf", "a.ttf", "a0.ttf", "aa.ttf", "b.ttf", "m\xc3\xa9.ttf", "\xe2\x82\xac.ttf"};
  for (auto it = names.rbegin(); it != names.rend(); ++it) Copy(Fixture("zx-mono.ttf"), tmp / *it);
  for (int i = 0; i < 20; i++) Copy(Fixture("zx-mono.ttf"), tmp / ("n" + std::to_string(i) + ".ttf"));
  Scan s = ScanDir(tmp.path(), nullptr, ZtFalse);
  ASSERT_TRUE(s.ok);
  std::vector<std::string> scanned;
  for (int i = 0; i < s.set->nfont; i++) {
    const char* file = "";
    ZtPatternGetString(s.set->fonts[i], "file", 0, &file);
    scanned.push_back(file);
  }
  std::vector<std::string> sorted = scanned;
  std::sort(sorted.begin(), sorted.end());  // std::string compares bytes as unsigned char
  EXPECT_EQ(scanned, sorted);
  EXPECT_EQ(scanned.size(), names.size() + 20);
}

// The exact debug lines around one query.
TEST_F(ZtDirTest, DebugLines) {
  FontSetPtr set(ZtFontSetCreate());
  StrSetPtr dirs(ZtStrSetCreate());
  const std::string file = at("mono.ttf");
  std::string log = WithDebugOutput(ZT_DBG_SCAN, [&] {
    EXPECT_TRUE(ZtFileScan(set.get(), dirs.get(), nullptr, nullptr, file.c_str(), ZtFalse));
  });
  EXPECT_EQ(log, "\tScanning file " + file + "...done\n");
  log = WithDebugOutput(0, [&] { ZtFileScan(set.get(), dirs.get(), nullptr, nullptr, file.c_str(), ZtFalse); });
  EXPECT_EQ(log, "");
}

TEST_F(ZtDirTest, FilesDirectoriesAndFailures) {
  FontSetPtr set(ZtFontSetCreate());
  StrSetPtr dirs(ZtStrSetCreate());
  // A directory given as a file goes to dirs; a missing file is no error.
  EXPECT_TRUE(ZtFileScan(set.get(), dirs.get(), nullptr, nullptr, at("sub").c_str(), ZtFalse));
  EXPECT_TRUE(ZtFileScan(set.get(), dirs.get(), nullptr, nullptr, at("gone.ttf").c_str(), ZtFalse));
  EXPECT_TRUE(ZtFileIsDir(at("sub").c_str()));
  EXPECT_FALSE(ZtFileIsDir(at("notes.txt").c_str()));
  EXPECT_FALSE(ZtFileIsDir(at("gone").c_str()));
  // A directory that does not exist holds no fonts; one that cannot be
  // opened (here: a file) is a failure.
  EXPECT_TRUE(ZtDirScan(set.get(), dirs.get(), nullptr, nullptr, at("gone").c_str(), ZtFalse));
  EXPECT_FALSE(ZtDirScan(set.get(), dirs.get(), nullptr, nullptr, at("notes.txt").c_str(), ZtFalse));
  EXPECT_EQ(set->nfont, 0);
  EXPECT_EQ(Dirs(dirs.get()), std::vector<std::string>{at("sub")});
}

// The file cache learns every entry (fonts by name text, "." for the text
// file, ".dir" for the subdirectory) and then answers for all of them; a
// file whose time changed is queried again, and only that one.
TEST_F(ZtDirTest, FileCacheReplacesQueries) {
  CachePtr cache(ZtFileCacheCreate());
  Scan first = ScanDir(dir(), cache.get(), ZtFalse);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.queried, AllQueries());
  int count = 0;
  EXPECT_STREQ(ZtFileCacheFind(cache.get(), at("notes.txt").c_str(), 0, &count), ".");
  EXPECT_STREQ(ZtFileCacheFind(cache.get(), at("sub").c_str(), 0, &count), ".dir");
  EXPECT_EQ(ZtFileCacheFind(cache.get(), at(".hidden.ttf").c_str(), 0, &count), nullptr);
  ASSERT_NE(ZtFileCacheFind(cache.get(), at("c.ttc").c_str(), 2, &count), nullptr);
  EXPECT_EQ(count, 3);

  Scan second = ScanDir(dir(), cache.get(), ZtFalse);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.queried, std::vector<std::string>{});
  EXPECT_EQ(Fonts(second.set.get()), Fonts(first.set.get()));
  EXPECT_EQ(Dirs(second.dirs.get()), Dirs(first.dirs.get()));

  Touch(at("notes.txt"), 10);
  Scan third = ScanDir(dir(), cache.get(), ZtFalse);
  EXPECT_EQ(third.queried, std::vector<std::string>{at("notes.txt")});
  EXPECT_EQ(Fonts(third.set.get()), Fonts(first.set.get()));
}

// A font named by the cache becomes the query's pattern again, with the
// scanned path as its file; a "file" inside the cached text is overruled.
TEST_F(ZtDirTest, CachedNamesGiveTheQueriedPattern) {
  const std::string file = at("c.ttc");
  CachePtr cache(ZtFileCacheCreate());
  for (int id = 0; id < 3; id++) {
    PatternPtr q(ZtFreeTypeQuery(file.c_str(), id, nullptr, nullptr));
    ASSERT_NE(q, nullptr);
    char* name = ZtNameUnparse(q.get());
    std::string text = name;
    std::free(name);
    if (id == 2) text += ":file=/etc/passwd";
    ASSERT_TRUE(ZtFileCacheUpdate(cache.get(), file.c_str(), id, text.c_str()));
  }
  FontSetPtr set(ZtFontSetCreate());
  StrSetPtr dirs(ZtStrSetCreate());
  std::string log = WithDebugOutput(ZT_DBG_SCAN, [&] {
    EXPECT_TRUE(ZtFileScan(set.get(), dirs.get(), cache.get(), nullptr, file.c_str(), ZtFalse));
  });
  EXPECT_EQ(log, "");
  ASSERT_EQ(set->nfont, 3);
  for (int id = 0; id < 3; id++) {
    PatternPtr q(ZtFreeTypeQuery(file.c_str(), id, nullptr, nullptr));
    ASSERT_TRUE(ZtPatternDel(q.get(), "source"));
    EXPECT_TRUE(ZtPatternEqual(set->fonts[id], q.get())) << id;
  }
}

// A valid "fonts.cache" replaces the whole walk; a directory changed after
// it is walked again.
TEST_F(ZtDirTest, DirectoryCacheFile) {
  Scan disk = ScanDir(dir(), nullptr, ZtFalse);
  ASSERT_TRUE(disk.ok);
  EXPECT_FALSE(ZtDirCacheValid(dir().c_str()));
  ASSERT_TRUE(ZtDirSave(disk.set.get(), disk.dirs.get(), dir().c_str()));
  EXPECT_TRUE(ZtDirCacheValid(dir().c_str()));

  Scan cached = ScanDir(dir(), nullptr, ZtFalse);
  ASSERT_TRUE(cached.ok);
  EXPECT_EQ(cached.queried, std::vector<std::string>{});
  EXPECT_EQ(Fonts(cached.set.get()), Fonts(disk.set.get()));
  EXPECT_EQ(Dirs(cached.dirs.get()), Dirs(disk.dirs.get()));

  Touch(dir(), 10);
  EXPECT_FALSE(ZtDirCacheValid(dir().c_str()));
  Scan stale = ScanDir(dir(), nullptr, ZtFalse);
  // The walk now also meets the cache file itself, which is not a font.
  EXPECT_EQ(stale.queried, AllQueries({at("fonts.cache")}));
  EXPECT_EQ(Fonts(stale.set.get()), Fonts(disk.set.get()));
}

// The replacement's rename changes the directory; the file is still valid
// at once, also when the directory changed just before, in the same second.
TEST_F(ZtDirTest, SavedCacheIsValidAtOnce) {
  Scan disk = ScanDir(dir(), nullptr, ZtFalse);
  ASSERT_TRUE(disk.ok);
  for (int i = 0; i < 20; i++) {
    ASSERT_TRUE(zx::test::WriteFile(at(("new" + std::to_string(i)).c_str()), ""));
    ASSERT_TRUE(ZtDirSave(disk.set.get(), disk.dirs.get(), dir().c_str()));
    EXPECT_TRUE(ZtDirCacheValid(dir().c_str())) << i;
  }
}

// With force neither cache is read, and the file cache is not updated.
TEST_F(ZtDirTest, ForceIgnoresBothCaches) {
  // A directory cache naming one made-up font, and a file cache that calls
  // mono.ttf something else again.
  FontSetPtr madeUp(ZtFontSetCreate());
  StrSetPtr noDirs(ZtStrSetCreate());
  ZtPattern* font = ZtNameParse("Made Up:index=0");
  ASSERT_TRUE(ZtPatternAddString(font, "file", at("mono.ttf").c_str()));
  ASSERT_TRUE(ZtFontSetAdd(madeUp.get(), font));
  ASSERT_TRUE(ZtDirSave(madeUp.get(), noDirs.get(), dir().c_str()));
  CachePtr cache(ZtFileCacheCreate());
  ASSERT_TRUE(ZtFileCacheUpdate(cache.get(), at("mono.ttf").c_str(), 0, "Bogus:index=0"));
  cache->updated = ZtFalse;

  Scan forced = ScanDir(dir(), cache.get(), ZtTrue);
  ASSERT_TRUE(forced.ok);
  EXPECT_EQ(forced.queried, AllQueries({at("fonts.cache")}));
  EXPECT_EQ(forced.set->nfont, 4);
  EXPECT_EQ(cache->entries, 1);
  EXPECT_FALSE(cache->updated);
  EXPECT_EQ(Fonts(forced.set.get()), Fonts(ScanDir(dir(), nullptr, ZtTrue).set.get()));

  // Without force both are believed.
  Scan believed = ScanDir(dir(), cache.get(), ZtFalse);
  EXPECT_TRUE(believed.ok);
  EXPECT_EQ(Fonts(believed.set.get()), std::vector<std::string>{at("mono.ttf") + " 0 Made Up:index=0"});
  EXPECT_EQ(believed.queried, std::vector<std::string>{});
  FontSetPtr set(ZtFontSetCreate());
  EXPECT_TRUE(ZtFileScan(set.get(), noDirs.get(), cache.get(), nullptr, at("mono.ttf").c_str(), ZtFalse));
  EXPECT_EQ(Fonts(set.get()), std::vector<std::string>{at("mono.ttf") + " 0 Bogus:index=0"});
}

// Whatever allocation fails, a scan either fails or gives the complete
// result: a query that ran out of memory is neither taken for a non-font
// nor recorded as one, and a directory cache read cut short is not
// followed by a walk that adds its fonts a second time.
TEST_F(ZtDirTest, MemoryExhaustion) {
  Scan expected = ScanDir(dir(), nullptr, ZtTrue);
  ASSERT_TRUE(expected.ok);
  zx::test::TempDir withCacheFile;
  for (const char* name : {"c.ttc", "mono.ttf", "notes.txt"}) Copy(at(name), withCacheFile / name);
  ASSERT_EQ(mkdir((withCacheFile / "sub").c_str(), 0755), 0);
  {
    Scan there = ScanDir(withCacheFile.path(), nullptr, ZtTrue);
    ASSERT_TRUE(ZtDirSave(there.set.get(), there.dirs.get(), withCacheFile.path().c_str()));
    ASSERT_EQ(there.set->nfont, 4);
  }
  struct Run {
    std::string dir;
    bool fileCache;
  } runs[] = {{dir(), true}, {withCacheFile.path(), false}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.dir);
    int failedRuns = 0;
    for (long n = 1;; n++) {
      CachePtr cache(r.fileCache ? ZtFileCacheCreate() : nullptr);
      FontSetPtr set(ZtFontSetCreate());
      StrSetPtr dirs(ZtStrSetCreate());
      zt::TestFailAllocation(n);
      const ZtBool ok = ZtDirScan(set.get(), dirs.get(), cache.get(), nullptr, r.dir.c_str(), ZtFalse);
      const bool injected = zt::globals.fail_countdown == 0;
      zt::TestFailAllocation(0);
      if (!ok) {
        ASSERT_TRUE(injected) << n;
        failedRuns++;
        continue;
      }
      EXPECT_EQ(set->nfont, 4) << n;
      EXPECT_EQ(dirs->num, 1) << n;
      if (cache) {
        for (const char* font : {"c.ttc", "mono.ttf"}) {
          const char* cached = ZtFileCacheFind(cache.get(), at(font).c_str(), 0, nullptr);
          EXPECT_TRUE(!cached || std::strcmp(cached, ".") != 0) << n << " " << font;
        }
      }
      if (!injected) break;
    }
    EXPECT_GE(failedRuns, 10);
  }
}

// A scan that fails part way through a collection leaves nothing in the file
// cache that would make a later scan stop short of the collection's faces.
TEST_F(ZtDirTest, FailedScanLeavesNoPartialFileInTheCache) {
  const std::string collection = at("c.ttc");
  int failedRuns = 0;
  for (long n = 1;; n++) {
    CachePtr cache(ZtFileCacheCreate());
    FontSetPtr set(ZtFontSetCreate());
    StrSetPtr dirs(ZtStrSetCreate());
    zt::TestFailAllocation(n);
    const ZtBool ok = ZtFileScan(set.get(), dirs.get(), cache.get(), nullptr, collection.c_str(), ZtFalse);
    const bool injected = zt::globals.fail_countdown == 0;
    zt::TestFailAllocation(0);
    FontSetPtr again(ZtFontSetCreate());
    ASSERT_TRUE(ZtFileScan(again.get(), dirs.get(), cache.get(), nullptr, collection.c_str(), ZtFalse)) << n;
    EXPECT_EQ(again->nfont, 3) << "after a scan failing at allocation " << n;
    if (!ok) failedRuns++;
    if (!injected) break;
  }
  EXPECT_GE(failedRuns, 3);
}

}  // namespace
