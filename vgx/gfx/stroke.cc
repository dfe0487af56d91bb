// Stroking (see stroke.hh).
//
// The path is flattened in device space and taken back to user space, where
// the pen is round and the dash lengths are measured.  The outline is the
// union of convex pieces: a rectangle per segment, a join piece at every
// inner vertex and a cap at each open end.  Every piece is made to turn
// counter-clockwise in user space; the CTM turns them all alike, so the
// nonzero rule fills their union.
#include "gfx/stroke.hh"

#include <algorithm>
#include <cmath>

#include "gfx/scan.hh"

namespace vgx::gfx {

namespace {

struct StrokePoly {
  std::vector<Point> pts;
  bool closed = false;
  Point dir{1, 0};  // for a piece of zero length: the direction of its segment
};

Point stroke_sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point stroke_add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point stroke_mul(Point a, double k) { return {a.x * k, a.y * k}; }
double stroke_len(Point a) { return std::hypot(a.x, a.y); }
double stroke_cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double stroke_dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
Point stroke_unit(Point a) {
  const double l = stroke_len(a);
  return l > 0 ? Point{a.x / l, a.y / l} : Point{1, 0};
}
// The normal to the left of a direction.
Point stroke_left(Point d) { return {-d.y, d.x}; }

// The flattened device path as user-space polylines, with repeated points
// dropped.  A subpath of one point keeps it when it has a segment (a dot for
// round and square caps).
bool stroke_polys(const Path& path, const Matrix& inv, double flatness, std::vector<StrokePoly>* out) {
  StrokePoly cur;
  bool have = false, has_segment = false;
  auto finish = [&] {
    if (have && (cur.pts.size() > 1 || has_segment)) out->push_back(cur);
    cur = StrokePoly();
    have = has_segment = false;
  };
  auto add = [&](Point p) {
    if (cur.pts.empty() || cur.pts.back() != p) cur.pts.push_back(p);
  };
  for (const PathElement& e : Flatten(path, flatness).Elements()) {
    switch (e.kind) {
      case SegKind::kMove:
        finish();
        have = true;
        add(inv.Apply(e.pts[0]));
        break;
      case SegKind::kLine:
        add(inv.Apply(e.pts[0]));
        has_segment = true;
        break;
      case SegKind::kClose:
        if (cur.pts.size() > 1 && cur.pts.back() == cur.pts.front()) cur.pts.pop_back();
        cur.closed = cur.pts.size() > 1;
        has_segment = true;
        finish();
        break;
      case SegKind::kCurve: break;  // flattened away
    }
  }
  finish();
  for (const StrokePoly& p : *out)
    for (const Point& q : p.pts)
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
  return true;
}

// A pattern whose elements are tiny against the path would cut it into
// billions of pieces; past this many the stroke is a limitcheck.
constexpr long kStrokeMaxDashes = 1000000;

// Cuts each polyline into the "on" pieces of the dash pattern; every
// subpath starts the pattern afresh at the offset.  False when the pieces
// would be too many.
bool stroke_dash(const std::vector<StrokePoly>& polys, const std::vector<double>& dash, double offset,
                 std::vector<StrokePoly>* result) {
  long budget = kStrokeMaxDashes;
  double period = 0;
  for (double d : dash) period += d;
  if (dash.size() % 2) period *= 2;
  std::vector<StrokePoly> out;
  for (const StrokePoly& poly : polys) {
    size_t idx = 0;
    bool on = true;
    double left = dash[0];
    double off = std::fmod(offset, period);
    if (off < 0) off += period;
    while (off > 0) {
      if (off >= left) {
        off -= left;
        idx = (idx + 1) % dash.size();
        on = !on;
        left = dash[idx];
      } else {
        left -= off;
        off = 0;
      }
    }
    std::vector<Point> pts = poly.pts;
    if (poly.closed) pts.push_back(pts.front());
    StrokePoly piece;
    if (pts.size() == 1) {
      if (on) out.push_back(poly);
      continue;
    }
    if (on) piece.pts.push_back(pts[0]);
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      const Point a = pts[k], b = pts[k + 1];
      const double seg = stroke_len(stroke_sub(b, a));
      const Point dir = stroke_unit(stroke_sub(b, a));
      double pos = 0;
      while (seg - pos > left) {
        if (--budget < 0) return false;
        pos += left;
        const Point p = stroke_add(a, stroke_mul(dir, pos));
        if (on) {
          piece.pts.push_back(p);
          piece.dir = dir;
          out.push_back(piece);
          piece = StrokePoly();
        } else {
          piece.pts.assign({p});
          piece.dir = dir;
        }
        on = !on;
        idx = (idx + 1) % dash.size();
        left = dash[idx];
      }
      left -= seg - pos;
      if (on) {
        piece.pts.push_back(b);
        piece.dir = dir;
      }
    }
    if (on && !piece.pts.empty()) out.push_back(piece);
  }
  *result = std::move(out);
  return true;
}

class StrokeBuilder {
 public:
  StrokeBuilder(const Matrix& ctm, const StrokeParams& p, Path* out) : ctm_(ctm), p_(p), hw_(p.width / 2), out_(out) {}

