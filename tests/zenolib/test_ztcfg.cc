// The configuration object: creation and release, the search for
// configuration files along ZENOTYPE_PATH and the fixed directory, the
// directory and file sets, the cache name, font sets and blanks, the
// up-to-date test, building the system fonts, making a configuration
// current and application fonts, on real font files (copies in temporary
// trees, and the Debian font trees where they are installed).
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using zt::test::SweepAllocationFailures;
using zx::test::TempDir;
using zx::test::WriteFile;

using zt::test::Drain;
using zt::test::ScopedEnv;
using zt::test::ConfigPtr;

namespace {

std::vector<std::string> SearchPath() {
  std::vector<std::string> out;
  char** path = ZtConfigGetPath();
  if (!path) return {"<null>"};
  for (char** p = path; *p; p++) out.push_back(*p);
  ZtConfigFreePath(path);
  return out;
}

// The resolved name of a configuration file, "<null>" when none.
std::string Resolve(const char* name) {
  char* file = ZtConfigFilename(name);
  std::string out = file ? file : "<null>";
  ZtStrFree(file);
  return out;
}

// Moves a file's modification time by delta seconds from now.
void SetTime(const std::string& path, int delta) {
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec += delta;
  tv[1] = tv[0];
  ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

ZtFontSet* FontSetOf(int n) {
  ZtFontSet* fs = ZtFontSetCreate();
  for (int i = 0; i < n; i++) ZtFontSetAdd(fs, ZtPatternBuild(nullptr, "index", ZtTypeInteger, i, nullptr));
  return fs;
}

TEST(ZtConfig, NewConfigurationIsEmptyWithDefaults) {
  ConfigPtr config(ZtConfigCreate());
  ASSERT_TRUE(config);
  EXPECT_EQ(ZtConfigGetRescanInverval(config.get()), 30);
  EXPECT_EQ(ZtConfigGetBlanks(config.get()), nullptr);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), nullptr);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication), nullptr);
  EXPECT_EQ(ZtConfigGetCache(config.get()), zx::test::HomeDir() + "/.fonts.cache");
  EXPECT_TRUE(Drain(ZtConfigGetConfigDirs(config.get())).empty());
  EXPECT_TRUE(Drain(ZtConfigGetFontDirs(config.get())).empty());
  EXPECT_TRUE(Drain(ZtConfigGetConfigFiles(config.get())).empty());
  EXPECT_EQ(config->patternSubsts, nullptr);
  EXPECT_EQ(config->fontSubsts, nullptr);
  EXPECT_EQ(config->maxTests, 0);
  // Creating a configuration does not make it current.
  EXPECT_EQ(zt::globals.config, nullptr);
}

TEST(ZtConfig, CreateNeedsHomeForTheDefaultCache) {
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(ZtConfigCreate(), nullptr);
}

// Under the leak checker of the sanitizer build this also shows that each
// failure releases what was made before it.
TEST(ZtConfig, CreateFailsCleanlyWhenMemoryRunsOut) {
  ZtConfig* config = nullptr;
  int failures = SweepAllocationFailures([&] { return (config = ZtConfigCreate()) != nullptr; }, [] {});
  EXPECT_GE(failures, 5);  // the record, three sets, the cache name
  ZtConfigDestroy(config);
}

// Without a current configuration, the calls that take null for it answer
// "none" instead of touching anything.  Without HOME none can be started.
TEST(ZtConfig, NullMeansCurrentAndThereIsNone) {
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(ZtConfigGetCache(nullptr), nullptr);
  EXPECT_EQ(ZtConfigGetFonts(nullptr, ZtSetSystem), nullptr);
  EXPECT_EQ(ZtConfigGetBlanks(nullptr), nullptr);
  EXPECT_EQ(ZtConfigGetConfigDirs(nullptr), nullptr);
  EXPECT_EQ(ZtConfigGetFontDirs(nullptr), nullptr);
  EXPECT_EQ(ZtConfigGetConfigFiles(nullptr), nullptr);
  EXPECT_EQ(ZtConfigGetRescanInverval(nullptr), 0);
  EXPECT_FALSE(ZtConfigSetRescanInverval(nullptr, 5));
  EXPECT_FALSE(ZtConfigUptoDate(nullptr));
  EXPECT_FALSE(ZtConfigAddDir(nullptr, "/x"));
  EXPECT_FALSE(ZtConfigSetCache(nullptr, "/x"));
  EXPECT_FALSE(ZtConfigAddBlank(nullptr, 0x20));
  ZtConfigSetFonts(nullptr, FontSetOf(1), ZtSetSystem);  // destroyed, not leaked
}

// ---- Search path ----------------------------------------------------------

