// The imaging core's benchmarks: scan conversion of large and small paths
// and strokes in memory, sharp and anti-aliased (the second argument, or
// the only one of the small paths), image sampling, and filling on a private Xvfb
// against the floor of sending the same rectangles with XFillRectangles.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <vector>

#include "gfx/device.hh"
#include "gfx/image.hh"
#include "gfx/paint.hh"

namespace {

using namespace vgx::gfx;

// A canvas that only counts what it is given, so the figures are the
// imaging code's own.
class CountingCanvas final : public Canvas {
 public:
  explicit CountingCanvas(IRect b) : b_(b) {}
  IRect Bounds() const override { return b_; }
  void FillSpans(const SpanSet& s, unsigned long) override { pixels += s.PixelCount(); }
  Result PutPixels(const SpanSet& s, const RowPixels& px) override {
    std::vector<unsigned long> row;
    for (const Span& sp : s.spans()) {
      row.resize(static_cast<size_t>(sp.x1 - sp.x0));
      px(sp.y, sp.x0, sp.x1, row.data());
      pixels += row.size();
      benchmark::DoNotOptimize(row.data());
    }
    return Result::kOk;
  }
  // With smooth set the canvas takes coverage masks (anti-aliasing).
  bool Smooth() const override { return smooth; }
  void FillCoverage(const CoverageMask& m, unsigned long) override {
    for (const CoverRun& r : m.runs()) pixels += static_cast<uint64_t>(r.x1 - r.x0);
  }
  uint64_t pixels = 0;
  bool smooth = false;

 private:
  IRect b_;
};

// A star of n points around (500, 500) (crossing edges, so both rules
// differ), as big as the canvas.
Path StarPath(int n, double r) {
  Path p;
  for (int k = 0; k < n; ++k) {
    const double a = k * M_PI * (n / 2 - 1) * 2 / n;
    const double rr = (k % 2) ? r : r * 0.9;
    const Point q{500 + rr * std::cos(a), 500 + rr * std::sin(a)};
    if (k == 0) p.MoveTo(q);
    else p.LineTo(q);
  }
  p.ClosePath();
  return p;
}

// A simple closed outline of n vertices with a wavy rim, like a map or a
// glyph outline scaled up.
Path BlobPath(int n, double r) {
  Path p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    const double rr = r * (0.8 + 0.2 * std::sin(a * 17));
    const Point q{500 + rr * std::cos(a), 500 + rr * std::sin(a)};
    if (k == 0) p.MoveTo(q);
    else p.LineTo(q);
  }
  p.ClosePath();
  return p;
}

// Arg 0: a 1000-vertex outline; 1: a 16-point star whose edges cross.
Path BenchPath(int which) { return which == 0 ? BlobPath(1000, 480) : StarPath(16, 480); }

