// The X device on a private server (run at depths 24, 16 and 8): shapes
// where the any-part rule matters, even-odd against nonzero, the clip, the
// caller's GC clip, zero-width lines and a rotated image, read back with
// XGetImage and compared with expectations worked out here.
#include "harness.hh"

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include "gfx/device.hh"
#include "gfx/image.hh"
#include "gfx/paint.hh"
#include "gfx_test_util.hh"

namespace vgx::gfx {
namespace {

using namespace test;

class XDeviceTest : public ::testing::Test {
 protected:
  static constexpr int kW = 40, kH = 30;
  // Device origin: X column 3, X row kH - 2 (device row 0 is X row kH - 3).
  static constexpr int kOx = 3, kOy = kH - 2;

  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    const int scr = DefaultScreen(dpy_);
    depth_ = static_cast<unsigned>(DefaultDepth(dpy_, scr));
    pixmap_ = XCreatePixmap(dpy_, RootWindow(dpy_, scr), kW, kH, depth_);
    Visual* v = DefaultVisual(dpy_, scr);
    ColorInfo ci;
    if (v->c_class == TrueColor) {
      ci = ColorInfo::FromMasks(v->red_mask, v->green_mask, v->blue_mask, 0);
    } else {
      // An 8-bit server: pixel values straight from the gray level.
      ci.gray_max = 255;
      ci.gray_mult = 1;
    }
    gs_.target.drawable = pixmap_;
    gs_.target.x = kOx;
    gs_.target.y = kOy;
    gs_.target.colorinfo = ci;
    dev_ = std::make_unique<XDevice>(dpy_);
    ASSERT_TRUE(dev_->SetTarget(gs_.target));
    white_ = ci.GrayPixel(1);
    black_ = ci.GrayPixel(0);
    ErasePage(*dev_, gs_);
  }
  void TearDown() override {
    dev_.reset();
    if (dpy_) {
      XFreePixmap(dpy_, pixmap_);
      XCloseDisplay(dpy_);
    }
  }

  // The drawable as device pixels (those on the pixmap), painted = not white.
  SpanSet Painted(unsigned long pixel) {
    XImage* img = XGetImage(dpy_, pixmap_, 0, 0, kW, kH, AllPlanes, ZPixmap);
    std::vector<Span> spans;
    for (int row = 0; row < kH; ++row)
      for (int col = 0; col < kW; ++col)
        if (XGetPixel(img, col, row) == pixel) {
          const int i = col - kOx, j = kOy - 1 - row;
          spans.push_back({j, i, i + 1});
        }
    XDestroyImage(img);
    return SpanSet::FromPieces(std::move(spans));
  }
  unsigned long PixelAt(int i, int j) {
    XImage* img = XGetImage(dpy_, pixmap_, kOx + i, kOy - 1 - j, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }
  IRect Whole() const { return {-kOx, kOy - kH, kW - kOx, kOy}; }

  // Device pixels [0, cols) x [0, rows) of `pm` (device origin ox, oy):
  // every channel within one level of `colour` blended over white by
  // area(i, j); at depth 8 (which does not blend) `colour` wherever the
  // area is not nothing.
  void ExpectBlended(Pixmap pm, int ox, int oy, int cols, int rows, const std::function<double(int, int)>& area,
                     unsigned long colour) {
    XImage* img = XGetImage(dpy_, pm, ox, oy - rows, static_cast<unsigned>(cols), static_cast<unsigned>(rows),
                            AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    int bad = 0;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        const unsigned long px = XGetPixel(img, i, rows - 1 - j);
        const double a = area(i, j);
        if (depth_ == 8) {
          if (px != (a > 1e-9 ? colour : white_) && bad++ < 3) ADD_FAILURE() << "sharp pixel " << i << "," << j;
          continue;
        }
        for (unsigned long m : masks) {
          ASSERT_NE(m, 0u);
          const int shift = std::countr_zero(m);
          const long max = static_cast<long>(m >> shift), level = static_cast<long>((px & m) >> shift);
          const double want = static_cast<double>((colour & m) >> shift) * a + static_cast<double>(max) * (1 - a);
          if (std::fabs(static_cast<double>(level) - want) > 1.01 && bad++ < 3)
            ADD_FAILURE() << "pixel " << i << "," << j << " has level " << level << " of " << max << ", area gives "
                          << want;
        }
      }
    XDestroyImage(img);
  }

  Display* dpy_ = nullptr;
  unsigned depth_ = 0;
  Pixmap pixmap_ = 0;
  GState gs_;
  std::unique_ptr<XDevice> dev_;
  unsigned long white_ = 0, black_ = 0;
};

TEST_F(XDeviceTest, BoundsFollowTheOrigin) {
  EXPECT_EQ(dev_->Bounds(), Whole());
  EXPECT_EQ(Painted(white_).PixelCount(), static_cast<uint64_t>(kW * kH));
  // Device pixel (0, 0) is X pixel (3, kH - 3).
  gs_.path = PolyPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);
  XImage* img = XGetImage(dpy_, pixmap_, kOx, kOy - 1, 1, 1, AllPlanes, ZPixmap);
  EXPECT_EQ(XGetPixel(img, 0, 0), black_);
  XDestroyImage(img);
}

TEST_F(XDeviceTest, FarOriginStillReachesTheDrawable) {
  // With the origin 100000 pixels to the left, device column -100000 is
  // the drawable's first column.
  Target t = gs_.target;
  t.x = 100000;
  ASSERT_TRUE(dev_->SetTarget(t));
  EXPECT_EQ(dev_->Bounds(), (IRect{-100000, kOy - kH, kW - 100000, kOy}));
  gs_.path = PolyPath({{-100000, 0}, {-99998, 0}, {-99998, 1}, {-100000, 1}});
  ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);
  XImage* img = XGetImage(dpy_, pixmap_, 0, kOy - 1, 3, 1, AllPlanes, ZPixmap);
  EXPECT_EQ(XGetPixel(img, 0, 0), black_);
  EXPECT_EQ(XGetPixel(img, 1, 0), black_);
  EXPECT_EQ(XGetPixel(img, 2, 0), white_);
  XDestroyImage(img);
}

