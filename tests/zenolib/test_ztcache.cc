// Font cache files in one process: the exact text of both files, the
// per-user cache's find/update/save bookkeeping, the relative names and the
// validity of a directory's "fonts.cache", and damaged or hostile files,
// which must only ever yield fewer records.  All on real files in temporary
// directories.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using zt::test::PatternPtr;
using zx::test::CaptureChild;
using zx::test::ReadFile;
using zx::test::TempDir;
using zx::test::WriteFile;

using zt::test::FontSetPtr;

namespace {

// Releases a cache through the library's own destroy call, so that it is freed even when a failed
// ASSERT leaves the test early.
struct FileCacheDeleter {
  void operator()(ZtFileCache* c) const { ZtFileCacheDestroy(c); }
};
using FileCachePtr = std::unique_ptr<ZtFileCache, FileCacheDeleter>;
using zt::test::StrSetPtr;

// Every entry as "file|id|time|name", sorted, with a "*" for referenced ones.
std::vector<std::string> Entries(const ZtFileCache* c) {
  std::vector<std::string> out;
  // The walk counts entries and referenced marks itself and compares both with the cache's own
  // counters, so every test that lists entries also checks that bookkeeping.
  int n = 0, referenced = 0;
  for (const zt::ZtFileCacheEnt* head : c->ents)
    for (const zt::ZtFileCacheEnt* e = head; e; e = e->next, n++) {
      out.push_back(std::string(e->file) + "|" + std::to_string(e->id) + "|" +
                    std::to_string(static_cast<long long>(e->time)) + "|" + e->name +
                    (e->referenced ? "*" : ""));
      referenced += e->referenced ? 1 : 0;
    }
  EXPECT_EQ(n, c->entries);
  EXPECT_EQ(referenced, c->referenced);
  // Records come out in bucket and chain order, which the tests do not want to depend on. Expected
  // lists must therefore be written in sorted order too.
  std::sort(out.begin(), out.end());
  return out;
}

// Reports nothing about the load itself: a missing or damaged file simply gives a cache with fewer
// entries, or none, and the caller looks at those.
FileCachePtr LoadCache(const std::string& path) {
  FileCachePtr c(ZtFileCacheCreate());
  ZtFileCacheLoad(c.get(), path.c_str());
  return c;
}

// Sets access and modification time alike; `usec` lets a test place two times within one second. A
// failed ASSERT here returns from this helper, not from the test that called it.
void SetMTime(const std::string& path, time_t sec, long usec = 0) {
  struct timeval tv[2] = {{sec, usec}, {sec, usec}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

// An unchanged inode number shows that a file was left alone, since replacing it by renaming a new
// file over it gives the name another inode. Returns 0 if the file cannot be examined.
ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Uses lstat, so that even a dangling symbolic link left behind would count as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A font pattern as scanning makes one: a name, a file and a face index.
ZtPattern* Font(const char* name, const std::string& file, int index) {
  // The caller owns the pattern; the tests pass it on to a font set or hold it in a PatternPtr.
  ZtPattern* p = ZtNameParse(name);
  ZtPatternAddString(p, zt::kObjFile, file.c_str());
  // Adding appends to the values already there, so an index that came with the name text has to go
  // first, or the pattern would carry two.
  ZtPatternDel(p, zt::kObjIndex);
  ZtPatternAddInteger(p, zt::kObjIndex, index);
  return p;
}

// Lists the file of each font in set order and, by asking for a second value and expecting
// ZtResultNoId, checks that no font has more than one.
std::vector<std::string> Files(const ZtFontSet* set) {
  std::vector<std::string> out;
  for (int i = 0; i < set->nfont; i++) {
    const char* file = nullptr;
    EXPECT_EQ(ZtPatternGetString(set->fonts[i], zt::kObjFile, 0, &file), ZtResultMatch);
    ZtValue second;
    EXPECT_EQ(ZtPatternGet(set->fonts[i], zt::kObjFile, 1, &second), ZtResultNoId) << "one file only";
    out.push_back(file ? file : "");
  }
  return out;
}

// The braces select the vector's iterator-pair constructor, because a pointer to the array is not
// itself a string. An empty set gives an empty vector.
std::vector<std::string> Strings(const ZtStrSet* s) { return {s->strs, s->strs + s->num}; }

// The name text of a pattern, and that text as a cache file string.
std::string NameOf(const ZtPattern* p) {
  // The unparsed text belongs to the caller and is released with free. A null result becomes a
  // visible "(null)" in the comparison instead of a crash.
  char* n = ZtNameUnparse(p);
  std::string s = n ? n : "(null)";
  std::free(n);
  return s;
}
// Escapes just the quote and the backslash, each with a backslash in front: a"b\c becomes
// "a\"b\\c" with its outer quotes. Other bytes, newlines included, pass through unchanged.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// A font with a real coverage charset, as scanning records fonts.
ZtPattern* CoveredFont(const char* name, const std::string& file, int index) {
  ZtPattern* p = Font(name, file, index);
  // The characters fall on several 256-character pages (0x00, 0x03, 0x4E and 0x1F6), so the
  // charset has more than one leaf to write out and read back. The pattern holds its own
  // reference, so the local one may go at the end of this function.
  zt::test::CharSetPtr cs = zt::test::CharSetOf({0x20, 0x41, 0x42, 0xe9, 0x3b1, 0x4e00, 0x1f600});
  ZtPatternAddCharSet(p, zt::kObjCharSet, cs.get());
  return p;
}

// Built with a length, because a plain "\0" literal would be taken as an empty string when joined
// to the test texts.
const std::string kNul(1, '\0');

// ---- The per-user cache -----------------------------------------------

TEST(ZtCache, RecordsAreQuotedAndRoundTrip) {
  TempDir dir;
  // The odd name contains both characters that need escaping in a cache file, a quote and a
  // backslash.
  const std::string odd = dir / "a\"b\\c.ttf", plain = dir / "plain.ttf";
  ASSERT_TRUE(WriteFile(odd, "x"));
  ASSERT_TRUE(WriteFile(plain, "y"));
  // An update records the file's current modification time, so the times are fixed first and the
  // expected text can name them. Zero is included as the smallest time that is written.
  SetMTime(odd, 1234567890);
  SetMTime(plain, 0);
  const std::string cache_file = dir / "cache";
  {
    FileCachePtr c(ZtFileCacheCreate());
    ASSERT_TRUE(ZtFileCacheUpdate(c.get(), odd.c_str(), 0, "Sans:style=x\"y\\z"));
    ASSERT_TRUE(ZtFileCacheUpdate(c.get(), plain.c_str(), 7, "."));
    ASSERT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
  }
  std::string text = ReadFile(cache_file);
  const std::string odd_line = "\"" + dir.path() + "/a\\\"b\\\\c.ttf\" 0 1234567890 \"Sans:style=x\\\"y\\\\z\"\n";
  const std::string plain_line = "\"" + dir.path() + "/plain.ttf\" 7 0 \".\"\n";
  // The order of the two records depends on which buckets the file names fall into, so both orders
  // are accepted.
  EXPECT_TRUE(text == odd_line + plain_line || text == plain_line + odd_line) << text;

  FileCachePtr c = LoadCache(cache_file);
  int count = -1;
  EXPECT_STREQ(ZtFileCacheFind(c.get(), odd.c_str(), 0, &count), "Sans:style=x\"y\\z");
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(ZtFileCacheFind(c.get(), plain.c_str(), 7, &count), ".");
  // The count is one more than the highest face index recorded for the file, not the number of
  // records: face 7 alone gives 8.
  EXPECT_EQ(count, 8);
}

// Loading keeps the records before the first one it cannot read, and never
// more: a number too large for its field is such a record, not a wrapped
// value, and so is a NUL inside a string.
TEST(ZtCache, LoadStopsAtTheFirstBadRecord) {
  const std::string big(100 * 1024, 'n');
  const std::string quoted_big = "\"" + big + "\"";
  // `text` is the raw content of the cache file, and `entries` is what must survive, in the sorted
  // form that Entries returns.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> entries;
  };
  // In the second case "3x" is not a number, so loading stops at the third record and "/d" is lost
  // although it is well formed. The limits come in pairs: face 2147483647 is kept and 2147483648
  // ends the load, and likewise for the largest 64-bit time and the one after it. A number must be
  // followed by white space, which may be a tab or newline, and leading zeros do not make it
  // octal: 0012 is twelve.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"letter in the third time", "\"/a\" 0 1 \"A\"\n\"/b\" 0 2 \"B\"\n\"/c\" 0 3x \"C\"\n\"/d\" 0 4 \"D\"\n",
       {"/a|0|1|A", "/b|0|2|B"}},
      {"first record of a face wins", "\"/a\" 0 1 \"first\"\n\"/a\" 0 1 \"second\"\n\"/a\" 1 1 \"other\"\n",
       {"/a|0|1|first", "/a|1|1|other"}},
      {"truncated inside a string", "\"/a\" 0 1 \"A\"\n\"/b\" 0 2 \"Sa", {"/a|0|1|A"}},
      {"truncated after a number", "\"/a\" 0 1 \"A\"\n\"/b\" 0 2", {"/a|0|1|A"}},
      {"last record without newline", "\"/a\" 0 1 \"A\"", {"/a|0|1|A"}},
      {"number ends at a quote", "\"/a\" 0 1\"A\"\n", {}},
      {"empty number", "\"/a\"  \"A\"\n", {}},
      {"negative number", "\"/a\" -1 1 \"A\"\n", {}},
      {"largest face index", "\"/a\" 2147483647 1 \"A\"\n", {"/a|2147483647|1|A"}},
      {"face index beyond int", "\"/x\" 0 1 \"X\"\n\"/a\" 2147483648 1 \"A\"\n", {"/x|0|1|X"}},
      {"face index beyond 64 bits", "\"/a\" 18446744073709551616 1 \"A\"\n", {}},
      {"largest time", "\"/a\" 0 9223372036854775807 \"A\"\n", {"/a|0|9223372036854775807|A"}},
      {"time beyond time_t", "\"/a\" 0 9223372036854775808 \"A\"\n", {}},
      {"time of many digits", "\"/a\" 0 " + std::string(400, '9') + " \"A\"\n", {}},
      {"leading zeros and tabs", "\"/a\"\t007\n\t0012 \"A\"\n", {"/a|7|12|A"}},
      {"bytes before a string are skipped", "junk\"/a\" 0 1 more junk\"A\"\n", {"/a|0|1|A"}},
      {"NUL in a file name", "\"/a\" 0 1 \"A\"\n\"/b" + kNul + "c\" 0 1 \"B\"\n", {"/a|0|1|A"}},
      {"NUL in a name", "\"/a\" 0 1 \"A" + kNul + "\"\n", {}},
      {"escaped NUL", "\"/a\" 0 1 \"A\\" + kNul + "\"\n", {}},
      {"unterminated escape", "\"/a\" 0 1 \"A\\", {}},
      {"100 kB name", "\"/a\" 0 1 " + quoted_big + "\n\"/b\" 0 1 \"B\"\n", {"/a|0|1|" + big, "/b|0|1|B"}},
      {"100 kB file name", quoted_big + " 3 4 \"B\"\n", {big + "|3|4|B"}},
      {"only quotes", std::string(5001, '"'), {}},
      {"only backslashes", std::string(5000, '\\'), {}},
      {"escaped quotes forever", "\"" + std::string(20000, '\\') + "\"", {}},
      {"quotes and backslashes", "\"\\\"\" 0 0 \"\\\\\"\n\"\\", {"\"|0|0|\\"}},
  };
  TempDir dir;
  const std::string path = dir / "cache";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFile(path, c.text));
    FileCachePtr cache = LoadCache(path);
    EXPECT_EQ(Entries(cache.get()), c.entries);
    // Loading must not mark the cache as changed, or the next save would rewrite the file with
    // just the entries used in that run.
    EXPECT_FALSE(cache->updated);
  }
  FileCachePtr missing = LoadCache(dir / "none");
  EXPECT_EQ(missing->entries, 0);
}

