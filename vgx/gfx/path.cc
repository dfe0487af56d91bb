// The current path (see path.hh).
#include "gfx/path.hh"

#include <algorithm>
#include <cmath>

namespace vgx::gfx {

namespace {

// cos and sin of an angle in degrees, exact at multiples of 90 so that
// circles made of quarter arcs close on their first point.
void path_cos_sin(double degrees, double* c, double* s) {
  // fmod is exact and keeps the sign, so -90 stays -90 here and the next line makes it 270. That
  // lets the equality tests below catch any whole multiple of 90.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0) { *c = 1; *s = 0; }
  else if (r == 90) { *c = 0; *s = 1; }
  else if (r == 180) { *c = -1; *s = 0; }
  else if (r == 270) { *c = 0; *s = -1; }
  else {
    // Going through radians rounds: cos(M_PI / 2) is about 6e-17 and not 0, which is why the four
    // axis angles are answered before this branch.
    const double rad = r * M_PI / 180.0;
    *c = std::cos(rad);
    *s = std::sin(rad);
  }
}

// At t = 1 the rounding may miss b by a little, so Flatten writes a curve's end point itself.
Point path_lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

// Overwriting the last point is enough for a repeated moveto, because a kMove owns exactly one
// entry of pts_. After a closepath the last kind is kClose, so a new kMove is appended.
void Path::MoveTo(Point p) {
  if (!kinds_.empty() && kinds_.back() == SegKind::kMove) {
    pts_.back() = p;
  } else {
    kinds_.push_back(SegKind::kMove);
    pts_.push_back(p);
  }
  has_current_ = true;
  closed_ = false;
  current_ = start_ = p;
}

Result Path::LineTo(Point p) {
  if (!has_current_) return Result::kNoCurrentPoint;
  // The implied moveto is stored as a real element. Whatever walks kinds_ therefore finds a kMove
  // after each kClose before any line or curve, and MoveTo also clears closed_.
  if (closed_) MoveTo(start_);
  kinds_.push_back(SegKind::kLine);
  pts_.push_back(p);
  current_ = p;
  return Result::kOk;
}

Result Path::CurveTo(Point c1, Point c2, Point p) {
  if (!has_current_) return Result::kNoCurrentPoint;
  if (closed_) MoveTo(start_);
  kinds_.push_back(SegKind::kCurve);
  pts_.push_back(c1);
  pts_.push_back(c2);
  pts_.push_back(p);
  current_ = p;
  return Result::kOk;
}

void Path::ClosePath() {
  // A lone moveto can still be closed, giving kMove, kClose. A second close in a row adds nothing.
  if (!has_current_ || closed_) return;
  kinds_.push_back(SegKind::kClose);
  closed_ = true;
  // The current point goes back to the subpath's start without a point being stored, so kClose
  // takes no entry in pts_.
  current_ = start_;
}

// Assigning a fresh Path also resets the flags, so LineTo fails with kNoCurrentPoint until the
// next MoveTo.
void Path::Clear() { *this = Path(); }

// Replaying through the building calls keeps this path's rules: a moveto left at the end here is
// replaced by the other's first one. Elements() returns a copy, so a path can be appended to
// itself. The results can be dropped because a non-empty path begins with a kMove, which gives the
// lines and curves their current point.
void Path::Append(const Path& other) {
  for (const PathElement& e : other.Elements()) {
    switch (e.kind) {
      case SegKind::kMove: MoveTo(e.pts[0]); break;
      case SegKind::kLine: LineTo(e.pts[0]); break;
      case SegKind::kCurve: CurveTo(e.pts[0], e.pts[1], e.pts[2]); break;
      case SegKind::kClose: ClosePath(); break;
    }
  }
}

bool Path::HasCurves() const {
  return std::find(kinds_.begin(), kinds_.end(), SegKind::kCurve) != kinds_.end();
}

std::vector<PathElement> Path::Elements() const {
  std::vector<PathElement> out;
  out.reserve(kinds_.size());
  // k runs through pts_ in step with the kinds. The counts taken per kind below must match what
  // the building calls push, or all later points shift.
  size_t k = 0;
  for (SegKind kind : kinds_) {
    PathElement e{kind, {}};
    const int n = kind == SegKind::kCurve ? 3 : kind == SegKind::kClose ? 0 : 1;
    for (int i = 0; i < n; ++i) e.pts[i] = pts_[k++];
    out.push_back(e);
  }
  return out;
}

Result Arc(Path& path, const Matrix& ctm, double cx, double cy, double r, double a1, double a2,
           bool clockwise) {
  // A NaN or infinite value would reach the conversion of the piece count to int below, which is
  // undefined for such values.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(a1) ||
      !std::isfinite(a2))
    return Result::kUndefinedResult;
  // angle2 is brought within one turn of angle1 in the arc's direction,
  // by arithmetic rather than a loop (a huge angle would never end one).
  if (clockwise) {
    // Clockwise from 0 to 90 becomes 90 - 360 * ceil(0.25) = -270, the long way round.
    if (a2 > a1) a2 -= 360.0 * std::ceil((a2 - a1) / 360.0);
  } else {
    // Counter-clockwise from 90 to 0 becomes 0 + 360 * ceil(0.25) = 360, a sweep of 270.
    if (a2 < a1) a2 += 360.0 * std::ceil((a1 - a2) / 360.0);
  }
  // Angles already in the right order may still span several turns: 0 to 720 is cut to 0 to 360,
  // one full circle.
  if (std::fabs(a2 - a1) > 360.0) a2 = a1 + (clockwise ? -360.0 : 360.0);
  auto at = [&](double deg) {
    double c, s;
    path_cos_sin(deg, &c, &s);
    return Point{cx + r * c, cy + r * s};
  };
  // Control points are computed in user space and then transformed. An affine map of a Bezier's
  // control points gives the map of the curve, so no separate ellipse case is needed.
  const Point start = ctm.Apply(at(a1));
  if (path.HasCurrentPoint()) path.LineTo(start);
  else path.MoveTo(start);

