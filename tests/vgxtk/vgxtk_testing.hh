// Helpers of the toolkit's tests: a connection to the test's private Xvfb,
// a context of the recording stand-in registered on it, and a decoder that
// turns a binary object sequence back into its program text, checking its
// layout as it goes.
#ifndef VGXTK_TESTS_VGXTK_TESTING_HH
#define VGXTK_TESTS_VGXTK_TESTING_HH

#include <gtest/gtest.h>

#include <vgxtk/vgxtk.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.hh"
#include "vgx_stub.hh"

namespace vgxtk_test {

using vgxstub::Call;

inline uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
  return v;
}
inline uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

// The system name table of the binary encoding, read from the committed
// copy of the table.
const std::vector<std::string>& SystemNames();

// Decodes a whole binary object sequence (token 129, 8-byte objects) into
// its program text: integers, reals as r<value>, true and false, (strings),
// /literal and executable names, { } around executable arrays and [ ]
// around literal ones.  Any fault of the layout is reported as a test
// failure and gives "".
std::string Decode(const std::string& seq);

// Test fixture: a display, a registered stand-in context on it, and a clean
// call log.
class StubTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The calls logged since the last Clear, by name.
  std::vector<Call> CallsNamed(const std::string& fn) const;
  // The names of the calls since the last Clear but VGXMapNames, with each
  // binary object sequence decoded after "seq:" and text writes after
  // "text:".
  std::vector<std::string> Trace() const;
  void Clear() { vgxstub::Calls().clear(); }

  Display* dpy = nullptr;
  Screen* screen = nullptr;
  VGXContext ctxt = nullptr;  // registered, not shared
};

}  // namespace vgxtk_test

#endif  // VGXTK_TESTS_VGXTK_TESTING_HH
