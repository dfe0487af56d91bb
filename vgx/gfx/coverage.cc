// Coverage masks and area scan conversion (see coverage.hh).
#include "gfx/coverage.hh"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace vgx::gfx {

namespace {

struct CoverEdge {
  double x0, y0, x1, y1;  // y0 < y1
  double slope;           // dx/dy
  double dir;             // +1 upwards in the path, -1 downwards
  uint32_t sub;           // the subpath it belongs to
  double XAt(double y) const { return y <= y0 ? x0 : y >= y1 ? x1 : x0 + (y - y0) * slope; }
};

// The non-horizontal edges of the closed, flattened polygons (horizontal
// ones add no height, so no area).  False when a point is not finite.
bool coverage_edges(const Path& flat, std::vector<CoverEdge>* edges) {
  const std::vector<Point>& pts = flat.points();
  for (const Point& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  edges->reserve(pts.size());
  uint32_t sub = 0;
  auto add = [&](Point a, Point b) {
    if (a.y < b.y) edges->push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y), +1, sub});
    else if (b.y < a.y) edges->push_back({b.x, b.y, a.x, a.y, (a.x - b.x) / (a.y - b.y), -1, sub});
  };
  ForEachPolygonEdge(flat, add, [&] { ++sub; });
  return true;
}

// One row's cells: for each column from the limit's left edge, the height
// edges add to every pixel right of it (`cover`) and the area they add to
// the pixel itself (`area`), both signed by direction; the columns touched
// as bits, so that a row costs what its edges cost.
class CoverageRow {
 public:
  CoverageRow(int32_t x0, int32_t x1)
      : x0_(x0),
        x1_(x1),
        cover_(static_cast<size_t>(x1 - x0) + 1),
        area_(cover_.size()),
        touched_(cover_.size() / 64 + 1) {}

  // The part of an edge within the row, from (xa, ya) to (xb, yb), its
  // heights local to the row (0 to 1) and ya < yb.
  void Line(double xa, double ya, double xb, double yb, double dir) {
    const double lx0 = x0_, lx1 = x1_;
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    // y along the piece as a function of x, exact at both ends.
    const double ax = xa, ay = ya, bx = xb, by = yb, dx = xb - xa;
    const double dydx = dx > 0 ? (by - ay) / dx : 0;
    auto y_at = [=](double x) { return x <= ax ? ay : x >= bx ? by : ay + (x - ax) * dydx; };
    // Left of the limit the edge still covers every pixel of the limit to
    // its right: its height there goes in as a line along the left side.
    if (xa < lx0) {
      if (xb <= lx0) {
        Cell(x0_, std::fabs(yb - ya) * dir, 0, 0);
        return;
      }
      const double yc = y_at(lx0);
      Cell(x0_, std::fabs(yc - ya) * dir, 0, 0);
      xa = lx0;
      ya = yc;
    }
    if (xa >= lx1) return;  // right of the limit: covers nothing in it
    if (xb > lx1) {
      yb = y_at(lx1);
      xb = lx1;
    }
    const auto c0 = static_cast<int32_t>(std::floor(xa)), c1 = static_cast<int32_t>(std::floor(xb));
    if (c0 == c1 || dx == 0) {
      const double mid = 0.5 * (xa + xb);
      const int32_t c = std::min(static_cast<int32_t>(std::floor(mid)), x1_ - 1);
      Cell(c, (yb - ya) * (ya < yb ? 1 : -1) * dir, xa - c, xb - c);
      return;
    }
    double xs = xa, ys = ya;
    for (int32_t c = c0; c <= c1 && c < x1_; ++c) {
      const double xe = std::min(xb, c + 1.0);
      if (xe <= xs) continue;
      const double ye = xe >= xb ? yb : y_at(xe);
      Cell(c, std::fabs(ye - ys) * dir, xs - c, xe - c);
      xs = xe;
      ys = ye;
    }
  }

