// The raster device and anti-aliasing without a server: exact-area
// coverage of polygons and circles against areas worked out here (clipping
// each shape to every pixel square), fill rules, the limit, strokes and
// hairlines, smooth clips, and the four pixel formats with their blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/coverage.hh"
#include "gfx/image.hh"
#include "gfx/paint.hh"
#include "gfx/raster.hh"
#include "gfx/stroke.hh"
#include "gfx_test_util.hh"

namespace vgx::gfx {
namespace {

using namespace test;

// The level a pixel covered by `area` should have.
int Level(double area) { return static_cast<int>(std::lround(std::clamp(area, 0.0, 1.0) * 255)); }

// Every pixel of `limit`: the mask's alpha within one level of the exact
// area of the union of disjoint convex polygons.
void ExpectArea(const CoverageMask& m, const std::vector<Poly>& polys, const IRect& limit, const std::string& what) {
  int bad = 0;
  for (int j = limit.y0; j < limit.y1; ++j)
    for (int i = limit.x0; i < limit.x1; ++i) {
      double area = 0;
      for (const Poly& p : polys) area += ClippedArea(p, i, j);
      const int want = Level(area), got = m.At(i, j);
      if (std::abs(want - got) > 1 && bad++ < 5)
        ADD_FAILURE() << what << ": pixel (" << i << ", " << j << ") has " << got << ", area gives " << want;
    }
}

Poly Circle(double cx, double cy, double r, int n) {
  Poly p;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * M_PI * k / n;
    p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return p;
}

TEST(Coverage, ConvexShapesHaveTheirExactArea) {
  struct Case {
    const char* what;
    Poly poly;
  };
  const Case cases[] = {
      {"rectangle on the grid", {{2, 2}, {9, 2}, {9, 7}, {2, 7}}},
      {"rectangle between pixels", {{1.25, 2.5}, {8.75, 2.5}, {8.75, 6.1}, {1.25, 6.1}}},
      {"thin sliver inside one column", {{3.2, 1}, {3.6, 1}, {3.6, 9}, {3.2, 9}}},
      {"triangle", {{1.3, 1.1}, {11.7, 3.4}, {4.2, 9.6}}},
      {"clockwise triangle", {{4.2, 9.6}, {11.7, 3.4}, {1.3, 1.1}}},
      {"shallow wedge", {{0.5, 4.2}, {13.5, 4.9}, {0.5, 5.3}}},
      {"rotated square", {{6, 0.5}, {11.5, 6}, {6, 11.5}, {0.5, 6}}},
      {"circle", Circle(6.3, 5.7, 4.6, 64)},
      {"small circle", Circle(4.5, 4.5, 1.2, 32)},
  };
  const IRect limit{0, 0, 14, 12};
  for (const Case& c : cases) {
    for (FillRule rule : {FillRule::kNonZero, FillRule::kEvenOdd})
      ExpectArea(ScanCoverage(PolyPath(c.poly), rule, 1, limit), {c.poly}, limit, c.what);
  }
}

TEST(Coverage, FillRulesAndOverlaps) {
  // Two squares one inside the other, both turning the same way: nonzero
  // fills the outer one whole, even-odd leaves the inner one out.
  const Poly outer{{1, 1}, {11, 1}, {11, 11}, {1, 11}}, inner{{3.5, 3.5}, {8.5, 3.5}, {8.5, 8.5}, {3.5, 8.5}};
  Path both = PolyPath(outer);
  both.Append(PolyPath(inner));
  const IRect limit{0, 0, 12, 12};
  ExpectArea(ScanCoverage(both, FillRule::kNonZero, 1, limit), {outer}, limit, "nonzero");
  const CoverageMask eo = ScanCoverage(both, FillRule::kEvenOdd, 1, limit);
  EXPECT_EQ(eo.At(5, 5), 0);
  EXPECT_EQ(eo.At(3, 5), 128);  // half outside the inner square
  EXPECT_EQ(eo.At(2, 5), 255);
  // A path that goes out and back along one line bounds nothing.
  Path retrace;
  retrace.MoveTo({1.5, 1.5});
  retrace.LineTo({9.3, 7.7});
  retrace.ClosePath();
  EXPECT_TRUE(ScanCoverage(retrace, FillRule::kNonZero, 1, limit).Empty());
  // Not finite: nothing.
  Path bad = PolyPath({{1, 1}, {INFINITY, 2}, {3, 5}});
  EXPECT_TRUE(ScanCoverage(bad, FillRule::kNonZero, 1, limit).Empty());
}

TEST(Coverage, KeepsToTheLimit) {
  // A triangle reaching past the limit on every side: the limit's pixels
  // still have their exact share, and nothing lies outside.
  const Poly tri{{-7.3, -3.1}, {21.6, 4.4}, {3.3, 17.8}};
  const IRect limit{2, 1, 9, 8};
  const CoverageMask m = ScanCoverage(PolyPath(tri), FillRule::kNonZero, 1, limit);
  ExpectArea(m, {tri}, limit, "clipped triangle");
  const IRect b = m.Area().Bounds();
  EXPECT_TRUE(b.x0 >= 2 && b.y0 >= 1 && b.x1 <= 9 && b.y1 <= 8);
}

TEST(Coverage, CoveredPixelsArePixelsTheRulePaints) {
  // Every pixel with coverage is one the sharp scan converter paints (the
  // rule also paints slivers too thin to reach half a level).
  const IRect limit{0, 0, 14, 12};
  for (const Poly& p : {Poly{{1.3, 1.1}, {11.7, 3.4}, {4.2, 9.6}}, Circle(6.3, 5.7, 4.6, 40)}) {
    const SpanSet covered = ScanCoverage(PolyPath(p), FillRule::kNonZero, 1, limit).Area();
    EXPECT_EQ(Picture(Intersect(covered, ScanFill(PolyPath(p), FillRule::kNonZero, 1, limit)), limit),
              Picture(covered, limit));
  }
}

TEST(Coverage, MultiplyAndIntersect) {
  CoverageMask a, b;
  a.AddRun(0, 0, 4, 255);
  const uint8_t half[] = {128, 128, 64};
  b.AddPixels(0, 2, half, 3);
  const CoverageMask p = Multiply(a, b);
  EXPECT_EQ(p.At(1, 0), 0);
  EXPECT_EQ(p.At(2, 0), 128);
  EXPECT_EQ(p.At(3, 0), 128);
  EXPECT_EQ(p.At(4, 0), 0);
  const CoverageMask q = Intersect(b, SpanSet::Rect({3, 0, 10, 1}));
  EXPECT_EQ(q.At(2, 0), 0);
  EXPECT_EQ(q.At(4, 0), 64);
}

// The part of `p` inside the convex polygon `c` (counter-clockwise).
Poly ClipToConvex(Poly p, const Poly& c) {
  for (size_t e = 0; e < c.size() && !p.empty(); ++e) {
    const Point a = c[e], b = c[(e + 1) % c.size()];
    auto side = [&](Point q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    Poly out;
    for (size_t k = 0; k < p.size(); ++k) {
      const Point u = p[k], v = p[(k + 1) % p.size()];
      const double su = side(u), sv = side(v);
      if (su >= 0) out.push_back(u);
      if ((su >= 0) != (sv >= 0)) {
        const double t = su / (su - sv);
        out.push_back({u.x + (v.x - u.x) * t, u.y + (v.y - u.y) * t});
      }
    }
    p = std::move(out);
  }
  return p;
}

Point Meet(Point p, Point d, Point q, Point e) {  // the lines p + t d and q + s e
  const double t = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / (d.x * e.y - d.y * e.x);
  return {p.x + t * d.x, p.y + t * d.y};
}

// The outline of a butt-capped two-segment polyline of width 2h, its join
// mitred or bevelled: a simple polygon, the union of the stroke's pieces.
Poly JoinedOutline(Point p0, Point p1, Point p2, double h, bool miter) {
  auto unit = [](Point a, Point b) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    return Point{(b.x - a.x) / l, (b.y - a.y) / l};
  };
  const Point d1 = unit(p0, p1), d2 = unit(p1, p2);
  const Point n1{-d1.y * h, d1.x * h}, n2{-d2.y * h, d2.x * h};
  const double turn = d1.x * d2.y - d1.y * d2.x;
  Poly out;
  for (double s : {1.0, -1.0}) {
    const Point a{p1.x + s * n1.x, p1.y + s * n1.y}, b{p1.x + s * n2.x, p1.y + s * n2.y};
    Poly side{{p0.x + s * n1.x, p0.y + s * n1.y}};
    if (s * turn > 0 || miter) side.push_back(Meet(a, d1, b, d2));  // the inner corner, or the mitre's tip
    else side.insert(side.end(), {a, b});
    side.push_back({p2.x + s * n2.x, p2.y + s * n2.y});
    if (s < 0) std::reverse(side.begin(), side.end());
    out.insert(out.end(), side.begin(), side.end());
  }
  return out;
}

TEST(Coverage, StrokesHaveTheAreaOfTheirUnion) {
  // Where a stroke's pieces overlap (the segment bodies and the join at a
  // sharp corner, two lines crossing) each pixel has the area of the union,
  // not the sum: worked out here from the outline polygon, and for the
  // cross as the two bars less their common square.
  const IRect limit{0, 0, 24, 20};
  struct Case {
    const char* what;
    LineJoin join;
    Point p[3];
  };
  const Case joins[] = {
      {"sharp mitre", LineJoin::kMiter, {{2.2, 2.7}, {9.6, 16.4}, {15.3, 3.1}}},
      {"bevel", LineJoin::kBevel, {{2.2, 2.7}, {9.6, 16.4}, {15.3, 3.1}}},
      {"shallow mitre", LineJoin::kMiter, {{1.4, 9.3}, {11.7, 12.2}, {22.1, 8.6}}},
  };
  for (const Case& c : joins) {
    Path path;
    path.MoveTo(c.p[0]);
    path.LineTo(c.p[1]);
    path.LineTo(c.p[2]);
    StrokeParams sp;
    sp.width = 3.3;
    sp.join = c.join;
    CoverageMask m;
    ASSERT_EQ(ScanStrokeCoverage(path, Matrix(), sp, limit, &m), Result::kOk);
    ExpectArea(m, {JoinedOutline(c.p[0], c.p[1], c.p[2], sp.width / 2, c.join == LineJoin::kMiter)}, limit, c.what);
  }
  // A round join: the two bodies and the join's polygon as the outline
  // gives them, their union's area by inclusion and exclusion.
  {
    Path path;
    path.MoveTo({2.6, 3.3});
    path.LineTo({11.2, 14.7});
    path.LineTo({21.4, 6.2});
    StrokeParams sp;
    sp.width = 4.6;
    sp.join = LineJoin::kRound;
    Path outline;
    ASSERT_EQ(StrokeOutline(path, Matrix(), sp, &outline), Result::kOk);
    std::vector<Poly> pieces;
    for (const PathElement& e : Flatten(outline, sp.flatness).Elements()) {
      if (e.kind == SegKind::kMove) pieces.emplace_back();
      if (e.kind == SegKind::kMove || e.kind == SegKind::kLine) pieces.back().push_back(e.pts[0]);
    }
    ASSERT_EQ(pieces.size(), 3u);
    const Poly ab = ClipToConvex(pieces[0], pieces[1]), ac = ClipToConvex(pieces[0], pieces[2]),
               bc = ClipToConvex(pieces[1], pieces[2]), abc = ClipToConvex(ab, pieces[2]);
    CoverageMask m;
    ASSERT_EQ(ScanStrokeCoverage(path, Matrix(), sp, limit, &m), Result::kOk);
    int bad = 0;
    for (int j = limit.y0; j < limit.y1; ++j)
      for (int i = limit.x0; i < limit.x1; ++i) {
        auto area = [&](const Poly& p) { return p.size() < 3 ? 0.0 : ClippedArea(p, i, j); };
        const int want = Level(area(pieces[0]) + area(pieces[1]) + area(pieces[2]) - area(ab) - area(ac) - area(bc) +
                               area(abc));
        if (std::abs(want - m.At(i, j)) > 1 && bad++ < 5)
          ADD_FAILURE() << "round: pixel (" << i << ", " << j << ") has " << int{m.At(i, j)} << ", area gives " << want;
      }
  }
  // Two bars crossing at a slant.
  StrokeParams sp;
  sp.width = 2.7;
  auto bar = [&](Point p, Point q) {  // counter-clockwise
    const double l = std::hypot(q.x - p.x, q.y - p.y), h = sp.width / 2;
    const Point n{-(q.y - p.y) / l * h, (q.x - p.x) / l * h};
    return Poly{{p.x - n.x, p.y - n.y}, {q.x - n.x, q.y - n.y}, {q.x + n.x, q.y + n.y}, {p.x + n.x, p.y + n.y}};
  };
  const Point a0{0.95, 4.45}, a1{20.75, 13.35}, b0{18.85, 2.2}, b1{5.15, 17.8};
  const Poly a = bar(a0, a1), b = bar(b0, b1);
  Path cross;
  cross.MoveTo(a0);
  cross.LineTo(a1);
  cross.MoveTo(b0);
  cross.LineTo(b1);
  CoverageMask m;
  ASSERT_EQ(ScanStrokeCoverage(cross, Matrix(), sp, limit, &m), Result::kOk);
  const Poly both = ClipToConvex(a, b);
  int bad = 0;
  for (int j = limit.y0; j < limit.y1; ++j)
    for (int i = limit.x0; i < limit.x1; ++i) {
      const int want = Level(ClippedArea(a, i, j) + ClippedArea(b, i, j) - ClippedArea(both, i, j));
      if (std::abs(want - m.At(i, j)) > 1 && bad++ < 5)
        ADD_FAILURE() << "cross: pixel (" << i << ", " << j << ") has " << int{m.At(i, j)} << ", area gives " << want;
    }
  // Even-odd through the exact scan: the square's hole has no coverage,
  // its rim the share of the ring.
  const Poly outer{{1, 1}, {11, 1}, {11, 11}, {1, 11}}, inner{{3.5, 3.5}, {8.5, 3.5}, {8.5, 8.5}, {3.5, 8.5}};
  Path ring = PolyPath(outer);
  ring.Append(PolyPath(inner));
  const CoverageMask eo = ScanUnionCoverage(ring, FillRule::kEvenOdd, 1, limit);
  EXPECT_EQ(eo.At(5, 5), 0);
  EXPECT_EQ(eo.At(3, 5), 128);
  EXPECT_EQ(eo.At(2, 5), 255);
}

TEST(Coverage, CrowdedRowsStayBounded) {
  // A stroke zigzagging 4000 times within two rows puts some 40000
  // overlapping pieces' edges into each: the exact scan gives way to the
  // estimate there instead of sorting them at every cut, and the pixels
  // the zigzag covers whole stay covered whole.
  Path zig;
  zig.MoveTo({1, 5});
  for (int k = 1; k <= 4000; ++k) zig.LineTo({k % 2 ? 19.0 : 1.0, 5 + k * 0.0002});
  StrokeParams sp;
  sp.width = 0.4;
  CoverageMask m;
  ASSERT_EQ(ScanStrokeCoverage(zig, Matrix(), sp, {0, 0, 20, 10}, &m), Result::kOk);
  EXPECT_EQ(m.At(10, 5), 255);
  EXPECT_EQ(m.At(10, 3), 0);
}

// A state painting black on a raster with anti-aliasing on.
GState SmoothState(const Raster& r) {
  GState gs;
  gs.target.colorinfo = r.Colors();
  gs.antialias = true;
  return gs;
}

TEST(RasterAA, StrokesAndHairlines) {
  auto r = Raster::Make(RasterFormat::kGray8, 16, 12);
  ASSERT_TRUE(r);
  GState gs = SmoothState(*r);
  // A butt-capped line two units wide: the rectangle around it.
  gs.path.MoveTo({2.3, 5.25});
  gs.path.LineTo({12.6, 5.25});
  gs.stroke.width = 2;
  ASSERT_EQ(StrokePath(*r, gs), Result::kOk);
  const Poly body{{2.3, 4.25}, {12.6, 4.25}, {12.6, 6.25}, {2.3, 6.25}};
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(255 - static_cast<int>(r->PixelAt(i, j)), Level(ClippedArea(body, i, j)), 1) << i << "," << j;
  // Zero width: the sharp line's pixels, each painted whole.
  r->Clear();
  gs.path.Clear();
  gs.path.MoveTo({1.5, 1.5});
  gs.path.LineTo({13.2, 9.7});
  gs.stroke.width = 0;
  ASSERT_EQ(StrokePath(*r, gs), Result::kOk);
  SpanSet sharp;
  ASSERT_EQ(ScanStroke(gs.path, gs.ctm, gs.stroke, r->Bounds(), &sharp), Result::kOk);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r->PixelAt(i, j), sharp.Contains(i, j) ? 0u : 255u) << i << "," << j;
}

TEST(RasterAA, SmoothClipMultipliesWhatIsPainted) {
  auto r = Raster::Make(RasterFormat::kGray8, 12, 10);
  ASSERT_TRUE(r);
  GState gs = SmoothState(*r);
  // Clip to x >= 3.5, then fill y <= 6.5 over the whole width: the clip's
  // column is half covered, the fill's row half, their corner a quarter.
  ASSERT_EQ(ClipTo(gs.clip, PolyPath({{3.5, -1}, {20, -1}, {20, 20}, {3.5, 20}}), FillRule::kNonZero, 1,
                   r->Bounds(), true),
            Result::kOk);
  ASSERT_TRUE(gs.clip.cover);
  gs.path = PolyPath({{-1, -1}, {20, -1}, {20, 6.5}, {-1, 6.5}});
  ASSERT_EQ(FillPath(*r, gs, FillRule::kNonZero), Result::kOk);
  EXPECT_EQ(r->PixelAt(2, 2), 255u);      // outside the clip
  EXPECT_EQ(r->PixelAt(3, 2), 255u - 128);  // half the clip's column
  EXPECT_EQ(r->PixelAt(5, 2), 0u);
  EXPECT_EQ(r->PixelAt(5, 6), 255u - 128);  // half the fill's row
  EXPECT_NEAR(static_cast<int>(r->PixelAt(3, 6)), 255 - 64, 1);
  EXPECT_EQ(r->PixelAt(5, 7), 255u);
  // A sharp clip inside it keeps the smooth edge where both reach.
  ASSERT_EQ(ClipTo(gs.clip, PolyPath({{0, 0}, {5, 0}, {5, 10}, {0, 10}}), FillRule::kNonZero, 1, r->Bounds()),
            Result::kOk);
  r->Clear();
  gs.path = PolyPath({{0, 0}, {12, 0}, {12, 10}, {0, 10}});
  ASSERT_EQ(FillPath(*r, gs, FillRule::kNonZero), Result::kOk);
  EXPECT_EQ(r->PixelAt(3, 4), 255u - 128);
  EXPECT_EQ(r->PixelAt(4, 4), 0u);
  EXPECT_EQ(r->PixelAt(5, 4), 255u);
}

TEST(RasterAA, InterpolatedImagesAreSmoothed) {
  // Two samples, black then white, over 20 x 4 pixels (each sample 10 wide):
  // interpolated, a pixel's level rises linearly between the samples'
  // centres (x = 5 and 15), held beyond them; an image mask painting its
  // first sample shows the same ramp.  Sampled as ever without
  // Interpolate or without anti-aliasing.
  auto r = Raster::Make(RasterFormat::kGray8, 24, 6);
  ASSERT_TRUE(r);
  const uint8_t gray[2] = {0, 255}, bits[1] = {0x40};
  for (bool mask : {false, true})
    for (bool interpolate : {true, false})
      for (bool aa : {true, false}) {
        SCOPED_TRACE(std::string(mask ? "mask" : "gray") + (interpolate ? ", interpolated" : "") + (aa ? ", smooth" : ""));
        ImageParams p;
        p.width = 2;
        p.height = 1;
        p.bits = mask ? 1 : 8;
        p.mask = mask;
        p.interpolate = interpolate;
        p.matrix = Matrix{2, 0, 0, 1, 0, 0};
        if (!mask) p.space = ColorSpace::Device(SpaceFamily::kGray);
        ASSERT_EQ(CheckImage(p), Result::kOk);
        Image img(p);
        img.Feed(mask ? bits : gray, mask ? 1 : 2);
        r->Clear();
        GState gs = SmoothState(*r);
        gs.antialias = aa;
        gs.ctm = Matrix::Scale(20, 4);
        ASSERT_EQ(img.Paint(*r, gs), Result::kOk);
        for (int x = 0; x < 24; ++x) {
          const double t = std::clamp((x + 0.5 - 5) / 10, 0.0, 1.0);
          const int want = x >= 20 ? 255 : interpolate && aa ? Level(t) : x < 10 ? 0 : 255;
          for (int y : {0, 3}) EXPECT_NEAR(static_cast<int>(r->PixelAt(x, y)), want, 1) << x << "," << y;
          EXPECT_EQ(r->PixelAt(x, 4), 255u) << x;
        }
      }
}

TEST(Raster, Formats) {
  // A black square at (2..4, 1..3), and a quarter-covered pixel, in every
  // format; the pixel values are those of each format's colorinfo.
  struct Case {
    RasterFormat format;
    unsigned long white, black;
    int bits;
  };
  const Case cases[] = {
      {RasterFormat::kMask1, 0, 1, 1},
      {RasterFormat::kGray8, 0xFF, 0, 8},
      {RasterFormat::kRGB24, 0xFFFFFF, 0, 24},
      {RasterFormat::kRGBA32, 0, 0, 32},  // transparent page
  };
  for (const Case& c : cases) {
    auto r = Raster::Make(c.format, 9, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bits_per_pixel(), c.bits);
    const ColorInfo ci = r->Colors();
    EXPECT_EQ(ci.GrayPixel(0), c.black);
    EXPECT_EQ(r->PixelAt(0, 0), c.white);
    r->FillSpans(SpanSet::Rect({2, 1, 5, 4}), ci.GrayPixel(0));
    EXPECT_EQ(r->PixelAt(2, 1), c.black);
    EXPECT_EQ(r->PixelAt(5, 1), c.white);
    EXPECT_EQ(r->AlphaAt(2, 1), 255);
    EXPECT_EQ(r->AlphaAt(5, 1), c.format == RasterFormat::kRGBA32 ? 0 : 255);
    // Device row 0 is the last row in memory.
    const uint8_t* last = r->data() + r->stride() * 4;
    EXPECT_EQ(last[0], c.format == RasterFormat::kGray8 || c.format == RasterFormat::kRGB24 ? 0xFF : 0);
    // Spans off the page are cut, not written past it.
    r->FillSpans(SpanSet::Rect({-3, -2, 20, 1}), ci.GrayPixel(0));
    EXPECT_EQ(r->PixelAt(8, 0), c.black);
    // erasepage: white, or transparent for RGBA.
    r->Erase(ci.GrayPixel(1));
    EXPECT_EQ(r->PixelAt(2, 1), c.white);
    EXPECT_EQ(r->AlphaAt(2, 1), c.format == RasterFormat::kRGBA32 ? 0 : 255);
  }
  EXPECT_FALSE(Raster::Make(RasterFormat::kGray8, 0, 5));
  EXPECT_FALSE(Raster::Make(RasterFormat::kGray8, 5, Raster::kMaxSide + 1));
}

TEST(Raster, SolidRunsOfEveryLengthAndStart) {
  // Runs of 1 to 150 pixels from starts 0 to 8 (across the mask's bytes and
  // the colour formats' blocks), in colours and greys, painted over each
  // other on one row: every pixel holds the last value painted on it and
  // the rows above and below are left alone.
  struct Case {
    RasterFormat format;
    unsigned long background, values[3];
  };
  const Case cases[] = {
      {RasterFormat::kMask1, 0, {1, 0, 1}},
      {RasterFormat::kGray8, 0xFF, {0x00, 0x7A, 0x33}},
      {RasterFormat::kRGB24, 0xFFFFFF, {0x123456, 0x808080, 0xFF00FF}},
      {RasterFormat::kRGBA32, 0, {0x123456, 0xFFFFFF, 0x000000}},
  };
  constexpr int kWidth = 170;
  for (const Case& c : cases) {
    auto r = Raster::Make(c.format, kWidth, 3);
    ASSERT_TRUE(r);
    std::vector<unsigned long> want(kWidth, c.background);
    int k = 0, reach = 0;
    for (int start = 0; start <= 8; ++start)
      for (int len = 1; len <= 150; len += 1 + len / 8, ++k) {
        const unsigned long v = c.values[k % 3];
        r->FillSpans(SpanSet::Rect({start, 1, start + len, 2}), v);
        std::fill(want.begin() + start, want.begin() + start + len, v);
        reach = std::max(reach, start + len);
        for (int x = 0; x < kWidth; ++x)
          if (r->PixelAt(x, 1) != want[static_cast<size_t>(x)]) {
            ADD_FAILURE() << "format " << static_cast<int>(c.format) << ", run " << start << "+" << len << ": pixel "
                          << x << " is " << r->PixelAt(x, 1) << ", want " << want[static_cast<size_t>(x)];
            break;
          }
      }
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(r->AlphaAt(x, 1), c.format == RasterFormat::kRGBA32 && x >= reach ? 0 : 255) << x;
      EXPECT_EQ(r->PixelAt(x, 0), c.background) << x;
      EXPECT_EQ(r->PixelAt(x, 2), c.background) << x;
    }
  }
}