TEST_F(XDeviceTest, FillsFollowTheAnyPartRule) {
  const std::vector<Poly> shapes = {
      {{0.5, 0.5}, {6.25, 0.5}, {6.25, 3.75}, {0.5, 3.75}},    // fractional rectangle
      {{10, 2}, {14, 2}, {14, 6}, {10, 6}},                    // on pixel edges
      {{16.1, 1}, {16.9, 1}, {16.9, 9}, {16.1, 9}},            // thinner than a pixel
      {{20.3, 0.2}, {33.7, 4.1}, {24.9, 15.6}},                // a triangle
      {{-10, 10}, {-2.5, 25}, {-6, 12}},                        // half off the drawable
  };
  for (const Poly& p : shapes) gs_.path.Append(PolyPath(p));
  ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);
  EXPECT_EQ(Picture(Painted(black_), Whole()), Picture(ExpectedFill(shapes, Whole()), Whole()));
}

TEST_F(XDeviceTest, EvenOddNonzeroAndClip) {
  // Two squares turning the same way, the small one inside the big one.
  const Path ring = [] {
    Path p = PolyPath({{1, 1}, {13, 1}, {13, 13}, {1, 13}});
    p.Append(PolyPath({{4.5, 4.5}, {9.5, 4.5}, {9.5, 9.5}, {4.5, 9.5}}));
    return p;
  }();
  gs_.path = ring;
  FillPath(*dev_, gs_, FillRule::kEvenOdd);
  const SpanSet outer = ExpectedFill({{{1, 1}, {13, 1}, {13, 13}, {1, 13}}}, Whole());
  // Even-odd: the pixels wholly inside the inner square (5..8) stay white;
  // those its edge crosses are painted by the ring around them.
  const SpanSet hole = SpanSet::Rect({5, 5, 9, 9});
  SpanSet want;
  {
    std::vector<Span> v;
    for (const Span& s : outer.spans())
      for (int x = s.x0; x < s.x1; ++x)
        if (!hole.Contains(x, s.y)) v.push_back({s.y, x, x + 1});
    want = SpanSet::FromPieces(v);
  }
  EXPECT_EQ(Picture(Painted(black_), Whole()), Picture(want, Whole()));

  // Nonzero, clipped to a triangle and then a rectangle: the intersection.
  ErasePage(*dev_, gs_);
  const Poly tri{{15, 0}, {35, 0}, {15, 20}}, rect{{18.5, 2}, {40, 2}, {40, 12.2}, {18.5, 12.2}};
  ASSERT_EQ(ClipTo(gs_.clip, PolyPath(tri), FillRule::kNonZero, 1, dev_->Bounds()), Result::kOk);
  ASSERT_EQ(ClipTo(gs_.clip, PolyPath(rect), FillRule::kNonZero, 1, dev_->Bounds()), Result::kOk);
  gs_.path = PolyPath({{-5, -5}, {40, -5}, {40, 40}, {-5, 40}});
  FillPath(*dev_, gs_, FillRule::kNonZero);
  EXPECT_EQ(Picture(Painted(black_), Whole()),
            Picture(Intersect(ExpectedFill({tri}, Whole()), ExpectedFill({rect}, Whole())), Whole()));
  // erasepage ignores the clip path.
  ErasePage(*dev_, gs_);
  EXPECT_EQ(Painted(white_).PixelCount(), static_cast<uint64_t>(kW * kH));
  // clippath gives the clip back as a path that fills to the same pixels.
  EXPECT_EQ(ScanFill(ClipPath(gs_.clip, dev_->Bounds()), FillRule::kNonZero, 1, Whole()),
            ClipRegion(gs_.clip, dev_->Bounds()));
}

