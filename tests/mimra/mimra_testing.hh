// Helpers of the mimra tests: display connections that close themselves,
// waiting for events and readable descriptors with a generous limit (so a
// lost event fails the test instead of hanging it), and a look at the
// requests Xlib still holds in its output buffer.
#ifndef MIMRA_TESTS_MIMRA_TESTING_HH
#define MIMRA_TESTS_MIMRA_TESTING_HH

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness.hh"
#include "xconnection.hh"

// Last: Xlib's internal header defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <mimra/mimra.h>

namespace mimra_test {

// How long a test waits for something the server should do at once.
inline constexpr int kPatienceMs = 20000;

using zx::test::Connection;

// True when fd becomes readable within ms milliseconds.
inline bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Reads events until one satisfies pred (copied to *out); false when none
// arrives within the limit.
inline bool WaitForEvent(Display* dpy, XEvent* out, const std::function<bool(const XEvent&)>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  for (;;) {
    while (XPending(dpy)) {
      XNextEvent(dpy, out);
      if (pred(*out)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WaitReadable(ConnectionNumber(dpy), static_cast<int>(left.count()));
  }
}

// The bytes of the requests queued and not yet sent.
inline std::vector<unsigned char> QueuedBytes(Display* dpy) {
  return std::vector<unsigned char>(reinterpret_cast<unsigned char*>(dpy->buffer),
                                    reinterpret_cast<unsigned char*>(dpy->bufptr));
}

inline uint16_t Get16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put16(std::vector<unsigned char>& out, uint16_t v) {
  unsigned char b[2];
  std::memcpy(b, &v, 2);
  out.insert(out.end(), b, b + 2);
}
inline void Put32(std::vector<unsigned char>& out, uint32_t v) {
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// Records the X errors a connection receives while it is installed.
class ErrorTrap {
 public:
  ErrorTrap() : previous_(XSetErrorHandler(&ErrorTrap::handler)) { codes().clear(); }
  ~ErrorTrap() { XSetErrorHandler(previous_); }
  static std::vector<int>& codes() {
    static std::vector<int> seen;
    return seen;
  }

 private:
  static int handler(Display*, XErrorEvent* e) {
    codes().push_back(e->error_code);
    return 0;
  }
  XErrorHandler previous_;
};

}  // namespace mimra_test

#endif  // MIMRA_TESTS_MIMRA_TESTING_HH
