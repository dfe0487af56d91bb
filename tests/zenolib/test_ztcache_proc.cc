// The cache files shared between processes.  The per-user file: many
// writers saving at once while a reader keeps loading, a writer killed
// between taking the lock and moving its file into place, a writer that
// loses the lock, and a process whose real and effective user ids differ.
// A directory's fonts.cache: a reader beside a writer that keeps replacing
// it, writers killed or stopped before their rename, and a directory the
// writer may not add files to.  Every process here is a real fork working
// on real files.
#include "harness.hh"
#include "zt_test_util.hh"
#include "ztdir.hh"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using zx::test::ReadFile;
using zx::test::TempDir;
using zx::test::WriteFile;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Names in dir that contain part.
std::vector<std::string> NamesWith(const std::string& dir, const char* part) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, part)) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// Runs fn in a child process and returns its exit status (128 + signal
// when it was killed).  The child never returns into the test framework.
template <typename Fn>
pid_t Spawn(Fn fn) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = fn();
    std::fflush(nullptr);
    _exit(rc);
  }
  return pid;
}

int Wait(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// ---- Many writers and a reader ------------------------------------------

constexpr int kWriters = 8;
constexpr int kRounds = 150;
constexpr int kFonts = kWriters + 4;

// Writer k keeps exactly k + 4 entries, all named "W<k>-<count>": a name
// whose family says who wrote the file and whose size says how many records
// that writer wrote.
int WriterCount(int k) { return k + 4; }
std::string WriterName(int k) { return "W" + std::to_string(k) + "-" + std::to_string(WriterCount(k)); }

// Checks a loaded cache against what some writer writes: every name parses
// to the same writer, the entry count is that writer's, and the files are
// its files.  Returns an empty string when it holds, otherwise what broke.
std::string CheckWrittenByOneWriter(const ZtFileCache* c, const std::vector<std::string>& fonts) {
  std::string family;
  double size = -1;
  std::set<std::string> files;
  for (const zt::ZtFileCacheEnt* head : c->ents) {
    for (const zt::ZtFileCacheEnt* e = head; e; e = e->next) {
      ZtPattern* p = ZtNameParse(e->name);
      const char* f = nullptr;
      double s = -1;
      bool parsed = p && ZtPatternGetString(p, "family", 0, &f) == ZtResultMatch &&
                    ZtPatternGetDouble(p, "size", 0, &s) == ZtResultMatch;
      std::string fam = parsed ? f : "";
      ZtPatternDestroy(p);
      if (!parsed) return std::string("unparsed name ") + e->name;
      if (family.empty()) family = fam, size = s;
      if (fam != family || s != size) return "two writers in one file: " + family + " " + fam;
      if (e->id != 0) return "bad face index";
      files.insert(e->file);
    }
  }
  if (c->entries == 0) return "empty file";
  if (c->entries != static_cast<int>(size)) return "entry count " + std::to_string(c->entries) + " for " + family;
  for (int i = 0; i < c->entries; i++)
    if (!files.count(fonts[static_cast<std::size_t>(i)])) return "missing " + fonts[static_cast<std::size_t>(i)];
  return {};
}

// Loads a snapshot of the cache file: an open descriptor pins the inode
// that was current, so the raw bytes and the loaded records come from the
// same file even while writers rename new files over it.
std::string CheckSnapshot(const std::string& cache_file, const std::vector<std::string>& fonts) {
  int fd = open(cache_file.c_str(), O_RDONLY);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) text.append(buf, static_cast<size_t>(n));
  ZtFileCache* c = ZtFileCacheCreate();
  ZtFileCacheLoad(c, ("/proc/self/fd/" + std::to_string(fd)).c_str());
  close(fd);
  std::string problem = CheckWrittenByOneWriter(c, fonts);
  int lines = 0;
  for (char ch : text) lines += ch == '\n';
  if (problem.empty() && (text.empty() || text.back() != '\n' || lines != c->entries))
    problem = "file of " + std::to_string(text.size()) + " bytes, " + std::to_string(lines) + " records";
  ZtFileCacheDestroy(c);
  return problem;
}

