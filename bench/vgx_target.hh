// A pixmap on the benchmarks' private X server with a vgx context painting
// into it, over libvgx's public interface: what the painting benchmarks
// draw on.
#ifndef ZX_BENCH_VGX_TARGET_HH
#define ZX_BENCH_VGX_TARGET_HH

#include <X11/Xlib.h>
#include <vgx/vgx.h>

#include <string>

namespace zx_bench {

struct Target {
  Display* dpy = nullptr;
  Pixmap pm = 0;
  GC gc = nullptr;
  VGXContext ctxt = nullptr;
  Target(int w, int h) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    int scr = DefaultScreen(dpy);
    pm = XCreatePixmap(dpy, RootWindow(dpy, scr), static_cast<unsigned>(w), static_cast<unsigned>(h),
                       static_cast<unsigned>(DefaultDepth(dpy, scr)));
    gc = XCreateGC(dpy, pm, 0, nullptr);
    ctxt = XVGXCreateSimpleContext(dpy, pm, gc, 0, h, nullptr, nullptr, nullptr);
  }
  ~Target() {
    if (ctxt) VGXDestroyContext(ctxt);
    if (gc) XFreeGC(dpy, gc);
    if (pm) XFreePixmap(dpy, pm);
    if (dpy) XCloseDisplay(dpy);
  }
  void Run(const std::string& ps) {
    VGXWritePostScript(ctxt, ps.data(), static_cast<unsigned>(ps.size()));
    VGXWaitContext(ctxt);
  }
  void Sync() { XSync(dpy, False); }
};

}  // namespace zx_bench

#endif  // ZX_BENCH_VGX_TARGET_HH
