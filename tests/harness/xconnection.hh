// A connection to the test's private X server that closes itself at scope
// end.  Header-only, so only the test programs that talk to a server need
// Xlib.
#ifndef ZX_TESTS_XCONNECTION_HH
#define ZX_TESTS_XCONNECTION_HH

#include <X11/Xlib.h>

namespace zx::test {

class Connection {
 public:
  Connection() : dpy_(XOpenDisplay(nullptr)) {}
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void close() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
  Display* get() const { return dpy_; }
  operator Display*() const { return dpy_; }

 private:
  Display* dpy_;
};

}  // namespace zx::test

#endif  // ZX_TESTS_XCONNECTION_HH