TEST(ZtConfigPath, ElementsOfZenotypePathThenTheFixedDirectory) {
  const std::string fixed = ZT_TEST_CONFIG_DIR;
  struct Case {
    std::optional<std::string> env;
    std::vector<std::string> path;
  };
  const Case cases[] = {
      {std::nullopt, {fixed}},
      {"", {fixed}},
      {"/a", {"/a", fixed}},
      {"/a::/b", {"/a", "", "/b", fixed}},
      {"/a:", {"/a", fixed}},  // a trailing colon adds nothing
      {":/a", {"", "/a", fixed}},
      {"::", {"", "", fixed}},
  };
  for (const Case& c : cases) {
    ScopedEnv env("ZENOTYPE_PATH", c.env);
    EXPECT_EQ(SearchPath(), c.path) << c.env.value_or("(unset)");
  }
}

TEST(ZtConfigPath, FixedDirectoryIsTheBuildSetting) {
  // The build derives it from the installation's sysconfdir.
  const std::string fixed = ZT_TEST_CONFIG_DIR;
  ASSERT_GE(fixed.size(), 7u);
  EXPECT_EQ(fixed.substr(fixed.size() - 6), "/fonts");
  EXPECT_EQ(fixed[0], '/');
}

TEST(ZtConfigPath, BuildingThePathFailsCleanlyWhenMemoryRunsOut) {
  ScopedEnv env("ZENOTYPE_PATH", "/a::/b");
  char** path = nullptr;
  EXPECT_EQ(SweepAllocationFailures([&] { return (path = ZtConfigGetPath()) != nullptr; }, [] {}), 5);
  ZtConfigFreePath(path);
}

// Finding a file: absolute names as they are, "~" names under HOME, others
// along the path, first hit winning.
TEST(ZtConfigFilename, FindsFilesAlongTheSearchPath) {
  TempDir a, b, home;
  ASSERT_TRUE(WriteFile(a / "both.conf", ""));
  ASSERT_TRUE(WriteFile(b / "both.conf", ""));
  ASSERT_TRUE(WriteFile(b / "second.conf", ""));
  ASSERT_TRUE(WriteFile(b / "fonts.conf", ""));
  ASSERT_TRUE(WriteFile(a / "env.conf", ""));
  ASSERT_TRUE(WriteFile(home / "x.conf", ""));
  const std::string missing = a / "missing";  // in the path but absent
  ScopedEnv path("ZENOTYPE_PATH", missing + ":" + a.path() + "/:" + b.path());
  ScopedEnv home_env("HOME", home.path());
  struct Case {
    std::optional<std::string> zenotype_file;
    std::optional<std::string> name;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "both.conf", a / "both.conf"},  // no second slash after a/
      {std::nullopt, "second.conf", b / "second.conf"},
      {std::nullopt, "nowhere.conf", "<null>"},
      {std::nullopt, std::nullopt, b / "fonts.conf"},  // the default name
      {std::nullopt, "", b / "fonts.conf"},
      {"", std::nullopt, b / "fonts.conf"},  // empty counts as unset
      {"env.conf", std::nullopt, a / "env.conf"},
      {b / "second.conf", "", b / "second.conf"},
      {"env.conf", "second.conf", b / "second.conf"},  // a name wins
      {std::nullopt, b / "second.conf", b / "second.conf"},
      {std::nullopt, b / "nowhere.conf", "<null>"},
      {std::nullopt, "~/x.conf", home / "x.conf"},
      {std::nullopt, "~x.conf", home / "x.conf"},
      {"~/x.conf", std::nullopt, home / "x.conf"},
  };
  for (const Case& c : cases) {
    ScopedEnv file("ZENOTYPE_FILE", c.zenotype_file);
    EXPECT_EQ(Resolve(c.name ? c.name->c_str() : nullptr), c.expected) << c.name.value_or("(null)");
  }
}

// "~" is HOME followed by the rest of the name, which keeps its own slash.
TEST(ZtConfigFilename, TildeNamesFollowHome) {
  TempDir home;
  ASSERT_TRUE(WriteFile(home / "x.conf", ""));
  {
    ScopedEnv env("HOME", home.path() + "/");
    EXPECT_EQ(Resolve("~/x.conf"), home.path() + "//x.conf");
  }
  ScopedEnv env("HOME", std::nullopt);
  EXPECT_EQ(Resolve("~/x.conf"), "<null>");
}

TEST(ZtConfigFilename, EmptyPathElementMakesTheNameAbsolute) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f.conf", ""));
  // "dir" without its leading slash, after an empty element: "" joins as
  // "/" + name, so only the empty element can find it.
  const std::string relative = dir.path().substr(1) + "/f.conf";
  ScopedEnv path("ZENOTYPE_PATH", "/nonexistent-zt::");
  EXPECT_EQ(Resolve(relative.c_str()), dir / "f.conf");
}