TEST_F(XDeviceTest, StrokesMatchTheirOutlines) {
  // An L of width 4 with each join, a square-capped end, and a dashed
  // line beside it; expectations are the outline pieces filled by the rule.
  struct Case { LineJoin join; Poly corner; };
  const Case cases[] = {{LineJoin::kMiter, {{13, 3}, {13, 1}, {15, 1}, {15, 3}}},
                        {LineJoin::kBevel, {{13, 3}, {13, 1}, {15, 3}}}};
  for (const Case& c : cases) {
    ErasePage(*dev_, gs_);
    Path l;
    l.MoveTo({3, 3});
    l.LineTo({13, 3});
    l.LineTo({13, 13});
    Path dashed;
    dashed.MoveTo({20, 2});
    dashed.LineTo({20, 22});
    gs_.stroke = StrokeParams{};
    gs_.stroke.width = 4;
    gs_.stroke.join = c.join;
    gs_.stroke.cap = LineCap::kSquare;
    gs_.path = l;
    ASSERT_EQ(StrokePath(*dev_, gs_), Result::kOk);
    gs_.stroke.cap = LineCap::kButt;
    gs_.stroke.dash = {3, 2};
    gs_.stroke.width = 1.5;
    gs_.path = dashed;
    ASSERT_EQ(StrokePath(*dev_, gs_), Result::kOk);
    std::vector<Poly> want = {{{3, 1}, {13, 1}, {13, 5}, {3, 5}}, {{11, 3}, {15, 3}, {15, 13}, {11, 13}}, c.corner,
                              {{1, 1}, {3, 1}, {3, 5}, {1, 5}},   {{11, 13}, {15, 13}, {15, 15}, {11, 15}}};
    for (double y = 2; y < 22; y += 5) want.push_back({{19.25, y}, {20.75, y}, {20.75, y + 3}, {19.25, y + 3}});
    EXPECT_EQ(Picture(Painted(black_), Whole()), Picture(ExpectedFill(want, Whole()), Whole()));
  }
}

TEST_F(XDeviceTest, ThinAndZeroWidthLines) {
  Path diag;
  diag.MoveTo({0.5, 0.5});
  diag.LineTo({10.5, 5.5});
  gs_.path = diag;
  gs_.stroke.width = 0;
  ASSERT_EQ(StrokePath(*dev_, gs_), Result::kOk);
  // One pixel per column: the one the line passes at the column's centre
  // (y = 0.5 + x / 2 at x + 0.5), the last column's at the line's end.
  const SpanSet got = Painted(black_);
  for (int x = 0; x < 10; ++x) EXPECT_TRUE(got.Contains(x, static_cast<int>(0.5 + x / 2.0))) << x;
  EXPECT_TRUE(got.Contains(10, 5));
  EXPECT_EQ(got.PixelCount(), 11u);

  // Width 1 along y = 10 from x = 14 to 30: rows 9 and 10 (9.5 to 10.5).
  ErasePage(*dev_, gs_);
  Path h;
  h.MoveTo({14, 10});
  h.LineTo({30, 10});
  gs_.path = h;
  gs_.stroke.width = 1;
  StrokePath(*dev_, gs_);
  EXPECT_EQ(Painted(black_), SpanSet::Rect({14, 9, 30, 11}));
}