  const double sweep = a2 - a1;
  // The small allowance keeps a sweep that rounding left just above 90 degrees in one piece. A
  // sweep of 270 gives 3 pieces; a sweep of 0 gives none, so the path gets just the start point.
  const int pieces = static_cast<int>(std::ceil(std::fabs(sweep) / 90.0 - 1e-9));
  for (int i = 0; i < pieces; ++i) {
    const double b0 = a1 + sweep * i / pieces;
    // The last piece ends on a2 itself and not on a computed fraction, so a multiple of 90 stays
    // exact and a full circle meets its start.
    const double b1 = (i + 1 == pieces) ? a2 : a1 + sweep * (i + 1) / pieces;
    const double theta = (b1 - b0) * M_PI / 180.0;
    // This is the usual handle length for a circular arc, about 0.5523 * r for 90 degrees. A
    // clockwise piece has a negative theta and so a negative k, which turns both handles round
    // without a separate case.
    const double k = 4.0 / 3.0 * std::tan(theta / 4.0) * r;
    double c0, s0, c1, s1;
    path_cos_sin(b0, &c0, &s0);
    path_cos_sin(b1, &c1, &s1);
    const Point p0{cx + r * c0, cy + r * s0}, p3{cx + r * c1, cy + r * s1};
    const Point q1{p0.x - k * s0, p0.y + k * c0};
    const Point q2{p3.x + k * s1, p3.y - k * c1};
    path.CurveTo(ctm.Apply(q1), ctm.Apply(q2), ctm.Apply(p3));
  }
  return Result::kOk;
}

Result Arct(Path& path, const Matrix& ctm, double x1, double y1, double x2, double y2, double r,
            Point* t1, Point* t2) {
  if (!path.HasCurrentPoint()) return Result::kNoCurrentPoint;
  if (r < 0) return Result::kUndefinedResult;
  // The current point is kept in device space while the tangents are worked out in user space, so
  // the CTM must be invertible.
  auto inv = ctm.Inverse();
  if (!inv) return Result::kUndefinedResult;
  const Point p0 = inv->Apply(path.CurrentPoint());
  const Point p1{x1, y1}, p2{x2, y2};
  double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const double cross = ux * vy - uy * vx;
  // cross is lu * lv * sin(angle), so the tolerance is relative to the lengths and does not depend
  // on scale. Leaving here also keeps the divisions below from meeting a zero length, a zero
  // tangent or a zero bisector.
  if (lu == 0 || lv == 0 || r == 0 || std::fabs(cross) <= 1e-12 * lu * lv) {
    path.LineTo(ctm.Apply(p1));
    if (t1) *t1 = p1;
    if (t2) *t2 = p1;
    return Result::kOk;
  }
  ux /= lu; uy /= lu; vx /= lv; vy /= lv;
  // Half the angle between the two legs. The clamp keeps a dot product rounded just past 1 from
  // making acos return NaN.
  const double half = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)) / 2.0;
  // Distance from the corner to each tangent point. At a right angle half is 45 degrees, so dist
  // is r, and the centre lies r * 1.414 from the corner along the bisector.
  const double dist = r / std::tan(half);
  const Point a{p1.x + ux * dist, p1.y + uy * dist}, b{p1.x + vx * dist, p1.y + vy * dist};
  double bx = ux + vx, by = uy + vy;
  const double lb = std::hypot(bx, by);
  bx /= lb; by /= lb;
  const double cd = r / std::sin(half);
  const Point centre{p1.x + bx * cd, p1.y + by * cd};
  const double a1 = std::atan2(a.y - centre.y, a.x - centre.x) * 180.0 / M_PI;
  double a2 = std::atan2(b.y - centre.y, b.x - centre.x) * 180.0 / M_PI;
  // Turning left (cross < 0 seen from p0 to p1 to p2) runs counter-clockwise.
  const bool clockwise = cross > 0;
  // atan2 jumps at 180 degrees. Moving a2 by one turn makes it follow a1 in the arc's direction,
  // so the short arc between the tangent points is drawn.
  if (clockwise) { if (a2 > a1) a2 -= 360.0; }
  else { if (a2 < a1) a2 += 360.0; }
  path.LineTo(ctm.Apply(a));
  Arc(path, ctm, centre.x, centre.y, r, a1, a2, clockwise);
  if (t1) *t1 = a;
  if (t2) *t2 = b;
  return Result::kOk;
}

