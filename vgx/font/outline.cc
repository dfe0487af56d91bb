// outline: the bounding-box and recording sinks.
#include "font/outline.hh"

namespace vgx::font {

void BBoxSink::Add(Point p) {
  // The zeros the box starts with are no real extent, so the first point sets all four edges;
  // otherwise points all right of x = 10 would still give x_min 0.
  if (empty) {
    x_min = x_max = p.x;
    y_min = y_max = p.y;
    empty = false;
    return;
  }
  if (p.x < x_min) x_min = p.x;
  if (p.x > x_max) x_max = p.x;
  if (p.y < y_min) y_min = p.y;
  if (p.y > y_max) y_max = p.y;
}

void PathBuffer::Record(Op op, const Point* pts, int n) {
  // After one failure nothing more is recorded until Clear, so what is kept is an unbroken
  // beginning of the path.
  if (failed_) return;
  // Points first: an operator is only recorded with all of its points.
  std::size_t had = points_.size();
  if (!points_.Append(pts, n) || !ops_.Push(op)) {
    points_.Truncate(had);
    failed_ = true;
  }
}

void PathBuffer::Replay(PathSink& sink, double dx, double dy) const {
  // p advances by the points each operator owns, so a move, a curve and a close consume 1, 3 and
  // 0.
  const Point* p = points_.data();
  auto at = [&](int i) { return Point{p[i].x + dx, p[i].y + dy}; };
  for (std::size_t i = 0; i < ops_.size(); i++) {
    switch (ops_[i]) {
      case kMove: sink.MoveTo(at(0)); p += 1; break;
      case kLine: sink.LineTo(at(0)); p += 1; break;
      case kCurve: sink.CurveTo(at(0), at(1), at(2)); p += 3; break;
      case kClose: sink.ClosePath(); break;
    }
  }
}

}  // namespace vgx::font