TEST_F(XDeviceTest, CallerGCClipIsCopiedAndTheGCLeftAlone) {
  GC caller = XCreateGC(dpy_, pixmap_, 0, nullptr);
  XSetForeground(dpy_, caller, 12345 & ((1ul << depth_) - 1));
  XRectangle r{10, 5, 6, 4};
  XSetClipRectangles(dpy_, caller, 0, 0, &r, 1, Unsorted);
  Target t = gs_.target;
  t.gc = XGContextFromGC(caller);
  ASSERT_TRUE(dev_->SetTarget(t, caller));
  gs_.path = PolyPath({{-5, -5}, {40, -5}, {40, 40}, {-5, 40}});
  FillPath(*dev_, gs_, FillRule::kNonZero);
  // Exactly the clip rectangle: X columns 10..15, rows 5..8.
  const SpanSet want = SpanSet::Rect({10 - kOx, kOy - 1 - 8, 16 - kOx, kOy - 5});
  EXPECT_EQ(Painted(black_), want);
  XGCValues v;
  XGetGCValues(dpy_, caller, GCForeground | GCFunction, &v);
  EXPECT_EQ(v.foreground, 12345 & ((1ul << depth_) - 1));
  EXPECT_EQ(v.function, GXcopy);
  // A target without a GC paints unclipped again.
  t.gc = 0;
  ASSERT_TRUE(dev_->SetTarget(t));
  FillPath(*dev_, gs_, FillRule::kNonZero);
  EXPECT_EQ(Painted(black_).PixelCount(), static_cast<uint64_t>(kW * kH));
  XFreeGC(dpy_, caller);
}

TEST_F(XDeviceTest, ImageRotatedAQuarterTurn) {
  // 3x2 gray samples, rotated 90 degrees and scaled so each sample covers
  // 4x4 device pixels: "16 2 translate 90 rotate 12 8 scale".
  const uint8_t data[6] = {0, 51, 102, 153, 204, 255};
  ImageParams p;
  p.width = 3;
  p.height = 2;
  p.bits = 8;
  p.matrix = Matrix{3, 0, 0, -2, 0, 2};
  p.space = ColorSpace::Device(SpaceFamily::kGray);
  Image img(p);
  img.Feed(data, sizeof data);
  gs_.ctm = Concat(Matrix::Scale(12, 8), Concat(Matrix::Rotate(90), Matrix::Translate(16, 2)));
  ASSERT_EQ(img.Paint(*dev_, gs_), Result::kOk);
  // User (u, v) maps to device (16 - 8v, 2 + 12u); sample (i, j) covers
  // u in [i/3, (i+1)/3] and v in [1 - (j+1)/2, 1 - j/2].
  for (int x = 6; x < 18; ++x)
    for (int y = 0; y < 16; ++y) {
      const double v = (16 - (x + 0.5)) / 8, u = (y + 0.5 - 2) / 12;
      if (u < 0 || u > 1 || v < 0 || v > 1) {
        EXPECT_EQ(PixelAt(x, y), white_) << x << "," << y;
        continue;
      }
      const int i = static_cast<int>(u * 3), j = static_cast<int>((1 - v) * 2);
      EXPECT_EQ(PixelAt(x, y), gs_.target.colorinfo.GrayPixel(data[j * 3 + i] / 255.0)) << x << "," << y;
    }
}