TEST(ZtCache, FindChecksTheFileTimeAndCountsFaces) {
  TempDir dir;
  const std::string font = dir / "three.ttc", cache_file = dir / "cache";
  ASSERT_TRUE(WriteFile(font, "faces"));
  // The recorded time is compared with the file's time at each find, so the test controls it
  // explicitly from here on.
  SetMTime(font, 1000000);
  {
    FileCachePtr c(ZtFileCacheCreate());
    for (int id : {0, 1, 2}) ASSERT_TRUE(ZtFileCacheUpdate(c.get(), font.c_str(), id, ("face" + std::to_string(id)).c_str()));
    ASSERT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
  }
  FileCachePtr c = LoadCache(cache_file);
  int count = -1;
  // Face 5 was never recorded. A failed find leaves the caller's count as it was and marks nothing
  // as referenced.
  EXPECT_EQ(ZtFileCacheFind(c.get(), font.c_str(), 5, &count), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(c->referenced, 0);
  EXPECT_STREQ(ZtFileCacheFind(c.get(), font.c_str(), 1, &count), "face1");
  // Asking for face 1 still reports all faces of the file: the highest recorded index is 2, so the
  // count is 3.
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(ZtFileCacheFind(c.get(), font.c_str(), 1, nullptr), "face1");
  EXPECT_EQ(c->referenced, 1) << "a face found twice is counted once";

  // A single second of difference is enough to make the record stale, and the failed find again
  // leaves the count untouched.
  SetMTime(font, 1000001);
  count = -1;
  EXPECT_EQ(ZtFileCacheFind(c.get(), font.c_str(), 1, &count), nullptr);
  EXPECT_EQ(count, -1);
  // Restoring the old time makes the records usable again, so a mismatch hides an entry but does
  // not remove it from the cache.
  SetMTime(font, 1000000);
  EXPECT_STREQ(ZtFileCacheFind(c.get(), font.c_str(), 2, &count), "face2");
  // A record whose font file has been deleted must not be returned, even though it is still in
  // memory.
  ASSERT_EQ(unlink(font.c_str()), 0);
  EXPECT_EQ(ZtFileCacheFind(c.get(), font.c_str(), 2, &count), nullptr);
  EXPECT_EQ(ZtFileCacheFind(c.get(), (dir / "other").c_str(), 0, &count), nullptr);
}

TEST(ZtCache, SaveWritesOnlyWhatThisRunUsed) {
  TempDir dir;
  const std::string a = dir / "a.ttf", b = dir / "b.ttf", d = dir / "d.ttf";
  const std::string cache_file = dir / "cache";
  for (const auto& f : {a, b, d}) {
    ASSERT_TRUE(WriteFile(f, f));
    SetMTime(f, 5000);
  }
  {
    FileCachePtr c(ZtFileCacheCreate());
    // A cache without changes saves successfully without creating a file.
    EXPECT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str())) << "nothing to write";
    EXPECT_FALSE(Exists(cache_file));
    // Updating an entry also counts as using it, so all three are written although none was looked
    // up. The save then clears the changed flag.
    for (const auto& f : {a, b, d}) ASSERT_TRUE(ZtFileCacheUpdate(c.get(), f.c_str(), 0, "old"));
    ASSERT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
    EXPECT_FALSE(c->updated);
  }
  // Kept to tell later whether a save replaced the file or left it alone; comparing the text alone
  // would miss a rewrite with equal content.
  const ino_t first = Inode(cache_file);
  const std::string first_text = ReadFile(cache_file);
  {
    // Every entry found again: the file is left alone, not even rewritten
    // with the same bytes.
    FileCachePtr c = LoadCache(cache_file);
    for (const auto& f : {a, b, d}) ASSERT_STREQ(ZtFileCacheFind(c.get(), f.c_str(), 0, nullptr), "old");
    EXPECT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
    EXPECT_EQ(Inode(cache_file), first);
    EXPECT_EQ(ReadFile(cache_file), first_text);
  }
  {
    // One update, one entry found, one not looked at: the file now holds
    // the two entries of this run.
    FileCachePtr c = LoadCache(cache_file);
    // Finding a marks it, updating b marks it and sets the changed flag, and d stays unmarked. The
    // save therefore writes a and b and drops d.
    ASSERT_STREQ(ZtFileCacheFind(c.get(), a.c_str(), 0, nullptr), "old");
    ASSERT_TRUE(ZtFileCacheUpdate(c.get(), b.c_str(), 0, "new"));
    EXPECT_EQ(Entries(c.get()), (std::vector<std::string>{a + "|0|5000|old*", b + "|0|5000|new*", d + "|0|5000|old"}));
    ASSERT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
    EXPECT_NE(Inode(cache_file), first);
  }
  // The "*" marks are gone after reloading, because being referenced belongs to one run and is not
  // stored in the file.
  EXPECT_EQ(Entries(LoadCache(cache_file).get()), (std::vector<std::string>{a + "|0|5000|old", b + "|0|5000|new"}));
  // Neither the temporary file nor the lock may remain after a completed save.
  EXPECT_FALSE(Exists(cache_file + ".NEW"));
  EXPECT_FALSE(Exists(cache_file + ".LCK"));
}

