// Matrices, paths, scan conversion and strokes, without an X server.  Fill
// expectations come from clipping the shape to each pixel square (see
// gfx_test_util.hh), never from the scan converter itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "gfx/path.hh"
#include "gfx/scan.hh"
#include "gfx/stroke.hh"
#include "gfx_test_util.hh"
#include "harness.hh"

namespace vgx::gfx {
namespace {

using namespace test;

void ExpectNear(const Matrix& m, const Matrix& n) {
  EXPECT_NEAR(m.a, n.a, 1e-12); EXPECT_NEAR(m.b, n.b, 1e-12);
  EXPECT_NEAR(m.c, n.c, 1e-12); EXPECT_NEAR(m.d, n.d, 1e-12);
  EXPECT_NEAR(m.tx, n.tx, 1e-9); EXPECT_NEAR(m.ty, n.ty, 1e-9);
}

TEST(GfxMatrix, ConcatInvertAndTransform) {
  // translate then scale, as "10 20 translate 2 3 scale" leaves the CTM.
  const Matrix ctm = Concat(Matrix::Scale(2, 3), Matrix::Translate(10, 20));
  EXPECT_EQ(ctm.Apply({1, 1}), (Point{12, 23}));
  EXPECT_EQ(ctm.ApplyDelta({1, 1}), (Point{2, 3}));
  const Matrix skew{1, 0.5, -0.25, 2, 7, -3};
  auto inv = skew.Inverse();
  ASSERT_TRUE(inv);
  ExpectNear(Concat(skew, *inv), Matrix{});
  auto back = InverseApply(skew, skew.Apply({3.5, -2}));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 3.5, 1e-12);
  EXPECT_NEAR(back->y, -2, 1e-12);
  auto dback = InverseApplyDelta(skew, skew.ApplyDelta({1, 4}));
  ASSERT_TRUE(dback);
  EXPECT_NEAR(dback->y, 4, 1e-12);
  // Singular and not finite: undefinedresult.
  EXPECT_FALSE((Matrix{1, 2, 2, 4, 0, 0}.Inverse()));
  EXPECT_FALSE((Matrix{INFINITY, 0, 0, 1, 0, 0}.Inverse()));
  EXPECT_FALSE(InverseApply(Matrix::Scale(0, 1), {1, 1}));
}

TEST(GfxMatrix, QuarterTurnsAreExact) {
  struct Case { double deg; Matrix m; };
  const Case cases[] = {{90, {0, 1, -1, 0, 0, 0}}, {180, {-1, 0, 0, -1, 0, 0}}, {-90, {0, -1, 1, 0, 0, 0}},
                        {450, {0, 1, -1, 0, 0, 0}}, {0, {}}};
  for (const Case& c : cases) EXPECT_EQ(Matrix::Rotate(c.deg), c.m) << c.deg;
  ExpectNear(Matrix::Rotate(30), Matrix{std::sqrt(3) / 2, 0.5, -0.5, std::sqrt(3) / 2, 0, 0});
}

TEST(GfxPath, ConstructionRules) {
  Path p;
  EXPECT_EQ(p.LineTo({1, 1}), Result::kNoCurrentPoint);
  EXPECT_EQ(p.CurveTo({1, 1}, {2, 2}, {3, 3}), Result::kNoCurrentPoint);
  p.MoveTo({0, 0});
  p.MoveTo({5, 5});  // replaces the first
  EXPECT_EQ(p.kinds().size(), 1u);
  p.LineTo({10, 5});
  p.ClosePath();
  EXPECT_EQ(p.CurrentPoint(), (Point{5, 5}));
  p.LineTo({5, 10});  // a new subpath from the closed one's start
  ASSERT_EQ(p.Elements().size(), 5u);
  EXPECT_EQ(p.Elements()[3].kind, SegKind::kMove);
  EXPECT_EQ(p.Elements()[3].pts[0], (Point{5, 5}));
}

TEST(GfxPath, ArcsCloseAndEndOnTheirAngles) {
  Path p;
  ASSERT_EQ(Arc(p, Matrix{}, 10, 10, 5, 0, 360), Result::kOk);
  EXPECT_EQ(p.Elements().front().pts[0], (Point{15, 10}));
  EXPECT_EQ(p.CurrentPoint(), (Point{15, 10}));
  EXPECT_EQ(p.Elements().size(), 5u);  // a moveto and four quarter curves
  // arcn runs clockwise: from 90 down to 0 is a quarter, not three.
  Path q;
  Arc(q, Matrix{}, 0, 0, 1, 90, 0, true);
  EXPECT_EQ(q.Elements().size(), 2u);
  EXPECT_EQ(q.CurrentPoint(), (Point{1, 0}));
  // A huge angle ends (in at most one turn), and a non-finite one is refused.
  Path r;
  EXPECT_EQ(Arc(r, Matrix{}, 0, 0, 1, 0, -1e300), Result::kOk);
  EXPECT_LE(r.Elements().size(), 5u);
  EXPECT_EQ(Arc(r, Matrix{}, 0, 0, 1, 0, NAN), Result::kUndefinedResult);
  // Under a non-uniform CTM the circle is an ellipse.
  Path e;
  Arc(e, Matrix::Scale(2, 1), 0, 0, 1, 0, 90);
  EXPECT_EQ(e.CurrentPoint(), (Point{0, 1}));
  EXPECT_EQ(e.Elements().front().pts[0], (Point{2, 0}));
}

TEST(GfxPath, ArctTangentPoints) {
  // A right-angle corner at (10, 0), coming from the origin and going up:
  // radius 2 touches at (8, 0) and (10, 2).
  Path p;
  p.MoveTo({0, 0});
  Point t1, t2;
  ASSERT_EQ(Arct(p, Matrix{}, 10, 0, 10, 10, 2, &t1, &t2), Result::kOk);
  EXPECT_NEAR(t1.x, 8, 1e-9); EXPECT_NEAR(t1.y, 0, 1e-9);
  EXPECT_NEAR(t2.x, 10, 1e-9); EXPECT_NEAR(t2.y, 2, 1e-9);
  EXPECT_NEAR(p.CurrentPoint().x, 10, 1e-9);
  EXPECT_NEAR(p.CurrentPoint().y, 2, 1e-9);
  // Collinear: a line to (x1, y1).
  Path q;
  q.MoveTo({0, 0});
  Arct(q, Matrix{}, 5, 0, 10, 0, 1, &t1, &t2);
  EXPECT_EQ(q.CurrentPoint(), (Point{5, 0}));
  Path none;
  EXPECT_EQ(Arct(none, Matrix{}, 1, 1, 2, 2, 1), Result::kNoCurrentPoint);
}

TEST(GfxPath, FlattenStaysWithinFlatness) {
  Path p;
  Arc(p, Matrix{}, 0, 0, 100, 0, 90);
  for (double flat : {0.2, 1.0, 5.0}) {
    const Path f = Flatten(p, flat);
    EXPECT_FALSE(f.HasCurves());
    // Every chord's midpoint is within flatness of the circle.
    const auto& pts = f.points();
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      const Point m{(pts[k].x + pts[k + 1].x) / 2, (pts[k].y + pts[k + 1].y) / 2};
      EXPECT_LE(100 - std::hypot(m.x, m.y), flat + 0.03) << flat;
      EXPECT_NEAR(std::hypot(pts[k].x, pts[k].y), 100, 0.03);
    }
  }
}