  void Poly(const StrokePoly& poly) {
    const std::vector<Point>& v = poly.pts;
    if (v.size() == 1 || (v.size() == 2 && v[0] == v[1])) {
      Dot(v[0], poly.dir);
      return;
    }
    const size_t n = v.size();
    const size_t segs = poly.closed ? n : n - 1;
    for (size_t k = 0; k < segs; ++k) Segment(v[k], v[(k + 1) % n]);
    if (poly.closed) {
      for (size_t k = 0; k < n; ++k) Join(v[(k + n - 1) % n], v[k], v[(k + 1) % n]);
    } else {
      for (size_t k = 1; k + 1 < n; ++k) Join(v[k - 1], v[k], v[k + 1]);
      Cap(v[0], stroke_unit(stroke_sub(v[0], v[1])));
      Cap(v[n - 1], stroke_unit(stroke_sub(v[n - 1], v[n - 2])));
    }
  }

 private:
  void Polygon(std::vector<Point> pts) {
    double area = 0;
    for (size_t k = 0; k < pts.size(); ++k) area += stroke_cross(pts[k], pts[(k + 1) % pts.size()]);
    if (area == 0) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    out_->MoveTo(ctm_.Apply(pts[0]));
    for (size_t k = 1; k < pts.size(); ++k) out_->LineTo(ctm_.Apply(pts[k]));
    out_->ClosePath();
  }

  void Circle(Point c) {
    out_->MoveTo(ctm_.Apply({c.x + hw_, c.y}));
    Arc(*out_, ctm_, c.x, c.y, hw_, 0, 360);
    out_->ClosePath();
  }

  void Segment(Point a, Point b) {
    const Point n = stroke_mul(stroke_left(stroke_unit(stroke_sub(b, a))), hw_);
    Polygon({stroke_add(a, n), stroke_sub(a, n), stroke_sub(b, n), stroke_add(b, n)});
  }

  // The cap at end point e, whose outward direction is d.
  void Cap(Point e, Point d) {
    if (p_.cap == LineCap::kRound) {
      Circle(e);
    } else if (p_.cap == LineCap::kSquare) {
      const Point n = stroke_mul(stroke_left(d), hw_), f = stroke_add(e, stroke_mul(d, hw_));
      Polygon({stroke_add(e, n), stroke_sub(e, n), stroke_sub(f, n), stroke_add(f, n)});
    }
  }

  // A subpath of no length: a dot for round caps, a square along the
  // segment's direction for square caps, nothing for butt caps.
  void Dot(Point c, Point d) {
    if (p_.cap == LineCap::kRound) {
      Circle(c);
    } else if (p_.cap == LineCap::kSquare) {
      const Point n = stroke_mul(stroke_left(d), hw_), f = stroke_mul(d, hw_);
      Polygon({stroke_add(stroke_sub(c, f), n), stroke_sub(stroke_sub(c, f), n), stroke_sub(stroke_add(c, f), n),
               stroke_add(stroke_add(c, f), n)});
    }
  }

  void Join(Point a, Point v, Point b) {
    const Point d1 = stroke_unit(stroke_sub(v, a)), d2 = stroke_unit(stroke_sub(b, v));
    const double cross = stroke_cross(d1, d2), dot = stroke_dot(d1, d2);
    if (std::fabs(cross) < 1e-12 && dot > 0) return;  // straight on
    if (p_.join == LineJoin::kRound) {
      Circle(v);
      return;
    }
    // The outer side is the right one for a left turn.
    const double side = cross > 0 ? -1 : 1;
    const Point o1 = stroke_add(v, stroke_mul(stroke_left(d1), side * hw_));
    const Point o2 = stroke_add(v, stroke_mul(stroke_left(d2), side * hw_));
    if (p_.join == LineJoin::kMiter) {
      // 1 / cos(phi / 2) for a turn by phi, with cos(phi / 2) from the
      // half-angle formula.
      const double cos_half = std::sqrt(std::max(0.0, (1 + dot) / 2));
      if (cos_half > 0 && 1 / cos_half <= p_.miter_limit) {
        const Point bis = stroke_unit(stroke_add(stroke_sub(o1, v), stroke_sub(o2, v)));
        const Point tip = stroke_add(v, stroke_mul(bis, hw_ / cos_half));
        Polygon({v, o1, tip, o2});
        return;
      }
    }
    Polygon({v, o1, o2});
  }

