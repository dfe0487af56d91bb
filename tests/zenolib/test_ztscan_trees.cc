// Scanning the installed font trees of three Debian packages (TrueType,
// compressed PCF, Type 1 beside its metrics) through a per-user cache, in
// two fresh processes: the second opens no font file and finds the same
// fonts.  FreeType queries are counted through the debug lines that bit 128
// prints around each of them.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const std::vector<std::string>& Trees() {
  static const std::vector<std::string> trees = {zx::test::kDejaVuDir, zx::test::kMiscPcfDir,
                                                 zx::test::kTexGyreType1Dir, zx::test::kTexGyreAfmDir};
  return trees;
}

// The visible entries of a tree, as full paths.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

// What a font build does with the file cache: load it, scan every tree and
// every subdirectory found, save it.  Runs in a child process with ZT_DEBUG
// set, as a program would start; writes one sorted line per font (file,
// index, name text) to dump.  Exit status 0 when everything succeeded.
int BuildFonts(const std::string& cacheFile, const std::string& dump) {
  zt::test::FreshLibraryState();
  setenv("ZT_DEBUG", "128", 1);
  ZtFileCache* cache = ZtFileCacheCreate();
  ZtFontSet* set = ZtFontSetCreate();
  ZtStrSet* dirs = ZtStrSetCreate();
  if (!cache || !set || !dirs) return 2;
  ZtFileCacheLoad(cache, cacheFile.c_str());
  bool ok = true;
  for (const std::string& tree : Trees()) ok = ok && ZtDirScan(set, dirs, cache, nullptr, tree.c_str(), ZtFalse);
  for (int i = 0; ok && i < dirs->num; i++)  // dirs grows as subdirectories are found
    ok = ZtDirScan(set, dirs, cache, nullptr, dirs->strs[i], ZtFalse);
  ok = ok && ZtFileCacheSave(cache, cacheFile.c_str());

  std::vector<std::string> lines;
  for (int i = 0; i < set->nfont; i++) {
    const char* file = "";
    int index = -1;
    ZtPatternGetString(set->fonts[i], "file", 0, &file);
    ZtPatternGetInteger(set->fonts[i], "index", 0, &index);
    char* name = ZtNameUnparse(set->fonts[i]);
    if (!name) return 3;
    lines.push_back(std::string(file) + " " + std::to_string(index) + " " + name);
    std::free(name);
  }
  std::sort(lines.begin(), lines.end());
  std::ofstream out(dump);
  for (const std::string& l : lines) out << l << "\n";
  ZtStrSetDestroy(dirs);
  ZtFontSetDestroy(set);
  ZtFileCacheDestroy(cache);
  return ok && out ? 0 : 1;
}

std::multiset<std::string> Queried(const std::string& log) {
  std::multiset<std::string> files;
  const std::string open = "\tScanning file ", close = "...done\n";
  for (size_t at = 0; (at = log.find(open, at)) != std::string::npos;) {
    const size_t end = log.find(close, at);
    if (end == std::string::npos) break;
    files.insert(log.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return files;
}

size_t LinesWith(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
  return n;
}

TEST(ZtScanTrees, SecondProcessOpensNoFontFile) {
  // Nothing of the machine's own is read: the trees hold no cache files.
  for (const std::string& tree : Trees()) {
    struct stat st;
    ASSERT_NE(stat((tree + "/fonts.cache").c_str(), &st), 0) << tree;
  }
  zx::test::TempDir tmp;
  const std::string cacheFile = zx::test::HomeDir() + "/.fonts.cache";
  int status = -1;

  const std::string firstLog = zx::test::CaptureChild([&] { return BuildFonts(cacheFile, tmp / "first"); }, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(LinesWith(firstLog, "ZT_DEBUG=128\n"), 1u);
  // Every visible entry of every tree was handed to FreeType.
  const std::multiset<std::string> first = Queried(firstLog);
  std::set<std::string> entries;
  for (const std::string& tree : Trees()) entries.merge(Entries(tree));
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), entries);
  const std::string cacheText = zx::test::ReadFile(cacheFile);
  ASSERT_FALSE(cacheText.empty());

  const std::string secondLog = zx::test::CaptureChild([&] { return BuildFonts(cacheFile, tmp / "second"); }, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Queried(secondLog).size(), 0u) << secondLog.substr(0, 2000);
  // Every entry was found again, so the cache file was left as it was.
  EXPECT_EQ(zx::test::ReadFile(cacheFile), cacheText);

  const std::string fonts = zx::test::ReadFile(tmp / "first");
  EXPECT_EQ(zx::test::ReadFile(tmp / "second"), fonts);
  // One font per face of the three packages; the metrics and the X
  // directory files are not fonts.
  EXPECT_GE(LinesWith(fonts, std::string(zx::test::kDejaVuDir) + "/DejaVu"), 6u);
  EXPECT_EQ(LinesWith(fonts, std::string(zx::test::kTexGyreType1Dir) + "/"),
            Entries(zx::test::kTexGyreType1Dir).size());
  EXPECT_EQ(LinesWith(fonts, zx::test::kTexGyreAfmDir), 0u);
  EXPECT_EQ(LinesWith(fonts, "/fonts.dir "), 0u);
  EXPECT_EQ(LinesWith(fonts, std::string(zx::test::kPcf6x13) + " 0 Fixed:"), 1u);
  // PCF fonts in Latin-1 have a Unicode map; those in other 8-bit sets
  // have only their own codes, which reach no character: rejected.
  size_t latin1 = 0;
  for (const std::string& file : Entries(zx::test::kMiscPcfDir)) {
    const bool isLatin1 = file.ends_with("-ISO8859-1.pcf.gz"), isLatin2 = file.ends_with("-ISO8859-2.pcf.gz");
    if (isLatin1 || isLatin2) {
      EXPECT_EQ(LinesWith(fonts, file + " 0 "), isLatin1 ? 1u : 0u) << file;
    }
    latin1 += isLatin1;
  }
  EXPECT_GT(latin1, 20u);
  EXPECT_EQ(LinesWith(fonts, std::string(zx::test::kTexGyreType1Dir) + "/qhvbi.pfb 0 TeXGyreHeros:"), 1u);
}

}  // namespace