void AppendRect(Path& path, const Matrix& ctm, double x, double y, double w, double h) {
  path.MoveTo(ctm.Apply({x, y}));
  path.LineTo(ctm.Apply({x + w, y}));
  path.LineTo(ctm.Apply({x + w, y + h}));
  path.LineTo(ctm.Apply({x, y + h}));
  // The fourth side comes from the close, which also leaves the current point at (x, y).
  path.ClosePath();
}

namespace {

// Lines for one curve from cur: the polyline through n+1 evenly spaced
// points stays within 3/4 * max|second difference| / n^2 of the curve.
int path_flat_count(Point p0, Point p1, Point p2, Point p3, double flatness) {
  // The larger of the curve's two second differences on each axis. Both are zero when the control
  // points are evenly spaced on a line, and one line is then enough.
  const double ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  const double ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  const double dd = std::hypot(ddx, ddy);
  if (!std::isfinite(dd)) return 1;
  // With dd = 40 and flatness 0.2 this is sqrt(150) = 12.2, so 13 lines. The clamp comes before
  // the cast, so a huge curve cannot overflow int.
  return static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * dd / flatness)), 1.0, 1000.0));
}

}  // namespace

Path Flatten(const Path& path, double flatness) {
  if (!path.HasCurves()) return path;
  // A NaN or infinite flatness counts as 1. The lower limit keeps the division in path_flat_count
  // away from zero.
  flatness = std::clamp(std::isfinite(flatness) ? flatness : 1.0, 0.2, 100.0);
  const std::vector<PathElement> elements = path.Elements();
  // The lines of all curves together are bounded: past kMaxFlatLines the
  // flatness grows until they fit (lines per curve go as its inverse
  // square root), so many large curves make a coarser path, not gigabytes.
  for (int round = 0; round < 8; ++round) {
    size_t lines = 0;
    Point cur;
    for (const PathElement& e : elements) {
      if (e.kind == SegKind::kCurve) {
        lines += static_cast<size_t>(path_flat_count(cur, e.pts[0], e.pts[1], e.pts[2], flatness));
        cur = e.pts[2];
      } else if (e.kind != SegKind::kClose) {
        // A close needs no update of cur, since the next line or curve is preceded by a stored
        // kMove.
        cur = e.pts[0];
      }
    }
    if (lines <= kMaxFlatLines) break;
    const double over = static_cast<double>(lines) / kMaxFlatLines;
    // Twice too many lines makes the flatness four times coarser, which about halves them.
    // Rounding up and the limits of 1 and 1000 lines per curve make this an estimate, hence the
    // repeated rounds and their fixed number.
    flatness *= over * over;
  }
  Path out;
  Point cur;
  for (const PathElement& e : elements) {
    switch (e.kind) {
      case SegKind::kMove: out.MoveTo(e.pts[0]); cur = e.pts[0]; break;
      case SegKind::kLine: out.LineTo(e.pts[0]); cur = e.pts[0]; break;
      case SegKind::kClose: out.ClosePath(); cur = out.CurrentPoint(); break;
      case SegKind::kCurve: {
        const Point p0 = cur, p1 = e.pts[0], p2 = e.pts[1], p3 = e.pts[2];
        const int n = path_flat_count(p0, p1, p2, p3, flatness);
        for (int i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / n;
          if (i == n) { out.LineTo(p3); break; }
          // De Casteljau's construction: three rounds of interpolation at t give the point on the
          // curve.
          const Point a = path_lerp(p0, p1, t), b = path_lerp(p1, p2, t), c = path_lerp(p2, p3, t);
          const Point d = path_lerp(a, b, t), f = path_lerp(b, c, t);
          out.LineTo(path_lerp(d, f, t));
        }
        cur = p3;
        break;
      }
    }
  }
  return out;
}