  // Appends the row's coverage to the mask and clears the cells.
  void Flush(int32_t y, FillRule rule, CoverageMask* out) {
    if (lo_ > hi_) return;
    // The touched cells in order: the set bits of the words they span.
    double run = 0;
    int32_t at = x0_;
    for (size_t w = static_cast<size_t>(lo_) / 64; w <= static_cast<size_t>(hi_) / 64; ++w) {
      for (uint64_t bits = touched_[w]; bits; bits &= bits - 1) {
        const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        const int32_t c = x0_ + static_cast<int32_t>(k);
        if (at < c) out->AddRun(y, at, c, Alpha(run, rule));
        out->AddRun(y, c, c + 1, Alpha(run + area_[k], rule));
        run += cover_[k];
        cover_[k] = area_[k] = 0;
        at = c + 1;
      }
      touched_[w] = 0;
    }
    if (at < x1_) out->AddRun(y, at, x1_, Alpha(run, rule));
    lo_ = INT32_MAX;
    hi_ = -1;
  }

 private:
  // A piece of an edge inside column c: height h (signed) between local
  // x positions u and v in [0, 1].
  void Cell(int32_t c, double h, double u, double v) {
    const int32_t k = c - x0_;
    lo_ = std::min(lo_, k);
    hi_ = std::max(hi_, k);
    touched_[static_cast<size_t>(k) / 64] |= uint64_t{1} << (k % 64);
    cover_[static_cast<size_t>(k)] += h;
    area_[static_cast<size_t>(k)] += h * (1 - 0.5 * (std::clamp(u, 0.0, 1.0) + std::clamp(v, 0.0, 1.0)));
  }

  static uint8_t Alpha(double w, FillRule rule) {
    double a = std::fabs(w);
    if (rule == FillRule::kEvenOdd) {
      a = std::fmod(a, 2.0);
      if (a > 1) a = 2 - a;
    } else if (a > 1) {
      a = 1;
    }
    return static_cast<uint8_t>(a * 255 + 0.5);
  }

  int32_t x0_, x1_;
  int32_t lo_ = INT32_MAX, hi_ = -1;  // the columns touched, from x0_
  std::vector<double> cover_, area_;
  std::vector<uint64_t> touched_;  // a bit per column
};

}  // namespace

CoverageMask CoverageMask::FromSpans(const SpanSet& s) {
  CoverageMask m;
  m.runs_.reserve(s.spans().size());
  for (const Span& p : s.spans()) m.runs_.push_back({p.y, p.x0, p.x1, CoverRun::kFull});
  return m;
}

CoverageMask CoverageMask::FromParts(const CoverRun* runs, size_t nruns, const uint8_t* alpha, size_t nalpha,
                                     int32_t dx, int32_t dy) {
  CoverageMask m;
  m.runs_.assign(runs, runs + nruns);
  for (CoverRun& r : m.runs_) {
    r.y += dy;
    r.x0 += dx;
    r.x1 += dx;
  }
  m.alpha_.assign(alpha, alpha + nalpha);
  return m;
}

void CoverageMask::AddRun(int32_t y, int32_t x0, int32_t x1, uint8_t alpha) {
  if (alpha == 0 || x0 >= x1) return;
  if (alpha == 255) {
    if (!runs_.empty() && runs_.back().y == y && runs_.back().x1 == x0 && runs_.back().Full()) runs_.back().x1 = x1;
    else runs_.push_back({y, x0, x1, CoverRun::kFull});
    return;
  }
  if (!(!runs_.empty() && runs_.back().y == y && runs_.back().x1 == x0 && !runs_.back().Full()))
    runs_.push_back({y, x0, x0, static_cast<uint32_t>(alpha_.size())});
  runs_.back().x1 = x1;
  if (x1 - x0 == 1) alpha_.push_back(alpha);
  else alpha_.insert(alpha_.end(), static_cast<size_t>(x1 - x0), alpha);
}