TEST(Raster, Blending) {
  CoverageMask m;
  const uint8_t a[] = {128, 64};
  m.AddPixels(0, 0, a, 2);
  m.AddRun(0, 2, 3, 255);
  // Gray and RGB: linear in the stored levels.
  auto g = Raster::Make(RasterFormat::kGray8, 3, 1);
  g->FillCoverage(m, 0);
  EXPECT_EQ(g->PixelAt(0, 0), 127u);
  EXPECT_EQ(g->PixelAt(1, 0), 191u);
  EXPECT_EQ(g->PixelAt(2, 0), 0u);
  auto rgb = Raster::Make(RasterFormat::kRGB24, 3, 1);
  rgb->FillCoverage(m, 0xFF0000);
  EXPECT_EQ(rgb->PixelAt(0, 0), 0xFF7F7Fu);
  // RGBA over transparency: the colour itself at the coverage's alpha; a
  // second coat adds alpha and keeps the colour.
  auto rgba = Raster::Make(RasterFormat::kRGBA32, 3, 1);
  rgba->FillCoverage(m, 0x0000FF);
  EXPECT_EQ(rgba->PixelAt(0, 0), 0x0000FFu);
  EXPECT_EQ(rgba->AlphaAt(0, 0), 128);
  EXPECT_EQ(rgba->AlphaAt(1, 0), 64);
  rgba->FillCoverage(m, 0x0000FF);
  EXPECT_EQ(rgba->PixelAt(0, 0), 0x0000FFu);
  EXPECT_EQ(rgba->AlphaAt(0, 0), 192);
  // A mask does not blend: every covered pixel is painted.
  auto mask = Raster::Make(RasterFormat::kMask1, 3, 1);
  EXPECT_FALSE(mask->Smooth());
  mask->FillCoverage(m, 1);
  EXPECT_EQ(mask->PixelAt(1, 0), 1u);
  EXPECT_EQ(mask->data()[0], 0xE0);
}

}  // namespace
}  // namespace vgx::gfx
