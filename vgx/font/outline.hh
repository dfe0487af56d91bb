// outline: where glyph outlines go.  Every outline source of vgx::font (the
// FreeType faces and the Type 1 charstring interpreter) emits into a
// PathSink through a Matrix, so the interpreter's path machinery, a glyph
// cache or a test can take the same outline in whatever space it wants.
#ifndef VGX_FONT_OUTLINE_HH
#define VGX_FONT_OUTLINE_HH

#include <cstdint>

#include "font/fontmem.hh"

namespace vgx::font {

struct Point {
  double x = 0, y = 0;
};

// An affine map x' = a x + c y + tx, y' = b x + d y + ty, the layout of a
// PostScript matrix [a b c d tx ty].
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point Apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  Point ApplyDelta(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
  // this, then m: the matrix of "first this, then m" (PostScript's concat order).
  Matrix Then(const Matrix& m) const {
    return {a * m.a + b * m.c,          a * m.b + b * m.d,
            c * m.a + d * m.c,          c * m.b + d * m.d,
            tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
  }
  static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  bool operator==(const Matrix&) const = default;
};

// Receives one outline.  Subpaths begin with MoveTo; a font outline closes
// every subpath it opens.
class PathSink {
 public:
  virtual ~PathSink() = default;
  virtual void MoveTo(Point p) = 0;
  virtual void LineTo(Point p) = 0;
  virtual void CurveTo(Point c1, Point c2, Point p) = 0;
  virtual void ClosePath() = 0;
};

// The bounding box of everything a sink was given (control points included).
class BBoxSink : public PathSink {
 public:
  void MoveTo(Point p) override { Add(p); }
  void LineTo(Point p) override { Add(p); }
  void CurveTo(Point c1, Point c2, Point p) override {
    Add(c1);
    Add(c2);
    Add(p);
  }
  void ClosePath() override {}

  bool empty = true;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;

 private:
  void Add(Point p);
};

// A recorded path: the operators and their points in order, so it can be
// kept (the glyph cache) and replayed into another sink.
class PathBuffer : public PathSink {
 public:
  enum Op : std::uint8_t { kMove, kLine, kCurve, kClose };

  void MoveTo(Point p) override { Record(kMove, &p, 1); }
  void LineTo(Point p) override { Record(kLine, &p, 1); }
  void CurveTo(Point c1, Point c2, Point p) override {
    Point pts[3] = {c1, c2, p};
    Record(kCurve, pts, 3);
  }
  void ClosePath() override { Record(kClose, nullptr, 0); }

  // Sends the path, moved by (dx, dy), to sink.
  void Replay(PathSink& sink, double dx = 0, double dy = 0) const;
  void Clear() {
    ops_.Clear();
    points_.Clear();
    failed_ = false;
  }
  // Memory ran out while recording: the path is incomplete.
  bool failed() const { return failed_; }
  const Array<Op>& ops() const { return ops_; }
  const Array<Point>& points() const { return points_; }
  std::size_t bytes() const { return ops_.size() * sizeof(Op) + points_.size() * sizeof(Point); }

 private:
  void Record(Op op, const Point* pts, int n);

  Array<Op> ops_;
  Array<Point> points_;
  bool failed_ = false;
};

}  // namespace vgx::font

#endif  // VGX_FONT_OUTLINE_HH
