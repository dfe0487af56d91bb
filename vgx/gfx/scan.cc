// Scan conversion (see scan.hh).
//
// A pixel's open square meets the interior of a polygon exactly when an
// edge passes through the square (one side of every edge is inside, once
// edges that retrace each other are cancelled) or, when none does, when its
// centre is inside: with no edge in the square the winding number is the
// same all over it.  Each device row (j, j+1) therefore takes the columns
// its active edges pass through plus the columns whose centres lie inside
// on the line y = j + 0.5.  That is exact for polygons, which is what the
// hit tests rely on: they ask the same question of one pixel.
#include "gfx/scan.hh"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace vgx::gfx {

namespace {

struct ScanEdge {
  double x0, y0, x1, y1;  // y0 < y1
  double slope;           // dx/dy
  int dir;                // +1 upwards in the path, -1 downwards
  double XAt(double y) const { return y <= y0 ? x0 : y >= y1 ? x1 : x0 + (y - y0) * slope; }
};

// Closed polygons of the flattened path, as edges; horizontal ones (which
// change no winding but mark the pixels they pass through) go to `flat_edges`
// with x0 < x1 and y0 == y1.  False when a coordinate is not finite (such a
// path paints nothing).
bool scan_edges(const Path& flat, std::vector<ScanEdge>* edges, std::vector<ScanEdge>* flat_edges) {
  Point start, cur;
  bool open = false;
  auto add = [&](Point a, Point b) {
    if (a.y == b.y) {
      if (a.x < b.x) flat_edges->push_back({a.x, a.y, b.x, b.y, 0, +1});
      else if (b.x < a.x) flat_edges->push_back({b.x, b.y, a.x, a.y, 0, -1});
      return;
    }
    if (a.y < b.y) edges->push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y), +1});
    else edges->push_back({b.x, b.y, a.x, a.y, (a.x - b.x) / (a.y - b.y), -1});
  };
  for (const PathElement& e : flat.Elements()) {
    for (int i = 0; i < (e.kind == SegKind::kLine || e.kind == SegKind::kMove ? 1 : 0); ++i)
      if (!std::isfinite(e.pts[0].x) || !std::isfinite(e.pts[0].y)) return false;
    switch (e.kind) {
      case SegKind::kMove:
        if (open) add(cur, start);
        start = cur = e.pts[0];
        open = true;
        break;
      case SegKind::kLine:
        add(cur, e.pts[0]);
        cur = e.pts[0];
        break;
      case SegKind::kClose:
        if (open) add(cur, start);
        cur = start;
        open = false;
        break;
      case SegKind::kCurve: break;  // flattened away
    }
  }
  if (open) add(cur, start);
  return true;
}

struct ScanRow {
  std::vector<Span>* out;
  int32_t y;
  const IRect* limit;
  std::vector<Span> pieces;