TEST(GfxPath, ReverseBBoxAndUserElements) {
  Path p;
  p.MoveTo({0, 0});
  p.LineTo({10, 0});
  p.CurveTo({12, 5}, {8, 8}, {10, 10});
  p.ClosePath();
  const Path r = Reverse(p);
  const auto els = r.Elements();
  ASSERT_EQ(els.size(), 4u);
  EXPECT_EQ(els[0].pts[0], (Point{10, 10}));
  EXPECT_EQ(els[1].kind, SegKind::kCurve);
  EXPECT_EQ(els[1].pts[0], (Point{8, 8}));
  EXPECT_EQ(els[1].pts[2], (Point{10, 0}));
  EXPECT_EQ(els[2].pts[0], (Point{0, 0}));
  EXPECT_EQ(els[3].kind, SegKind::kClose);
  EXPECT_EQ(Reverse(r), p);

  BBox b;
  ASSERT_EQ(PathBBox(p, Matrix::Scale(2, 2), &b), Result::kOk);
  EXPECT_EQ(b.llx, 0); EXPECT_EQ(b.urx, 6); EXPECT_EQ(b.ury, 5);
  EXPECT_EQ(PathBBox(Path{}, Matrix{}, &b), Result::kNoCurrentPoint);
  EXPECT_EQ(PathBBox(p, Matrix::Scale(0, 1), &b), Result::kUndefinedResult);
  auto user = UserElements(p, Matrix::Scale(2, 2));
  ASSERT_TRUE(user);
  EXPECT_EQ((*user)[1].pts[0], (Point{5, 0}));
}

