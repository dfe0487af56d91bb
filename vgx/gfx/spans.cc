// Span sets (see spans.hh).  Every set operation walks the two sorted
// lists row by row, so clipping a fill costs what the fill's spans cost.
#include "gfx/spans.hh"

#include <algorithm>

namespace vgx::gfx {

namespace {

// Calls fn(row_a_begin, row_a_end, row_b_begin, row_b_end, y) for each row
// present in either set, in increasing y.
template <typename Fn>
void spans_rows(const std::vector<Span>& a, const std::vector<Span>& b, Fn fn) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    int32_t y;
    if (i >= a.size()) y = b[j].y;
    else if (j >= b.size()) y = a[i].y;
    else y = std::min(a[i].y, b[j].y);
    // A set without row y keeps ie == i or je == j, so fn gets an empty range for that side.
    size_t ie = i, je = j;
    while (ie < a.size() && a[ie].y == y) ++ie;
    while (je < b.size() && b[je].y == y) ++je;
    fn(a.data() + i, a.data() + ie, b.data() + j, b.data() + je, y);
    i = ie;
    j = je;
  }
}

// Sorts spans by (y, x0).  Pieces of strokes and hairlines cover a few rows
// each, many to a row, so they are first dealt into their rows (counting
// sort), and each row, a handful of spans, is sorted on its own; pieces
// spread far apart go to one general sort.
void spans_sort(std::vector<Span>& v) {
  const auto by_row_x = [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
  if (v.size() < 64) {
    std::sort(v.begin(), v.end(), by_row_x);
    return;
  }
  int32_t y0 = v.front().y, y1 = y0;
  for (const Span& s : v) {
    y0 = std::min(y0, s.y);
    y1 = std::max(y1, s.y);
  }
  // The difference is taken in 64 bits because rows far apart, say -2000000000 and 2000000000,
  // would overflow int32_t.
  const uint64_t rows = static_cast<uint64_t>(int64_t{y1} - y0) + 1;
  // This bounds the bucket table at about four counters per span: 100 spans over 401 rows go to
  // the general sort instead.
  if (rows > 4 * v.size()) {
    std::sort(v.begin(), v.end(), by_row_x);
    return;
  }
  // Counts are stored one slot up, so the running sum turns them into row starts: rows holding 2,
  // 0 and 3 spans give 0, 2, 2, 5.
  std::vector<size_t> start(rows + 1, 0);
  for (const Span& s : v) ++start[static_cast<size_t>(s.y - y0) + 1];
  for (size_t r = 1; r <= rows; ++r) start[r] += start[r - 1];
  std::vector<Span> out(v.size());
  // The write positions advance in a copy, because start must still mark where each row begins and
  // ends for the sorting below.
  std::vector<size_t> at(start.begin(), start.end() - 1);
  for (const Span& s : v) out[at[static_cast<size_t>(s.y - y0)]++] = s;
  const auto by_x = [](const Span& a, const Span& b) { return a.x0 < b.x0; };
  for (size_t r = 0; r < rows; ++r) {
    auto b = out.begin() + static_cast<std::ptrdiff_t>(start[r]), e = out.begin() + static_cast<std::ptrdiff_t>(start[r + 1]);
    if (e - b > 1) std::sort(b, e, by_x);
  }
  v.swap(out);
}

}  // namespace

SpanSet SpanSet::Rect(IRect r) {
  SpanSet s;
  if (r.Empty()) return s;
  s.spans_.reserve(static_cast<size_t>(r.y1 - r.y0));
  for (int32_t y = r.y0; y < r.y1; ++y) s.spans_.push_back({y, r.x0, r.x1});
  s.bounds_ = r;
  return s;
}

SpanSet SpanSet::FromPieces(std::vector<Span> pieces) {
  // An empty piece would otherwise stay as a span of no pixels, and the set would no longer count
  // as Empty().
  std::erase_if(pieces, [](const Span& s) { return s.x0 >= s.x1; });
  spans_sort(pieces);
  SpanSet s;
  for (const Span& p : pieces) {
    // Touching counts as overlapping, so [2, 5) and [5, 9) become [2, 9). The max matters when a
    // piece lies inside the last span: [3, 4) must not shorten [2, 9).
    if (!s.spans_.empty() && s.spans_.back().y == p.y && p.x0 <= s.spans_.back().x1)
      s.spans_.back().x1 = std::max(s.spans_.back().x1, p.x1);
    else
      s.spans_.push_back(p);
  }
  s.FindBounds();
  return s;
}