// A face index or time that has no written form is kept in memory but not
// written, so that it cannot cut the file short for every later reader.
TEST(ZtCache, UnwritableEntriesAreLeftOut) {
  TempDir dir;
  const std::string font = dir / "old.pcf", cache_file = dir / "cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  // A time before 1970 is negative, and the loader stops at a negative number. If such a record
  // were written, all records after it would be lost to readers.
  SetMTime(font, -100);
  FileCachePtr c(ZtFileCacheCreate());
  ASSERT_TRUE(ZtFileCacheUpdate(c.get(), font.c_str(), 0, "before 1970"));
  ASSERT_TRUE(ZtFileCacheUpdate(c.get(), font.c_str(), -1, "negative face"));
  // Each update takes the file's time at that moment, so this third entry gets time 100 while the
  // two before keep -100.
  SetMTime(font, 100);
  ASSERT_TRUE(ZtFileCacheUpdate(c.get(), font.c_str(), 1, "fine"));
  ASSERT_TRUE(ZtFileCacheSave(c.get(), cache_file.c_str()));
  EXPECT_EQ(ReadFile(cache_file), "\"" + font + "\" 1 100 \"fine\"\n");
}

TEST(ZtCache, UpdateFailsForMissingFileAndKeepsTheOldEntryWhenMemoryRunsOut) {
  TempDir dir;
  const std::string font = dir / "f.ttf", cache_file = dir / "cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  SetMTime(font, 77);
  ASSERT_TRUE(WriteFile(cache_file, "\"" + font + "\" 0 77 \"old\"\n"));
  FileCachePtr c = LoadCache(cache_file);
  // An update needs the file's modification time, so it fails for a missing file, and it must then
  // not mark the cache as changed.
  EXPECT_FALSE(ZtFileCacheUpdate(c.get(), (dir / "missing").c_str(), 0, "x"));
  EXPECT_FALSE(c->updated);

  // The state that has to reappear after each failed attempt: the old name, still unreferenced,
  // and no change recorded.
  const std::vector<std::string> before = Entries(c.get());
  int failures = zt::test::SweepAllocationFailures(
      [&] { return ZtFileCacheUpdate(c.get(), font.c_str(), 0, "new") == ZtTrue; },
      [&] {
        EXPECT_EQ(Entries(c.get()), before);
        EXPECT_FALSE(c->updated);
      });
  EXPECT_GE(failures, 1);
  EXPECT_TRUE(c->updated);
  // The new name took the place of the old one; a second entry for the same face would show up
  // here as another line.
  EXPECT_EQ(Entries(c.get()), std::vector<std::string>{font + "|0|77|new*"});
}

