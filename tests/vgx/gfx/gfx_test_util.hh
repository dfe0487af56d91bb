// Helpers of the imaging tests: a canvas in memory, and the painting rule
// worked out independently of the scan converter (a pixel is painted when
// its open square meets the open interior of a convex polygon: clipping the
// polygon to the square leaves a positive area).
#ifndef VGX_TESTS_GFX_TEST_UTIL_HH
#define VGX_TESTS_GFX_TEST_UTIL_HH

#include <cmath>
#include <string>
#include <vector>

#include "gfx/canvas.hh"
#include "gfx/spans.hh"

namespace vgx::gfx::test {

// Device pixels [0, w) x [0, h), every one starting as `blank`.
class RasterCanvas final : public Canvas {
 public:
  RasterCanvas(int w, int h, unsigned long blank = 0xFFFFFF) : w_(w), h_(h), px_(static_cast<size_t>(w * h), blank) {}
  IRect Bounds() const override { return {0, 0, w_, h_}; }
  void FillSpans(const SpanSet& spans, unsigned long pixel) override {
    for (const Span& s : spans.spans())
      for (int x = s.x0; x < s.x1; ++x) At(x, s.y) = pixel;
  }
  Result PutPixels(const SpanSet& spans, const RowPixels& pixels) override {
    std::vector<unsigned long> row;
    for (const Span& s : spans.spans()) {
      row.resize(static_cast<size_t>(s.x1 - s.x0));
      pixels(s.y, s.x0, s.x1, row.data());
      for (int x = s.x0; x < s.x1; ++x) At(x, s.y) = row[static_cast<size_t>(x - s.x0)];
    }
    return Result::kOk;
  }
  unsigned long& At(int x, int y) { return px_[static_cast<size_t>(y * w_ + x)]; }
  unsigned long Get(int x, int y) const { return px_[static_cast<size_t>(y * w_ + x)]; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<unsigned long> px_;
};

using Poly = std::vector<Point>;

// The area of the convex polygon clipped to the pixel square (i, j).
inline double ClippedArea(const Poly& poly, int i, int j) {
  Poly p = poly;
  auto clip = [&](auto inside, auto cross) {
    Poly out;
    for (size_t k = 0; k < p.size(); ++k) {
      const Point a = p[k], b = p[(k + 1) % p.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    p = out;
  };
  auto on_x = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto on_y = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  clip([&](Point q) { return q.x >= i; }, on_x(i));
  clip([&](Point q) { return q.x <= i + 1; }, on_x(i + 1));
  clip([&](Point q) { return q.y >= j; }, on_y(j));
  clip([&](Point q) { return q.y <= j + 1; }, on_y(j + 1));
  double area = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const Point a = p[k], b = p[(k + 1) % p.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return std::fabs(area) / 2;
}

// The pixels within `limit` that the union of convex polygons paints.
inline SpanSet ExpectedFill(const std::vector<Poly>& polys, const IRect& limit) {
  std::vector<Span> pieces;
  for (int j = limit.y0; j < limit.y1; ++j)
    for (int i = limit.x0; i < limit.x1; ++i)
      for (const Poly& p : polys)
        if (ClippedArea(p, i, j) > 1e-12) {
          pieces.push_back({j, i, i + 1});
          break;
        }
  return SpanSet::FromPieces(std::move(pieces));
}

// A picture of the set within `limit`, top row first: "#" painted, "." not.
inline std::string Picture(const SpanSet& s, const IRect& limit) {
  std::string out;
  for (int j = limit.y1 - 1; j >= limit.y0; --j) {
    for (int i = limit.x0; i < limit.x1; ++i) out += s.Contains(i, j) ? '#' : '.';
    out += '\n';
  }
  return out;
}

inline Path PolyPath(const Poly& p) {
  Path path;
  path.MoveTo(p[0]);
  for (size_t k = 1; k < p.size(); ++k) path.LineTo(p[k]);
  path.ClosePath();
  return path;
}

}  // namespace vgx::gfx::test

#endif  // VGX_TESTS_GFX_TEST_UTIL_HH