TEST(GfxScan, RectanglesAtFractionalCoordinates) {
  // The columns painted are those whose open interval meets (x0, x1).
  struct Case { double x0, y0, x1, y1; };
  const Case cases[] = {{1, 1, 4, 3},         {0.5, 0.5, 3.5, 2.5}, {1.01, 2, 1.99, 3},
                        {2, 2, 2, 5},         {1.5, 1, 1.5001, 4},  {-3.5, -1, 2.25, 0.75},
                        {0.999, 0.001, 6, 1}, {3, 3, 3.0, 3.0}};
  const IRect limit{-5, -3, 9, 7};
  for (const Case& c : cases) {
    const Poly r{{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
    const SpanSet got = ScanFill(PolyPath(r), FillRule::kNonZero, 1, limit);
    EXPECT_EQ(Picture(got, limit), Picture(ExpectedFill({r}, limit), limit)) << c.x0 << " " << c.y0;
  }
}

TEST(GfxScan, TrianglesAndClipLimit) {
  const Poly tris[] = {{{0.5, 0.5}, {9.5, 1.5}, {3.2, 8.7}},
                       {{1, 1}, {7, 1}, {1, 7}},
                       {{0.1, 4}, {9.9, 4.5}, {5, 4.2}},   // a sliver
                       {{2, 0}, {2.5, 9}, {3, 0}}};
  const IRect limit{0, 0, 10, 10};
  for (const Poly& t : tris) {
    EXPECT_EQ(Picture(ScanFill(PolyPath(t), FillRule::kNonZero, 1, limit), limit),
              Picture(ExpectedFill({t}, limit), limit));
    // Both turning directions paint the same.
    Poly rev(t.rbegin(), t.rend());
    EXPECT_EQ(ScanFill(PolyPath(rev), FillRule::kEvenOdd, 1, limit), ScanFill(PolyPath(t), FillRule::kNonZero, 1, limit));
  }
  // Nothing outside the limit is produced.
  const IRect small{2, 2, 4, 4};
  EXPECT_EQ(ScanFill(PolyPath(tris[0]), FillRule::kNonZero, 1, small).Bounds(), small);
}

TEST(GfxScan, RandomTrianglesMatchTheRule) {
  // Vertices on a grid of quarter pixels, so that edges run along pixel
  // boundaries, through corners and across squares in every way.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(0, 40);
  const IRect limit{0, 0, 11, 11};
  for (int n = 0; n < 600; ++n) {
    Poly t;
    // Every third triangle anywhere, the others on the grid.
    std::uniform_real_distribution<double> any(0, 10);
    for (int k = 0; k < 3; ++k)
      t.push_back(n % 3 ? Point{coord(rng) / 4.0, coord(rng) / 4.0} : Point{any(rng), any(rng)});
    const SpanSet got = ScanFill(PolyPath(t), n % 2 ? FillRule::kEvenOdd : FillRule::kNonZero, 1, limit);
    const std::string want = Picture(ExpectedFill({t}, limit), limit);
    ASSERT_EQ(Picture(got, limit), want)
        << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y;
    // The convex fast path (the pieces of strokes) agrees.
    std::vector<Span> convex;
    ScanConvex(t, limit, &convex);
    ASSERT_EQ(Picture(SpanSet::FromPieces(convex), limit), want)
        << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y;
    // Cut by a limit that edges run past on every side, both give the
    // triangle's pixels inside it.
    const IRect cut{2, 3, 8, 9};
    const std::string want_cut = Picture(Intersect(ExpectedFill({t}, limit), cut), limit);
    ASSERT_EQ(Picture(ScanFill(PolyPath(t), FillRule::kNonZero, 1, cut), limit), want_cut);
    convex.clear();
    ScanConvex(t, cut, &convex);
    ASSERT_EQ(Picture(SpanSet::FromPieces(convex), limit), want_cut)
        << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y;
  }
}

TEST(GfxScan, NonzeroAndEvenOdd) {
  // A pentagram: nonzero fills the whole star, even-odd leaves the
  // pentagon in the middle empty.
  Poly star;
  Poly outer, inner;
  for (int k = 0; k < 5; ++k) {
    const double a = M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({10 + 9 * std::cos(a), 10 + 9 * std::sin(a)});
  }
  const IRect limit{0, 0, 20, 20};
  const Path path = PolyPath(star);
  // The star as convex pieces: the outer points lie on radius 9 at 90 +
  // 72k degrees, the pentagon's corners on the inner radius 36 degrees
  // further on.
  const double ri = 9 * std::cos(2 * M_PI / 5) / std::cos(M_PI / 5);
  auto on = [](double r, double deg) {
    return Point{10 + r * std::cos(deg * M_PI / 180), 10 + r * std::sin(deg * M_PI / 180)};
  };
  Poly pent;
  std::vector<Poly> tips;
  for (int k = 0; k < 5; ++k) {
    pent.push_back(on(ri, 126 + 72 * k));
    tips.push_back({on(9, 90 + 72 * k), on(ri, 54 + 72 * k), on(ri, 126 + 72 * k)});
  }
  std::vector<Poly> all = tips;
  all.push_back(pent);
  const SpanSet nz = ScanFill(path, FillRule::kNonZero, 1, limit);
  const SpanSet eo = ScanFill(path, FillRule::kEvenOdd, 1, limit);
  EXPECT_EQ(Picture(nz, limit), Picture(ExpectedFill(all, limit), limit));
  // Even-odd: pixels wholly inside the pentagon stay empty; every pixel
  // meeting a tip is painted.
  EXPECT_FALSE(eo.Contains(10, 10));
  EXPECT_TRUE(nz.Contains(10, 10));
  EXPECT_EQ(Intersect(eo, ExpectedFill(tips, limit)), ExpectedFill(tips, limit));
  // A square ring (outer and inner turning the same way): even-odd has the
  // hole, nonzero does not.
  Path ring = PolyPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  ring.Append(PolyPath({{3, 3}, {7, 3}, {7, 7}, {3, 7}}));
  EXPECT_TRUE(ScanFill(ring, FillRule::kNonZero, 1, limit).Contains(5, 5));
  EXPECT_FALSE(ScanFill(ring, FillRule::kEvenOdd, 1, limit).Contains(5, 5));
  EXPECT_EQ(ScanFill(ring, FillRule::kEvenOdd, 1, limit).PixelCount(), 100u - 16u);
}

TEST(GfxScan, HairlinesAreOnePixelWide) {
  const IRect limit{0, 0, 12, 12};
  // A horizontal line on a pixel edge takes the row above it, a vertical
  // one through pixel centres its column, and a diagonal through pixel
  // corners one pixel per column; closed two-point paths come back on
  // themselves without adding pixels.
  struct Case { Point a, b; SpanSet want; };
  const Case cases[] = {
      {{1, 2}, {5, 2}, SpanSet::Rect({1, 2, 6, 3})},
      {{1.5, 1.5}, {1.5, 4.5}, SpanSet::Rect({1, 1, 2, 5})},
      {{0, 0}, {4, 4}, SpanSet::FromPieces({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}})},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanHairline(PolyPath({c.a, c.b}), 1, limit), c.want);
  // A shallow line: one pixel per column, never two.
  Path shallow;
  shallow.MoveTo({0.2, 1.1});
  shallow.LineTo({9.7, 4.3});
  const SpanSet sh = ScanHairline(shallow, 1, limit);
  EXPECT_EQ(sh.PixelCount(), 10u);
  for (int x = 0; x < 10; ++x) {
    const double xc = std::clamp(x + 0.5, 0.2, 9.7);
    EXPECT_TRUE(sh.Contains(x, static_cast<int>(1.1 + (xc - 0.2) * 3.2 / 9.5))) << x;
  }
  // A steep one: one per row.
  Path steep;
  steep.MoveTo({3.5, 0.5});
  steep.LineTo({5.5, 8.5});
  EXPECT_EQ(ScanHairline(steep, 1, limit).PixelCount(), 9u);
  // A point: its pixel.
  Path dot;
  dot.MoveTo({6.5, 6.5});
  dot.LineTo({6.5, 6.5});
  EXPECT_EQ(ScanHairline(dot, 1, limit), SpanSet::Rect({6, 6, 7, 7}));
}

struct StrokeCase {
  const char* name;
  LineCap cap;
  LineJoin join;
  double miter_limit;
  std::vector<Poly> expected;  // convex pieces of the outline
};

TEST(GfxStroke, CapsAndJoinsMatchTheirOutlines) {
  // An L from (3, 3) to (13, 3) to (13, 13), width 4.
  Path l;
  l.MoveTo({3, 3});
  l.LineTo({13, 3});
  l.LineTo({13, 13});
  const Poly seg1{{3, 1}, {13, 1}, {13, 5}, {3, 5}}, seg2{{11, 3}, {15, 3}, {15, 13}, {11, 13}};
  const Poly miter{{13, 3}, {13, 1}, {15, 1}, {15, 3}};
  const Poly bevel{{13, 3}, {13, 1}, {15, 3}};
  const Poly sq1{{1, 1}, {3, 1}, {3, 5}, {1, 5}}, sq2{{11, 13}, {15, 13}, {15, 15}, {11, 15}};
  const StrokeCase cases[] = {
      {"butt miter", LineCap::kButt, LineJoin::kMiter, 10, {seg1, seg2, miter}},
      {"butt bevel", LineCap::kButt, LineJoin::kBevel, 10, {seg1, seg2, bevel}},
      {"miter over limit", LineCap::kButt, LineJoin::kMiter, 1.2, {seg1, seg2, bevel}},
      {"square", LineCap::kSquare, LineJoin::kMiter, 10, {seg1, seg2, miter, sq1, sq2}},
  };
  const IRect limit{-2, -2, 20, 20};
  for (const StrokeCase& c : cases) {
    StrokeParams p;
    p.width = 4;
    p.cap = c.cap;
    p.join = c.join;
    p.miter_limit = c.miter_limit;
    SpanSet got;
    ASSERT_EQ(ScanStroke(l, Matrix{}, p, limit, &got), Result::kOk);
    EXPECT_EQ(Picture(got, limit), Picture(ExpectedFill(c.expected, limit), limit)) << c.name;
  }
  // Round caps and joins: the pixel beyond the end is reached at the
  // centre line but not in the corners.
  StrokeParams round;
  round.width = 4;
  round.cap = LineCap::kRound;
  round.join = LineJoin::kRound;
  round.flatness = 0.2;
  SpanSet got;
  ScanStroke(l, Matrix{}, round, limit, &got);
  EXPECT_TRUE(got.Contains(1, 2));    // inside the cap's half disc
  EXPECT_FALSE(got.Contains(0, 2));   // touched at one point only
  EXPECT_TRUE(got.Contains(14, 1));   // the round join's outer quarter
  EXPECT_FALSE(got.Contains(14, 0) && got.Contains(0, 0));
}

TEST(GfxStroke, DashesAndZeroWidth) {
  Path line;
  line.MoveTo({0, 5});
  line.LineTo({20, 5});
  const IRect limit{-2, 0, 24, 10};
  StrokeParams p;
  p.width = 2;
  p.dash = {4, 2};
  p.dash_offset = 1;
  SpanSet got;
  ScanStroke(line, Matrix{}, p, limit, &got);
  // On 0-3, off 3-5, on 5-9, off 9-11, on 11-15, off 15-17, on 17-20.
  std::vector<Poly> on;
  for (auto [a, b] : {std::pair{0.0, 3.0}, {5.0, 9.0}, {11.0, 15.0}, {17.0, 20.0}})
    on.push_back({{a, 4}, {b, 4}, {b, 6}, {a, 6}});
  EXPECT_EQ(Picture(got, limit), Picture(ExpectedFill(on, limit), limit));

  // Zero width: one pixel wide, dashed the same way.
  p.width = 0;
  ScanStroke(line, Matrix{}, p, limit, &got);
  EXPECT_EQ(got.Bounds().y0, 5);
  EXPECT_EQ(got.Bounds().y1, 6);
  EXPECT_TRUE(got.Contains(1, 5));
  EXPECT_FALSE(got.Contains(4, 5));
  // Zero-length dashes with round caps are dots.
  StrokeParams dots;
  dots.width = 2;
  dots.cap = LineCap::kRound;
  dots.dash = {0, 10};
  ScanStroke(line, Matrix{}, dots, limit, &got);
  EXPECT_TRUE(got.Contains(0, 5) && got.Contains(10, 5) && got.Contains(-1, 5));
  EXPECT_FALSE(got.Contains(5, 5));
  // A pattern far finer than the path is refused rather than cut into
  // billions of pieces.
  StrokeParams fine;
  fine.dash = {1e-6};
  Path longline;
  longline.MoveTo({0, 0});
  longline.LineTo({1e4, 0});
  EXPECT_EQ(ScanStroke(longline, Matrix{}, fine, limit, &got), Result::kLimitCheck);
  // Bad dash arrays.
  EXPECT_EQ(CheckDash({1, -1}), Result::kRangeCheck);
  EXPECT_EQ(CheckDash({0, 0}), Result::kRangeCheck);
  EXPECT_EQ(CheckDash({}), Result::kOk);
  EXPECT_EQ(CheckDash({NAN}), Result::kRangeCheck);
}

// Strokes whose pieces lie far beyond the 32-bit pixel grid (above, below,
// or across it) paint only what falls in the limit, without walking the
// rows between.
TEST(GfxStroke, FarOffShapesAreClippedBeforeTheirRows) {
  zx::test::Bounded b = zx::test::RunBounded([] {
    const IRect limit{0, 0, 100, 100};
    StrokeParams p;
    p.width = 4;
    struct Case { Point a, b; bool paints; };
    const Case cases[] = {
        {{0, 1e10}, {50, 1e10}, false},
        {{0, -1e10}, {50, -1e10}, false},
        {{1e12, 50}, {2e12, 50}, false},
        {{50, -1e10}, {50, 1e10}, true},  // crosses the limit: a column
        {{-3e38, 50}, {3e38, 50}, true},
    };
    for (const Case& c : cases) {
      Path line;
      line.MoveTo(c.a);
      line.LineTo(c.b);
      SpanSet got;
      ScanStroke(line, Matrix{}, p, limit, &got);
      if (got.Empty() == c.paints) return 1;
      const IRect g = got.Bounds();
      if (c.paints && (g.x0 < limit.x0 || g.y0 < limit.y0 || g.x1 > limit.x1 || g.y1 > limit.y1)) return 2;
    }
    return 0;
  }, 200, 5);
  EXPECT_TRUE(b.ok()) << zx::test::Describe(b);
}

TEST(GfxStroke, PenIsInUserSpace) {
  // Width 1 under scale(1, 4): a horizontal line is 4 pixels tall, a
  // vertical one 1 pixel wide.
  const Matrix ctm = Matrix::Scale(1, 4);
  Path h, v;
  h.MoveTo(ctm.Apply({2, 2}));
  h.LineTo(ctm.Apply({8, 2}));
  v.MoveTo(ctm.Apply({5, 1}));
  v.LineTo(ctm.Apply({5, 3}));
  StrokeParams p;
  Path out;
  ASSERT_EQ(StrokeOutline(h, ctm, p, &out), Result::kOk);
  BBox b;
  PathBBox(out, Matrix{}, &b);
  EXPECT_NEAR(b.ury - b.lly, 4, 1e-9);
  ASSERT_EQ(StrokeOutline(v, ctm, p, &out), Result::kOk);
  PathBBox(out, Matrix{}, &b);
  EXPECT_NEAR(b.urx - b.llx, 1, 1e-9);
  EXPECT_EQ(StrokeOutline(h, Matrix::Scale(0, 0), p, &out), Result::kUndefinedResult);
  // A closed square strokes with joins all round and no caps.
  Path sq = PolyPath({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
  p.width = 2;
  p.cap = LineCap::kSquare;
  SpanSet got;
  ScanStroke(sq, Matrix{}, p, {0, 0, 12, 12}, &got);
  EXPECT_EQ(got.PixelCount(), 8u * 8u - 4u * 4u);
}

TEST(GfxStroke, StrokeAdjustment) {
  // Width 1.3 lines at x = 2.2 and 6.7: without adjustment one paints 3
  // columns and the other 2; adjusted, both are 1 pixel wide.
  StrokeParams p;
  p.width = 1.3;
  const IRect limit{0, 0, 12, 12};
  for (double x : {2.2, 6.7}) {
    Path v;
    v.MoveTo({x, 1});
    v.LineTo({x, 9});
    StrokeParams a = p;
    const Path adjusted = StrokeAdjust(v, Matrix{}, &a);
    EXPECT_DOUBLE_EQ(a.width, 1);
    SpanSet got;
    ScanStroke(adjusted, Matrix{}, a, limit, &got);
    EXPECT_EQ(got.Bounds().x1 - got.Bounds().x0, 1) << x;
    // The ends move to pixel centres too (1.5 and 9.5): rows 1 to 9.
    EXPECT_EQ(got.Bounds().y1 - got.Bounds().y0, 9) << x;
  }
  // Width 2 under a scale of 1.5 (3 device pixels, odd): points go to
  // pixel centres.
  StrokeParams q;
  q.width = 2;
  Path h;
  h.MoveTo({1.2, 3.9});
  h.LineTo({9.1, 3.9});
  const Path adjusted = StrokeAdjust(h, Matrix::Scale(1.5, 1.5), &q);
  EXPECT_DOUBLE_EQ(q.width, 2);
  EXPECT_EQ(adjusted.points()[0], (Point{1.5, 3.5}));
  // A width under a pixel becomes one pixel.
  StrokeParams thin;
  thin.width = 0.1;
  StrokeAdjust(h, Matrix{}, &thin);
  EXPECT_DOUBLE_EQ(thin.width, 1);
}

TEST(GfxSpans, SetOperationsAndRectangles) {
  const SpanSet a = SpanSet::Rect({0, 0, 4, 4}), b = SpanSet::Rect({2, 2, 6, 6});
  EXPECT_EQ(Intersect(a, b), SpanSet::Rect({2, 2, 4, 4}));
  EXPECT_EQ(Unite(a, b).PixelCount(), 16u + 16u - 4u);
  EXPECT_TRUE(Overlaps(a, b));
  EXPECT_FALSE(Overlaps(a, SpanSet::Rect({4, 0, 5, 4})));
  // Rows with the same spans merge into rectangles.
  EXPECT_EQ(Rectangles(a).size(), 1u);
  EXPECT_EQ(Rectangles(Unite(a, b)).size(), 3u);
  const SpanSet moved = Translate(a, 3, -1);
  EXPECT_EQ(moved, SpanSet::Rect({3, -1, 7, 3}));
  const SpanIndex idx(moved);
  EXPECT_EQ(idx.Find(3, -1), 0);
  EXPECT_EQ(idx.Find(4, 0), 5);
  EXPECT_EQ(idx.Find(7, 0), -1);
  // The region path fills back to the region.
  const SpanSet u = Unite(a, b);
  EXPECT_EQ(ScanFill(RegionPath(u), FillRule::kNonZero, 1, {-1, -1, 8, 8}), u);
}

// Sets of many pieces, dense in rows (as stroke pieces are) and spread far
// apart, against the pixels they hold: merging, both intersections and the
// bounds kept with a set.
TEST(GfxSpans, ManyPiecesAgainstTheirPixels) {
  using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (y, x)
  const auto pixels_of = [](const SpanSet& s) {
    Pixels p;
    for (const Span& sp : s.spans())
      for (int32_t x = sp.x0; x < sp.x1; ++x) p.insert({sp.y, x});
    return p;
  };
  uint32_t seed = 12345;
  const auto next = [&](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (const int32_t row_spread : {20, 100000}) {
    std::vector<Span> pieces;
    Pixels want;
    for (int k = 0; k < 300; ++k) {
      const int32_t y = next(row_spread) - row_spread / 2, x0 = next(60) - 30, x1 = x0 + next(12) - 2;
      pieces.push_back({y, x0, x1});
      for (int32_t x = x0; x < x1; ++x) want.insert({y, x});
    }
    const SpanSet set = SpanSet::FromPieces(pieces);
    ASSERT_EQ(pixels_of(set), want) << "spread " << row_spread;
    for (size_t k = 1; k < set.spans().size(); ++k) {
      const Span &a = set.spans()[k - 1], &b = set.spans()[k];
      ASSERT_TRUE(a.y < b.y || (a.y == b.y && a.x1 < b.x0)) << "spans sorted, apart";
    }
    IRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& [y, x] : want) bounds = {std::min(bounds.x0, x), std::min(bounds.y0, y), std::max(bounds.x1, x + 1), std::max(bounds.y1, y + 1)};
    EXPECT_EQ(set.Bounds(), bounds);
    // Against every other row of a band, and against a rectangle.
    std::vector<Span> band;
    for (int32_t y = -row_spread / 4; y < row_spread / 4; y += 2) band.push_back({y, -10, 10});
    const SpanSet striped = SpanSet::FromSorted(band);
    const IRect box{-5, -row_spread / 8, 7, row_spread / 8};
    Pixels in_band, in_box;
    for (const auto& [y, x] : want) {
      if (y >= -row_spread / 4 && y < row_spread / 4 && (y - row_spread / 4) % 2 == 0 && x >= -10 && x < 10)
        in_band.insert({y, x});
      if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) in_box.insert({y, x});
    }
    EXPECT_EQ(pixels_of(Intersect(set, striped)), in_band);
    EXPECT_EQ(pixels_of(Intersect(striped, set)), in_band);
    EXPECT_EQ(Intersect(set, box), Intersect(set, SpanSet::Rect(box)));
    EXPECT_EQ(pixels_of(Intersect(set, box)), in_box);
    EXPECT_EQ(Intersect(set, set.Bounds()), set);
    EXPECT_TRUE(Intersect(set, IRect{}).Empty());
  }
}

// A rectangle along the axes fills as the same rectangle drawn with a
// midpoint on one side (which the general edge walk scans) and as the
// pixel reference: fractional and whole sides, both turning directions, a
// closing lineto or none, partly off the limit, and of no width.
TEST(GfxScan, AxisRectanglesAsTheGeneralScan) {
  const IRect limit{-3, -3, 12, 9};
  const struct {
    double x0, y0, x1, y1;
  } cases[] = {{0.5, 0.25, 2.5, 3.75}, {1, 1, 4, 3}, {-5.5, 2.2, 3.3, 20}, {3.9, 1.1, 4.1, 1.2},
               {2, -1.5, 2, 4}, {7.25, 8.5, 13, 8.75}, {1e9, 0, 2e9, 1}, {-2.5, 7, 10.5, -2}};
  for (const auto& c : cases) {
    for (const bool reversed : {false, true}) {
      for (const bool closing_line : {false, true}) {
        Poly r = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
        if (reversed) std::reverse(r.begin(), r.end());
        Path rect = PolyPath(r);
        if (closing_line) {
          rect = Path();
          rect.MoveTo(r[0]);
          for (size_t k = 1; k < 4; ++k) rect.LineTo(r[k]);
          rect.LineTo(r[0]);
          rect.ClosePath();
        }
        Poly with_mid = r;
        with_mid.insert(with_mid.begin() + 1, Point{(r[0].x + r[1].x) / 2, (r[0].y + r[1].y) / 2});
        const SpanSet fast = ScanFill(rect, FillRule::kNonZero, 1, limit);
        EXPECT_EQ(fast, ScanFill(PolyPath(with_mid), FillRule::kEvenOdd, 1, limit))
            << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1 << " reversed " << reversed;
        EXPECT_EQ(fast, ExpectedFill({r}, limit)) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
      }
    }
  }
}

}  // namespace
}  // namespace vgx::gfx