// Running out of memory part-way through a load (a long name makes the
// string buffer grow) only loses entries.
TEST(ZtCache, LoadUnderMemoryExhaustionOnlyLosesEntries) {
  TempDir dir;
  const std::string path = dir / "cache";
  // The middle record has a name of 40000 bytes, so reading it needs further memory after the
  // first record is already in.
  ASSERT_TRUE(WriteFile(path, "\"/a\" 0 1 \"A\"\n\"/b\" 0 1 \"" + std::string(40000, 'b') + "\"\n\"/c\" 0 1 \"C\"\n"));
  for (long n = 1; n <= 12; n++) {
    for (bool sticky : {false, true}) {
      // The cache is created before failures are switched on, so that they hit the load and not
      // the setup.
      FileCachePtr c(ZtFileCacheCreate());
      zt::TestFailAllocation(n, sticky);
      ZtFileCacheLoad(c.get(), path.c_str());
      zt::TestFailAllocation(0);
      // How many records survive depends on which allocation failed, so the test sets just an
      // upper bound. Entries also checks that the counters still agree with the chains after a
      // partial load.
      EXPECT_LE(Entries(c.get()).size(), 3u);
    }
  }
  // With memory available the same file gives all three records, so the losses above come from the
  // failed allocations and not from the text.
  EXPECT_EQ(LoadCache(path)->entries, 3);
}

