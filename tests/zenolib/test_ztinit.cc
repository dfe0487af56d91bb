// Start-up: the first configuration from the configuration file or the
// fallback, the lazy start of the current configuration, reloading when
// files change, and start-up under memory exhaustion.  Each start runs in a
// child process with a fresh library state, over a configuration file and
// a font directory in a temporary directory.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace {

using zx::test::TempDir;

// A configuration file naming one font directory with two fixture files in
// it and a per-user cache in the same temporary directory.
class InitFiles {
 public:
  InitFiles() {
    mkdir(fonts().c_str(), 0755);
    for (const char* f : {"zx-mono.ttf", "zx-collection.ttc"})
      EXPECT_TRUE(zx::test::WriteFile(fonts() + "/" + f, zx::test::ReadFile(zx::test::FixtureDir() + "/fonts/" + f)));
    Write("");
  }
  std::string fonts() const { return dir_ / "fonts"; }
  std::string conf() const { return dir_ / "fonts.conf"; }
  std::string cache() const { return dir_ / "user.cache"; }
  // Rewrites the configuration file with extra elements after the others.
  void Write(const std::string& extra) const {
    EXPECT_TRUE(zx::test::WriteFile(conf(), "<?xml version=\"1.0\"?>\n<zenotype>\n  <dir>" + fonts() +
                                                "</dir>\n  <cache>" + cache() + "</cache>\n" + extra +
                                                "</zenotype>\n"));
  }

 private:
  TempDir dir_;
};

// Runs body in a child with a fresh library state, with ZENOTYPE_FILE set
// to file (unset when null); returns what it printed on either stream.
std::string InChild(const char* file, const std::function<void()>& body) {
  return zx::test::CaptureChild(
      [&] {
        zt::test::FreshLibraryState();
        if (file)
          setenv("ZENOTYPE_FILE", file, 1);
        else
          unsetenv("ZENOTYPE_FILE");
        body();
        return 0;
      },
      nullptr, true);
}

std::string Strings(ZtStrList* list) {
  std::string out;
  while (const char* s = ZtStrListNext(list)) out += std::string(out.empty() ? "" : " ") + s;
  ZtStrListDone(list);
  return out;
}

// The configuration in one line: directories, registered files, rules and
// font count.
std::string Describe(ZtConfig* config) {
  if (!config) return "none\n";
  const ZtFontSet* fonts = config->fonts[ZtSetSystem];
  return "dirs [" + Strings(ZtConfigGetConfigDirs(config)) + "] fontdirs [" + Strings(ZtConfigGetFontDirs(config)) +
         "] files [" + Strings(ZtConfigGetConfigFiles(config)) + "] rules " +
         std::to_string((config->patternSubsts != nullptr) + (config->fontSubsts != nullptr)) + " fonts " +
         (fonts ? std::to_string(fonts->nfont) : std::string("-")) + "\n";
}

void SetMtime(const std::string& path, std::time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

}  // namespace

TEST(ZtInit, FirstUseReadsTheFileAndScansItsFonts) {
  InitFiles files;
  const std::string out = InChild(files.conf().c_str(), [&] {
    // Any call that takes the current configuration starts the library.
    const ZtFontSet* fonts = ZtConfigGetFonts(nullptr, ZtSetSystem);
    ZtConfig* config = zt::globals.config;
    std::printf("%s", Describe(config).c_str());
    std::printf("fonts %d cache %s\n", fonts ? fonts->nfont : -1, ZtConfigGetCache(nullptr));
    // Later calls find it and do nothing.
    const ZtBool again = ZtInit();
    std::printf("init %d same %d version %d\n", again, ZtConfigGetCurrent() == config, ZtGetVersion());
  });
  EXPECT_EQ(out, "dirs [" + files.fonts() + "] fontdirs [" + files.fonts() + "] files [" + files.conf() +
                     "] rules 0 fonts 4\nfonts 4 cache " + files.cache() + "\ninit 1 same 1 version 10001\n");
  EXPECT_FALSE(zx::test::ReadFile(files.cache()).empty());  // the per-user cache was written
}