// Arg 1 of the pair: anti-aliased (exact coverage) instead of sharp.
void BM_FillLargePath(benchmark::State& state) {
  CountingCanvas c({0, 0, 1000, 1000});
  GState gs;
  gs.path = BenchPath(static_cast<int>(state.range(0)));
  c.smooth = gs.antialias = state.range(1) != 0;
  for (auto _ : state) FillPath(c, gs, FillRule::kNonZero);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(c.pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillLargePath)->ArgsProduct({{0, 1}, {0, 1}});

void BM_FillSmallPaths(benchmark::State& state) {
  CountingCanvas c({0, 0, 1000, 1000});
  GState gs;
  for (int k = 0; k < 1000; ++k) {
    const double x = (k % 40) * 25 + 0.3, y = (k / 40) * 25 + 0.7;
    gs.path.MoveTo({x, y});
    gs.path.LineTo({x + 12.5, y + 1});
    gs.path.LineTo({x + 4, y + 11});
    gs.path.ClosePath();
  }
  c.smooth = gs.antialias = state.range(0) != 0;
  for (auto _ : state) FillPath(c, gs, FillRule::kNonZero);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(c.pixels), benchmark::Counter::kIsRate);
  state.counters["paths/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillSmallPaths)->Arg(0)->Arg(1);

void BM_StrokeLargePath(benchmark::State& state) {
  CountingCanvas c({0, 0, 1000, 1000});
  GState gs;
  c.smooth = gs.antialias = state.range(1) != 0;
  gs.path.MoveTo({10, 10});
  for (int k = 1; k < 1000; ++k) gs.path.LineTo({10 + k * 0.98, 500 + 400 * std::sin(k * 0.05)});
  gs.stroke.width = 3;
  gs.stroke.join = static_cast<LineJoin>(state.range(0));
  for (auto _ : state) StrokePath(c, gs);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(c.pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StrokeLargePath)->ArgsProduct({{0, 1}, {0, 1}});

void BM_ImageSampling(benchmark::State& state) {
  const int n = 512;
  ImageParams p;
  p.width = p.height = n;
  p.components = 3;
  p.space = ColorSpace::Device(SpaceFamily::kRGB);
  p.matrix = Matrix{static_cast<double>(n), 0, 0, -static_cast<double>(n), 0, static_cast<double>(n)};
  Image img(p);
  std::vector<uint8_t> data(static_cast<size_t>(n * n * 3));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 37) >> 4);
  img.Feed(data.data(), data.size());
  CountingCanvas c({0, 0, 1200, 1200});
  GState gs;
  gs.target.colorinfo = ColorInfo::FromArray({255, 65793, 0, 255, 65536, 255, 256, 255, 1, 0, 0, 0});
  gs.ctm = Concat(Matrix::Scale(800, 800), Concat(Matrix::Rotate(static_cast<double>(state.range(0))), Matrix::Translate(200, 100)));
  for (auto _ : state) img.Paint(c, gs);
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(c.pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageSampling)->Arg(0)->Arg(30);

// On the server: a fill through the device, and the floor, the same
// rectangles sent with XFillRectangles directly.
struct XBench {
  Display* dpy = XOpenDisplay(nullptr);
  Pixmap pm = 0;
  XBench() {
    if (dpy) pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), 1000, 1000, static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
  }
  ~XBench() {
    if (dpy) {
      XFreePixmap(dpy, pm);
      XCloseDisplay(dpy);
    }
  }
};

void BM_XFill(benchmark::State& state) {
  XBench x;
  if (!x.dpy) return state.SkipWithError("no display");
  XDevice dev(x.dpy);
  GState gs;
  gs.target.drawable = x.pm;
  gs.target.y = 1000;
  dev.SetTarget(gs.target);
  gs.path = BenchPath(static_cast<int>(state.range(0)));
  uint64_t px = ScanFill(gs.path, FillRule::kNonZero, 1, dev.Bounds()).PixelCount();
  for (auto _ : state) {
    FillPath(dev, gs, FillRule::kNonZero);
    XSync(x.dpy, False);
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(px * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XFillRectanglesFloor(benchmark::State& state) {
  XBench x;
  if (!x.dpy) return state.SkipWithError("no display");
  const SpanSet s = ScanFill(BenchPath(static_cast<int>(state.range(0))), FillRule::kNonZero, 1, {0, 0, 1000, 1000});
  std::vector<XRectangle> rects;
  for (const IRect& r : Rectangles(s))
    rects.push_back({static_cast<short>(r.x0), static_cast<short>(1000 - r.y1), static_cast<unsigned short>(r.x1 - r.x0),
                     static_cast<unsigned short>(r.y1 - r.y0)});
  GC gc = XCreateGC(x.dpy, x.pm, 0, nullptr);
  for (auto _ : state) {
    XFillRectangles(x.dpy, x.pm, gc, rects.data(), static_cast<int>(rects.size()));
    XSync(x.dpy, False);
  }
  XFreeGC(x.dpy, gc);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(s.PixelCount() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XFillRectanglesFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