// Only files that pass the read-access test count.  Root passes every such
// test, so as root the lookups run in a child that has become "nobody",
// over a directory that it may enter.
TEST(ZtConfigFilename, UnreadableFileIsNotFound) {
  char dir[] = "/tmp/zt-cfg-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string readable = std::string(dir) + "/readable.conf";
  const std::string locked = std::string(dir) + "/locked.conf";
  ASSERT_TRUE(WriteFile(readable, ""));
  ASSERT_TRUE(WriteFile(locked, ""));
  ASSERT_EQ(chmod(dir, 0755), 0);
  ASSERT_EQ(chmod(readable.c_str(), 0644), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  int status = -1;
  const std::string out = zx::test::CaptureChild(
      [&] {
        if (geteuid() == 0 && setuid(65534) != 0) return 3;
        setenv("ZENOTYPE_PATH", dir, 1);
        std::printf("%s|%s|%s\n", Resolve(readable.c_str()).c_str(), Resolve(locked.c_str()).c_str(),
                    Resolve("locked.conf").c_str());
        return 0;
      },
      &status);
  zx::test::RemoveTree(dir);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out, readable + "|<null>|<null>\n");
}

// Running out of memory at any step yields null, never the file of a later
// directory of the path.
TEST(ZtConfigFilename, LookupFailsCleanlyWhenMemoryRunsOut) {
  TempDir first, second;
  ASSERT_TRUE(WriteFile(first / "f.conf", ""));
  ASSERT_TRUE(WriteFile(second / "f.conf", ""));
  ScopedEnv path("ZENOTYPE_PATH", "/nonexistent-zt:" + first.path() + ":" + second.path());
  char* file = nullptr;
  EXPECT_GT(SweepAllocationFailures([&] { return (file = ZtConfigFilename("f.conf")) != nullptr; }, [] {}), 5);
  EXPECT_EQ(std::string(file), first / "f.conf");
  ZtStrFree(file);
}

// The found names and path elements are strings that ZtStrFree releases:
// with accounting on, a configuration's life and a few lookups leave every
// category balanced.
TEST(ZtConfigFilename, NamesAreChargedAsStrings) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f.conf", ""));
  int status = -1;
  zx::test::CaptureChild(
      [&] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        setenv("ZENOTYPE_PATH", ("/nonexistent-zt::" + dir.path() + "/").c_str(), 1);
        ZtConfig* config = ZtConfigCreate();
        if (!config || !ZtConfigAddConfigFile(config, "f.conf") || !ZtConfigAddDir(config, "~/fonts")) return 1;
        char* file = ZtConfigFilename((dir / "f.conf").c_str());
        if (!file) return 1;
        ZtStrFree(file);
        ZtConfigDestroy(config);
        for (const zt::MemRow& r : zt::globals.in_use)
          if (r.alloc_count != r.free_count || r.alloc_mem != r.free_mem) return 2;
        return zt::globals.in_use[ZT_MEM_STRING].alloc_count > 0 ? 0 : 3;
      },
      &status);
  EXPECT_EQ(status, 0);
}

// ---- Directories, files, cache name ---------------------------------------

TEST(ZtConfig, DirectoriesAreStoredExpandedWithoutDuplicates) {
  ConfigPtr config(ZtConfigCreate());
  const std::string home = zx::test::HomeDir();
  EXPECT_TRUE(ZtConfigAddDir(config.get(), "~/fonts"));
  EXPECT_TRUE(ZtConfigAddDir(config.get(), "/usr/share/fonts"));
  EXPECT_TRUE(ZtConfigAddDir(config.get(), "~/fonts"));
  EXPECT_TRUE(ZtConfigAddFontDir(config.get(), "/only/fonts"));
  EXPECT_TRUE(ZtConfigAddConfigDir(config.get(), "/only/config"));
  const std::vector<std::string> both = {home + "/fonts", "/usr/share/fonts"};
  EXPECT_EQ(Drain(ZtConfigGetConfigDirs(config.get())),
            (std::vector<std::string>{both[0], both[1], "/only/config"}));
  EXPECT_EQ(Drain(ZtConfigGetFontDirs(config.get())),
            (std::vector<std::string>{both[0], both[1], "/only/fonts"}));

  // A "~" name without HOME adds nowhere, so the two sets stay in step.
  ScopedEnv unset("HOME", std::nullopt);
  EXPECT_FALSE(ZtConfigAddDir(config.get(), "~/more"));
  EXPECT_EQ(Drain(ZtConfigGetConfigDirs(config.get())).size(), 3u);
  EXPECT_EQ(Drain(ZtConfigGetFontDirs(config.get())).size(), 3u);
}

