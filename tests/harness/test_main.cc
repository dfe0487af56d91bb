// The main of every test program: isolates the process from the caller's
// environment, then runs GoogleTest.
#include "harness.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::test {

namespace {
std::string g_home;
std::string g_tmp_root;
bool g_display = false;
int g_temp_counter = 0;

int harness_remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

void harness_load_display() {
  const char* state = std::getenv("ZX_XVFB_STATE");
  unsetenv("DISPLAY");
  setenv("XAUTHORITY", "/nonexistent/.Xauthority", 1);
  if (!state) return;
  std::ifstream in(state);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "DISPLAY" || key == "XAUTHORITY") setenv(key.c_str(), value.c_str(), 1);
    if (key == "DISPLAY") g_display = true;
  }
}
}  // namespace

std::string FixtureDir() { return ZX_FIXTURE_DIR; }
std::string HomeDir() { return g_home; }
bool HaveDisplay() { return g_display; }

TempDir::TempDir() {
  path_ = g_tmp_root + "/t" + std::to_string(++g_temp_counter);
  mkdir(path_.c_str(), 0755);
}

TempDir::~TempDir() { RemoveTree(path_); }

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return static_cast<bool>(f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), harness_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace zx::test

namespace zx::test {
namespace {
// The variable through which a test program tells the children it re-runs
// for death tests where its scratch directory is.
constexpr const char* kRootVariable = "ZX_TEST_SCRATCH_ROOT";

bool harness_is_death_test_child(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return true;
  return false;
}
}  // namespace
}  // namespace zx::test

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer report in a sanitized build shows where the fault was reached.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
// A race report ends the program at once (status 66): the tests run their
// threads in child processes that leave with _exit, which would otherwise
// report the race and still give the child's own status.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
#endif

// The environment a test program's CMake rule gives it (VAR=value entries,
// ending in a null), compiled into the program; absent in programs that
// were not made by that rule.
extern "C" __attribute__((weak)) const char* const zx_test_environment[];

int main(int argc, char** argv) {
  using namespace zx::test;
  // A death test's child dies without reaching the clean-up below, so it
  // makes its scratch directory inside its parent's, which the parent
  // removes with its own.
  const char* parent_root = std::getenv(kRootVariable);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp");
  if (parent_root && *parent_root && harness_is_death_test_child(argc, argv)) base = parent_root;
  std::string templ = base + "/zx-test-XXXXXX";
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  g_tmp_root = templ;
  setenv(kRootVariable, g_tmp_root.c_str(), 1);
  g_home = g_tmp_root + "/home";
  mkdir(g_home.c_str(), 0755);
  setenv("HOME", g_home.c_str(), 1);
  for (const char* var : {"ZENOTYPE_FILE", "ZENOTYPE_PATH", "ZT_DEBUG", "VYN_DEBUG",
                          "KRIMSOURCEPATH", "XENVIRONMENT", "XFILESEARCHPATH"})
    unsetenv(var);
  if (zx_test_environment)
    for (const char* const* entry = zx_test_environment; *entry; ++entry) {
      std::string item(*entry);
      size_t eq = item.find('=');
      if (eq != std::string::npos)
        setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    }
  harness_load_display();
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  RemoveTree(g_tmp_root);
  return rc;
}