Path Reverse(const Path& path) {
  // Split into subpaths; each is a start point and a list of segments.
  struct Seg { SegKind kind; Point c1, c2, to; };
  // An empty segs is a lone moveto, which comes out as a lone moveto again.
  struct Sub { Point start; std::vector<Seg> segs; bool closed = false; };
  std::vector<Sub> subs;
  Point cur;
  for (const PathElement& e : path.Elements()) {
    switch (e.kind) {
      case SegKind::kMove: subs.push_back({e.pts[0], {}, false}); cur = e.pts[0]; break;
      case SegKind::kLine:
        if (subs.empty() || subs.back().closed) subs.push_back({cur, {}, false});
        subs.back().segs.push_back({SegKind::kLine, {}, {}, e.pts[0]});
        cur = e.pts[0];
        break;
      case SegKind::kCurve:
        if (subs.empty() || subs.back().closed) subs.push_back({cur, {}, false});
        subs.back().segs.push_back({SegKind::kCurve, e.pts[0], e.pts[1], e.pts[2]});
        cur = e.pts[2];
        break;
      case SegKind::kClose:
        if (!subs.empty()) { subs.back().closed = true; cur = subs.back().start; }
        break;
    }
  }
  Path out;
  for (const Sub& s : subs) {
    Point end = s.segs.empty() ? s.start : s.segs.back().to;
    out.MoveTo(end);
    for (size_t i = s.segs.size(); i-- > 0;) {
      const Seg& g = s.segs[i];
      // Segment i is drawn backwards, so it ends where segment i - 1 ended, or at the subpath's
      // start for the first. A, B, C closed becomes C, B, A closed; a curve also swaps its control
      // points.
      const Point to = i == 0 ? s.start : s.segs[i - 1].to;
      if (g.kind == SegKind::kLine) out.LineTo(to);
      else out.CurveTo(g.c2, g.c1, to);
    }
    if (s.closed) out.ClosePath();
  }
  return out;
}

Result PathBBox(const Path& path, const Matrix& ctm, BBox* box) {
  if (!path.HasCurrentPoint()) return Result::kNoCurrentPoint;
  auto inv = ctm.Inverse();
  if (!inv) return Result::kUndefinedResult;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Point& p : path.points()) {
    x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
  }
  BBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // All four corners are mapped because a rotated CTM can put any of them outermost. The result
  // may be looser than the path: a device line from (0,0) to (1,1) under a 45 degree rotation lies
  // on the user x axis, yet its box spans y from -0.707 to 0.707.
  for (Point c : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) {
    const Point u = inv->Apply(c);
    b.llx = std::min(b.llx, u.x); b.lly = std::min(b.lly, u.y);
    b.urx = std::max(b.urx, u.x); b.ury = std::max(b.ury, u.y);
  }
  *box = b;
  return Result::kOk;
}

std::optional<std::vector<PathElement>> UserElements(const Path& path, const Matrix& ctm) {
  auto inv = ctm.Inverse();
  if (!inv) return std::nullopt;
  // Works on a copy, so the path stays in device space. All three points of an element are mapped,
  // whatever its kind, and the kind tells which ones count.
  std::vector<PathElement> els = path.Elements();
  for (PathElement& e : els)
    for (Point& p : e.pts) p = inv->Apply(p);
  return els;
}

}  // namespace vgx::gfx