TEST(ZtConfig, ConfigFilesAreRegisteredByTheirResolvedPath) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a.conf", ""));
  ScopedEnv path("ZENOTYPE_PATH", dir.path());
  ConfigPtr config(ZtConfigCreate());
  EXPECT_TRUE(ZtConfigAddConfigFile(config.get(), "a.conf"));
  EXPECT_TRUE(ZtConfigAddConfigFile(config.get(), (dir / "a.conf").c_str()));  // same file
  EXPECT_FALSE(ZtConfigAddConfigFile(config.get(), "missing.conf"));
  EXPECT_EQ(Drain(ZtConfigGetConfigFiles(config.get())), std::vector<std::string>{dir / "a.conf"});
}

TEST(ZtConfig, CacheNameIsExpandedAndKeptWhenReplacingFails) {
  ConfigPtr config(ZtConfigCreate());
  EXPECT_TRUE(ZtConfigSetCache(config.get(), "~/cache-a"));
  EXPECT_EQ(ZtConfigGetCache(config.get()), zx::test::HomeDir() + "/cache-a");
  EXPECT_TRUE(ZtConfigSetCache(config.get(), "/var/cache-b"));
  EXPECT_STREQ(ZtConfigGetCache(config.get()), "/var/cache-b");
  {
    ScopedEnv unset("HOME", std::nullopt);
    EXPECT_FALSE(ZtConfigSetCache(config.get(), "~/cache-c"));
  }
  EXPECT_FALSE(ZtConfigSetCache(config.get(), nullptr));
  zt::TestFailAllocation(1);
  EXPECT_FALSE(ZtConfigSetCache(config.get(), "/var/cache-d"));
  zt::TestFailAllocation(0);
  EXPECT_STREQ(ZtConfigGetCache(config.get()), "/var/cache-b");
}

// ---- Font sets, blanks, rules ---------------------------------------------

TEST(ZtConfig, SetFontsReplacesAndOwnsTheSets) {
  ConfigPtr config(ZtConfigCreate());
  ZtConfigSetFonts(config.get(), nullptr, ZtSetApplication);  // nothing to destroy
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication), nullptr);

  ZtFontSet* first = FontSetOf(2);
  ZtConfigSetFonts(config.get(), first, ZtSetSystem);
  ZtConfigSetFonts(config.get(), first, ZtSetSystem);  // the same set again is kept
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), first);
  EXPECT_EQ(first->nfont, 2);

  ZtFontSet* second = FontSetOf(1);
  ZtConfigSetFonts(config.get(), second, ZtSetSystem);  // destroys the first
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), second);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication), nullptr);

  ZtConfigSetFonts(config.get(), FontSetOf(3), ZtSetApplication);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication)->nfont, 3);
  ZtConfigAppFontClear(config.get());
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication), nullptr);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), second);

  const auto unknown = static_cast<ZtSetName>(2);
  ZtConfigSetFonts(config.get(), FontSetOf(1), unknown);  // destroyed, not stored
  EXPECT_EQ(ZtConfigGetFonts(config.get(), unknown), nullptr);
}

TEST(ZtConfig, BlanksAreMadeOnFirstUse) {
  ConfigPtr config(ZtConfigCreate());
  zt::TestFailAllocation(1);
  EXPECT_FALSE(ZtConfigAddBlank(config.get(), 0x20));
  zt::TestFailAllocation(0);
  EXPECT_EQ(ZtConfigGetBlanks(config.get()), nullptr);
  EXPECT_TRUE(ZtConfigAddBlank(config.get(), 0x20));
  EXPECT_TRUE(ZtConfigAddBlank(config.get(), 0x3000));
  ZtBlanks* blanks = ZtConfigGetBlanks(config.get());
  ASSERT_NE(blanks, nullptr);
  EXPECT_TRUE(ZtBlanksIsMember(blanks, 0x20));
  EXPECT_TRUE(ZtBlanksIsMember(blanks, 0x3000));
  EXPECT_FALSE(ZtBlanksIsMember(blanks, 0xa0));
}

// Everything the configuration holds goes with it (the sanitizer build's
// leak checker sees anything left behind).
TEST(ZtConfig, DestroyReleasesEverythingItOwns) {
  ZtConfig* config = ZtConfigCreate();
  ASSERT_TRUE(ZtConfigAddDir(config, "/fonts"));
  ASSERT_TRUE(ZtConfigAddBlank(config, 0x20));
  ZtConfigSetFonts(config, FontSetOf(2), ZtSetSystem);
  ZtConfigSetFonts(config, FontSetOf(1), ZtSetApplication);
  for (ZtSubst** list : {&config->patternSubsts, &config->fontSubsts}) {
    for (int i = 0; i < 2; i++) {
      auto* rule = static_cast<ZtSubst*>(zt::Malloc(sizeof(ZtSubst)));
      rule->next = *list;
      rule->test = ZtTestCreate(ZtQualAny, "family", ZtOpEqual, ZtExprCreateString("Sans"));
      rule->edit = ZtEditCreate(ZtConfigSaveField("family"), ZtOpPrepend, ZtExprCreateString("DejaVu Sans"));
      *list = rule;
    }
  }
  ZtConfigDestroy(config);
  ZtConfigDestroy(nullptr);
}