// The order is taken on trust: FindBounds reads the rows off the first and last span, and Contains
// searches by halving, so unsorted spans would give wrong answers from both.
SpanSet SpanSet::FromSorted(std::vector<Span> spans) {
  SpanSet s;
  s.spans_ = std::move(spans);
  s.FindBounds();
  return s;
}

bool SpanSet::Contains(int32_t x, int32_t y) const {
  auto it = std::lower_bound(spans_.begin(), spans_.end(), y,
                             [](const Span& s, int32_t v) { return s.y < v; });
  for (; it != spans_.end() && it->y == y; ++it)
    if (x >= it->x0 && x < it->x1) return true;
  return false;
}

void SpanSet::FindBounds() {
  if (spans_.empty()) {
    bounds_ = {};
    return;
  }
  // Sorting puts the lowest row first and the highest last, but the x extremes may be in any span,
  // hence the loop.
  IRect r{spans_.front().x0, spans_.front().y, spans_.front().x1, spans_.back().y + 1};
  for (const Span& s : spans_) {
    r.x0 = std::min(r.x0, s.x0);
    r.x1 = std::max(r.x1, s.x1);
  }
  bounds_ = r;
}

bool SpanSet::IsRect() const {
  if (spans_.empty()) return false;
  const IRect b = Bounds();
  // Spans that all have the full width cannot share a row, so a count equal to the height means
  // exactly one span in each row.
  if (spans_.size() != static_cast<size_t>(b.y1 - b.y0)) return false;
  for (const Span& s : spans_)
    if (s.x0 != b.x0 || s.x1 != b.x1) return false;
  return true;
}

uint64_t SpanSet::PixelCount() const {
  uint64_t n = 0;
  for (const Span& s : spans_) n += static_cast<uint64_t>(s.x1 - s.x0);
  return n;
}

SpanSet Intersect(const SpanSet& a, const SpanSet& b) {
  const std::vector<Span>& va = a.spans_;
  const std::vector<Span>& vb = b.spans_;
  std::vector<Span> out;
  // A row that only one set has adds nothing, so the walk jumps over such
  // rows (a small fill against a page-sized clip costs what the fill costs).
  const auto row_start = [](const std::vector<Span>& v, size_t from, int32_t y) {
    return static_cast<size_t>(std::lower_bound(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(), y,
                                                [](const Span& s, int32_t row) { return s.y < row; }) -
                               v.begin());
  };
  size_t i = 0, j = 0;
  while (i < va.size() && j < vb.size()) {
    const int32_t y = va[i].y;
    if (y < vb[j].y) {
      // The search starts at i, never from the beginning, so the walk only moves forward.
      i = row_start(va, i, vb[j].y);
      continue;
    }
    if (vb[j].y < y) {
      j = row_start(vb, j, y);
      continue;
    }
    while (i < va.size() && j < vb.size() && va[i].y == y && vb[j].y == y) {
      const int32_t x0 = std::max(va[i].x0, vb[j].x0), x1 = std::min(va[i].x1, vb[j].x1);
      if (x0 < x1) out.push_back({y, x0, x1});
      // The span that ends first can meet nothing further, while the other may still reach the
      // next one. With [0, 10) against [2, 4) and [6, 12), the output is [2, 4) and then [6, 10).
      if (va[i].x1 < vb[j].x1) ++i;
      else ++j;
    }
    while (i < va.size() && va[i].y == y) ++i;
    while (j < vb.size() && vb[j].y == y) ++j;
  }
  // No merging is needed: two neighbouring results are kept apart by a gap in at least one input.
  return SpanSet::FromSorted(std::move(out));
}

SpanSet Intersect(const SpanSet& a, const IRect& r) {
  if (r.Empty() || a.Empty()) return {};
  const IRect b = a.Bounds();
  // A set already inside the rectangle is returned whole, without walking its spans.
  if (b.x0 >= r.x0 && b.x1 <= r.x1 && b.y0 >= r.y0 && b.y1 <= r.y1) return a;
  const std::vector<Span>& v = a.spans();
  std::vector<Span> out;
  auto it = std::lower_bound(v.begin(), v.end(), r.y0, [](const Span& s, int32_t row) { return s.y < row; });
  for (; it != v.end() && it->y < r.y1; ++it) {
    const int32_t x0 = std::max(it->x0, r.x0), x1 = std::min(it->x1, r.x1);
    if (x0 < x1) out.push_back({it->y, x0, x1});
  }
  return SpanSet::FromSorted(std::move(out));
}

