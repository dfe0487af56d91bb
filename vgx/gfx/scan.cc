// Scan conversion (see scan.hh).
//
// Each device row is the open band (j, j+1).  The band is cut at every edge
// end and edge crossing inside it, so that in each piece the edges that
// span it keep one left-to-right order; between two neighbouring edges the
// winding number is then constant, and where it says "inside" the region is
// a trapezoid whose open x-extent is (min of the left edge's x, max of the
// right edge's x).  A pixel column i is painted when (i, i+1) meets that
// extent: i in [floor(L), ceil(R)).  That is exact for polygons, which is
// what the hit tests rely on: they ask the same question of one pixel.
#include "gfx/scan.hh"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vgx::gfx {

namespace {

struct ScanEdge {
  double x0, y0, x1, y1;  // y0 < y1
  double slope;           // dx/dy
  int dir;                // +1 upwards in the path, -1 downwards
  double XAt(double y) const { return y <= y0 ? x0 : y >= y1 ? x1 : x0 + (y - y0) * slope; }
};

// Closed polygons of the flattened path, as edges; false when a coordinate
// is not finite (such a path paints nothing).
bool scan_edges(const Path& flat, std::vector<ScanEdge>* edges) {
  Point start, cur;
  bool open = false;
  auto add = [&](Point a, Point b) {
    if (a.y == b.y) return;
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

struct ScanPiece {
  const ScanEdge* e;
  double xa, xb;
};

// One piece (ya, yb) of a row band, over the edges that span it.
void scan_piece(double ya, double yb, std::vector<ScanPiece>& es, FillRule rule, ScanRow& row, int depth) {
  for (ScanPiece& p : es) {
    p.xa = p.e->XAt(ya);
    p.xb = p.e->XAt(yb);
  }
  std::sort(es.begin(), es.end(), [](const ScanPiece& a, const ScanPiece& b) {
    const double ma = a.xa + a.xb, mb = b.xa + b.xb;
    return ma != mb ? ma < mb : a.xa < b.xa;
  });
  // Two neighbours out of order at one end cross inside: cut there.
  if (depth < 64) {
    for (size_t k = 0; k + 1 < es.size(); ++k) {
      const ScanPiece& p = es[k];
      const ScanPiece& q = es[k + 1];
      if (p.xa > q.xa || p.xb > q.xb) {
        const double da = p.xa - q.xa, db = p.xb - q.xb;  // opposite signs
        const double t = da / (da - db);
        const double yc = ya + (yb - ya) * t;
        if (yc > ya && yc < yb) {
          std::vector<ScanPiece> lower = es;
          scan_piece(ya, yc, lower, rule, row, depth + 1);
          scan_piece(yc, yb, es, rule, row, depth + 1);
          return;
        }
      }
    }
  }
  int winding = 0;
  for (size_t k = 0; k + 1 < es.size(); ++k) {
    winding += es[k].e->dir;
    const bool inside = rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
    if (!inside) continue;
    const ScanPiece& p = es[k];
    const ScanPiece& q = es[k + 1];
    if (p.xa == q.xa && p.xb == q.xb) continue;  // coincident edges enclose nothing
    row.Add(std::min(p.xa, p.xb), std::max(q.xa, q.xb));
  }
}

}  // namespace

SpanSet ScanFill(const Path& path, FillRule rule, double flatness, const IRect& limit) {
  if (limit.Empty()) return {};
  std::vector<ScanEdge> edges;
  if (!scan_edges(Flatten(path, flatness), &edges) || edges.empty()) return {};
  std::sort(edges.begin(), edges.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  double ymin = edges.front().y0, ymax = ymin;
  for (const ScanEdge& e : edges) ymax = std::max(ymax, e.y1);
  const int32_t r0 = static_cast<int32_t>(std::max(std::floor(ymin), static_cast<double>(limit.y0)));
  const int32_t r1 = static_cast<int32_t>(std::min(std::ceil(ymax), static_cast<double>(limit.y1)));

  std::vector<Span> out;
  ScanRow row{&out, 0, &limit, {}};
  std::vector<const ScanEdge*> active;
  std::vector<double> cuts;
  std::vector<ScanPiece> pieces;
  size_t next = 0;
  for (int32_t j = r0; j < r1; ++j) {
    const double top = j + 1.0, bottom = j;
    while (next < edges.size() && edges[next].y0 < top) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const ScanEdge* e) { return e->y1 <= bottom; });
    if (active.empty()) continue;
    row.y = j;
    cuts.assign({bottom, top});
    for (const ScanEdge* e : active) {
      if (e->y0 > bottom) cuts.push_back(e->y0);
      if (e->y1 < top) cuts.push_back(e->y1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      const double ya = cuts[c], yb = cuts[c + 1];
      pieces.clear();
      for (const ScanEdge* e : active)
        if (e->y0 <= ya && e->y1 >= yb) pieces.push_back({e, 0, 0});
      if (pieces.size() >= 2) scan_piece(ya, yb, pieces, rule, row, 0);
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