TEST(ZtConfig, RescanIntervalIsSetAndRead) {
  ConfigPtr config(ZtConfigCreate());
  EXPECT_TRUE(ZtConfigSetRescanInverval(config.get(), 0));
  EXPECT_EQ(ZtConfigGetRescanInverval(config.get()), 0);
  EXPECT_TRUE(ZtConfigSetRescanInverval(config.get(), 600));
  EXPECT_EQ(ZtConfigGetRescanInverval(config.get()), 600);
}

// ---- Up-to-date test ------------------------------------------------------

TEST(ZtConfigUptoDate, AdvancesTheRescanTimeWhileNothingChanged) {
  ConfigPtr config(ZtConfigCreate());
  config->rescanTime -= 100;
  const std::time_t before = std::time(nullptr);
  EXPECT_TRUE(ZtConfigUptoDate(config.get()));
  EXPECT_GE(config->rescanTime, before);

  // Names that cannot be read do not count as changes.
  ASSERT_TRUE(ZtConfigAddDir(config.get(), "/nonexistent-zt/fonts"));
  config->rescanTime -= 100;
  EXPECT_TRUE(ZtConfigUptoDate(config.get()));
  EXPECT_GE(config->rescanTime, before);
}

TEST(ZtConfigUptoDate, ChangedFileOrDirectoryMakesItStale) {
  for (bool dir : {true, false}) {
    TempDir tmp;
    ASSERT_TRUE(WriteFile(tmp / "fonts.conf", ""));
    ScopedEnv path("ZENOTYPE_PATH", tmp.path());
    ConfigPtr config(ZtConfigCreate());
    ASSERT_TRUE(dir ? ZtConfigAddDir(config.get(), tmp.path().c_str())
                    : ZtConfigAddConfigFile(config.get(), "fonts.conf"));
    const std::string changed = dir ? tmp.path() : tmp / "fonts.conf";
    SetTime(changed, -10);
    EXPECT_TRUE(ZtConfigUptoDate(config.get())) << changed;
    const std::time_t checked = config->rescanTime;

    // A file added to the directory, or the file rewritten, after the last
    // check; the time moves past the rescan time.
    SetTime(changed, 10);
    EXPECT_FALSE(ZtConfigUptoDate(config.get())) << changed;
    EXPECT_FALSE(ZtConfigUptoDate(config.get())) << changed;  // stays stale
    EXPECT_EQ(config->rescanTime, checked);
  }
}

// ---- Building the system fonts --------------------------------------------

// Copies a file (font files are read whole).
void Copy(const std::string& from, const std::string& to) {
  const std::string bytes = zx::test::ReadFile(from);
  ASSERT_FALSE(bytes.empty()) << from;
  ASSERT_TRUE(WriteFile(to, bytes)) << to;
}

// A small font tree: two faces at the top, one in a subdirectory and one a
// level below that, a link from the subdirectory back to the top, and a file
// that is not a font.
class FontTree {
 public:
  FontTree() {
    Copy(zx::test::kDejaVuSans, root_ / "DejaVuSans.ttf");
    Copy(zx::test::kDejaVuSerif, root_ / "DejaVuSerif.ttf");
    EXPECT_EQ(mkdir(mono().c_str(), 0755), 0);
    Copy(zx::test::kDejaVuSansMono, mono() + "/DejaVuSansMono.ttf");
    EXPECT_EQ(mkdir(bitmap().c_str(), 0755), 0);
    Copy(zx::test::kPcf6x13, bitmap() + "/6x13.pcf.gz");
    EXPECT_EQ(symlink("..", (mono() + "/up").c_str()), 0);
    EXPECT_TRUE(WriteFile(root_ / "README", "not a font\n"));
  }
  const std::string& path() const { return root_.path(); }
  std::string mono() const { return root_ / "mono"; }
  std::string bitmap() const { return root_ / "mono/bitmap"; }
  std::vector<std::string> fonts() const {
    return {root_ / "DejaVuSans.ttf", root_ / "DejaVuSerif.ttf", mono() + "/DejaVuSansMono.ttf",
            bitmap() + "/6x13.pcf.gz"};
  }

 private:
  TempDir root_;
};