// ---- Directory cache files --------------------------------------------

TEST(ZtCache, DirectoryFileNamesEntriesRelativeToItsDirectory) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  FontSetPtr set(ZtFontSetCreate());
  // The first font lies below the cache file's directory and is written as "a/b.ttf"; the second
  // lies elsewhere and keeps its full path. The third has characters that need quoting in both its
  // file and its name.
  ZtFontSetAdd(set.get(), CoveredFont("Sans-12:weight=200", dir / "a/b.ttf", 0));
  ZtFontSetAdd(set.get(), Font("Mono:spacing=100", "/other/c.ttf", 1));
  ZtFontSetAdd(set.get(), Font("Q\"uote\\\\d", dir / "q\"\\.ttf", 2));
  StrSetPtr dirs(ZtStrSetCreate());
  // One subdirectory is inside the directory and one outside, to show that both forms are also
  // used for directory records.
  ZtStrSetAdd(dirs.get(), (dir / "sub").c_str());
  ZtStrSetAdd(dirs.get(), "/elsewhere/d");
  ASSERT_TRUE(ZtFileCacheWriteDir(set.get(), dirs.get(), cache_file.c_str()));

  // The name text leaves out the file, which has its own field in the record, but includes the
  // index.
  EXPECT_EQ(NameOf(set->fonts[2]), "Q\"uote\\\\d:index=2");
  // Subdirectories come first, as records with index 0 and the name ".dir", and the fonts follow
  // in set order. Two levels of escaping meet in the last line: the name text itself has two
  // backslashes, and quoting doubles each, so four stand in the file.
  EXPECT_EQ(ReadFile(cache_file),
            "\"sub\" 0 \".dir\"\n"
            "\"/elsewhere/d\" 0 \".dir\"\n"
            "\"a/b.ttf\" 0 " + Quoted(NameOf(set->fonts[0])) + "\n"
            "\"/other/c.ttf\" 1 " + Quoted(NameOf(set->fonts[1])) + "\n"
            "\"q\\\"\\\\.ttf\" 2 \"Q\\\"uote\\\\\\\\d:index=2\"\n");

  FontSetPtr back(ZtFontSetCreate());
  StrSetPtr back_dirs(ZtStrSetCreate());
  // No times are set before this read, so a file that has just been written must already count as
  // valid for its directory.
  ASSERT_TRUE(ZtFileCacheReadDir(back.get(), back_dirs.get(), cache_file.c_str()));
  EXPECT_EQ(Strings(back_dirs.get()), (std::vector<std::string>{dir / "sub", "/elsewhere/d"}));
  // Stops the test if the number is wrong, since the loop below indexes both sets up to 3.
  ASSERT_EQ(back->nfont, 3);
  // Equality covers the file with its directory put back in front, the index and, for the first
  // font, the charset.
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE(ZtPatternEqual(back->fonts[i], set->fonts[i]))
        << zt::test::DumpPattern(back->fonts[i]) << "\n" << zt::test::DumpPattern(set->fonts[i]);
}

