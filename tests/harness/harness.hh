// Shared helpers for the test programs.
//
// Every test program links the harness main, which gives the process a
// fresh, empty HOME, clears the environment variables that steer the
// libraries, and points DISPLAY at the private Xvfb of the test's fixture
// (or unsets it when the test has none), so no test ever sees the caller's
// X server, font configuration or caches.
#ifndef ZX_TESTS_HARNESS_HH
#define ZX_TESTS_HARNESS_HH

#include <string>
#include <vector>

namespace zx::test {

// Real font files from the Debian packages the tests need.
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* kMiscPcfDir = "/usr/share/fonts/X11/misc";
inline constexpr const char* kPcf6x13 = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
inline constexpr const char* kTexGyreType1Dir = "/usr/share/texmf/fonts/type1/public/tex-gyre";
inline constexpr const char* kTexGyreAfmDir = "/usr/share/texmf/fonts/afm/public/tex-gyre";

// The directory of committed fixture files (tests/fixtures).
std::string FixtureDir();
// The fresh HOME of this test process.
std::string HomeDir();

// A directory under the test's temporary area, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes (replaces) a file with the given bytes; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Removes a tree.
void RemoveTree(const std::string& path);

// Runs fn in a child process with standard output (and standard error when
// asked) captured; returns what it printed.  fn's return value becomes the
// child's exit status, stored in *status when given.
template <typename Fn>
std::string CaptureChild(Fn fn, int* status = nullptr, bool with_stderr = false);

// True when the test runs against an X server of its fixture.
bool HaveDisplay();

// How a bounded child ended: its exit status (or -1), the signal that ended
// it (or 0) and the most memory it held.
struct Bounded {
  int status = -1;
  int signal = 0;
  long peak_kb = 0;
  // Exited with status 0 and held no more than the bound.
  bool ok() const { return signal == 0 && status == 0 && peak_kb <= limit_kb; }
  long limit_kb = 0;
};
// Runs fn in a child process that may hold at most `megabytes` and run at
// most `seconds`, so that a regression into an endless loop or a runaway
// allocation fails the test instead of hanging it or taking the machine.
// The address-space limit is set in plain builds only (the sanitizers
// reserve terabytes of it); there the peak resident size is checked after.
// fn's return value becomes the child's exit status.
template <typename Fn>
Bounded RunBounded(Fn fn, long megabytes, unsigned seconds);
// "exit 0, 12 MB" or "killed by signal 14 (alarm), 80 MB", for messages.
std::string Describe(const Bounded& b);

}  // namespace zx::test

#include "harness_impl.hh"

#endif  // ZX_TESTS_HARNESS_HH