// The "file" of every font in the set, sorted; repeated files appear twice.
std::vector<std::string> Files(const ZtFontSet* fs) {
  std::vector<std::string> out;
  for (int i = 0; fs && i < fs->nfont; i++) {
    const char* file = nullptr;
    if (ZtPatternGetString(fs->fonts[i], "file", 0, &file) == ZtResultMatch) out.push_back(file);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::set<std::string> Families(const ZtFontSet* fs) {
  std::set<std::string> out;
  for (int i = 0; fs && i < fs->nfont; i++) {
    const char* family = nullptr;
    for (int id = 0; ZtPatternGetString(fs->fonts[i], "family", id, &family) == ZtResultMatch; id++)
      out.insert(family);
  }
  return out;
}

// Name text and file of every font, sorted: what a build found.
std::vector<std::string> Describe(const ZtFontSet* fs) {
  std::vector<std::string> out;
  for (int i = 0; fs && i < fs->nfont; i++) {
    char* name = ZtNameUnparse(fs->fonts[i]);
    const char* file = "";
    ZtPatternGetString(fs->fonts[i], "file", 0, &file);
    out.push_back(std::string(file) + " " + (name ? name : "<null>"));
    std::free(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A configuration over dirs; its per-user cache is cache when given.
ConfigPtr ConfigOver(const std::vector<std::string>& dirs, const std::string& cache = "") {
  ConfigPtr config(ZtConfigCreate());
  if (!cache.empty()) {
    EXPECT_TRUE(ZtConfigSetCache(config.get(), cache.c_str()));
  }
  for (const std::string& d : dirs) EXPECT_TRUE(ZtConfigAddDir(config.get(), d.c_str())) << d;
  return config;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

TEST(ZtConfigBuildFonts, ScansSubdirectoriesInTheSameWalkOnceEach) {
  FontTree tree;
  ConfigPtr config = ConfigOver({tree.path()});
  ASSERT_TRUE(ZtConfigBuildFonts(config.get()));
  const ZtFontSet* fonts = ZtConfigGetFonts(config.get(), ZtSetSystem);
  // The link back to the top is the top again: nothing is found twice.
  EXPECT_EQ(Files(fonts), Sorted(tree.fonts()));
  EXPECT_EQ(Families(fonts), (std::set<std::string>{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Fixed"}));

  // The subdirectories found became font directories, not configuration
  // directories.
  const std::vector<std::string> dirs = Drain(ZtConfigGetFontDirs(config.get()));
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(dirs[0], tree.path());
  EXPECT_EQ(dirs[1], tree.mono());
  EXPECT_EQ(Sorted({dirs[2], dirs[3]}), Sorted({tree.bitmap(), tree.mono() + "/up"}));
  EXPECT_EQ(Drain(ZtConfigGetConfigDirs(config.get())), std::vector<std::string>{tree.path()});
}

TEST(ZtConfigBuildFonts, DebugBit8ReportsEachDirectoryAndTheResult) {
  FontTree tree;
  const std::string out = zx::test::CaptureChild([&] {
    zt::test::FreshLibraryState();
    setenv("ZT_DEBUG", "8", 1);
    ConfigPtr config = ConfigOver({tree.path()});
    return ZtConfigBuildFonts(config.get()) ? 0 : 1;
  });
  const std::vector<std::string> scans = LinesStartingWith(out, "scan dir ");
  ASSERT_EQ(scans.size(), 3u) << out;
  EXPECT_EQ(scans[0], "scan dir " + tree.path());
  EXPECT_EQ(scans[1], "scan dir " + tree.mono());
  EXPECT_EQ(scans[2], "scan dir " + tree.bitmap());
  EXPECT_EQ(LinesStartingWith(out, "FontSet "), std::vector<std::string>{"FontSet 4 of 32"}) << out;
}

// The first build queries every file and writes the per-user cache; the
// next one answers every file from it and finds the same fonts.
TEST(ZtConfigBuildFonts, PerUserCacheMakesTheNextBuildQueryNothing) {
  FontTree tree;
  TempDir home;
  const std::string cache_file = home / ".fonts.cache";
  auto build = [&] {
    return zx::test::CaptureChild([&] {
      zt::test::FreshLibraryState();
      setenv("ZT_DEBUG", "128", 1);
      ConfigPtr config = ConfigOver({tree.path()}, cache_file);
      if (!ZtConfigBuildFonts(config.get())) return 1;
      std::printf("--\n");
      for (const std::string& font : Describe(ZtConfigGetFonts(config.get(), ZtSetSystem)))
        std::printf("%s\n", font.c_str());
      return 0;
    });
  };
  const std::string cold = build();
  const std::string cache = zx::test::ReadFile(cache_file);
  for (const std::string& font : tree.fonts()) EXPECT_NE(cache.find(font), std::string::npos) << font;
  const std::string warm = build();
  const auto scanned = [](const std::string& out) { return LinesStartingWith(out, "\tScanning file ").size(); };
  EXPECT_GE(scanned(cold), tree.fonts().size()) << cold;
  EXPECT_EQ(scanned(warm), 0u) << warm;
  const auto found = [](const std::string& out) { return out.substr(out.find("--\n")); };
  EXPECT_EQ(found(warm), found(cold));
  EXPECT_EQ(LinesStartingWith(found(warm), "/").size(), tree.fonts().size());
}

TEST(ZtConfigBuildFonts, MissingDirectoryGivesAnEmptySet) {
  ConfigPtr config = ConfigOver({"/nonexistent-zt/fonts"});
  ASSERT_TRUE(ZtConfigBuildFonts(config.get()));
  ASSERT_NE(ZtConfigGetFonts(config.get(), ZtSetSystem), nullptr);
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem)->nfont, 0);
}

// A build replaces the system set as a whole, and one that cannot start
// for lack of memory keeps the old set.  (Memory that runs out later, inside
// the scan of a directory, costs that directory's fonts but not the build.)
TEST(ZtConfigBuildFonts, FailedBuildKeepsTheOldSet) {
  FontTree tree;
  ConfigPtr config = ConfigOver({tree.path()});
  ZtFontSet* old = FontSetOf(1);
  ZtConfigSetFonts(config.get(), old, ZtSetSystem);
  EXPECT_EQ(SweepAllocationFailures([&] { return ZtConfigBuildFonts(config.get()) != 0; },
                                    [&] { EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), old); }),
            3);  // the set, the file cache, the walk
  ASSERT_TRUE(ZtConfigBuildFonts(config.get()));
  EXPECT_EQ(Files(ZtConfigGetFonts(config.get(), ZtSetSystem)), Sorted(tree.fonts()));
  EXPECT_FALSE(ZtConfigBuildFonts(nullptr));
}

// The fonts of three Debian packages, read where they are installed.
TEST(ZtConfigBuildFonts, BuildsTheDebianFontTrees) {
  ConfigPtr config = ConfigOver({zx::test::kDejaVuDir, zx::test::kMiscPcfDir, zx::test::kTexGyreType1Dir});
  ASSERT_TRUE(ZtConfigBuildFonts(config.get()));
  const ZtFontSet* fonts = ZtConfigGetFonts(config.get(), ZtSetSystem);
  const std::set<std::string> families = Families(fonts);
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Fixed", "TeXGyreTermes",
                             "TeXGyreHeros", "TeXGyreCursor"})  // as the .pfb files spell them
    EXPECT_TRUE(families.count(family)) << family;
  const std::vector<std::string> files = Files(fonts);
  const std::string dejavu = zx::test::kDejaVuDir;
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                           "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"})
    EXPECT_EQ(std::count(files.begin(), files.end(), dejavu + "/" + file), 1) << file;
  EXPECT_EQ(std::count(files.begin(), files.end(), std::string(zx::test::kPcf6x13)), 1);
  // Every .pfb of tex-gyre is one font; the metrics files are elsewhere.
  std::size_t pfb = 0, gyre = 0;
  for (const std::string& f : files) {
    if (f.rfind(std::string(zx::test::kTexGyreType1Dir) + "/", 0) == 0) gyre++;
  }
  if (DIR* d = opendir(zx::test::kTexGyreType1Dir)) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).ends_with(".pfb")) pfb++;
    closedir(d);
  }
  EXPECT_GT(pfb, 0u);
  EXPECT_EQ(gyre, pfb);
}