TEST(ZtCacheProcesses, ConcurrentWritersNeverShowReadersHalfAFile) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache-user";
  std::vector<std::string> fonts;
  for (int i = 0; i < kFonts; i++) {
    fonts.push_back(dir / ("font" + std::to_string(i) + ".ttf"));
    ASSERT_TRUE(WriteFile(fonts.back(), "font"));
  }
  // A first complete file, so that readers always have one to check.
  {
    ZtFileCache* c = ZtFileCacheCreate();
    for (int i = 0; i < WriterCount(0); i++) ZtFileCacheUpdate(c, fonts[i].c_str(), 0, WriterName(0).c_str());
    ASSERT_TRUE(ZtFileCacheSave(c, cache_file.c_str()));
    ZtFileCacheDestroy(c);
  }
  const std::string stop = dir / "stop";

  pid_t reader = Spawn([&] {
    int reads = 0;
    while (!Exists(stop) || reads < 10) {
      std::string problem = CheckSnapshot(cache_file, fonts);
      if (!problem.empty()) {
        std::fprintf(stderr, "reader: %s\n", problem.c_str());
        return 1;
      }
      reads++;
    }
    std::printf("reader: %d consistent loads\n", reads);
    return 0;
  });

  std::vector<pid_t> writers;
  for (int k = 0; k < kWriters; k++) {
    writers.push_back(Spawn([&, k] {
      const std::string name = WriterName(k);
      int saved = 0, skipped = 0;
      for (int round = 0; round < kRounds; round++) {
        ZtFileCache* c = ZtFileCacheCreate();
        ZtFileCacheLoad(c, cache_file.c_str());
        for (int i = 0; i < WriterCount(k); i++)
          if (!ZtFileCacheUpdate(c, fonts[static_cast<std::size_t>(i)].c_str(), 0, name.c_str())) return 2;
        if (ZtFileCacheSave(c, cache_file.c_str())) {
          saved++;
        } else {
          // Another writer holds the lock: this save is skipped and the
          // file must still be a whole file of some writer.
          skipped++;
          std::string problem = CheckSnapshot(cache_file, fonts);
          if (!problem.empty()) {
            std::fprintf(stderr, "writer %d after a skipped save: %s\n", k, problem.c_str());
            return 3;
          }
        }
        ZtFileCacheDestroy(c);
      }
      std::printf("writer %d: %d saved, %d skipped\n", k, saved, skipped);
      return 0;
    }));
  }
  for (size_t k = 0; k < writers.size(); k++) EXPECT_EQ(Wait(writers[k]), 0) << "writer " << k;
  ASSERT_TRUE(WriteFile(stop, ""));
  EXPECT_EQ(Wait(reader), 0);

  EXPECT_EQ(CheckSnapshot(cache_file, fonts), "");
  EXPECT_EQ(NamesWith(dir.path(), ".NEW"), std::vector<std::string>{});
  EXPECT_EQ(NamesWith(dir.path(), ".TMP-"), std::vector<std::string>{});
  EXPECT_EQ(NamesWith(dir.path(), ".LCK"), std::vector<std::string>{});
}

// ---- A writer that loses the lock, and one that dies holding it ---------

TEST(ZtCacheProcesses, LosingTheLockSkipsTheSaveAndKeepsTheFile) {
  TempDir dir;
  const std::string font = dir / "a.ttf", cache_file = dir / "cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  struct timeval tv[2] = {{4242, 0}, {4242, 0}};
  ASSERT_EQ(utimes(font.c_str(), tv), 0);
  const std::string old_text = "\"/old.ttf\" 0 1 \"Old\"\n";
  ASSERT_TRUE(WriteFile(cache_file, old_text));
  ZtAtomic* other = ZtAtomicCreate(cache_file.c_str());
  ASSERT_TRUE(ZtAtomicLock(other));

  ZtFileCache* c = ZtFileCacheCreate();
  ASSERT_TRUE(ZtFileCacheUpdate(c, font.c_str(), 0, "New"));
  EXPECT_FALSE(ZtFileCacheSave(c, cache_file.c_str()));
  EXPECT_EQ(ReadFile(cache_file), old_text);
  EXPECT_FALSE(Exists(cache_file + ".NEW"));
  EXPECT_TRUE(Exists(cache_file + ".LCK")) << "the holder's lock stays";

  ZtAtomicUnlock(other);
  ZtAtomicDestroy(other);
  EXPECT_TRUE(ZtFileCacheSave(c, cache_file.c_str())) << "the skipped save is still pending";
  EXPECT_EQ(ReadFile(cache_file), "\"" + font + "\" 0 4242 \"New\"\n");
  ZtFileCacheDestroy(c);
  ZtFileCache* back = ZtFileCacheCreate();
  ZtFileCacheLoad(back, cache_file.c_str());
  EXPECT_STREQ(ZtFileCacheFind(back, font.c_str(), 0, nullptr), "New");
  ZtFileCacheDestroy(back);
}