  void Add(double l, double r) {
    const double lo = std::max(std::floor(l), static_cast<double>(limit->x0));
    const double hi = std::min(std::ceil(r), static_cast<double>(limit->x1));
    if (lo < hi) pieces.push_back({y, static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
  }
  // Columns whose centre i + 0.5 lies in [l, r).
  void AddCentres(double l, double r) {
    const double lo = std::max(std::ceil(l - 0.5), static_cast<double>(limit->x0));
    const double hi = std::min(std::ceil(r - 0.5), static_cast<double>(limit->x1));
    if (lo < hi) pieces.push_back({y, static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
  }
  void Flush() {
    std::sort(pieces.begin(), pieces.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    const size_t first = out->size();
    for (const Span& p : pieces) {
      if (out->size() > first && p.x0 <= out->back().x1) out->back().x1 = std::max(out->back().x1, p.x1);
      else out->push_back(p);
    }
    pieces.clear();
  }
};

// Drops the parts of edges that run over the same points in opposite
// directions: they bound nothing (a path that goes out and back along one
// line has no area), and left in they would mark the pixels they cross.
// Edges on one line are cut at each other's ends first, with every point
// worked out from the line's own equation so that equal pieces compare
// equal; `flat` edges are horizontal and ordered in x.
void scan_cancel(std::vector<ScanEdge>* edges, bool flat) {
  struct Keyed {
    double slope, intercept;  // x = intercept + y * slope; for flat edges y = intercept
    ScanEdge e;
  };
  std::vector<Keyed> ks;
  ks.reserve(edges->size());
  for (const ScanEdge& e : *edges) ks.push_back({flat ? 0 : e.slope, flat ? e.y0 : e.x0 - e.y0 * e.slope, e});
  std::sort(ks.begin(), ks.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.slope, a.intercept) < std::tie(b.slope, b.intercept);
  });
  std::vector<ScanEdge> pieces;
  std::vector<double> cuts;
  for (size_t i = 0; i < ks.size();) {
    size_t k = i;
    while (k < ks.size() && ks[k].slope == ks[i].slope && ks[k].intercept == ks[i].intercept) ++k;
    if (k - i == 1) {
      pieces.push_back(ks[i].e);
    } else {
      cuts.clear();
      for (size_t m = i; m < k; ++m) {
        cuts.push_back(flat ? ks[m].e.x0 : ks[m].e.y0);
        cuts.push_back(flat ? ks[m].e.x1 : ks[m].e.y1);
      }
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      const double slope = ks[i].slope, icpt = ks[i].intercept;
      for (size_t m = i; m < k; ++m) {
        const ScanEdge& e = ks[m].e;
        const double lo = flat ? e.x0 : e.y0, hi = flat ? e.x1 : e.y1;
        auto c = std::lower_bound(cuts.begin(), cuts.end(), lo);
        for (; c + 1 != cuts.end() && *c < hi; ++c) {
          const double u = *c, v = *(c + 1);
          if (flat) pieces.push_back({u, icpt, v, icpt, 0, e.dir});
          else pieces.push_back({icpt + u * slope, u, icpt + v * slope, v, slope, e.dir});
        }
      }
    }
    i = k;
  }
  auto key = [](const ScanEdge& e) { return std::tie(e.y0, e.x0, e.y1, e.x1); };
  std::sort(pieces.begin(), pieces.end(), [&](const ScanEdge& a, const ScanEdge& b) { return key(a) < key(b); });
  edges->clear();
  for (size_t i = 0; i < pieces.size();) {
    size_t k = i;
    int dir = 0;
    while (k < pieces.size() && key(pieces[k]) == key(pieces[i])) dir += pieces[k++].dir;
    if (dir != 0) {
      edges->push_back(pieces[i]);
      edges->back().dir = dir;
    }
    i = k;
  }
}

}  // namespace

SpanSet ScanFill(const Path& path, FillRule rule, double flatness, const IRect& limit) {
  if (limit.Empty()) return {};
  std::vector<ScanEdge> edges, flats;
  if (!scan_edges(Flatten(path, flatness), &edges, &flats) || edges.empty()) return {};
  scan_cancel(&edges, false);
  scan_cancel(&flats, true);
  if (edges.empty()) return {};
  std::sort(edges.begin(), edges.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  std::sort(flats.begin(), flats.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  size_t next_flat = 0;
  double ymin = edges.front().y0, ymax = ymin;
  for (const ScanEdge& e : edges) ymax = std::max(ymax, e.y1);
  const int32_t r0 = static_cast<int32_t>(std::clamp(std::floor(ymin), static_cast<double>(limit.y0), static_cast<double>(limit.y1)));
  const int32_t r1 = static_cast<int32_t>(std::clamp(std::ceil(ymax), static_cast<double>(limit.y0), static_cast<double>(limit.y1)));

  std::vector<Span> out;
  ScanRow row{&out, 0, &limit, {}};
  std::vector<const ScanEdge*> active;
  struct Crossing { double x; int dir; };
  std::vector<Crossing> xs;
  size_t next = 0;
  for (int32_t j = r0; j < r1; ++j) {
    const double top = j + 1.0, bottom = j, centre = j + 0.5;
    while (next < edges.size() && edges[next].y0 < top) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const ScanEdge* e) { return e->y1 <= bottom; });
    if (active.empty()) continue;
    row.y = j;
    // A horizontal edge inside the band passes through the squares above
    // and below it; one on the band's boundary through none.
    while (next_flat < flats.size() && flats[next_flat].y0 <= bottom) ++next_flat;
    for (size_t f = next_flat; f < flats.size() && flats[f].y0 < top; ++f) row.Add(flats[f].x0, flats[f].x1);
    xs.clear();
    for (const ScanEdge* e : active) {
      // Every pixel of the row whose open square the edge passes through
      // is painted: one side of the edge is inside, however the winding
      // runs.  An edge along a column boundary passes through none.
      const double xa = e->XAt(std::max(e->y0, bottom)), xb = e->XAt(std::min(e->y1, top));
      const double lo = std::min(xa, xb), hi = std::max(xa, xb);
      if (lo < hi) row.Add(lo, hi);
      else if (std::floor(lo) != lo) row.Add(lo, std::floor(lo) + 1);
      if (e->y0 <= centre && centre < e->y1) xs.push_back({e->XAt(centre), e->dir});
    }
    // The pixels no edge passes through have one winding number over their
    // square: the one at their centre.
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      winding += xs[k].dir;
      const bool inside = rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
      if (inside && xs[k + 1].x > xs[k].x) row.AddCentres(xs[k].x, xs[k + 1].x);
    }
    row.Flush();
  }
  return SpanSet::FromSorted(std::move(out));
}

namespace {

// Liang-Barsky: clips the segment to the box; false when nothing is left.
bool scan_clip_segment(Point& a, Point& b, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const Point a0 = a;
  a = {a0.x + dx * t0, a0.y + dy * t0};
  b = {a0.x + dx * t1, a0.y + dy * t1};
  return true;
}

// Every half-open pixel square a point of the segment falls in: the cells
// of the pieces between successive grid crossings, and of the crossings
// themselves (a line through a pixel corner takes the pixel above right
// of it).
void scan_segment_cells(Point a, Point b, const IRect& limit, std::vector<Span>* out) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  if (!scan_clip_segment(a, b, limit.x0 - 1.0, limit.y0 - 1.0, limit.x1 + 1.0, limit.y1 + 1.0)) return;
  std::vector<double> ts{0.0, 1.0};
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dx != 0) {
    for (double x = std::floor(std::min(a.x, b.x)) + 1; x <= std::max(a.x, b.x); x += 1)
      ts.push_back((x - a.x) / dx);
  }
  if (dy != 0) {
    for (double y = std::floor(std::min(a.y, b.y)) + 1; y <= std::max(a.y, b.y); y += 1)
      ts.push_back((y - a.y) / dy);
  }
  std::sort(ts.begin(), ts.end());
  auto cell = [&](double t) {
    const double x = std::floor(a.x + dx * t), y = std::floor(a.y + dy * t);
    if (x >= limit.x0 && x < limit.x1 && y >= limit.y0 && y < limit.y1)
      out->push_back({static_cast<int32_t>(y), static_cast<int32_t>(x), static_cast<int32_t>(x) + 1});
  };
  for (size_t i = 0; i < ts.size(); ++i) {
    cell(ts[i]);
    if (i + 1 < ts.size() && ts[i + 1] > ts[i]) cell((ts[i] + ts[i + 1]) / 2);
  }
}

}  // namespace