// ---- Making a configuration current ---------------------------------------

TEST(ZtConfigSetCurrent, BuildsMissingFontsAndReplacesTheCurrentOne) {
  FontTree tree;
  ZtConfig* first = ConfigOver({tree.path()}).release();
  ASSERT_TRUE(ZtConfigSetCurrent(first));
  EXPECT_EQ(ZtConfigGetCurrent(), first);
  EXPECT_EQ(Files(ZtConfigGetFonts(nullptr, ZtSetSystem)), Sorted(tree.fonts()));
  ZtFontSet* built = ZtConfigGetFonts(nullptr, ZtSetSystem);
  ASSERT_TRUE(ZtConfigSetCurrent(first));  // already current: kept, not rebuilt
  EXPECT_EQ(ZtConfigGetCurrent(), first);
  EXPECT_EQ(ZtConfigGetFonts(nullptr, ZtSetSystem), built);

  // A configuration that has its system fonts is not scanned again; the
  // one it replaces is destroyed (the sanitizer build would see a leak).
  ZtConfig* second = ConfigOver({tree.path()}).release();
  ZtFontSet* given = FontSetOf(1);
  ZtConfigSetFonts(second, given, ZtSetSystem);
  ASSERT_TRUE(ZtConfigSetCurrent(second));
  EXPECT_EQ(ZtConfigGetCurrent(), second);
  EXPECT_EQ(ZtConfigGetFonts(nullptr, ZtSetSystem), given);
  EXPECT_STREQ(ZtConfigGetCache(nullptr), ZtConfigGetCache(second));

  ZtConfigDestroy(second);
  EXPECT_EQ(zt::globals.config, nullptr);
  EXPECT_FALSE(ZtConfigSetCurrent(nullptr));
}