SpanSet Unite(const SpanSet& a, const SpanSet& b) {
  std::vector<Span> out;
  spans_rows(a.spans_, b.spans_, [&](const Span* ai, const Span* ae, const Span* bi, const Span* be, int32_t) {
    while (ai < ae || bi < be) {
      const Span* next;
      // Taking the span with the smaller x0 keeps the row sorted, so comparing with the last
      // output span is enough to merge. From [0, 4) and [8, 10) united with [4, 8), the row grows
      // to the single span [0, 10).
      if (bi >= be || (ai < ae && ai->x0 <= bi->x0)) next = ai++;
      else next = bi++;
      if (!out.empty() && out.back().y == next->y && next->x0 <= out.back().x1)
        out.back().x1 = std::max(out.back().x1, next->x1);
      else
        out.push_back(*next);
    }
  });
  return SpanSet::FromSorted(std::move(out));
}

bool Overlaps(const SpanSet& a, const SpanSet& b) {
  bool hit = false;
  spans_rows(a.spans_, b.spans_, [&](const Span* ai, const Span* ae, const Span* bi, const Span* be, int32_t) {
    // After a hit the remaining rows are still visited, but this loop no longer runs for them.
    while (!hit && ai < ae && bi < be) {
      if (std::max(ai->x0, bi->x0) < std::min(ai->x1, bi->x1)) hit = true;
      if (ai->x1 < bi->x1) ++ai;
      else ++bi;
    }
  });
  return hit;
}

std::vector<IRect> Rectangles(const SpanSet& s) {
  std::vector<IRect> out;
  // open: the rectangles whose last row is the previous row, in x order.
  std::vector<size_t> open, next;
  const std::vector<Span>& v = s.spans();
  size_t i = 0;
  int32_t prev_y = 0;
  bool first = true;
  while (i < v.size()) {
    const int32_t y = v[i].y;
    size_t e = i;
    while (e < v.size() && v[e].y == y) ++e;
    // The row continues the open rectangles only when it is the next row
    // and has exactly their spans.
    bool same = !first && y == prev_y + 1 && e - i == open.size();
    for (size_t k = 0; same && k < open.size(); ++k)
      same = out[open[k]].x0 == v[i + k].x0 && out[open[k]].x1 == v[i + k].x1;
    if (same) {
      // Three rows of [3, 7) starting at y = 0 thus end as one rectangle, x 3 to 7 and y 0 to 3.
      for (size_t k : open) out[k].y1 = y + 1;
    } else {
      next.clear();
      for (size_t k = i; k < e; ++k) {
        // Indices are kept rather than pointers, since out may move its elements as it grows.
        next.push_back(out.size());
        out.push_back({v[k].x0, y, v[k].x1, y + 1});
      }
      open.swap(next);
    }
    prev_y = y;
    first = false;
    i = e;
  }
  return out;
}

SpanSet Translate(const SpanSet& s, int32_t dx, int32_t dy) {
  std::vector<Span> out(s.spans());
  for (Span& p : out) {
    p.y += dy;
    p.x0 += dx;
    p.x1 += dx;
  }
  // Moving every span by the same amount keeps both the order and the gaps, so no sorting or
  // merging is needed.
  return SpanSet::FromSorted(std::move(out));
}

// Only a reference to s is kept, so the set must outlive the index and stay unchanged while start_
// describes it.
SpanIndex::SpanIndex(const SpanSet& s) : set_(s) {
  uint64_t n = 0;
  start_.reserve(s.spans().size());
  for (const Span& p : s.spans()) {
    start_.push_back(n);
    n += static_cast<uint64_t>(p.x1 - p.x0);
  }
}

int64_t SpanIndex::Find(int32_t x, int32_t y) const {
  const std::vector<Span>& v = set_.spans();
  // This finds the first span that starts after x in row y or lies in a later row, so the one
  // before it is the only span that can hold the pixel. The comparison ignores x1.
  auto it = std::upper_bound(v.begin(), v.end(), Span{y, x, x}, [](const Span& a, const Span& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  if (it == v.begin()) return -1;
  --it;
  // The candidate may belong to an earlier row or end before x. With [2, 5) and [9, 12) in one row
  // as the whole set, x = 10 gives 3 + 1 = 4, and x = 6 gives -1.
  if (it->y != y || x < it->x0 || x >= it->x1) return -1;
  return static_cast<int64_t>(start_[static_cast<size_t>(it - v.begin())] + static_cast<uint64_t>(x - it->x0));
}

}  // namespace vgx::gfx
