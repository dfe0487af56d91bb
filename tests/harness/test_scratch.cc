// The harness's scratch directories: a death test's child, which dies
// before it could clean up, keeps its directory inside its parent's, so
// that nothing is left behind once the parent has removed its own.
#include "harness.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// The names of the scratch directories directly inside `dir`.
std::vector<std::string> ScratchDirsIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("zx-test-", 0) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(HarnessScratchDeathTest, ChildDirectoryLiesInsideTheParents) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string home = zx::test::HomeDir();
  const std::string root = home.substr(0, home.rfind('/'));
  ASSERT_TRUE(ScratchDirsIn(root).empty());
  EXPECT_DEATH(std::abort(), "");
  // The re-run child made its own scratch directory, here.
  EXPECT_EQ(ScratchDirsIn(root).size(), 1u);
}

}  // namespace