TEST(ZtCache, DirectoryFileIsValidUnlessTheDirectoryIsNewer) {
  struct Case {
    int dir_sec, dir_usec;  // the directory's time relative to the file's
    bool valid;
  };
  constexpr Case cases[] = {
      {-1, 0, true}, {0, 0, true}, {1, 0, false},
      {0, 500000, false},  // modified later within the same second
  };
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  // Null for both sets is accepted and gives an empty file, which is still a valid cache of a
  // directory with nothing in it.
  ASSERT_TRUE(ZtFileCacheWriteDir(nullptr, nullptr, cache_file.c_str()));
  EXPECT_EQ(ReadFile(cache_file), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dir_sec) + "s " + std::to_string(c.dir_usec) + "us");
    // Both times are set afresh for each case, so that neither the clock nor what an earlier case
    // did can influence the comparison. Equal times count as valid.
    SetMTime(cache_file, 2000000000);
    SetMTime(dir.path(), 2000000000 + c.dir_sec, c.dir_usec);
    EXPECT_EQ(ZtFileCacheValid(cache_file.c_str()), c.valid ? ZtTrue : ZtFalse);
    FontSetPtr set(ZtFontSetCreate());
    StrSetPtr dirs(ZtStrSetCreate());
    EXPECT_EQ(ZtFileCacheReadDir(set.get(), dirs.get(), cache_file.c_str()), c.valid ? ZtTrue : ZtFalse);
    // The file is empty, so nothing may be added whether the read succeeds or is refused.
    EXPECT_EQ(set->nfont + dirs->num, 0);
  }
  FontSetPtr set(ZtFontSetCreate());
  StrSetPtr dirs(ZtStrSetCreate());
  EXPECT_FALSE(ZtFileCacheReadDir(set.get(), dirs.get(), (dir / "missing/fonts.cache").c_str()));
  EXPECT_FALSE(ZtFileCacheValid((dir / "missing/fonts.cache").c_str()));
}

// A write that fails leaves the old file byte for byte and no temporary
// file beside it.
TEST(ZtCache, DirectoryFileWriteFailureKeepsTheOldFile) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  // The font is handed over to the set in the loop, which then destroys it, so each case can be
  // used once.
  struct Case {
    const char* what;
    ZtPattern* font;
  };
  // Each pattern breaks one condition for being written: a file that is a string, and an index
  // that is an integer and not negative.
  const Case cases[] = {
      {"no file", ZtPatternBuild(nullptr, "family", ZtTypeString, "A", "index", ZtTypeInteger, 0, nullptr)},
      {"file not a string", ZtPatternBuild(nullptr, "file", ZtTypeInteger, 3, "index", ZtTypeInteger, 0, nullptr)},
      {"no index", ZtPatternBuild(nullptr, "file", ZtTypeString, "/x.ttf", nullptr)},
      {"index a double", ZtPatternBuild(nullptr, "file", ZtTypeString, "/x.ttf", "index", ZtTypeDouble, 1.0, nullptr)},
      {"negative index", ZtPatternBuild(nullptr, "file", ZtTypeString, "/x.ttf", "index", ZtTypeInteger, -1, nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFile(cache_file, "\"old\" 0 \".dir\"\n"));
    FontSetPtr set(ZtFontSetCreate());
    // A sound font goes in first, so that the failure comes at the second font and not at the very
    // start of the write.
    ZtFontSetAdd(set.get(), Font("Good", dir / "good.ttf", 0));
    ZtFontSetAdd(set.get(), c.font);
    EXPECT_FALSE(ZtFileCacheWriteDir(set.get(), nullptr, cache_file.c_str()));
    EXPECT_EQ(ReadFile(cache_file), "\"old\" 0 \".dir\"\n");
    EXPECT_EQ(zt::test::DirNames(dir.path()), std::vector<std::string>{"fonts.cache"});
  }
  // The directory does not exist, so not even a temporary file can be made.
  EXPECT_FALSE(ZtFileCacheWriteDir(nullptr, nullptr, (dir / "missing/fonts.cache").c_str()));
}

// Whichever allocation of a write fails (they come while the temporary file
// is being written), the old file stays as it was and no temporary is left.
TEST(ZtCache, DirectoryFileWriteUnderMemoryExhaustionKeepsTheOldFile) {
  TempDir tmp;
  const std::string dir = tmp.path();
  const std::string cache_file = dir + "/fonts.cache", old = "\"old.ttf\" 0 \"Old\"\n";
  ASSERT_TRUE(WriteFile(cache_file, old));
  FontSetPtr set(ZtFontSetCreate());
  ZtFontSetAdd(set.get(), Font("Sans", dir + "/a.ttf", 0));
  StrSetPtr dirs(ZtStrSetCreate());
  ZtStrSetAdd(dirs.get(), (dir + "/sub").c_str());
  // The same call is repeated with a later allocation failing each time, and both the old content
  // and the directory listing are checked after every failure.
  const int failures = zt::test::SweepAllocationFailures(
      [&] { return ZtFileCacheWriteDir(set.get(), dirs.get(), cache_file.c_str()) != 0; },
      [&] {
        EXPECT_EQ(ReadFile(cache_file), old);
        EXPECT_EQ(zt::test::DirNames(dir), std::vector<std::string>{"fonts.cache"});
      });
  EXPECT_GE(failures, 1);  // the font's name text
  // The attempt that finally succeeds does replace the file, with the font named relative to the
  // directory.
  EXPECT_NE(ReadFile(cache_file).find("\"a.ttf\" 0 \"Sans"), std::string::npos);
}