void CoverageMask::AddPixels(int32_t y, int32_t x0, const uint8_t* values, int32_t n) {
  for (int32_t i = 0; i < n;) {
    // Runs of one value go in together, so full stretches stay runs.
    int32_t k = i + 1;
    while (k < n && values[k] == values[i]) ++k;
    if (values[i] == 255 || values[i] == 0) {
      AddRun(y, x0 + i, x0 + k, values[i]);
    } else {
      if (!(!runs_.empty() && runs_.back().y == y && runs_.back().x1 == x0 + i && !runs_.back().Full()))
        runs_.push_back({y, x0 + i, x0 + i, static_cast<uint32_t>(alpha_.size())});
      runs_.back().x1 = x0 + k;
      alpha_.insert(alpha_.end(), values + i, values + k);
    }
    i = k;
  }
}

uint8_t CoverageMask::At(int32_t x, int32_t y) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), std::pair{y, x}, [](const std::pair<int32_t, int32_t>& p, const CoverRun& r) {
    return p.first != r.y ? p.first < r.y : p.second < r.x0;
  });
  if (it == runs_.begin()) return 0;
  --it;
  if (it->y != y || x >= it->x1) return 0;
  return it->Full() ? 255 : alpha_[it->at + static_cast<uint32_t>(x - it->x0)];
}

SpanSet CoverageMask::Area() const {
  std::vector<Span> out;
  out.reserve(runs_.size());
  for (const CoverRun& r : runs_) {
    if (!out.empty() && out.back().y == r.y && out.back().x1 == r.x0) out.back().x1 = r.x1;
    else out.push_back({r.y, r.x0, r.x1});
  }
  return SpanSet::FromSorted(std::move(out));
}

bool CoverageMask::HasPartial() const { return !alpha_.empty(); }

CoverageMask Multiply(const CoverageMask& a, const CoverageMask& b) {
  CoverageMask out;
  const std::vector<CoverRun>& ra = a.runs();
  const std::vector<CoverRun>& rb = b.runs();
  std::vector<uint8_t> row;
  size_t i = 0, j = 0;
  while (i < ra.size() && j < rb.size()) {
    const CoverRun &p = ra[i], &q = rb[j];
    if (p.y != q.y) {
      (p.y < q.y ? i : j)++;
      continue;
    }
    const int32_t x0 = std::max(p.x0, q.x0), x1 = std::min(p.x1, q.x1);
    if (x0 < x1) {
      if (p.Full() && q.Full()) {
        out.AddRun(p.y, x0, x1, 255);
      } else {
        row.resize(static_cast<size_t>(x1 - x0));
        for (int32_t x = x0; x < x1; ++x) {
          const unsigned u = p.Full() ? 255 : a.alpha()[p.at + static_cast<uint32_t>(x - p.x0)];
          const unsigned v = q.Full() ? 255 : b.alpha()[q.at + static_cast<uint32_t>(x - q.x0)];
          row[static_cast<size_t>(x - x0)] = static_cast<uint8_t>((u * v + 127) / 255);
        }
        out.AddPixels(p.y, x0, row.data(), x1 - x0);
      }
    }
    if (p.x1 < q.x1) ++i;
    else ++j;
  }
  return out;
}

CoverageMask Intersect(const CoverageMask& m, const SpanSet& s) {
  return Multiply(m, CoverageMask::FromSpans(s));
}

namespace {

// What one row of the exact scan keeps between rows, so that a row costs
// no allocation.
struct UnionBands {
  struct Piece {
    const CoverEdge* e;
    double lo, hi, key;  // x at the band's ends; the sort key
  };
  std::vector<double> ys, cuts;
  std::vector<Piece> pieces;
  // The row's edges by subpath, each subpath's reach in x within the row,
  // and the edges of one group of subpaths that overlap.
  struct Reach {
    double x0, x1;
    uint32_t from, to;  // in by_sub
  };
  std::vector<const CoverEdge*> by_sub, group;
  std::vector<Reach> reach;