// Sets a file's modification time to age seconds ago.
void Age(const std::string& path, int age) {
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec -= age;
  tv[1] = tv[0];
  ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

TEST(ZtCacheProcesses, WriterKilledHoldingTheLockLeavesTheOldFile) {
  TempDir dir;
  const std::string font = dir / "big.ttc", cache_file = dir / "cache";
  ASSERT_TRUE(WriteFile(font, "x"));
  const std::string old_text = "\"/old.ttf\" 0 1 \"Old\"\n";
  ASSERT_TRUE(WriteFile(cache_file, old_text));

  // The victim saves some 16 MB, long enough to be caught writing: its new
  // file exists only between taking the lock and the rename.
  pid_t victim = -1;
  int status = -1;
  for (int attempt = 0; attempt < 20 && status != 128 + SIGKILL; attempt++) {
    ASSERT_TRUE(WriteFile(cache_file, old_text));
    unlink((cache_file + ".LCK").c_str());
    victim = Spawn([&] {
      const std::string name(8192, 'n');
      ZtFileCache* c = ZtFileCacheCreate();
      for (int id = 0; id < 2000; id++)
        if (!ZtFileCacheUpdate(c, font.c_str(), id, name.c_str())) return 2;
      ZtFileCacheSave(c, cache_file.c_str());
      return 0;
    });
    while (!Exists(cache_file + ".NEW")) {
      if (waitpid(victim, nullptr, WNOHANG) == victim) break;
    }
    kill(victim, SIGKILL);
    status = Wait(victim);
  }
  ASSERT_EQ(status, 128 + SIGKILL) << "never caught the writer between lock and rename";

  EXPECT_EQ(ReadFile(cache_file), old_text);
  EXPECT_EQ(ReadFile(cache_file + ".LCK"), std::to_string(victim) + "\n");
  EXPECT_TRUE(Exists(cache_file + ".NEW"));

  // The next writer respects the fresh lock: its save is skipped.
  ZtFileCache* c = ZtFileCacheCreate();
  ASSERT_TRUE(ZtFileCacheUpdate(c, font.c_str(), 0, "Next"));
  EXPECT_FALSE(ZtFileCacheSave(c, cache_file.c_str()));
  EXPECT_EQ(ReadFile(cache_file), old_text);

  // Once the lock is older than ten minutes it is taken to be a dead
  // writer's: broken, and the debris of its new file cleared.
  Age(cache_file + ".LCK", 500);  // far enough inside the limit for a loaded machine
  EXPECT_FALSE(ZtFileCacheSave(c, cache_file.c_str()));
  Age(cache_file + ".LCK", 700);
  EXPECT_TRUE(ZtFileCacheSave(c, cache_file.c_str()));
  ZtFileCacheDestroy(c);
  EXPECT_FALSE(Exists(cache_file + ".LCK"));
  EXPECT_FALSE(Exists(cache_file + ".NEW"));
  EXPECT_EQ(NamesWith(dir.path(), ".TMP-"), std::vector<std::string>{});
  ZtFileCache* back = ZtFileCacheCreate();
  ZtFileCacheLoad(back, cache_file.c_str());
  EXPECT_EQ(back->entries, 1);
  EXPECT_STREQ(ZtFileCacheFind(back, font.c_str(), 0, nullptr), "Next");
  ZtFileCacheDestroy(back);
}

// ---- Set-user-id processes ----------------------------------------------

// A process whose real and effective users differ (a set-user-id program)
// never writes the cache, even where it could.  The control case, both ids
// the same unprivileged user, shows the directory was writable for it.
// The unprivileged user the tests that change user ids become.
uid_t Nobody() {
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// A fresh directory in /tmp, not the harness's private area, so that
// nobody can reach it; empty when it cannot be made.
std::string PublicTempDir(const char* tag) {
  std::string templ = std::string("/tmp/zt-") + tag + "-XXXXXX";
  return mkdtemp(templ.data()) ? templ : std::string();
}

TEST(ZtCacheProcesses, NeverWrittenWhenRealAndEffectiveUserDiffer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change user ids";
  const uid_t nobody = Nobody();
  const std::string dir = PublicTempDir("cache-setuid");
  ASSERT_NE(dir, "");
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const std::string font = dir + "/a.ttf";
  ASSERT_TRUE(WriteFile(font, "x"));

  struct Case {
    const char* what;
    uid_t real, effective;
    bool writes;
  };
  const Case cases[] = {
      {"effective nobody", 0, nobody, false},
      {"real nobody, effective root", nobody, 0, false},
      {"both nobody", nobody, nobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cache_file = dir + "/cache";
    unlink(cache_file.c_str());
    pid_t child = Spawn([&] {
      if (setresuid(c.real, c.effective, c.effective) != 0) return 2;
      if (getuid() != c.real || geteuid() != c.effective) return 3;
      ZtFileCache* cache = ZtFileCacheCreate();
      if (!ZtFileCacheUpdate(cache, font.c_str(), 0, "Sans")) return 4;
      bool saved = ZtFileCacheSave(cache, cache_file.c_str());
      ZtFileCacheDestroy(cache);
      return saved == c.writes ? 0 : 1;
    });
    EXPECT_EQ(Wait(child), 0);
    struct stat st;
    if (c.writes) {
      ASSERT_EQ(stat(cache_file.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, nobody);
    } else {
      EXPECT_FALSE(Exists(cache_file));
      EXPECT_FALSE(Exists(cache_file + ".LCK"));
      EXPECT_FALSE(Exists(cache_file + ".NEW"));
      EXPECT_EQ(NamesWith(dir, ".TMP-"), std::vector<std::string>{});
    }
  }
  zx::test::RemoveTree(dir);
}

// ---- A directory's fonts.cache --------------------------------------------

// A font set of n fonts in dir, each named after family, with names long
// enough that the file takes many writes.
zt::test::FontSetPtr NamedFonts(const std::string& dir, const char* family, int n) {
  zt::test::FontSetPtr set(ZtFontSetCreate());
  const std::string name = std::string(family) + std::string(100, 'x') + ":index=0";
  for (int i = 0; i < n; i++) {
    ZtPattern* p = ZtNameParse(name.c_str());
    ZtPatternAddString(p, "file", (dir + "/f" + std::to_string(i) + ".ttf").c_str());
    ZtFontSetAdd(set.get(), p);
  }
  return set;
}

// The temporary files of directory cache writers in dir.
std::vector<std::string> CacheTemporaries(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& name : zt::test::DirNames(dir))
    if (name.rfind(".fonts.cache-", 0) == 0) out.push_back(name);
  return out;
}

bool SaveDir(const zt::test::FontSetPtr& set, const std::string& dir) {
  zt::test::StrSetPtr dirs(ZtStrSetCreate());
  return ZtDirSave(set.get(), dirs.get(), dir.c_str());
}

// While one process replaces the file 200 times, alternating two contents,
// a reader reading it in a loop sees one of them whole every time.
TEST(ZtDirCacheProcesses, ReaderSeesTheWholeOldOrTheWholeNewFile) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  const auto alpha = NamedFonts(dir.path(), "Alpha", 300), beta = NamedFonts(dir.path(), "Beta", 200);
  ASSERT_TRUE(SaveDir(beta, dir.path()));
  const std::string beta_text = ReadFile(cache_file);
  ASSERT_TRUE(SaveDir(alpha, dir.path()));
  const std::string alpha_text = ReadFile(cache_file);
  ASSERT_GT(alpha_text.size(), 30000u);

  pid_t writer = Spawn([&] {
    for (int round = 0; round < 200; round++)
      if (!SaveDir(round % 2 ? alpha : beta, dir.path())) return 1;
    return 0;
  });
  int reads = 0, partial = 0;
  do {
    const std::string text = ReadFile(cache_file);
    if (text != alpha_text && text != beta_text) partial++;
    reads++;
  } while (waitpid(writer, nullptr, WNOHANG) == 0 || reads < 10);
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
  EXPECT_EQ(CacheTemporaries(dir.path()), std::vector<std::string>{});
}

// A writer killed between writing and renaming leaves the old file byte
// for byte and its temporary file, which the next successful writer removes;
// a writer that is only stopped there keeps its temporary file and finishes
// its replacement when it goes on.
TEST(ZtDirCacheProcesses, WriterKilledBeforeTheRenameLeavesTheOldFile) {
  TempDir dir;
  const std::string cache_file = dir / "fonts.cache";
  const std::string fixtures = zx::test::FixtureDir() + "/fonts/";
  for (const char* name : {"zx-collection.ttc", "zx-mono.ttf", "zx-symbol.ttf"})
    ASSERT_TRUE(WriteFile(dir / name, ReadFile(fixtures + name)));
  zt::test::FontSetPtr all(ZtFontSetCreate());
  zt::test::StrSetPtr subdirs(ZtStrSetCreate());
  ASSERT_TRUE(ZtDirScan(all.get(), subdirs.get(), nullptr, nullptr, dir.path().c_str(), ZtTrue));
  ASSERT_EQ(all->nfont, 5);
  ASSERT_TRUE(SaveDir(all, dir.path()));
  const std::string old_text = ReadFile(cache_file);
  const auto one = NamedFonts(dir.path(), "One", 1);
  // A file of the user's that only looks like a temporary is not touched.
  const std::string mine = ".fonts.cache-old";
  ASSERT_TRUE(WriteFile(dir / mine, "kept"));

  pid_t victim = Spawn([&] {
    zt::globals.test_dir_cache_before_rename = [] { raise(SIGKILL); };
    return SaveDir(one, dir.path()) ? 0 : 1;
  });
  ASSERT_EQ(Wait(victim), 128 + SIGKILL);
  EXPECT_EQ(ReadFile(cache_file), old_text);
  EXPECT_EQ(CacheTemporaries(dir.path()), (std::vector<std::string>{".fonts.cache-" + std::to_string(victim) + "-0", mine}));
  {
    zt::test::FontSetPtr later(ZtFontSetCreate());
    zt::test::StrSetPtr later_dirs(ZtStrSetCreate());
    ASSERT_TRUE(ZtDirScan(later.get(), later_dirs.get(), nullptr, nullptr, dir.path().c_str(), ZtFalse));
    EXPECT_EQ(later->nfont, 5);
  }

  pid_t stopped = Spawn([&] {
    zt::globals.test_dir_cache_before_rename = [] { raise(SIGSTOP); };
    return SaveDir(one, dir.path()) ? 0 : 1;
  });
  int status = 0;
  ASSERT_EQ(waitpid(stopped, &status, WUNTRACED), stopped);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_TRUE(SaveDir(all, dir.path()));
  EXPECT_EQ(ReadFile(cache_file), old_text);
  EXPECT_TRUE(ZtDirCacheValid(dir.path().c_str()));
  EXPECT_EQ(CacheTemporaries(dir.path()), (std::vector<std::string>{".fonts.cache-" + std::to_string(stopped) + "-0", mine}));
  kill(stopped, SIGCONT);
  EXPECT_EQ(Wait(stopped), 0);
  EXPECT_NE(ReadFile(cache_file).find(" \"One"), std::string::npos);
  EXPECT_EQ(CacheTemporaries(dir.path()), std::vector<std::string>{mine});
}

// Where the writer may not add a file to the directory but may write its
// cache file, the file is written in place as before.
TEST(ZtDirCacheProcesses, ReadOnlyDirectoryWithAWritableCacheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change user ids";
  const uid_t nobody = Nobody();
  const std::string dir = PublicTempDir("dircache");
  ASSERT_NE(dir, "");
  const std::string cache_file = dir + "/fonts.cache";
  ASSERT_TRUE(WriteFile(cache_file, "\"old.ttf\" 0 \"Old\"\n"));
  ASSERT_EQ(chmod(cache_file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const auto one = NamedFonts(dir, "One", 1);
  pid_t child = Spawn([&] {
    if (setresuid(nobody, nobody, nobody) != 0) return 2;
    return SaveDir(one, dir) ? 0 : 1;
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_NE(ReadFile(cache_file).find(" \"One"), std::string::npos);
  EXPECT_EQ(zt::test::DirNames(dir), std::vector<std::string>{"fonts.cache"});
  zx::test::RemoveTree(dir);
}

}  // namespace