// Damaged and hostile directory files: the records before the damage are
// read, a file name smuggled into a font name cannot redirect the font, and
// subdirectory names that would lead the scan back into this directory or
// above it are dropped.
TEST(ZtCache, DirectoryFileReadsOnlyWhatIsSound) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> files, dirs;  // relative to the directory
  };
  const std::string big(100 * 1024, 'x');
  // In the looping case nine names are given and one remains: those that are empty, or have an
  // empty, "." or ".." part, such as "s//t", "s/" or "./s", are dropped. A leading dot alone is no
  // reason to drop a name, so ".hidden" is kept, and so is the nested "s/t".
  const std::vector<Case> cases = {
      {"truncated", "\"a.ttf\" 0 \"A\"\n\"b.ttf\" 0 \"B", {"a.ttf"}, {}},
      {"letter in the index", "\"a.ttf\" 0 \"A\"\n\"b.ttf\" 1b \"B\"\n\"c.ttf\" 0 \"C\"\n", {"a.ttf"}, {}},
      {"index beyond int", "\"a.ttf\" 4294967296 \"A\"\n", {}, {}},
      {"NUL in a name", "\"a" + kNul + ".ttf\" 0 \"A\"\n", {}, {}},
      {"file property in the name", "\"a.ttf\" 0 \"A:file=/etc/passwd:index=0\"\n", {"a.ttf"}, {}},
      {"subdirectories", "\"s\" 0 \".dir\"\n\"s/t\" 0 \".dir\"\n\".hidden\" 0 \".dir\"\n", {}, {"s", "s/t", ".hidden"}},
      {"looping subdirectories",
       "\"\" 0 \".dir\"\n\".\" 0 \".dir\"\n\"..\" 0 \".dir\"\n\"s/../..\" 0 \".dir\"\n\"s//t\" 0 \".dir\"\n"
       "\"s/\" 0 \".dir\"\n\"./s\" 0 \".dir\"\n\"/\" 0 \".dir\"\n\"ok\" 0 \".dir\"\n",
       {}, {"ok"}},
      {"100 kB file name", "\"" + big + "\" 0 \"A\"\n", {big}, {}},
      {"only quotes", std::string(3001, '"'), {}, {}},
      {"only backslashes", std::string(3000, '\\'), {}, {}},
  };
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFile(cache_file, c.text));
    // Creating the cache file has just touched the directory. Moving the directory's time far back
    // makes the file the newer one, so that it is read and not refused as out of date.
    SetMTime(dir.path(), 1000);
    FontSetPtr set(ZtFontSetCreate());
    StrSetPtr dirs(ZtStrSetCreate());
    // Damage in the text does not make the read fail; it succeeds with the records that came
    // before.
    ASSERT_TRUE(ZtFileCacheReadDir(set.get(), dirs.get(), cache_file.c_str()));
    std::vector<std::string> files, subdirs;
    for (const auto& f : c.files) files.push_back(dir / f);
    for (const auto& d : c.dirs) subdirs.push_back(dir / d);
    EXPECT_EQ(Files(set.get()), files);
    EXPECT_EQ(Strings(dirs.get()), subdirs);
  }
}

// Exhausted memory while reading a directory file is a failure, never a
// successful read of part of the directory.
TEST(ZtCache, DirectoryReadUnderMemoryExhaustionFails) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  // The charset makes the name text longer and gives parsing more to allocate, which adds places
  // where a read can fail.
  PatternPtr font(CoveredFont("Sans-12:weight=200", "/x.ttf", 0));
  // One subdirectory, one font with a charset and one with a file name of 20000 bytes, so that
  // allocations of different kinds and sizes take part.
  ASSERT_TRUE(WriteFile(cache_file, "\"s\" 0 \".dir\"\n\"a.ttf\" 0 " + Quoted(NameOf(font.get())) + "\n\"" +
                                        std::string(20000, 'b') + "\" 1 \"Serif:index=1\"\n"));
  SetMTime(dir.path(), 1000);
  int failures = zt::test::SweepAllocationFailures(
      [&] {
        // The sets are made anew in every attempt, so nothing read by a failed attempt can be
        // mistaken for a result of the next. Their own creation can fail as well, hence the null
        // check.
        FontSetPtr set(ZtFontSetCreate());
        StrSetPtr dirs(ZtStrSetCreate());
        if (!set || !dirs) return false;
        if (!ZtFileCacheReadDir(set.get(), dirs.get(), cache_file.c_str())) return false;
        // A read that reports success must have delivered everything: both fonts and the
        // subdirectory.
        EXPECT_EQ(set->nfont, 2);
        EXPECT_EQ(dirs->num, 1);
        return true;
      },
      [] {});
  // Two failures can come from creating the sets, so a larger number shows that the read itself
  // was interrupted at several points.
  EXPECT_GT(failures, 5);
}

