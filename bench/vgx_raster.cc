// The raster device: the tiger rendered into memory through the public
// interface, sharp and anti-aliased, from 72 to 1200 dpi, each benchmark
// printing the ratio it is judged by:
//   BM_RasterTiger            time and nanoseconds per pixel (linear in
//                             pixels when ns/pixel stays flat);
//   BM_RasterTigerSmoothCost  the anti-aliased tiger's time over the sharp
//                             one's (goal: at most 1.5);
//   BM_RasterTigerScaling     ns/pixel at 1200 dpi over ns/pixel at 72;
//   BM_RasterShowCachedGlyphs glyphs a second from the glyph cache into
//                             the page, sharp and anti-aliased (goal: 2 M/s);
//   BM_RasterTigerVsBaseline  today's build against an earlier one in the
//                             same run: VGX_BASELINE names that build's
//                             libvgx.so.1 (say /work/base/build/vgx/
//                             libvgx.so.1), which can only paint through X,
//                             so it renders into a pixmap of the private
//                             Xvfb this program starts; the ratio is its
//                             process CPU time (its rasteriser and the
//                             Xlib requests it makes, not the server's
//                             work) over the raster device's.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <time.h>
#include <vgx/vgx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vgx_document.hh"

namespace {

using zx_bench::Document;

const Document& Tiger() {
  static const Document d("tiger.eps");
  return d;
}

// The process's CPU time in seconds.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct RasterRun {
  VGXContext ctxt = nullptr;
  std::string prologue;
  RasterRun(const Document& d, double dpi, bool smooth) {
    // The prologue scales by itself, so the page is at 72 dpi to the
    // interpreter and the X runs and these run the same program.
    ctxt = VGXCreateRasterContext(VGX_RASTER_RGB, d.Width(dpi), d.Height(dpi), 72, 72, nullptr, nullptr, nullptr);
    if (ctxt) VGXSetAntialias(ctxt, smooth);
    prologue = d.Prologue(dpi);
  }
  ~RasterRun() {
    if (ctxt) VGXDestroyContext(ctxt);
  }
  void Render(const Document& d) {
    VGXWritePostScript(ctxt, prologue.data(), static_cast<unsigned>(prologue.size()));
    VGXWritePostScript(ctxt, d.text.data(), static_cast<unsigned>(d.text.size()));
    VGXWaitContext(ctxt);
  }
};

void BM_RasterTiger(benchmark::State& state) {
  const Document& d = Tiger();
  if (d.text.empty()) return state.SkipWithError("tiger.eps missing");
  const double dpi = static_cast<double>(state.range(0));
  RasterRun r(d, dpi, state.range(1) != 0);
  if (!r.ctxt) return state.SkipWithError("no raster context");
  for (auto _ : state) r.Render(d);
  const double pixels = static_cast<double>(d.Width(dpi)) * d.Height(dpi);
  state.counters["ns/pixel"] =
      benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RasterTiger)
    ->ArgsProduct({{72, 144, 300, 600, 1200}, {0, 1}})
    ->ArgNames({"dpi", "aa"})
    ->Unit(benchmark::kMillisecond);

// Seconds per render of each run, alternating so that both see the same
// machine.
template <typename A, typename B>
void Alternate(benchmark::State& state, A a, B b, double* ta, double* tb) {
  *ta = *tb = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    a();
    double t1 = CpuSeconds();
    b();
    double t2 = CpuSeconds();
    *ta += t1 - t0;
    *tb += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  *ta /= n;
  *tb /= n;
}

void BM_RasterTigerSmoothCost(benchmark::State& state) {
  const Document& d = Tiger();
  if (d.text.empty()) return state.SkipWithError("tiger.eps missing");
  const double dpi = static_cast<double>(state.range(0));
  RasterRun sharp(d, dpi, false), smooth(d, dpi, true);
  if (!sharp.ctxt || !smooth.ctxt) return state.SkipWithError("no raster context");
  double ts, ta;
  Alternate(state, [&] { sharp.Render(d); }, [&] { smooth.Render(d); }, &ts, &ta);
  state.counters["sharp_ms"] = ts * 1e3;
  state.counters["aa_ms"] = ta * 1e3;
  state.counters["aa/sharp"] = ta / ts;
}
BENCHMARK(BM_RasterTigerSmoothCost)->Arg(144)->Arg(300)->ArgName("dpi")->Unit(benchmark::kMillisecond);

