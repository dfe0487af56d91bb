// Functions (sampled, exponential, stitching), shadings of types 1 to 3,
// and tiling patterns stamped from a recorded cell, on a canvas in memory.
#include <gtest/gtest.h>

#include "gfx/paint.hh"
#include "gfx/shading.hh"
#include "gfx_test_util.hh"

namespace vgx::gfx {
namespace {

using test::RasterCanvas;

GState GrayState() {
  GState gs;
  gs.target.colorinfo = ColorInfo::FromArray({255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return gs;
}

Function Exponential(double c0, double c1, double n) {
  Function f;
  f.type = 2;
  f.domain = {0, 1};
  f.c0 = {c0};
  f.c1 = {c1};
  f.n = n;
  return f;
}

TEST(GfxFunction, Types0To3) {
  double out[3];
  double x = 0.5;
  Function e = Exponential(0, 1, 2);
  ASSERT_EQ(e.Check(), Result::kOk);
  e.Eval(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.25);
  x = 7;  // clipped to the domain
  e.Eval(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 1);

  // A sampled function of one input, 3 samples of 8 bits, two outputs.
  Function s;
  s.type = 0;
  s.domain = {0, 1};
  s.range = {0, 1, 0, 1};
  s.size = {3};
  s.samples = {0, 255, 255, 0, 0, 255};
  ASSERT_EQ(s.Check(), Result::kOk);
  x = 0.25;
  s.Eval(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  x = 1;
  s.Eval(&x, out);
  EXPECT_DOUBLE_EQ(out[0], 0);
  EXPECT_DOUBLE_EQ(out[1], 1);
  // Two inputs: bilinear between four 4-bit samples.
  Function s2;
  s2.type = 0;
  s2.domain = {0, 1, 0, 1};
  s2.range = {0, 1};
  s2.size = {2, 2};
  s2.bits = 4;
  s2.samples = {0x0F, 0xF0};  // (0,0)=0 (1,0)=15 (0,1)=15 (1,1)=0
  ASSERT_EQ(s2.Check(), Result::kOk);
  double xy[2] = {0.5, 0.5};
  s2.Eval(xy, out);
  EXPECT_DOUBLE_EQ(out[0], 0.5);
  s2.samples.pop_back();  // too few samples
  EXPECT_EQ(s2.Check(), Result::kRangeCheck);
  s2.size = {1 << 30, 1 << 30};  // a count that would wrap
  s2.bits = 32;
  EXPECT_EQ(s2.Check(), Result::kRangeCheck);

  // Stitching: 0 -> 1 on [0, 0.5), then 1 -> 0 with a reversed Encode.
  Function st;
  st.type = 3;
  st.domain = {0, 1};
  st.functions = {Exponential(0, 1, 1), Exponential(0, 1, 1)};
  st.bounds = {0.5};
  st.encode = {0, 1, 1, 0};
  ASSERT_EQ(st.Check(), Result::kOk);
  for (auto [in, want] : {std::pair{0.25, 0.5}, {0.5, 1.0}, {0.75, 0.5}, {1.0, 0.0}}) {
    st.Eval(&in, out);
    EXPECT_DOUBLE_EQ(out[0], want) << in;
  }
  st.bounds = {2};
  EXPECT_EQ(st.Check(), Result::kRangeCheck);
}

TEST(GfxShading, AxialRadialAndFunctionBased) {
  Shading ax;
  ax.type = 2;
  ax.space = ColorSpace::Device(SpaceFamily::kGray);
  ax.functions = {Exponential(0, 1, 1)};
  ax.coords = {2, 0, 12, 0};
  RasterCanvas canvas(14, 2, 999);
  ASSERT_EQ(PaintShading(canvas, GrayState(), ax, Matrix{}), Result::kOk);
  // Pixel centres x + 0.5: (x + 0.5 - 2) / 10 of the way; outside the
  // axis nothing is painted without Extend.
  EXPECT_EQ(canvas.Get(2, 0), static_cast<unsigned long>(std::lround(0.05 * 255)));
  EXPECT_EQ(canvas.Get(7, 1), static_cast<unsigned long>(std::lround(0.55 * 255)));
  EXPECT_EQ(canvas.Get(1, 0), 999u);
  EXPECT_EQ(canvas.Get(12, 0), 999u);
  ax.extend0 = ax.extend1 = true;
  PaintShading(canvas, GrayState(), ax, Matrix{});
  EXPECT_EQ(canvas.Get(0, 0), 0u);
  EXPECT_EQ(canvas.Get(13, 0), 255u);

  // Radial from a point at (10, 10) to radius 8: the value is the distance
  // over 8; outside the big circle nothing without Extend.
  Shading rad;
  rad.type = 3;
  rad.space = ColorSpace::Device(SpaceFamily::kGray);
  rad.functions = {Exponential(0, 1, 1)};
  rad.coords = {10, 10, 0, 10, 10, 8};
  RasterCanvas r(20, 20, 999);
  ASSERT_EQ(PaintShading(r, GrayState(), rad, Matrix{}), Result::kOk);
  for (auto [x, y] : {std::pair{10, 10}, {14, 10}, {10, 3}, {15, 15}}) {
    const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
    if (d > 8) EXPECT_EQ(r.Get(x, y), 999u) << x << "," << y;
    else EXPECT_EQ(r.Get(x, y), static_cast<unsigned long>(std::lround(d / 8 * 255))) << x << "," << y;
  }

  // Function-based over its domain, mapped by its matrix, in RGB from
  // one function per component.
  Shading fb;
  fb.type = 1;
  fb.space = ColorSpace::Device(SpaceFamily::kRGB);
  Function fx;
  fx.type = 0;
  fx.domain = {0, 1, 0, 1};
  fx.range = {0, 1};
  fx.size = {2, 1};
  fx.samples = {0, 255};
  Function zero = fx;
  zero.samples = {0, 0};
  fb.functions = {fx, zero, zero};
  fb.matrix = Matrix::Scale(4, 4);
  GState gs = GrayState();
  gs.target.colorinfo = ColorInfo::FromArray({255, 65793, 0, 255, 65536, 255, 256, 255, 1, 0, 0, 0});
  RasterCanvas f(6, 6, 999);
  ASSERT_EQ(PaintShading(f, gs, fb, Matrix{}), Result::kOk);
  EXPECT_EQ(f.Get(0, 0), static_cast<unsigned long>(std::lround(0.125 * 255)) << 16);
  EXPECT_EQ(f.Get(3, 3), static_cast<unsigned long>(std::lround(0.875 * 255)) << 16);
  EXPECT_EQ(f.Get(4, 0), 999u);
  // A shading whose functions do not give its components is refused.
  fb.functions = {fx};
  EXPECT_EQ(PaintShading(f, gs, fb, Matrix{}), Result::kRangeCheck);
}

TEST(GfxPattern, TilesRepeatTheCell) {
  // A cell of 4x4 pixels with a 2x2 square in its lower left, stepped by
  // 4 in x and 5 in y, over a 12x10 area.
  TilingPattern pat;
  pat.bbox = {0, 0, 4, 4};
  pat.xstep = 4;
  pat.ystep = 5;
  pat.matrix = Matrix::Translate(1, 0);
  const IRect cb = PatternCellBounds(pat);
  EXPECT_EQ(cb, (IRect{1, 0, 5, 4}));
  PatternCell cell(cb);
  GState gs = GrayState();
  gs.path.MoveTo({1, 0});
  gs.path.LineTo({3, 0});
  gs.path.LineTo({3, 2});
  gs.path.LineTo({1, 2});
  gs.path.ClosePath();
  gs.device_color = Gray(0);
  ASSERT_EQ(FillPath(cell, gs, FillRule::kNonZero), Result::kOk);
  RasterCanvas canvas(12, 10, 9);
  const SpanSet area = SpanSet::Rect({0, 0, 12, 10});
  ASSERT_EQ(PaintTiles(canvas, cell, pat, area, 0), Result::kOk);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const int cx = ((x - 1) % 4 + 4) % 4, cy = y % 5;
      EXPECT_EQ(canvas.Get(x, y), (cx < 2 && cy < 2) ? 0u : 9u) << x << "," << y;
    }
  // Uncoloured patterns paint their shape in the given pixel.
  pat.uncolored = true;
  RasterCanvas u(12, 10, 9);
  PaintTiles(u, cell, pat, SpanSet::Rect({0, 0, 6, 10}), 77);
  EXPECT_EQ(u.Get(1, 0), 77u);
  EXPECT_EQ(u.Get(9, 0), 9u);  // outside the area
  pat.xstep = 0;
  EXPECT_EQ(PaintTiles(u, cell, pat, area, 0), Result::kUndefinedResult);
  pat.xstep = 1e-5;
  pat.ystep = 1e-5;
  pat.matrix = Matrix{};
  EXPECT_EQ(PaintTiles(u, cell, pat, area, 0), Result::kUndefinedResult);
  // Steps so small that the area needs more than a million copies.
  pat.xstep = pat.ystep = 0.001;
  pat.matrix = Matrix::Scale(1, 1);
  EXPECT_EQ(PaintTiles(u, cell, pat, area, 0), Result::kLimitCheck);
}

}  // namespace
}  // namespace vgx::gfx