  const Matrix& ctm_;
  const StrokeParams& p_;
  double hw_;
  Path* out_;
};

Result stroke_prepare(const Path& path, const Matrix& ctm, const StrokeParams& params,
                      std::vector<StrokePoly>* polys) {
  auto inv = ctm.Inverse();
  if (!inv) return Result::kUndefinedResult;
  if (!stroke_polys(path, *inv, params.flatness, polys)) return Result::kOk;  // not finite: nothing
  if (!params.dash.empty() && CheckDash(params.dash) == Result::kOk) {
    std::vector<StrokePoly> dashed;
    if (!stroke_dash(*polys, params.dash, params.dash_offset, &dashed)) return Result::kLimitCheck;
    *polys = std::move(dashed);
  }
  return Result::kOk;
}

}  // namespace

Result CheckDash(const std::vector<double>& dash) {
  bool any = false;
  for (double d : dash) {
    if (!std::isfinite(d) || d < 0) return Result::kRangeCheck;
    if (d > 0) any = true;
  }
  if (!dash.empty() && !any) return Result::kRangeCheck;
  return Result::kOk;
}

Result StrokeOutline(const Path& path, const Matrix& ctm, const StrokeParams& params, Path* out) {
  std::vector<StrokePoly> polys;
  if (Result s = stroke_prepare(path, ctm, params, &polys); s != Result::kOk) return s;
  Path outline;
  const double w = std::fabs(params.width);
  if (w > 0 && std::isfinite(w)) {
    StrokeParams p = params;
    p.width = w;
    StrokeBuilder b(ctm, p, &outline);
    for (const StrokePoly& poly : polys) b.Poly(poly);
  }
  *out = std::move(outline);
  return Result::kOk;
}

Result ScanStroke(const Path& path, const Matrix& ctm, const StrokeParams& params, const IRect& limit,
                  SpanSet* out) {
  if (params.width != 0) {
    Path outline;
    if (Result s = StrokeOutline(path, ctm, params, &outline); s != Result::kOk) return s;
    // The outline is a union of convex pieces, and the pixels a union
    // paints are those its pieces paint: each piece is scanned alone, as a
    // convex polygon, so overlapping neighbours cost no edge crossings.
    std::vector<Span> pieces;
    std::vector<Point> piece;
    for (const PathElement& e : Flatten(outline, params.flatness).Elements()) {
      switch (e.kind) {
        case SegKind::kMove:
          ScanConvex(piece, limit, &pieces);
          piece.assign({e.pts[0]});
          break;
        case SegKind::kLine: piece.push_back(e.pts[0]); break;
        case SegKind::kClose:
        case SegKind::kCurve: break;  // every piece is closed; curves are flattened away
      }
    }
    ScanConvex(piece, limit, &pieces);
    *out = SpanSet::FromPieces(std::move(pieces));
    return Result::kOk;
  }
  // Zero width: one pixel wide lines along the dashed path.
  std::vector<StrokePoly> polys;
  if (Result s = stroke_prepare(path, ctm, params, &polys); s != Result::kOk) return s;
  Path lines;
  for (const StrokePoly& poly : polys) {
    lines.MoveTo(ctm.Apply(poly.pts[0]));
    for (size_t k = 1; k < poly.pts.size(); ++k) lines.LineTo(ctm.Apply(poly.pts[k]));
    if (poly.pts.size() == 1) lines.LineTo(ctm.Apply(poly.pts[0]));
    if (poly.closed) lines.ClosePath();
  }
  *out = ScanHairline(lines, params.flatness, limit);
  return Result::kOk;
}

Result ScanStrokeCoverage(const Path& path, const Matrix& ctm, const StrokeParams& params, const IRect& limit,
                          CoverageMask* out) {
  if (params.width == 0) {
    SpanSet s;
    if (Result r = ScanStroke(path, ctm, params, limit, &s); r != Result::kOk) return r;
    *out = CoverageMask::FromSpans(s);
    return Result::kOk;
  }
  Path outline;
  if (Result s = StrokeOutline(path, ctm, params, &outline); s != Result::kOk) return s;
  // The pieces overlap at every join: the coverage is that of their union.
  *out = ScanUnionCoverage(outline, FillRule::kNonZero, params.flatness, limit);
  return Result::kOk;
}

Path StrokeAdjust(const Path& path, const Matrix& ctm, StrokeParams* params) {
  const double scale = std::sqrt(std::fabs(ctm.Determinant()));
  const double w = std::fabs(params->width) * scale;
  if (!(scale > 0) || !std::isfinite(w) || params->width == 0) return path;
  const double pixels = std::max(1.0, std::round(w));
  params->width = pixels / scale;
  const bool odd = std::fmod(pixels, 2.0) == 1.0;
  auto snap = [odd](double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return v;
    return odd ? std::floor(v) + 0.5 : std::round(v);
  };
  Path out;
  for (const PathElement& e : Flatten(path, params->flatness).Elements()) {
    const Point p{snap(e.pts[0].x), snap(e.pts[0].y)};
    switch (e.kind) {
      case SegKind::kMove: out.MoveTo(p); break;
      case SegKind::kLine: out.LineTo(p); break;
      case SegKind::kClose: out.ClosePath(); break;
      case SegKind::kCurve: break;  // flattened away
    }
  }
  return out;
}

}  // namespace vgx::gfx
