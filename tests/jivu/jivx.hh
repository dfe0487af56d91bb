// Helpers for jivu's tests against the private X server: a connection that
// closes itself, and an error handler that keeps the last error instead of
// ending the process.
#ifndef JIVU_TESTS_JIVX_HH
#define JIVU_TESTS_JIVX_HH

#include <X11/Xlib.h>

namespace jivx {

struct Connection {
  Display* dpy = XOpenDisplay(nullptr);
  ~Connection() {
    if (dpy) XCloseDisplay(dpy);
  }
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// The errors seen since the last Reset.
struct Errors {
  static inline XErrorEvent last{};
  static inline int count = 0;
  static void Reset() {
    last = XErrorEvent{};
    count = 0;
  }
  static int Keep(Display*, XErrorEvent* e) {
    last = *e;
    ++count;
    return 0;
  }
};

// Installs Errors::Keep for the life of the object.
struct KeepErrors {
  XErrorHandler old = XSetErrorHandler(Errors::Keep);
  KeepErrors() { Errors::Reset(); }
  ~KeepErrors() { XSetErrorHandler(old); }
  KeepErrors(const KeepErrors&) = delete;
  KeepErrors& operator=(const KeepErrors&) = delete;
};

// A window id that no longer names a window.
inline Window GoneWindow(Display* dpy) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 4, 4, 0, 0, 0);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

}  // namespace jivx

#endif  // JIVU_TESTS_JIVX_HH