// A file that cannot be read gives the reader's messages and then the
// fallback configuration: one font directory, no rules, no fonts.
TEST(ZtInit, UnreadableFileFallsBack) {
  InitFiles files;
  ASSERT_TRUE(zx::test::WriteFile(files.conf(), "<zenotype><dir>/x</zenotype>"));
  const std::string fallback = "dirs [/Morvane/lib/X11/fonts/Type1] fontdirs [/Morvane/lib/X11/fonts/Type1] "
                               "files [] rules 0 fonts 0\n";
  struct Case {
    std::string file;
    std::string out;
  };
  const Case cases[] = {
      {files.fonts() + "/missing.conf", "Zenotype error: Cannot load default config file\n" + fallback},
      // The default file is read under no name of the caller's, so its
      // messages name only the line.
      {files.conf(), "Zenotype error: line 1: mismatched tag\nZenotype error: Cannot load default config file\n" +
                         fallback},
  };
  for (const Case& c : cases) {
    const std::string out = InChild(c.file.c_str(), [] {
      EXPECT_TRUE(ZtInit());
      std::printf("%s", Describe(zt::globals.config).c_str());
    });
    EXPECT_EQ(out, c.out) << c.file;
  }
}

// Without HOME no configuration can be made: start-up reports nothing and
// leaves the library without one, which the calls that need one report.
TEST(ZtInit, WithoutHomeNothingIsCurrent) {
  InitFiles files;
  const std::string out = InChild(files.conf().c_str(), [] {
    unsetenv("HOME");
    zt::test::PatternPtr all(ZtPatternCreate());
    ZtObjectSet* os = ZtObjectSetBuild("family", nullptr);
    const ZtBool init = ZtInit();
    ZtConfig* current = ZtConfigGetCurrent();
    ZtConfig* loaded = ZtInitLoadConfig();
    ZtFontSet* listed = ZtFontList(nullptr, all.get(), os);
    std::printf("init %d current %p load %p list %p\n", init, static_cast<void*>(current),
                static_cast<void*>(loaded), static_cast<void*>(listed));
    ZtObjectSetDestroy(os);
  });
  EXPECT_EQ(out, "init 1 current (nil) load (nil) list (nil)\n");
}

TEST(ZtInitLoadConfig, ReadsTheFileWithoutFontsOrMakingItCurrent) {
  InitFiles files;
  const std::string out = InChild(files.conf().c_str(), [] {
    ZtConfig* config = ZtInitLoadConfig();
    std::printf("%s", Describe(config).c_str());
    std::printf("current %d\n", zt::globals.config != nullptr);
    ZtConfigDestroy(config);
  });
  EXPECT_EQ(out, "dirs [" + files.fonts() + "] fontdirs [" + files.fonts() + "] files [" + files.conf() +
                     "] rules 0 fonts -\ncurrent 0\n");
}

// The rescan interval is checked before any file; only a file or directory
// changed after the last check reloads, and a reload reads the file again.
TEST(ZtInitBringUptoDate, ReloadsOnlyWhenDueAndChanged) {
  struct Case {
    const char* name;
    int interval;
    int age;       // seconds since rescanTime
    bool changed;  // the file changed after rescanTime
    const char* expected;
  };
  const Case cases[] = {
      {"checks disabled", 0, 100, true, "up 1 reloaded 0 moved 0"},
      {"not due: no file is looked at", 30, 10, true, "up 1 reloaded 0 moved 0"},
      {"due, nothing changed", 30, 40, false, "up 1 reloaded 0 moved 1"},
      {"due and changed", 30, 40, true, "up 1 reloaded 1 moved 1"},
  };
  for (const Case& c : cases) {
    InitFiles files;
    files.Write("  <dir>" + files.fonts() + "/more</dir>\n");
    const std::string out = InChild(files.conf().c_str(), [&] {
      ZtInit();
      ZtConfig* config = zt::globals.config;
      const std::time_t then = std::time(nullptr) - c.age;
      config->rescanInterval = c.interval;
      config->rescanTime = then;
      // Directory times are put out of the way; only the file decides.
      SetMtime(files.fonts(), then - 100);
      SetMtime(files.conf(), c.changed ? then + 5 : then - 100);
      const ZtBool up = ZtInitBringUptoDate();
      const bool reloaded = zt::globals.config != config;
      std::printf("up %d reloaded %d moved %d\n", up, reloaded, reloaded || config->rescanTime != then);
      if (reloaded) std::printf("%s", Describe(zt::globals.config).c_str());
    });
    std::string expected = std::string(c.expected) + "\n";
    if (c.changed && c.interval && c.age > c.interval)
      expected += "dirs [" + files.fonts() + " " + files.fonts() + "/more] fontdirs [" + files.fonts() + " " +
                  files.fonts() + "/more] files [" + files.conf() + "] rules 0 fonts 4\n";
    EXPECT_EQ(out, expected) << c.name;
  }
}

