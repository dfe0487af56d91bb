// Atomic file update: the lock, its staleness rule, and the replace step,
// on real files in a temporary directory.
#include "harness.hh"
#include "ztint.hh"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using zx::test::ReadFile;
using zx::test::TempDir;
using zx::test::WriteFile;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sets a file's modification time to `age` seconds ago.  Ages are kept a
// hundred seconds or more from the ten-minute limit, so that neither the
// lag of time() behind this clock nor a stall of a loaded machine moves a
// case across it.
void Age(const std::string& path, int age) {
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec -= age;
  tv[1] = tv[0];
  ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

// Names in a directory that contain `part`.
int CountNames(const std::string& dir, const char* part) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, part)) ++n;
    closedir(d);
  }
  return n;
}

std::string Pid() { return std::to_string(getpid()) + "\n"; }

TEST(ZtAtomic, NamesSitBesideTheTarget) {
  ZtAtomic* a = ZtAtomicCreate("/home/u/.fonts.cache");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(ZtAtomicOrigFile(a), "/home/u/.fonts.cache");
  EXPECT_STREQ(ZtAtomicNewFile(a), "/home/u/.fonts.cache.NEW");
  ZtAtomicDestroy(a);
}

TEST(ZtAtomic, CreateFailsCleanlyWithoutMemory) {
  zt::TestFailAllocation(1);
  EXPECT_EQ(ZtAtomicCreate("/x"), nullptr);
  zt::TestFailAllocation(0);
}

TEST(ZtAtomic, WriterCycleReplacesTheTargetAndCleansUp) {
  TempDir dir;
  const std::string target = dir / "cache";
  ASSERT_TRUE(WriteFile(target, "old"));
  ASSERT_TRUE(WriteFile(target + ".NEW", "debris of a crashed writer"));
  ZtAtomic* a = ZtAtomicCreate(target.c_str());
  ASSERT_TRUE(ZtAtomicLock(a));
  EXPECT_EQ(ReadFile(target + ".LCK"), Pid());
  EXPECT_FALSE(Exists(target + ".NEW"));
  EXPECT_EQ(CountNames(dir.path(), ".TMP-"), 0);
  ASSERT_TRUE(WriteFile(ZtAtomicNewFile(a), "new"));
  EXPECT_EQ(ReadFile(target), "old");
  ASSERT_TRUE(ZtAtomicReplaceOrig(a));
  EXPECT_EQ(ReadFile(target), "new");
  ZtAtomicUnlock(a);
  EXPECT_FALSE(Exists(target + ".LCK"));
  ZtAtomicDestroy(a);
}

TEST(ZtAtomic, ReplaceCreatesAMissingTargetAndDeleteNewDropsTheWrite) {
  TempDir dir;
  ZtAtomic* a = ZtAtomicCreate((dir / "fresh").c_str());
  ASSERT_TRUE(ZtAtomicLock(a));
  ASSERT_TRUE(WriteFile(ZtAtomicNewFile(a), "first"));
  ASSERT_TRUE(ZtAtomicReplaceOrig(a));
  EXPECT_EQ(ReadFile(dir / "fresh"), "first");
  ASSERT_TRUE(WriteFile(ZtAtomicNewFile(a), "abandoned"));
  ZtAtomicDeleteNew(a);
  EXPECT_FALSE(Exists(dir / "fresh.NEW"));
  EXPECT_FALSE(ZtAtomicReplaceOrig(a));  // nothing left to rename
  EXPECT_EQ(ReadFile(dir / "fresh"), "first");
  ZtAtomicUnlock(a);
  ZtAtomicDestroy(a);
}

TEST(ZtAtomic, LockIsRespectedUntilStale) {
  struct Case {
    int age;
    bool taken;
  } cases[] = {{0, false}, {30, false}, {500, false}, {700, true}, {100000, true}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string target = dir / "cache";
    ASSERT_TRUE(WriteFile(target + ".LCK", "99999\n"));
    Age(target + ".LCK", c.age);
    ZtAtomic* a = ZtAtomicCreate(target.c_str());
    EXPECT_EQ(ZtAtomicLock(a) != 0, c.taken) << "lock aged " << c.age << " s";
    EXPECT_EQ(ReadFile(target + ".LCK"), c.taken ? Pid() : "99999\n");
    EXPECT_EQ(CountNames(dir.path(), ".TMP-"), 0);
    if (c.taken) ZtAtomicUnlock(a);
    ZtAtomicDestroy(a);
  }
}

TEST(ZtAtomic, OneOfTwoHandlesWins) {
  TempDir dir;
  ZtAtomic* a = ZtAtomicCreate((dir / "cache").c_str());
  ZtAtomic* b = ZtAtomicCreate((dir / "cache").c_str());
  ASSERT_TRUE(ZtAtomicLock(a));
  EXPECT_FALSE(ZtAtomicLock(b));
  ZtAtomicUnlock(a);
  EXPECT_TRUE(ZtAtomicLock(b));
  ZtAtomicUnlock(b);
  ZtAtomicDestroy(a);
  ZtAtomicDestroy(b);
}

TEST(ZtAtomic, LockFailsInADirectoryThatCannotBeWritten) {
  ZtAtomic* a = ZtAtomicCreate("/nonexistent-dir/cache");
  EXPECT_FALSE(ZtAtomicLock(a));
  ZtAtomicDestroy(a);
}

// A writer killed between taking the lock and renaming leaves the old file
// intact and its lock behind, which the next writer breaks once it is old.
TEST(ZtAtomic, KilledWriterLeavesOldFileAndAStaleLock) {
  TempDir dir;
  const std::string target = dir / "cache";
  ASSERT_TRUE(WriteFile(target, "old contents\n"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    ZtAtomic* a = ZtAtomicCreate(target.c_str());
    if (!ZtAtomicLock(a)) _exit(1);
    WriteFile(ZtAtomicNewFile(a), "half of the new");
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  EXPECT_EQ(ReadFile(target), "old contents\n");
  EXPECT_EQ(ReadFile(target + ".LCK"), std::to_string(pid) + "\n");
  ZtAtomic* a = ZtAtomicCreate(target.c_str());
  EXPECT_FALSE(ZtAtomicLock(a));
  // Well past the ten minutes: the library reads the clock with time(),
  // which can lag the clock the age was set by, and a loaded machine may
  // pause between the two, so an age near the limit could fall either way.
  Age(target + ".LCK", 700);
  ASSERT_TRUE(ZtAtomicLock(a));
  EXPECT_FALSE(Exists(target + ".NEW"));
  EXPECT_EQ(ReadFile(target), "old contents\n");
  ZtAtomicUnlock(a);
  ZtAtomicDestroy(a);
}

}  // namespace