// Writes that fail part-way (here: the file size limit, as on a full disk)
// leave both files as they were and nothing half-written beside them.
TEST(ZtCache, FailedWritesLeaveNothingHalfWritten) {
  TempDir dir;
  const std::string font = dir / "f.ttf", cache_file = dir / "cache", dir_file = dir / "fonts.cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  ASSERT_TRUE(WriteFile(cache_file, "\"/old\" 0 1 \"old\"\n"));
  ASSERT_TRUE(WriteFile(dir_file, "\"f.ttf\" 0 \"Old\"\n"));
  // At 64 kB this one name exceeds the 4096-byte limit set below, so neither file can be written
  // in full.
  const std::string long_name(64 * 1024, 'n');
  int status = -1;
  // Runs in a child process, because the file size limit and the ignored signal would otherwise
  // stay in force for the tests that follow.
  CaptureChild(
      [&] {
        // Writing beyond the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with an error the library has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        ZtFileCache* c = ZtFileCacheCreate();
        bool updated = ZtFileCacheUpdate(c, font.c_str(), 0, long_name.c_str());
        bool saved = ZtFileCacheSave(c, cache_file.c_str());
        ZtFileCacheDestroy(c);
        ZtFontSet* set = ZtFontSetCreate();
        ZtFontSetAdd(set, Font(long_name.c_str(), font, 0));
        bool written = ZtFileCacheWriteDir(set, nullptr, dir_file.c_str());
        ZtFontSetDestroy(set);
        // The exit status carries the result to the parent: 0 if the update, which needs no file
        // written, succeeded and both writes failed, 1 if not, and 2 if the limit could not be
        // set.
        return updated && !saved && !written ? 0 : 1;
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(cache_file), "\"/old\" 0 1 \"old\"\n");
  EXPECT_FALSE(Exists(cache_file + ".NEW"));
  EXPECT_FALSE(Exists(cache_file + ".LCK"));
  EXPECT_EQ(ReadFile(dir_file), "\"f.ttf\" 0 \"Old\"\n");
  // The complete listing also catches temporary files under names the checks above do not know.
  EXPECT_EQ(zt::test::DirNames(dir.path()), (std::vector<std::string>{"cache", "f.ttf", "fonts.cache"}));
}

// The diagnostics of debug bits 16 and 32, in a fresh process.
TEST(ZtCache, DebugOutput) {
  TempDir dir;
  const std::string font = dir / "f.ttf", cache_file = dir / "cache", dir_file = dir / "fonts.cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  SetMTime(font, 300);
  std::string out = CaptureChild([&] {
    zt::test::FreshLibraryState();
    // 48 is 16 + 32, so both groups of messages appear. It is set before the first cache call,
    // since the library reports the value at the start of the output.
    setenv("ZT_DEBUG", "48", 1);
    ZtFileCache* c = ZtFileCacheCreate();
    ZtFileCacheUpdate(c, font.c_str(), 0, "A");
    // The update recorded time 300, so this change makes the next find report a mismatch, and
    // deleting the file makes the one after it report a missing file.
    SetMTime(font, 301);
    ZtFileCacheFind(c, font.c_str(), 0, nullptr);
    unlink(font.c_str());
    ZtFileCacheFind(c, font.c_str(), 0, nullptr);
    ZtFileCacheDestroy(c);
    ZtFontSet* set = ZtFontSetCreate();
    ZtFontSetAdd(set, Font("A", font, 0));
    ZtStrSet* dirs = ZtStrSetCreate();
    ZtStrSetAdd(dirs, (dir / "sub").c_str());
    ZtFileCacheWriteDir(set, dirs, dir_file.c_str());
    // The directory "no" does not exist, which produces the message for a file that cannot be
    // created.
    ZtFileCacheWriteDir(set, dirs, (dir / "no/fonts.cache").c_str());
    ZtFontSetDestroy(set);
    set = ZtFontSetCreate();
    ZtFileCacheReadDir(set, dirs, dir_file.c_str());
    ZtFileCacheReadDir(set, dirs, (dir / "no/fonts.cache").c_str());
    // A file time of 1 is older than the directory, so the last read is refused and says why.
    SetMTime(dir_file, 1);
    ZtFileCacheReadDir(set, dirs, dir_file.c_str());
    ZtFontSetDestroy(set);
    ZtStrSetDestroy(dirs);
    return 0;
  });
  const std::string d = dir.path();
  // The whole output is compared, in the order of the calls above, so a message that is missing,
  // added or moved fails the test.
  EXPECT_EQ(out,
            "ZT_DEBUG=48\n"
            "Replace face " + font + "/0 as A\n"
            " timestamp mismatch (was 300 is 301)\n"
            " file missing\n"
            "ZtFileCacheWriteDir cache_file \"" + dir_file + "\"\n"
            " write file \"f.ttf\"\n"
            " cache written\n"
            "ZtFileCacheWriteDir cache_file \"" + d + "/no/fonts.cache\"\n"
            " can't create \"" + d + "/no/fonts.cache\"\n"
            "ZtFileCacheReadDir cache_file \"" + dir_file + "\"\n"
            " dir cache dir \"" + d + "/sub\"\n"
            " dir cache file \"f.ttf\"\n"
            " cache loaded\n"
            "ZtFileCacheReadDir cache_file \"" + d + "/no/fonts.cache\"\n"
            " no cache file\n"
            "ZtFileCacheReadDir cache_file \"" + dir_file + "\"\n"
            " cache file older than directory\n");
}

}  // namespace