// A reload that fails keeps the old configuration, and a listing of the
// current fonts that needed it fails.
TEST(ZtInitBringUptoDate, FailedReloadKeepsTheOldConfiguration) {
  InitFiles files;
  const std::string out = InChild(files.conf().c_str(), [&] {
    ZtInit();
    ZtConfig* config = zt::globals.config;
    config->rescanTime -= 100;
    SetMtime(files.conf(), config->rescanTime + 5);
    unsetenv("HOME");  // no new configuration can be made
    zt::test::PatternPtr all(ZtPatternCreate());
    ZtObjectSet* os = ZtObjectSetBuild("family", nullptr);
    const ZtBool reinit = ZtInitReinitialize();
    const ZtBool up = ZtInitBringUptoDate();
    ZtFontSet* listed = ZtFontList(nullptr, all.get(), os);
    std::printf("reinit %d up %d list %p same %d\n", reinit, up, static_cast<void*>(listed),
                zt::globals.config == config);
    ZtObjectSetDestroy(os);
  });
  EXPECT_EQ(out, "reinit 0 up 0 list (nil) same 1\n");
}

TEST(ZtInitReinitialize, ReplacesTheCurrentConfiguration) {
  InitFiles files;
  const std::string out = InChild(files.conf().c_str(), [&] {
    ZtInit();
    ZtConfig* first = zt::globals.config;
    files.Write("  <dir>" + files.fonts() + "/more</dir>\n");
    const ZtBool reinit = ZtInitReinitialize();
    std::printf("reinit %d replaced %d\n", reinit, zt::globals.config != first);
    std::printf("%s", Describe(zt::globals.config).c_str());
  });
  EXPECT_EQ(out, "reinit 1 replaced 1\ndirs [" + files.fonts() + " " + files.fonts() + "/more] fontdirs [" +
                     files.fonts() + " " + files.fonts() + "/more] files [" + files.conf() + "] rules 0 fonts 4\n");
}

// Whatever allocation fails, start-up returns true and leaves no
// configuration, the fallback, or the file's own one current; under the
// sanitizer build this also shows that nothing leaks.  Every allocation of
// a start is made to fail in turn, until a run reaches no n-th allocation.
// Runs in this process, with the reader's messages sent away.
TEST(ZtInit, RunningOutOfMemory) {
  InitFiles files;
  setenv("ZENOTYPE_FILE", files.conf().c_str(), 1);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  int runs = 0, none = 0, fallbacks = 0, own = 0;
  for (long n = 1; n < 100000; n++, runs++) {
    // Each run starts without the per-user cache: what a failed run saved
    // there is a matter for the cache, not for start-up.
    unlink(files.cache().c_str());
    zt::TestFailAllocation(n);
    const ZtBool ok = ZtInit();
    const bool reached = zt::globals.fail_countdown == 0;
    zt::TestFailAllocation(0);
    EXPECT_TRUE(ok);
    ZtConfig* config = zt::globals.config;
    if (!config)
      none++;
    else if (ZtStrSetMember(config->fontDirs, "/Morvane/lib/X11/fonts/Type1"))
      fallbacks++;
    else if (ZtStrSetMember(config->fontDirs, files.fonts().c_str()) && config->fonts[ZtSetSystem])
      own++;
    else
      ADD_FAILURE() << "run " << n << ": " << Describe(config);
    const bool whole = config && own && config->fonts[ZtSetSystem]->nfont == 4;
    const std::string desc = Describe(config);
    ZtConfigDestroy(config);
    if (!reached) {
      EXPECT_TRUE(whole) << "the run without a failure: " << desc;
      break;
    }
  }
  dup2(saved, 2);
  close(saved);
  close(null);
  unsetenv("ZENOTYPE_FILE");
  EXPECT_GT(runs, 20);
  EXPECT_GT(none, 0);
  EXPECT_GT(fallbacks, 0);  // a reader that ran out of memory fails the load
  EXPECT_GT(own, 0);
}