TEST_F(XDeviceTest, DepthOnePixmapWithTheToolkitMask) {
  Pixmap bitmap = XCreatePixmap(dpy_, DefaultRootWindow(dpy_), 8, 8, 1);
  GState gs;
  gs.target.drawable = bitmap;
  gs.target.y = 8;
  gs.target.colorinfo = ColorInfo::FromArray({1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  XDevice dev(dpy_);
  ASSERT_TRUE(dev.SetTarget(gs.target));
  ErasePage(dev, gs);  // white: pixel 0
  gs.path = PolyPath({{2, 2}, {5.5, 2}, {5.5, 4}, {2, 4}});
  gs.device_color = Gray(0);  // black: pixel 1
  FillPath(dev, gs, FillRule::kNonZero);
  // And an image on the top row: gray 0 paints 1, gray 1 paints 0.
  ImageParams p;
  p.width = 4;
  p.height = 1;
  p.bits = 1;
  p.matrix = Matrix{0.5, 0, 0, 1, 0, -7};  // device columns 0..7, row 7
  p.space = ColorSpace::Device(SpaceFamily::kGray);
  Image img1(p);
  img1.Feed(reinterpret_cast<const uint8_t*>("\x50"), 1);  // 0 1 0 1
  ASSERT_EQ(img1.Paint(dev, gs), Result::kOk);
  XImage* img = XGetImage(dpy_, bitmap, 0, 0, 8, 8, 1, ZPixmap);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      const int j = 7 - row;
      bool in = col >= 2 && col < 6 && j >= 2 && j < 4;
      if (j == 7) in = (col / 2) % 2 == 0;
      EXPECT_EQ(XGetPixel(img, col, row), in ? 1u : 0u) << col << "," << row;
    }
  XDestroyImage(img);
  XFreePixmap(dpy_, bitmap);
}

TEST_F(XDeviceTest, ColoursReachTheServerAsPixels) {
  gs_.device_color = RGBColor(1, 0, 0);
  gs_.path = PolyPath({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  FillPath(*dev_, gs_, FillRule::kNonZero);
  gs_.device_color = Gray(0.5);
  gs_.path = PolyPath({{4, 0}, {6, 0}, {6, 2}, {4, 2}});
  FillPath(*dev_, gs_, FillRule::kNonZero);
  const unsigned long red = PixelAt(0, 0), gray = PixelAt(4, 0);
  switch (depth_) {
    case 24: EXPECT_EQ(red, 0xFF0000u); EXPECT_EQ(gray, 0x808080u); break;
    case 16: EXPECT_EQ(red, 0xF800u); EXPECT_EQ(gray, 0x8410u); break;
    case 8: EXPECT_EQ(red, 77u); EXPECT_EQ(gray, 128u); break;  // by luminance on the ramp
    default: ADD_FAILURE() << "unexpected depth " << depth_;
  }
  // No drawable: painting does nothing and fails nothing.
  XDevice none(dpy_);
  EXPECT_TRUE(none.SetTarget(Target{}));
  EXPECT_EQ(FillPath(none, gs_, FillRule::kNonZero), Result::kOk);
}

TEST_F(XDeviceTest, AntialiasedFillsBlendIntoTheDrawable) {
  // A triangle and a rectangle between pixels, black on white, through
  // Render (where the server has it) and through the core read-back: every
  // channel of every pixel within one level of the exact area's blend.
  // The caller's GC clip still holds.  An 8-bit gray ramp does not blend,
  // and paints the sharp pixels.
  const std::vector<Poly> shapes = {{{1.3, 1.2}, {19.6, 5.3}, {6.1, 17.8}}, {{22.5, 2.25}, {31.75, 2.25}, {31.75, 9.5}, {22.5, 9.5}}};
  gs_.antialias = true;
  for (bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "core");
    ErasePage(*dev_, gs_);
    dev_->UseRender(render);
    GC caller = XCreateGC(dpy_, pixmap_, 0, nullptr);
    XRectangle clip{0, 0, static_cast<unsigned short>(kOx + 30), kH};  // device columns < 30
    XSetClipRectangles(dpy_, caller, 0, 0, &clip, 1, Unsorted);
    Target t = gs_.target;
    t.gc = XGContextFromGC(caller);
    ASSERT_TRUE(dev_->SetTarget(t, caller));
    gs_.path.Clear();
    for (const Poly& p : shapes) gs_.path.Append(PolyPath(p));
    ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);
    XImage* img = XGetImage(dpy_, pixmap_, 0, 0, kW, kH, AllPlanes, ZPixmap);
    int bad = 0;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 34; ++i) {
        const unsigned long px = XGetPixel(img, kOx + i, kOy - 1 - j);
        double area = 0;
        for (const Poly& p : shapes) area += ClippedArea(p, i, j);
        if (i >= 30) area = 0;  // clipped away
        if (depth_ == 8) {
          if (px != (area > 1e-9 ? black_ : white_) && bad++ < 3) ADD_FAILURE() << "sharp pixel " << i << "," << j;
          continue;
        }
        Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
        const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
        for (unsigned long m : masks) {
          ASSERT_NE(m, 0u);
          const int shift = std::countr_zero(m);
          const long max = static_cast<long>(m >> shift), level = static_cast<long>((px & m) >> shift);
          const double want = max * (1 - area);
          if (std::fabs(static_cast<double>(level) - want) > 1.01 && bad++ < 3)
            ADD_FAILURE() << "pixel " << i << "," << j << " has level " << level << " of " << max << ", area gives " << want;
        }
      }
    XDestroyImage(img);
    XFreeGC(dpy_, caller);
  }
}