SpanSet ScanHairline(const Path& path, double flatness, const IRect& limit) {
  if (limit.Empty()) return {};
  std::vector<Span> cells;
  Point start, cur;
  bool open = false;
  for (const PathElement& e : Flatten(path, flatness).Elements()) {
    switch (e.kind) {
      case SegKind::kMove: start = cur = e.pts[0]; open = true; break;
      case SegKind::kLine: scan_segment_cells(cur, e.pts[0], limit, &cells); cur = e.pts[0]; break;
      case SegKind::kClose:
        if (open) scan_segment_cells(cur, start, limit, &cells);
        cur = start;
        break;
      case SegKind::kCurve: break;
    }
  }
  return SpanSet::FromPieces(std::move(cells));
}

Path RegionPath(const SpanSet& region) {
  Path p;
  for (const IRect& r : Rectangles(region)) {
    p.MoveTo({static_cast<double>(r.x0), static_cast<double>(r.y0)});
    p.LineTo({static_cast<double>(r.x1), static_cast<double>(r.y0)});
    p.LineTo({static_cast<double>(r.x1), static_cast<double>(r.y1)});
    p.LineTo({static_cast<double>(r.x0), static_cast<double>(r.y1)});
    p.ClosePath();
  }
  return p;
}

}  // namespace vgx::gfx