  // The boundaries found, each kept open while the next cut finds the same
  // edge bounding the same way, so that it goes into the row as one line.
  struct Open {
    const CoverEdge* e;
    double dir, y0, y1;
    bool seen;
  };
  std::vector<Open> open;
  int64_t budget = 0;  // edge evaluations left for the exact scan
  void Boundary(const CoverEdge* e, double dir, double y0, double y1) {
    for (Open& o : open)
      if (o.e == e && o.dir == dir && o.y1 == y0) {
        o.y1 = y1;
        o.seen = true;
        return;
      }
    open.push_back({e, dir, y0, y1, true});
  }
  // Puts the boundaries the last cut did not carry on (all of them at the
  // end) into the row.
  void Settle(double bottom, CoverageRow& row, bool all = false) {
    size_t keep = 0;
    for (Open& o : open) {
      if (o.seen && !all) {
        o.seen = false;
        open[keep++] = o;
        continue;
      }
      row.Line(o.e->XAt(o.y0), o.y0 - bottom, o.e->XAt(o.y1), o.y1 - bottom, o.dir);
    }
    open.resize(keep);
  }
};

// Bounds on the exact scan, past which edges go in as they are (the
// estimate of ScanCoverage), so that a path crowding one row with edges
// costs what the estimate costs: the crossings a band of one row is cut
// at, the edges of one overlapping group in a row, and the work of a whole
// scan in edge evaluations per edge of the path (beyond a start).
constexpr size_t kMaxCuts = 64;
constexpr size_t kMaxGroup = 256;
constexpr int64_t kWorkPerEdge = 256, kWorkStart = int64_t{1} << 24;

// The row [bottom, bottom + 1) of the exact scan: cut at the heights where
// an active edge ends or two cross, so that between the cuts the edges keep
// their order; there the winding number is walked left to right and only
// the stretches where the rule says inside go into the row, between the
// edges that open and close them.
void union_group(const std::vector<const CoverEdge*>& active, double bottom, FillRule rule, UnionBands& b,
                 CoverageRow& row) {
  const double top = bottom + 1;
  auto inside = [rule](int w) { return rule == FillRule::kEvenOdd ? (w & 1) != 0 : w != 0; };
  b.ys.clear();
  b.ys.push_back(bottom);
  b.ys.push_back(top);
  for (const CoverEdge* e : active) {
    if (e->y0 > bottom && e->y0 < top) b.ys.push_back(e->y0);
    if (e->y1 > bottom && e->y1 < top) b.ys.push_back(e->y1);
  }
  std::sort(b.ys.begin(), b.ys.end());
  b.ys.erase(std::unique(b.ys.begin(), b.ys.end()), b.ys.end());
  for (size_t k = 0; k + 1 < b.ys.size(); ++k) {
    const double lo = b.ys[k], hi = b.ys[k + 1];
    b.pieces.clear();
    for (const CoverEdge* e : active)
      if (e->y0 <= lo && e->y1 >= hi) b.pieces.push_back({e, e->XAt(lo), e->XAt(hi), 0});
    if (b.pieces.empty()) continue;
    // The crossings: the pairs whose order at the top is not that at the
    // bottom, found as the swaps of an insertion sort by the top's x.
    for (auto& p : b.pieces) p.key = p.lo;
    std::sort(b.pieces.begin(), b.pieces.end(), [](const auto& p, const auto& q) {
      return p.lo != q.lo ? p.lo < q.lo : p.hi < q.hi;
    });
    b.cuts.clear();
    b.cuts.push_back(lo);
    bool too_many = false;
    for (size_t i = 1; i < b.pieces.size() && !too_many; ++i) {
      for (size_t j = i; j > 0 && b.pieces[j - 1].hi > b.pieces[j].hi; --j) {
        const auto &p = b.pieces[j - 1], &q = b.pieces[j];  // p left of q at lo, right at hi
        const double d0 = q.lo - p.lo, d1 = p.hi - q.hi;
        const double t = d0 + d1 > 0 ? d0 / (d0 + d1) : 0;
        const double y = lo + (hi - lo) * t;
        if (y > lo && y < hi) b.cuts.push_back(y);
        std::swap(b.pieces[j - 1], b.pieces[j]);
        if (b.cuts.size() > kMaxCuts) {
          too_many = true;
          break;
        }
      }
    }
    if (too_many) {
      b.Settle(bottom, row, true);
      for (const auto& p : b.pieces) row.Line(p.lo, lo - bottom, p.hi, hi - bottom, p.e->dir);
      continue;
    }
    b.cuts.push_back(hi);
    std::sort(b.cuts.begin(), b.cuts.end());
    b.budget -= static_cast<int64_t>(b.pieces.size() * b.cuts.size());
    for (size_t c = 0; c + 1 < b.cuts.size(); ++c) {
      const double s0 = b.cuts[c], s1 = b.cuts[c + 1];
      if (!(s1 > s0)) continue;
      const double mid = 0.5 * (s0 + s1);
      for (auto& p : b.pieces) p.key = p.e->XAt(mid);
      // Nearly in order already: the order at the last cut.
      for (size_t i = 1; i < b.pieces.size(); ++i)
        for (size_t j = i; j > 0 && b.pieces[j - 1].key > b.pieces[j].key; --j) std::swap(b.pieces[j - 1], b.pieces[j]);
      int w = 0;
      const CoverEdge* open = nullptr;
      for (const auto& p : b.pieces) {
        const bool was = inside(w);
        w += p.e->dir > 0 ? 1 : -1;
        if (was == inside(w)) continue;
        if (!was) {
          open = p.e;
        } else {
          b.Boundary(open, +1, s0, s1);
          b.Boundary(p.e, -1, s0, s1);
        }
      }
      b.Settle(bottom, row);
    }
  }
  b.Settle(bottom, row, true);
}

// The row of the exact scan.  A closed subpath adds nothing to the
// winding right of its last edge, so subpaths whose reaches in the row do
// not overlap cannot change each other's coverage: each one alone goes in
// as it is (it does not overlap itself), and only the groups that overlap
// are cut and walked.
template <class Active>
void union_row(const std::vector<Active>& active, double bottom, FillRule rule, UnionBands& b,
               CoverageRow& row) {
  const double top = bottom + 1;
  b.by_sub.clear();
  for (const Active& a : active) b.by_sub.push_back(a.e);
  std::sort(b.by_sub.begin(), b.by_sub.end(), [](const CoverEdge* p, const CoverEdge* q) { return p->sub < q->sub; });
  b.reach.clear();
  for (uint32_t i = 0; i < b.by_sub.size();) {
    uint32_t k = i;
    double x0 = INFINITY, x1 = -INFINITY;
    for (; k < b.by_sub.size() && b.by_sub[k]->sub == b.by_sub[i]->sub; ++k) {
      const CoverEdge* e = b.by_sub[k];
      const double xa = e->XAt(std::max(e->y0, bottom)), xb = e->XAt(std::min(e->y1, top));
      x0 = std::min({x0, xa, xb});
      x1 = std::max({x1, xa, xb});
    }
    b.reach.push_back({x0, x1, i, k});
    i = k;
  }
  std::sort(b.reach.begin(), b.reach.end(), [](const auto& p, const auto& q) { return p.x0 < q.x0; });
  for (size_t i = 0; i < b.reach.size();) {
    size_t k = i + 1;
    double x1 = b.reach[i].x1;
    for (; k < b.reach.size() && b.reach[k].x0 < x1; ++k) x1 = std::max(x1, b.reach[k].x1);
    size_t edges = 0;
    for (size_t g = i; g < k; ++g) edges += b.reach[g].to - b.reach[g].from;
    if (k == i + 1 || edges > kMaxGroup || b.budget <= 0) {
      for (size_t g = i; g < k; ++g)
        for (uint32_t n = b.reach[g].from; n < b.reach[g].to; ++n) {
          const CoverEdge* e = b.by_sub[n];
          const double ya = std::max(e->y0, bottom), yb = std::min(e->y1, top);
          row.Line(e->XAt(ya), ya - bottom, e->XAt(yb), yb - bottom, e->dir);
        }
    } else {
      b.group.clear();
      for (size_t g = i; g < k; ++g) b.group.insert(b.group.end(), b.by_sub.begin() + b.reach[g].from,
                                                    b.by_sub.begin() + b.reach[g].to);
      union_group(b.group, bottom, rule, b, row);
    }
    i = k;
  }
}

CoverageMask scan_coverage(const Path& path, FillRule rule, double flatness, const IRect& limit, bool exact) {
  CoverageMask out;
  if (limit.Empty()) return out;
  std::vector<CoverEdge> edges;
  Path flattened;
  if (path.HasCurves()) flattened = Flatten(path, flatness);
  if (!coverage_edges(path.HasCurves() ? flattened : path, &edges) || edges.empty()) return out;
  double ymin = edges.front().y0, ymax = edges.front().y1;
  for (const CoverEdge& e : edges) {
    ymin = std::min(ymin, e.y0);
    ymax = std::max(ymax, e.y1);
  }
  const double ly0 = limit.y0, ly1 = limit.y1;
  const auto r0 = static_cast<int32_t>(std::floor(std::clamp(ymin, ly0, ly1)));
  const auto r1 = static_cast<int32_t>(std::ceil(std::clamp(ymax, ly0, ly1)));
  if (r0 >= r1) return out;
  // The edges dealt into the rows they start in, as ScanFill does (those
  // below the limit into its first row, those above it nowhere).
  const auto rows = static_cast<size_t>(r1 - r0);
  const auto row_of = [&](const CoverEdge& e) {
    const double r = std::floor(e.y0) - r0;
    return r < 0 ? size_t{0} : r >= static_cast<double>(rows) ? rows : static_cast<size_t>(r);
  };
  std::vector<uint32_t> start(rows + 2, 0), order(edges.size());
  for (const CoverEdge& e : edges)
    if (e.y1 > r0) ++start[row_of(e) + 1];
  for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  {
    std::vector<uint32_t> at(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < edges.size(); ++i)
      if (edges[i].y1 > r0 && row_of(edges[i]) < rows) order[at[row_of(edges[i])]++] = i;
  }
  CoverageRow row(limit.x0, limit.x1);
  // The active edges with their x at the row's bottom: the x the row
  // below worked out at its top.
  struct Active {
    const CoverEdge* e;
    double xb;
  };
  std::vector<Active> active;
  UnionBands bands;
  bands.budget = kWorkStart + kWorkPerEdge * static_cast<int64_t>(edges.size());
  for (int32_t j = r0; j < r1; ++j) {
    const double bottom = j, top = j + 1.0;
    const auto r = static_cast<size_t>(j - r0);
    for (uint32_t k = start[r]; k < start[r + 1]; ++k) {
      const CoverEdge* e = &edges[order[k]];
      active.push_back({e, e->XAt(std::max(e->y0, bottom))});
    }
    size_t live = 0;
    for (const Active& a : active)
      if (a.e->y1 > bottom) active[live++] = a;
    active.resize(live);
    if (active.empty()) continue;
    if (exact) {
      union_row(active, bottom, rule, bands, row);
      row.Flush(j, rule, &out);
      continue;
    }
    for (Active& a : active) {
      const CoverEdge* e = a.e;
      const double ya = std::max(e->y0, bottom), yb = std::min(e->y1, top);
      const double xt = e->XAt(yb);
      row.Line(a.xb, ya - bottom, xt, yb - bottom, e->dir);
      a.xb = xt;
    }
    row.Flush(j, rule, &out);
  }
  return out;
}

}  // namespace

CoverageMask ScanCoverage(const Path& path, FillRule rule, double flatness, const IRect& limit) {
  return scan_coverage(path, rule, flatness, limit, false);
}

CoverageMask ScanUnionCoverage(const Path& path, FillRule rule, double flatness, const IRect& limit) {
  return scan_coverage(path, rule, flatness, limit, true);
}

}  // namespace vgx::gfx