TEST(ZtConfigSetCurrent, FailedBuildKeepsTheCurrentOne) {
  FontTree tree;
  ZtConfig* current = ZtConfigCreate();
  ZtConfigSetFonts(current, FontSetOf(1), ZtSetSystem);
  ASSERT_TRUE(ZtConfigSetCurrent(current));
  ZtConfig* next = ConfigOver({tree.path()}).release();
  SweepAllocationFailures([&] { return ZtConfigSetCurrent(next) != 0; },
                          [&] {
                            EXPECT_EQ(ZtConfigGetCurrent(), current);
                            EXPECT_EQ(ZtConfigGetFonts(next, ZtSetSystem), nullptr);
                          });
  EXPECT_EQ(ZtConfigGetCurrent(), next);
  ZtConfigDestroy(next);
}

// ---- Application fonts ----------------------------------------------------

TEST(ZtConfigAppFont, FilesAndDirectoriesGoIntoTheApplicationSet) {
  FontTree tree;
  TempDir home;
  ConfigPtr config = ConfigOver({}, home / ".fonts.cache");
  ASSERT_TRUE(ZtConfigAppFontAddFile(config.get(), (tree.path() + "/DejaVuSans.ttf").c_str()));
  EXPECT_EQ(Files(ZtConfigGetFonts(config.get(), ZtSetApplication)),
            std::vector<std::string>{tree.path() + "/DejaVuSans.ttf"});
  // A directory goes in with everything below it, depth first, each
  // directory once however many names lead to it.
  ASSERT_TRUE(ZtConfigAppFontAddDir(config.get(), tree.path().c_str()));
  std::vector<std::string> expected = tree.fonts();
  expected.push_back(tree.path() + "/DejaVuSans.ttf");  // added twice
  EXPECT_EQ(Files(ZtConfigGetFonts(config.get(), ZtSetApplication)), Sorted(expected));
  // Neither the system set nor the per-user cache is touched.
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetSystem), nullptr);
  EXPECT_NE(access((home / ".fonts.cache").c_str(), F_OK), 0);

  ZtConfigAppFontClear(config.get());
  EXPECT_EQ(ZtConfigGetFonts(config.get(), ZtSetApplication), nullptr);
  // A file that is a directory is scanned as one.
  ASSERT_TRUE(ZtConfigAppFontAddFile(config.get(), tree.bitmap().c_str()));
  EXPECT_EQ(Files(ZtConfigGetFonts(config.get(), ZtSetApplication)),
            std::vector<std::string>{tree.bitmap() + "/6x13.pcf.gz"});
}

TEST(ZtConfigAppFont, FailedScanLeavesAnEmptySet) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "plain", "not a directory"));
  ConfigPtr config(ZtConfigCreate());
  EXPECT_FALSE(ZtConfigAppFontAddDir(config.get(), (dir / "plain").c_str()));
  ZtFontSet* fonts = ZtConfigGetFonts(config.get(), ZtSetApplication);
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->nfont, 0);
}

TEST(ZtConfigAppFont, NullMeansCurrent) {
  {
    ScopedEnv home("HOME", std::nullopt);  // none can be started either
    EXPECT_FALSE(ZtConfigAppFontAddFile(nullptr, zx::test::kDejaVuSans));
    EXPECT_FALSE(ZtConfigAppFontAddDir(nullptr, zx::test::kDejaVuDir));
    ZtConfigAppFontClear(nullptr);  // nothing current: harmless
  }
  ZtConfig* config = ZtConfigCreate();
  ZtConfigSetFonts(config, FontSetOf(0), ZtSetSystem);
  ASSERT_TRUE(ZtConfigSetCurrent(config));
  ASSERT_TRUE(ZtConfigAppFontAddFile(nullptr, zx::test::kDejaVuSans));
  EXPECT_EQ(Files(ZtConfigGetFonts(config, ZtSetApplication)), std::vector<std::string>{zx::test::kDejaVuSans});
  ZtConfigAppFontClear(nullptr);
  EXPECT_EQ(ZtConfigGetFonts(config, ZtSetApplication), nullptr);
  ZtConfigDestroy(config);
}

}  // namespace
