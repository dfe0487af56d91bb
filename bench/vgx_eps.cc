// Time to render each sample PostScript and EPS file through vgx's public
// interface into a pixmap on a private Xvfb, at 72 and 300 dpi: a simple
// context on the pixmap, the file written to it, and the time until the
// context is done and the server has drawn everything (XSync).  Nothing is
// read back or written out, so the figure is the rendering alone.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "vgx/vgx.h"

namespace {

const char* const kFiles[] = {"escher.ps", "golfer.eps", "policy.ps", "tiger.eps", "useafm.eps",
                              "zero_bb_trailer.eps"};

struct Box {
  double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
};

// The last %%BoundingBox with numbers, so an "(atend)" box is taken from the
// trailer; a letter page when there is none.
Box BoundingBox(const std::string& data) {
  static const std::string key = "%%BoundingBox:";
  Box box;
  for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + 1)) {
    if (at != 0 && data[at - 1] != '\n' && data[at - 1] != '\r') continue;
    Box b;
    if (std::sscanf(data.c_str() + at + key.size(), "%lf %lf %lf %lf", &b.x0, &b.y0, &b.x1, &b.y1) == 4 &&
        b.x1 > b.x0 && b.y1 > b.y0)
      box = b;
  }
  return box;
}

void TextOut(VGXContext, const char*, unsigned long) {}
// Errors are counted, so a file that stops early shows in the figures.
int g_errors = 0;
void ErrorOut(VGXContext, int, unsigned long, unsigned long) { ++g_errors; }

void BM_RenderFile(benchmark::State& state) {
  const std::string name = kFiles[state.range(0)];
  const double dpi = static_cast<double>(state.range(1));
  std::ifstream in(std::string(ZX_EPS_DIR) + "/" + name, std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (data.empty()) return state.SkipWithError("cannot read the file");
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no display");
  const Box box = BoundingBox(data);
  const auto w = static_cast<unsigned>(std::ceil((box.x1 - box.x0) * dpi / 72 - 1e-9));
  const auto h = static_cast<unsigned>(std::ceil((box.y1 - box.y0) * dpi / 72 - 1e-9));
  const int screen = DefaultScreen(dpy);
  Pixmap pm = XCreatePixmap(dpy, RootWindow(dpy, screen), w, h, static_cast<unsigned>(DefaultDepth(dpy, screen)));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  char prologue[256];
  std::snprintf(prologue, sizeof prologue, "%.6f dup scale %.6f %.6f translate\n", dpi / 72, -box.x0, -box.y0);
  g_errors = 0;
  for (auto _ : state) {
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, pm, gc, 0, 0, w, h);
    VGXContext ctxt = XVGXCreateSimpleContext(dpy, pm, gc, 0, static_cast<int>(h), TextOut, ErrorOut, nullptr);
    if (!ctxt) {
      state.SkipWithError("cannot make a context");
      break;
    }
    VGXWritePostScript(ctxt, prologue, static_cast<unsigned>(std::string(prologue).size()));
    VGXWritePostScript(ctxt, data.data(), static_cast<unsigned>(data.size()));
    VGXWritePostScript(ctxt, "\n", 1);
    VGXWaitContext(ctxt);
    XSync(dpy, False);
    VGXDestroyContext(ctxt);
  }
  state.counters["errors"] = g_errors;
  state.SetLabel(name + " " + std::to_string(w) + "x" + std::to_string(h));
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pm);
  XCloseDisplay(dpy);
}
BENCHMARK(BM_RenderFile)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {72, 300}})
    ->ArgNames({"file", "dpi"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
