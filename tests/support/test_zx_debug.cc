// The debug-switch reader: the variable is read once, as a decimal number,
// and echoed when it is set.
#include "harness.hh"
#include "zx_debug.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kVar = "ZX_SUPPORT_TEST_DEBUG";

TEST(ZxDebugBits, ReadsTheVariableOnceAsADecimalMask) {
  struct Case {
    const char* value;  // null: unset
    int not_positive;
    int expected;
  };
  const Case cases[] = {
      {nullptr, 1, 0},  // unset is always 0
      {"6", 0, 6},      {"640", 1, 640},  {" 12abc", 0, 12},
      {"0", 0, 0},      {"0", 1, 1},      {"-3", 0, 0},
      {"-3", 1, 1},     {"banana", 0, 0}, {"banana", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + " / " + std::to_string(c.not_positive));
    int status = -1;
    const std::string out = zx::test::CaptureChild(
        [&] {
          if (c.value)
            setenv(kVar, c.value, 1);
          else
            unsetenv(kVar);
          zx::DebugBits bits;
          const int first = bits.ReadDebug(kVar, c.not_positive);
          setenv(kVar, "7", 1);  // not read again
          return first == c.expected && bits.ReadDebug(kVar, c.not_positive) == c.expected ? 0 : 1;
        },
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, c.value ? std::string(kVar) + "=" + c.value + "\n" : "");
  }
}

// A cleared record reads again, as in a fresh process; one whose switches
// a test chose never reads.
TEST(ZxDebugBits, ClearedRecordsReadAgainAndChosenSwitchesStay) {
  int status = -1;
  const std::string out = zx::test::CaptureChild([] {
    setenv(kVar, "3", 1);
    zx::DebugBits bits;
    int a = bits.ReadDebug(kVar, 0);
    setenv(kVar, "5", 1);
    bits = zx::DebugBits{};
    int b = bits.ReadDebug(kVar, 0);
    zx::DebugBits chosen;
    chosen.debug_read = true;
    chosen.debug = 64;
    int c = chosen.ReadDebug(kVar, 0);
    return a == 3 && b == 5 && c == 64 ? 0 : 1;
  }, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, std::string(kVar) + "=3\n" + kVar + "=5\n");
}

}  // namespace