void BM_RasterTigerScaling(benchmark::State& state) {
  const Document& d = Tiger();
  if (d.text.empty()) return state.SkipWithError("tiger.eps missing");
  const bool smooth = state.range(0) != 0;
  RasterRun lo(d, 72, smooth), hi(d, 1200, smooth);
  if (!lo.ctxt || !hi.ctxt) return state.SkipWithError("no raster context");
  double tl, th;
  Alternate(state, [&] { lo.Render(d); }, [&] { hi.Render(d); }, &tl, &th);
  const double pl = static_cast<double>(d.Width(72)) * d.Height(72), ph = static_cast<double>(d.Width(1200)) * d.Height(1200);
  state.counters["ns/px@72"] = tl / pl * 1e9;
  state.counters["ns/px@1200"] = th / ph * 1e9;
  state.counters["1200/72"] = (th / ph) / (tl / pl);
}
BENCHMARK(BM_RasterTigerScaling)->Arg(0)->Arg(1)->ArgName("aa")->Unit(benchmark::kMillisecond);

void BM_RasterShowCachedGlyphs(benchmark::State& state) {
  VGXContext ctxt = VGXCreateRasterContext(VGX_RASTER_RGB, 512, 512, 72, 72, nullptr, nullptr, nullptr);
  if (!ctxt) return state.SkipWithError("no raster context");
  VGXSetAntialias(ctxt, state.range(0) != 0);
  auto run = [&](const std::string& ps) {
    VGXWritePostScript(ctxt, ps.data(), static_cast<unsigned>(ps.size()));
    VGXWaitContext(ctxt);
  };
  run("/Times-Roman findfont 12 scalefont setfont /line (The quick brown fox jumps over the lazy dog 0123456789) def\n"
      "0 500 moveto line show\n");
  const std::string ps = "0 1 39 { 5 exch 12 mul 10 add moveto line show } for\n";
  for (auto _ : state) run(ps);
  state.SetItemsProcessed(state.iterations() * 40 * 54);
  VGXDestroyContext(ctxt);
}
BENCHMARK(BM_RasterShowCachedGlyphs)->Arg(0)->Arg(1)->ArgName("aa")->Unit(benchmark::kMicrosecond);

// The earlier build's calls, looked up in its library, which is loaded so
// that its own calls bind to its own code.
struct Baseline {
  using Create = VGXContext (*)(Display*, Drawable, GC, int, int, VGXTextProc, VGXErrorProc, VGXSpace);
  using Write = void (*)(VGXContext, const char*, unsigned int);
  using Wait = void (*)(VGXContext);
  using Destroy = void (*)(VGXContext);
  void* lib = nullptr;
  Create create = nullptr;
  Write write = nullptr;
  Wait wait = nullptr;
  Destroy destroy = nullptr;
  Baseline() {
    const char* path = std::getenv("VGX_BASELINE");
    if (!path || !*path) return;
    lib = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!lib) return;
    create = reinterpret_cast<Create>(dlsym(lib, "XVGXCreateSimpleContext"));
    write = reinterpret_cast<Write>(dlsym(lib, "VGXWritePostScript"));
    wait = reinterpret_cast<Wait>(dlsym(lib, "VGXWaitContext"));
    destroy = reinterpret_cast<Destroy>(dlsym(lib, "VGXDestroyContext"));
  }
  bool Ok() const { return create && write && wait && destroy; }
};

void BM_RasterTigerVsBaseline(benchmark::State& state) {
  const Document& d = Tiger();
  if (d.text.empty()) return state.SkipWithError("tiger.eps missing");
  static Baseline base;
  if (!base.Ok()) return state.SkipWithError("VGX_BASELINE names no earlier libvgx.so.1");
  const double dpi = static_cast<double>(state.range(0));
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no display");
  const int scr = DefaultScreen(dpy);
  const int w = d.Width(dpi), h = d.Height(dpi);
  Pixmap pm = XCreatePixmap(dpy, RootWindow(dpy, scr), static_cast<unsigned>(w), static_cast<unsigned>(h),
                            static_cast<unsigned>(DefaultDepth(dpy, scr)));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  VGXContext old = base.create(dpy, pm, gc, 0, h, nullptr, nullptr, nullptr);
  RasterRun now(d, dpi, false);
  if (old && now.ctxt) {
    const std::string prologue = d.Prologue(dpi);
    double tb, tn;
    Alternate(
        state,
        [&] {
          base.write(old, prologue.data(), static_cast<unsigned>(prologue.size()));
          base.write(old, d.text.data(), static_cast<unsigned>(d.text.size()));
          base.wait(old);
          XSync(dpy, False);
        },
        [&] { now.Render(d); }, &tb, &tn);
    state.counters["baseline_ms"] = tb * 1e3;
    state.counters["raster_ms"] = tn * 1e3;
    state.counters["speedup"] = tb / tn;
  } else {
    state.SkipWithError("no context");
  }
  if (old) base.destroy(old);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pm);
  XCloseDisplay(dpy);
}
BENCHMARK(BM_RasterTigerVsBaseline)->Arg(144)->Arg(300)->ArgName("dpi")->Unit(benchmark::kMillisecond);

}  // namespace
