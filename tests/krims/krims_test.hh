// Helpers shared by the Krims tests: a fixture that starts every test from
// empty locator state with warnings captured, and small wrappers that turn
// the locator's arrays into vectors.
#ifndef ZX_TESTS_KRIMS_TEST_HH
#define ZX_TESTS_KRIMS_TEST_HH

#include <gtest/gtest.h>

#include "Krimsint.hh"
#include "harness.hh"

#include <string>
#include <utility>
#include <vector>

namespace krims_test {

struct Warning {
  std::string file, info;
  bool operator==(const Warning& o) const { return file == o.file && info == o.info; }
};

inline std::vector<Warning>& Warnings() {
  static std::vector<Warning> w;
  return w;
}

inline void CaptureWarning(const char* file, const char* info) {
  Warnings().push_back({file, info});
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// ListKrimsourceFiles as a vector; the returned arrays are released.
inline Entries List(const char* path, const char* def, const char* type,
                    const char* name = nullptr) {
  char** names = nullptr;
  char** files = nullptr;
  int n = ListKrimsourceFiles(path, def, type, name, &names, &files);
  Entries out;
  for (int i = 0; i < n; ++i) out.emplace_back(names[i], files[i]);
  if (n > 0) {
    KrimsFree(reinterpret_cast<char*>(names));
    KrimsFree(reinterpret_cast<char*>(files));
  }
  return out;
}

inline std::vector<std::string> Types(const char* path, const char* def) {
  char** types = nullptr;
  int n = ListKrimsourceTypes(path, def, &types);
  std::vector<std::string> out(types, types + n);
  KrimsFree(reinterpret_cast<char*>(types));
  return out;
}

// EnumerateKrimsourceFiles as a vector.
inline int CollectEntry(const char*, const char* name, const char* file, char* data) {
  reinterpret_cast<Entries*>(data)->emplace_back(name, file);
  return 0;
}

inline Entries Enumerated(const char* path, const char* def, const char* type,
                          const char* name = nullptr) {
  Entries out;
  EnumerateKrimsourceFiles(path, def, type, name, CollectEntry, reinterpret_cast<char*>(&out));
  return out;
}

inline std::string Fixture(const std::string& name) {
  return zx::test::FixtureDir() + "/krims/" + name;
}

// A database file with a header declaring `types` and the given body.
inline std::string Upr(const std::string& types, const std::string& body) {
  return "PS-Resources-1.0\n" + types + ".\n" + body;
}

// Every test starts with nothing read, the initial policy and captured
// warnings, and leaves the same behind.
class KrimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_handler_ = KrimsFileWarningHandler;
    KrimsFileWarningHandler = CaptureWarning;
    Warnings().clear();
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
  }
  void TearDown() override {
    FreeKrimsourceStorage(1);
    SetKrimsourcePolicy(KrimsKeepByType, 0, nullptr);
    KrimsFileWarningHandler = saved_handler_;
  }

 private:
  void (*saved_handler_)(const char*, const char*) = nullptr;
};

}  // namespace krims_test

#endif  // ZX_TESTS_KRIMS_TEST_HH
