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
#include <cstring>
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
  auto add = [&](Point a, Point b) {
    if (a.y == b.y) {
      if (a.x < b.x) flat_edges->push_back({a.x, a.y, b.x, b.y, 0, +1});
      else if (b.x < a.x) flat_edges->push_back({b.x, b.y, a.x, a.y, 0, -1});
      return;
    }
    if (a.y < b.y) edges->push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y), +1});
    else edges->push_back({b.x, b.y, a.x, a.y, (a.x - b.x) / (a.y - b.y), -1});
  };
  const std::vector<Point>& pts = flat.points();
  edges->reserve(pts.size());
  ForEachPolygonEdge(flat, add, [] {});
  for (const Point& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// Insertion sort for lists that are in order but for a few neighbours (the
// active edges from one row to the next, the pieces they mark); a list far
// from sorted goes to std::sort after a bounded number of moves.
template <typename T, typename Less>
void scan_nearly_sort(T* v, size_t n, Less less) {
  size_t budget = 8 * n + 16;
  for (size_t i = 1; i < n; ++i) {
    if (!less(v[i], v[i - 1])) continue;  // in order: nothing to move
    const T x = v[i];
    size_t k = i;
    while (k > 0 && less(x, v[k - 1])) {
      v[k] = v[k - 1];
      --k;
      if (--budget == 0) {
        v[k] = x;
        std::sort(v, v + n, less);
        return;
      }
    }
    v[k] = x;
  }
}

// Floor and ceiling of a value already clamped to the limits (so within
// 2^30 of zero) by the integer conversion, which costs less than the
// library's rounding on the baseline instruction set.  Clamping to integer
// limits first and rounding after gives what rounding first and clamping
// after would.
inline int32_t scan_floor_in(double v) {
  const auto t = static_cast<int32_t>(v);
  return t - (static_cast<double>(t) > v ? 1 : 0);
}
inline int32_t scan_ceil_in(double v) {
  const auto t = static_cast<int32_t>(v);
  return t + (static_cast<double>(t) < v ? 1 : 0);
}

// A path that is one rectangle with its sides along the axes (rectfill, a
// page background, a clip box) paints the columns and rows whose open
// squares meet it, [floor(x0), ceil(x1)) by [floor(y0), ceil(y1)), with no
// walk over its edges.  False when the path is anything else.
bool scan_axis_rect(const Path& path, const IRect& limit, SpanSet* out) {
  const std::vector<SegKind>& k = path.kinds();
  const std::vector<Point>& p = path.points();
  size_t n = k.size();
  if (n > 0 && k[n - 1] == SegKind::kClose) --n;
  if ((n != 4 && n != 5) || k[0] != SegKind::kMove) return false;
  for (size_t i = 1; i < n; ++i)
    if (k[i] != SegKind::kLine) return false;
  if (p.size() != n || (n == 5 && !(p[4] == p[0]))) return false;
  for (size_t i = 0; i < 4; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  const bool across_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool up_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!across_first && !up_first) return false;
  const double x0 = std::min(p[0].x, p[2].x), x1 = std::max(p[0].x, p[2].x);
  const double y0 = std::min(p[0].y, p[2].y), y1 = std::max(p[0].y, p[2].y);
  if (x0 == x1 || y0 == y1) {
    *out = {};
    return true;
  }
  const double lx0 = limit.x0, lx1 = limit.x1, ly0 = limit.y0, ly1 = limit.y1;
  *out = SpanSet::Rect({scan_floor_in(std::clamp(x0, lx0, lx1)), scan_floor_in(std::clamp(y0, ly0, ly1)),
                        scan_ceil_in(std::clamp(x1, lx0, lx1)), scan_ceil_in(std::clamp(y1, ly0, ly1))});
  return true;
}

// The columns one row paints, as pieces [x0, x1) gathered in about their
// order (the columns each edge passes through, and the runs of inside
// centres between crossings, as the walk along the row meets them) and
// then sorted and merged into the row's spans.
class ScanRow {
 public:
  explicit ScanRow(const IRect& limit) : x0_(limit.x0), x1_(limit.x1) {}
  // Columns [floor(l), ceil(r)), within the limit.
  [[gnu::always_inline]] void Add(double l, double r) {
    if (std::isnan(l) || std::isnan(r)) return;
    Push(scan_floor_in(std::clamp(l, x0_, x1_)), scan_ceil_in(std::clamp(r, x0_, x1_)));
  }
  // Columns whose centre i + 0.5 lies in [l, r).
  [[gnu::always_inline]] void AddCentres(double l, double r) {
    if (std::isnan(l) || std::isnan(r)) return;
    Push(scan_ceil_in(std::clamp(l - 0.5, x0_, x1_)), scan_ceil_in(std::clamp(r - 0.5, x0_, x1_)));
  }
  // Room for n more pieces (Add and AddCentres write without checking).
  void Reserve(size_t n) {
    if (pieces_.size() < used_ + n) pieces_.resize(used_ + n + 16);
  }
  // The row's spans, in order and merged, appended to `out`.
  void Flush(int32_t y, std::vector<Span>* out) {
    scan_nearly_sort(pieces_.data(), used_, [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
    const size_t first = out->size();
    for (size_t k = 0; k < used_; ++k) {
      const Piece& p = pieces_[k];
      if (out->size() > first && p.x0 <= out->back().x1) {
        if (p.x1 > out->back().x1) out->back().x1 = p.x1;
      } else {
        out->push_back({y, p.x0, p.x1});
      }
    }
    used_ = 0;
  }

 private:
  struct Piece {
    int32_t x0, x1;
  };
  // Kept only when it has columns; the slot is written either way.
  [[gnu::always_inline]] void Push(int32_t lo, int32_t hi) {
    pieces_[used_] = {lo, hi};
    used_ += lo < hi ? 1 : 0;
  }
  double x0_, x1_;
  std::vector<Piece> pieces_;
  size_t used_ = 0;  // pieces_ in use; the rest is room
};

// Drops the parts of edges that run over the same points in opposite
// directions: they bound nothing (a path that goes out and back along one
// line has no area), and left in they would mark the pixels they cross.
// Edges on one line are cut at each other's ends first, with every point
// worked out from the line's own equation so that equal pieces compare
// equal; `flat` edges are horizontal and ordered in x.
void scan_cancel(std::vector<ScanEdge>* edges, bool flat) {
  // Sorted by their lines as small keys, which move faster than the edges.
  struct Keyed {
    double slope, intercept;  // x = intercept + y * slope; for flat edges y = intercept
    size_t at;                // index in `src`
  };
  const std::vector<ScanEdge> src = std::move(*edges);
  const auto key_of = [flat](const ScanEdge& e) {
    // Adding 0 makes -0 and 0, which compare equal, one key.
    return std::pair{(flat ? 0 : e.slope) + 0.0, (flat ? e.y0 : e.x0 - e.y0 * e.slope) + 0.0};
  };
  // Nearly every edge is alone on its line: those whose line hashes into a
  // bucket of their own need no sorting at all, and only the few others
  // are sorted by line to find the ones that share one.
  size_t buckets = 16;
  while (buckets < 2 * src.size()) buckets *= 2;
  std::vector<uint32_t> count(buckets, 0), bucket(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    const auto [slope, icpt] = key_of(src[i]);
    uint64_t a, b;
    std::memcpy(&a, &slope, 8);
    std::memcpy(&b, &icpt, 8);
    uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b + 0x632BE59BD9B4E019u + (a << 6) + (a >> 2));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 32;
    bucket[i] = static_cast<uint32_t>(h & (buckets - 1));
    if (count[bucket[i]] < 2) ++count[bucket[i]];
  }
  std::vector<ScanEdge> singles, pieces;
  singles.reserve(src.size());
  std::vector<Keyed> ks;
  for (size_t i = 0; i < src.size(); ++i) {
    if (count[bucket[i]] == 1) {
      singles.push_back(src[i]);
      continue;
    }
    const auto [slope, icpt] = key_of(src[i]);
    ks.push_back({slope, icpt, i});
  }
  std::sort(ks.begin(), ks.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.slope, a.intercept) < std::tie(b.slope, b.intercept);
  });
  std::vector<double> cuts;
  for (size_t i = 0; i < ks.size();) {
    size_t k = i;
    while (k < ks.size() && ks[k].slope == ks[i].slope && ks[k].intercept == ks[i].intercept) ++k;
    if (k - i == 1) {
      singles.push_back(src[ks[i].at]);  // nothing else on its line: nothing to cancel
    } else {
      cuts.clear();
      for (size_t m = i; m < k; ++m) {
        const ScanEdge& e = src[ks[m].at];
        cuts.push_back(flat ? e.x0 : e.y0);
        cuts.push_back(flat ? e.x1 : e.y1);
      }
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      const double slope = ks[i].slope, icpt = ks[i].intercept;
      for (size_t m = i; m < k; ++m) {
        const ScanEdge& e = src[ks[m].at];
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
  *edges = std::move(singles);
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
  if (SpanSet r; scan_axis_rect(path, limit, &r)) return r;
  std::vector<ScanEdge> edges, flats;
  Path flattened;
  if (path.HasCurves()) flattened = Flatten(path, flatness);
  if (!scan_edges(path.HasCurves() ? flattened : path, &edges, &flats) || edges.empty()) return {};
  scan_cancel(&edges, false);
  scan_cancel(&flats, true);
  if (edges.empty()) return {};
  std::sort(flats.begin(), flats.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  size_t next_flat = 0;
  double ymin = edges.front().y0, ymax = ymin;
  for (const ScanEdge& e : edges) {
    ymin = std::min(ymin, e.y0);
    ymax = std::max(ymax, e.y1);
  }
  const int32_t r0 = static_cast<int32_t>(std::clamp(std::floor(ymin), static_cast<double>(limit.y0), static_cast<double>(limit.y1)));
  const int32_t r1 = static_cast<int32_t>(std::clamp(std::ceil(ymax), static_cast<double>(limit.y0), static_cast<double>(limit.y1)));
  if (r0 >= r1) return {};
  // The edges dealt into the rows they start in (those below the limit
  // into its first row, those above it nowhere): the only order the walk
  // needs, since each row puts its active edges in order anyway.
  const auto rows = static_cast<size_t>(r1 - r0);
  std::vector<uint32_t> first(rows + 1, 0), order;
  const double first_row = r0, end_row = r1;
  const auto row_of = [&](const ScanEdge& e) {
    return static_cast<size_t>(scan_floor_in(std::clamp(e.y0, first_row, end_row)) - r0);
  };
  for (const ScanEdge& e : edges)
    if (e.y1 > r0) ++first[row_of(e)];
  for (size_t r = 1; r <= rows; ++r) first[r] += first[r - 1];
  order.resize(first[rows]);
  {
    std::vector<uint32_t> at(first.begin(), first.end() - 1);
    at.insert(at.begin(), 0);
    for (uint32_t i = 0; i < edges.size(); ++i)
      if (edges[i].y1 > r0 && row_of(edges[i]) < rows) order[at[row_of(edges[i])]++] = i;
  }

  std::vector<Span> out;
  // Most shapes have one or two spans a row.
  out.reserve(2 * rows + 8);
  ScanRow row(limit);
  // The active edges, each with its x at the current row's centre (the key
  // they are kept in order by) and at its bottom, which is the x the row
  // below worked out at its top: two evaluations a row.
  struct Active {
    const ScanEdge* e;
    double xc, xb;
  };
  std::vector<Active> active;
  for (int32_t j = r0; j < r1; ++j) {
    const double top = j + 1.0, bottom = j, centre = j + 0.5;
    const auto r = static_cast<size_t>(j - r0);
    for (uint32_t k = r == 0 ? 0 : first[r - 1]; k < first[r]; ++k) {
      const ScanEdge* e = &edges[order[k]];
      active.push_back({e, 0, e->XAt(std::max(e->y0, bottom))});
    }
    // The edges that end below the row go; the others get their centre x.
    size_t live = 0;
    for (const Active& a : active)
      if (a.e->y1 > bottom) active[live++] = {a.e, a.e->XAt(centre), a.xb};
    active.resize(live);
    if (active.empty()) continue;
    // A horizontal edge inside the band passes through the squares above
    // and below it; one on the band's boundary through none.
    while (next_flat < flats.size() && flats[next_flat].y0 <= bottom) ++next_flat;
    for (size_t f = next_flat; f < flats.size() && flats[f].y0 < top; ++f) {
      row.Reserve(1);
      row.Add(flats[f].x0, flats[f].x1);
    }
    // Each edge marks its columns once, and each crossing adds a run.
    row.Reserve(2 * active.size());
    // The active edges stay in the order of their x at the row's centre,
    // which changes little from row to row.
    scan_nearly_sort(active.data(), active.size(), [](const Active& a, const Active& b) { return a.xc < b.xc; });
    // One walk along the row: the columns each edge passes through, and
    // between one crossing of the centre line and the next, when the
    // winding there is inside, the pixels no edge passes through (their
    // square has one winding number: the one at their centre).
    int winding = 0;
    bool inside = false;
    double from = 0;  // the last crossing's x
    for (Active& a : active) {
      const ScanEdge* e = a.e;
      // Every pixel of the row whose open square the edge passes through
      // is painted: one side of the edge is inside, however the winding
      // runs.  An edge along a column boundary passes through none.
      const double xa = a.xb, xt = e->XAt(std::min(e->y1, top));
      a.xb = xt;
      const double lo = std::min(xa, xt), hi = std::max(xa, xt);
      if (lo < hi) row.Add(lo, hi);
      else if (std::floor(lo) != lo) row.Add(lo, std::floor(lo) + 1);
      if (e->y0 <= centre && centre < e->y1) {
        if (inside && a.xc > from) row.AddCentres(from, a.xc);
        winding += e->dir;
        inside = rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
        from = a.xc;
      }
    }
    row.Flush(j, &out);
  }
  return SpanSet::FromSorted(std::move(out));
}

void ScanConvex(const std::vector<Point>& poly, const IRect& limit, std::vector<Span>* out) {
  if (poly.size() < 3 || limit.Empty()) return;
  double ymin = INFINITY, ymax = -INFINITY;
  for (const Point& p : poly) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // A polygon of no area paints nothing (twice the signed area).
  double area = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    const Point& a = poly[k];
    const Point& b = poly[k + 1 == poly.size() ? 0 : k + 1];
    area += a.x * b.y - a.y * b.x;
  }
  if (area == 0) return;
  // Rows are clipped to the limits before they become integers: a polygon
  // wholly above or below them paints no row.
  const double ly0 = limit.y0, ly1 = limit.y1;
  const auto r0 = static_cast<int32_t>(std::clamp(std::floor(ymin), ly0, ly1));
  const auto r1 = static_cast<int32_t>(std::clamp(std::ceil(ymax), ly0, ly1));
  if (r0 >= r1) return;
  // The polygon's part in the band [j, j+1] has an interior (the polygon
  // is convex and reaches into the band), whose x extent is that of the
  // edges' parts in the band.  Each edge is worked out only in the rows it
  // reaches (about two edges a row), its extent in each kept per row.
  const auto rows = static_cast<size_t>(r1 - r0);
  double small[2 * 32];
  std::vector<double> large;
  double* ext = small;
  if (rows > 32) {
    large.resize(2 * rows);
    ext = large.data();
  }
  for (size_t r = 0; r < rows; ++r) {
    ext[2 * r] = INFINITY;
    ext[2 * r + 1] = -INFINITY;
  }
  const double first = r0, last = r1 - 1;
  for (size_t k = 0; k < poly.size(); ++k) {
    const Point& a = poly[k];
    const Point& b = poly[k + 1 == poly.size() ? 0 : k + 1];
    const double emin = std::min(a.y, b.y), emax = std::max(a.y, b.y);
    // The rows that may reach the edge, floor(emin) - 1 to floor(emax)
    // within the limits (one more below than it reaches when emin is a
    // whole number): each is then tested exactly.  Clamped to whole
    // numbers before the floor, which then costs an integer conversion.
    const int32_t ja = std::max(scan_floor_in(std::clamp(emin, first, last + 1)) - 1, r0);
    const int32_t jb = scan_floor_in(std::clamp(emax, first - 1, last));
    // From the lower end, exact at both ends, as the edges of ScanFill.
    const Point& p = a.y < b.y ? a : b;
    const Point& q = a.y < b.y ? b : a;
    const ScanEdge e{p.x, p.y, q.x, q.y, a.y == b.y ? 0 : (q.x - p.x) / (q.y - p.y), 1};
    for (int32_t j = ja; j <= jb; ++j) {
      const double bottom = j, top = j + 1.0;
      const double ya = std::max(emin, bottom), yb = std::min(emax, top);
      if (ya > yb) continue;
      double* x = ext + 2 * static_cast<size_t>(j - r0);
      if (a.y == b.y) {
        x[0] = std::min({x[0], a.x, b.x});
        x[1] = std::max({x[1], a.x, b.x});
        continue;
      }
      const double xa = e.XAt(ya), xb = e.XAt(yb);
      x[0] = std::min({x[0], xa, xb});
      x[1] = std::max({x[1], xa, xb});
    }
  }
  // floor(lo) to ceil(hi) within the limits (clamped to them first,
  // which gives the same columns when there are any).
  const double lx0 = limit.x0, lx1 = limit.x1;
  for (int32_t j = r0; j < r1; ++j) {
    const double* x = ext + 2 * static_cast<size_t>(j - r0);
    const int32_t x0 = scan_floor_in(std::clamp(x[0], lx0, lx1)), x1 = scan_ceil_in(std::clamp(x[1], lx0, lx1));
    if (x0 < x1) out->push_back({j, x0, x1});
  }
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

// The thinnest line: one pixel per column of an x-major segment (per row
// of a y-major one), the pixel (as the half-open square [i, i+1) x
// [j, j+1)) that holds the segment's point at the column's centre, or its
// nearer end where the segment stops inside the column.
void scan_segment_cells(Point a, Point b, const IRect& limit, std::vector<Span>* out) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  if (!scan_clip_segment(a, b, limit.x0 - 1.0, limit.y0 - 1.0, limit.x1 + 1.0, limit.y1 + 1.0)) return;
  const bool x_major = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
  // Walk along the major axis, as u; v is the other coordinate.
  double u0 = x_major ? a.x : a.y, v0 = x_major ? a.y : a.x;
  double u1 = x_major ? b.x : b.y, v1 = x_major ? b.y : b.x;
  if (u0 > u1) {
    std::swap(u0, u1);
    std::swap(v0, v1);
  }
  const double slope = u1 > u0 ? (v1 - v0) / (u1 - u0) : 0;
  for (double i = std::floor(u0); i <= std::floor(u1); i += 1) {
    const double uc = std::clamp(i + 0.5, u0, u1);
    const double j = std::floor(v0 + (uc - u0) * slope);
    const double x = x_major ? i : j, y = x_major ? j : i;
    if (x >= limit.x0 && x < limit.x1 && y >= limit.y0 && y < limit.y1)
      out->push_back({static_cast<int32_t>(y), static_cast<int32_t>(x), static_cast<int32_t>(x) + 1});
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