TEST_F(XDeviceTest, AntialiasedImageEdgesBlendIntoTheDrawable) {
  // A one-sample gray image on a rotated parallelogram between pixels: its
  // edge pixels blend the image's colour by their area, through Render
  // straight onto the drawable and through a copy (the caller's GC clip),
  // and through the core read-back.
  const uint8_t sample = 102;
  ImageParams p;
  p.width = p.height = 1;
  p.space = ColorSpace::Device(SpaceFamily::kGray);
  Image img(p);
  img.Feed(&sample, 1);
  gs_.ctm = Concat(Matrix::Scale(17.2, 9.7), Concat(Matrix::Rotate(20), Matrix::Translate(4.3, 2.6)));
  Poly quad;
  for (Point c : {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}}) quad.push_back(gs_.ctm.Apply(c));
  gs_.antialias = true;
  const unsigned long colour = gs_.target.colorinfo.GrayPixel(sample / 255.0);
  for (bool render : {true, false})
    for (bool clip : {false, true}) {
      SCOPED_TRACE(std::string(render ? "render" : "core") + (clip ? ", clipped" : ""));
      dev_->UseRender(render);
      ASSERT_TRUE(dev_->SetTarget(gs_.target));
      ErasePage(*dev_, gs_);
      GC caller = XCreateGC(dpy_, pixmap_, 0, nullptr);
      XRectangle r{0, 0, static_cast<unsigned short>(kOx + 12), kH};  // device columns < 12
      XSetClipRectangles(dpy_, caller, 0, 0, &r, 1, Unsorted);
      Target t = gs_.target;
      if (clip) t.gc = XGContextFromGC(caller);
      ASSERT_TRUE(dev_->SetTarget(t, clip ? caller : nullptr));
      ASSERT_EQ(img.Paint(*dev_, gs_), Result::kOk);
      ExpectBlended(pixmap_, kOx, kOy, 34, 22, [&](int i, int j) { return clip && i >= 12 ? 0 : ClippedArea(quad, i, j); },
                    colour);
      XFreeGC(dpy_, caller);
    }
}

TEST_F(XDeviceTest, AntialiasedRimGoesAsOneMask) {
  // A circle 180 pixels across: its rim goes to Render as one mask and one
  // composite, a handful of requests in all (not a few per band of rows).
  int opcode, event, error;
  if (depth_ < 12 || !XQueryExtension(dpy_, "RENDER", &opcode, &event, &error)) GTEST_SKIP() << "no Render or no colour cube";
  constexpr int kSize = 200;
  const Pixmap big = XCreatePixmap(dpy_, DefaultRootWindow(dpy_), kSize, kSize, depth_);
  gs_.target.drawable = big;
  gs_.target.x = 0;
  gs_.target.y = kSize;
  ASSERT_TRUE(dev_->SetTarget(gs_.target));
  ErasePage(*dev_, gs_);
  gs_.antialias = true;
  Poly circle;
  for (int k = 0; k < 96; ++k)
    circle.push_back({100.3 + 90 * std::cos(2 * M_PI * k / 96), 99.6 + 90 * std::sin(2 * M_PI * k / 96)});
  gs_.path = PolyPath(circle);
  ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);  // sets Render up
  ErasePage(*dev_, gs_);
  const unsigned long before = XNextRequest(dpy_);
  ASSERT_EQ(FillPath(*dev_, gs_, FillRule::kNonZero), Result::kOk);
  const unsigned long requests = XNextRequest(dpy_) - before;
  EXPECT_LE(requests, 6u);
  ExpectBlended(big, 0, kSize, kSize, kSize, [&](int i, int j) { return ClippedArea(circle, i, j); }, black_);
  dev_.reset();
  XFreePixmap(dpy_, big);
}

}  // namespace
}  // namespace vgx::gfx
