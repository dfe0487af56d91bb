// Functions, shadings and tiling patterns (see shading.hh).
#include "gfx/shading.hh"

#include <algorithm>
#include <cmath>
#include <new>

#include "gfx/paint.hh"
#include "gfx/scan.hh"

namespace vgx::gfx {

namespace {

// The limits may come in either order. A NaN or infinite v becomes the first limit passed, even
// when v is plus infinity, so what comes out is usable as long as the limits are.
double shade_clamp(double v, double lo, double hi) {
  if (!std::isfinite(v)) return lo;
  return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

// An interval of no width gives y0 instead of dividing by zero. Eval meets this when a domain pair
// has equal ends, or when the last bound of a type 3 function equals the end of its domain.
double shade_interp(double x, double x0, double x1, double y0, double y1) {
  return x1 == x0 ? y0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Sample k (0-based, over all outputs) of a type 0 function of 1, 2, 4, 8,
// 16, 24 or 32 bits per sample.
uint32_t shade_sample(const Function& f, size_t k) {
  // Samples are packed with no padding between them, so position k is purely a bit offset from the
  // start of the string.
  const size_t bit = k * static_cast<size_t>(f.bits);
  if (f.bits >= 8) {
    // The first byte is the most significant: 16-bit bytes 1 and 2 give 258.
    uint32_t v = 0;
    for (int b = 0; b < f.bits / 8; ++b) v = (v << 8) | f.samples[bit / 8 + static_cast<size_t>(b)];
    return v;
  }
  // Narrow samples fill a byte from its high end. With 2 bits and k = 5, bit is 10, so byte 1 is
  // shifted right by 8 - 2 - 2 = 4 and masked with 3.
  return (f.samples[bit / 8] >> (8 - f.bits - static_cast<int>(bit % 8))) & ((1u << f.bits) - 1);
}

// Twelve is the one width whose samples straddle bytes. Sample 0 is the top 12 bits of bytes 0 and
// 1; sample 1 starts at bit 12, so it is the low 12 bits of bytes 1 and 2.
uint32_t shade_sample_any(const Function& f, size_t k) {
  if (f.bits != 12) return shade_sample(f, k);
  const size_t bit = k * 12;
  const uint32_t two = (uint32_t{f.samples[bit / 8]} << 8) | f.samples[bit / 8 + 1];
  return bit % 8 == 0 ? two >> 4 : two & 0xFFF;
}

}  // namespace

// An explicit range decides the count before anything else. Without one, an absent c0 or c1 counts
// as a single value, and a type 3 function takes the count of its first part. The final 0 is what
// makes Check refuse a function with no countable output.
int Function::Outputs() const {
  if (!range.empty()) return static_cast<int>(range.size() / 2);
  if (type == 2) return static_cast<int>(std::max(c0.empty() ? 1 : c0.size(), c1.empty() ? 1 : c1.size()));
  if (type == 3 && !functions.empty()) return functions[0].Outputs();
  return 0;
}

// The comparisons here are written as !(a <= b) so that a NaN limit fails too. Eval repeats none
// of these tests.
Result Function::Check() const {
  if (domain.empty() || domain.size() % 2 || range.size() % 2) return Result::kRangeCheck;
  for (size_t i = 0; i < domain.size(); i += 2)
    if (!(domain[i] <= domain[i + 1])) return Result::kRangeCheck;
  const int m = Inputs(), n = Outputs();
  // PaintShading's component buffer also has 32 places, so raising this limit means enlarging that
  // buffer as well.
  if (n < 1 || n > 32) return Result::kRangeCheck;
  switch (type) {
    case 0: {
      // The limit of eight inputs matches the fixed arrays in Eval, which also visits 2^m corners
      // per output, 256 at most.
      if (range.empty() || size.size() != static_cast<size_t>(m) || m > 8) return Result::kRangeCheck;
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16 && bits != 24 && bits != 32)
        return Result::kRangeCheck;
      if (!encode.empty() && encode.size() != 2 * static_cast<size_t>(m)) return Result::kRangeCheck;
      if (!decode.empty() && decode.size() != 2 * static_cast<size_t>(n)) return Result::kRangeCheck;
      uint64_t count = static_cast<uint64_t>(n);
      for (int s : size) {
        if (s < 1) return Result::kRangeCheck;
        count *= static_cast<uint64_t>(s);
        // More samples than any string holds; checked at every step so the
        // product cannot wrap.
        if (count > (uint64_t{1} << 32)) return Result::kRangeCheck;
      }
      // Bits are rounded up to whole bytes: three 12-bit samples need 36 bits, hence 5 bytes.
      if ((count * static_cast<uint64_t>(bits) + 7) / 8 > samples.size()) return Result::kRangeCheck;
      return Result::kOk;
    }
    case 2:
      if (m != 1) return Result::kRangeCheck;
      if (!c0.empty() && !c1.empty() && c0.size() != c1.size()) return Result::kRangeCheck;
      if (!std::isfinite(n)) return Result::kRangeCheck;
      return Result::kOk;
    case 3: {
      // Each of the k parts has its own encode pair, and k - 1 bounds separate them.
      if (m != 1 || functions.empty() || bounds.size() + 1 != functions.size() ||
          encode.size() != 2 * functions.size())
        return Result::kRangeCheck;
      double prev = domain[0];
      for (double b : bounds) {
        // Bounds may repeat but not decrease. With bounds 0.5 and 0.5 the middle part is never
        // chosen, because Eval steps past both at x = 0.5.
        if (!(b >= prev) || b > domain[1]) return Result::kRangeCheck;
        prev = b;
      }
      for (const Function& g : functions)
        if (g.Inputs() != 1 || g.Outputs() != functions[0].Outputs() || g.Check() != Result::kOk)
          return Result::kRangeCheck;
      return Result::kOk;
    }
    default: return Result::kRangeCheck;
  }
}

// Expects a function that has passed Check. Inputs are first forced into the domain, so a point
// outside it takes the value at the nearest limit.
void Function::Eval(const double* in, double* out) const {
  const int m = Inputs(), n = Outputs();
  double x[8];
  for (int i = 0; i < std::min(m, 8); ++i) x[i] = shade_clamp(in[i], domain[2 * i], domain[2 * i + 1]);
  switch (type) {
    case 0: {
      // Multilinear interpolation between the 2^m samples around the point.
      int lo[8];
      double frac[8];
      size_t stride[8];
      // Outputs of one grid point lie side by side and the first input varies fastest. With 3
      // outputs and sizes 4 and 5, the strides are 3 and 12.
      size_t st = static_cast<size_t>(n);
      for (int i = 0; i < m; ++i) {
        const double e0 = encode.empty() ? 0 : encode[2 * i];
        const double e1 = encode.empty() ? size[i] - 1 : encode[2 * i + 1];
        const double e = shade_clamp(shade_interp(x[i], domain[2 * i], domain[2 * i + 1], e0, e1), 0, size[i] - 1);
        // The lower neighbour stops one short of the last sample so that lo + 1 stays in the grid.
        // For size 4 and e = 3, lo is 2 and frac is 1, which gives the last sample its full
        // weight.
        lo[i] = std::min(static_cast<int>(std::floor(e)), std::max(size[i] - 2, 0));
        frac[i] = size[i] > 1 ? e - lo[i] : 0;
        stride[i] = st;
        st *= static_cast<size_t>(size[i]);
      }
      const double maxv = std::ldexp(1.0, bits) - 1;
      for (int j = 0; j < n; ++j) {
        double acc = 0;
        // Bit i of corner picks the upper neighbour along input i: with two inputs, corner 2 is
        // lower on the first and upper on the second.
        for (int corner = 0; corner < (1 << m); ++corner) {
          double wgt = 1;
          size_t k = static_cast<size_t>(j);
          for (int i = 0; i < m; ++i) {
            const bool up = (corner >> i) & 1;
            // An input with a single sample has no upper neighbour, so such corners are dropped
            // before an index is formed from them.
            if (up && size[i] == 1) { wgt = 0; break; }
            wgt *= up ? frac[i] : 1 - frac[i];
            k += static_cast<size_t>(lo[i] + (up ? 1 : 0)) * stride[i];
          }
          if (wgt != 0) acc += wgt * shade_sample_any(*this, k);
        }
        // Without a decode array, the full sample scale maps onto the range: an 8-bit 0 gives its
        // first limit and 255 its second.
        const double d0 = decode.empty() ? range[2 * j] : decode[2 * j];
        const double d1 = decode.empty() ? range[2 * j + 1] : decode[2 * j + 1];
        out[j] = shade_interp(acc, 0, maxv, d0, d1);
      }
      break;
    }
    case 2: {
      // The member is spelled this->n because the local n, the output count, hides it.
      const double p = std::pow(x[0], this->n);
      for (int j = 0; j < n; ++j) {
        const double a = c0.empty() ? 0 : c0[static_cast<size_t>(j)];
        const double b = c1.empty() ? 1 : c1[static_cast<size_t>(j)];
        out[j] = a + p * (b - a);
      }
      break;
    }
    case 3: {
      // A value equal to a bound belongs to the part after it: with one bound at 0.5, x = 0.5
      // selects part 1.
      size_t k = 0;
      while (k < bounds.size() && x[0] >= bounds[k]) ++k;
      const double a = k == 0 ? domain[0] : bounds[k - 1];
      const double b = k == bounds.size() ? domain[1] : bounds[k];
      const double e = shade_interp(x[0], a, b, encode[2 * k], encode[2 * k + 1]);
      functions[k].Eval(&e, out);
      break;
    }
    default:
      for (int j = 0; j < n; ++j) out[j] = 0;
  }
  if (!range.empty())
    for (int j = 0; j < n; ++j) out[j] = shade_clamp(out[j], range[2 * j], range[2 * j + 1]);
}

// Settles what ColorAt later indexes without testing: the lengths of domain and coords, and the
// number of inputs the functions take.
Result Shading::Check() const {
  if (!space || space->family == SpaceFamily::kIndexed || space->family == SpaceFamily::kPattern)
    return Result::kRangeCheck;
  const int nc = space->Components();
  const int inputs = type == 1 ? 2 : 1;
  if (functions.empty()) return Result::kRangeCheck;
  for (const Function& f : functions)
    if (f.Check() != Result::kOk || f.Inputs() != inputs) return Result::kRangeCheck;
  // Either one function yields all nc components, or there are nc functions of one output each;
  // ColorAt fills comps by the same split.
  if (functions.size() == 1 ? functions[0].Outputs() != nc
                            : (functions.size() != static_cast<size_t>(nc) ||
                               std::any_of(functions.begin(), functions.end(), [](const Function& f) { return f.Outputs() != 1; })))
    return Result::kRangeCheck;
  switch (type) {
    case 1: return domain.size() == 4 ? Result::kOk : Result::kRangeCheck;
    case 2: return coords.size() == 4 ? Result::kOk : Result::kRangeCheck;
    case 3:
      return coords.size() == 6 && coords[2] >= 0 && coords[5] >= 0 ? Result::kOk : Result::kRangeCheck;
    default: return Result::kRangeCheck;
  }
}

// Takes p in the shading's own coordinates. False means the shading leaves the point unpainted,
// and comps is then not written.
bool Shading::ColorAt(Point p, double* comps) const {
  double in[2];
  if (type == 1) {
    if (p.x < domain[0] || p.x > domain[1] || p.y < domain[2] || p.y > domain[3]) return false;
    in[0] = p.x;
    in[1] = p.y;
  } else {
    double s;
    if (type == 2) {
      const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
      const double len2 = dx * dx + dy * dy;
      if (len2 == 0) return false;
      // Projects p onto the axis: from (0,0) to (10,0), the point (5,3) gives s = 0.5. An axis of
      // no length has already returned.
      s = ((p.x - coords[0]) * dx + (p.y - coords[1]) * dy) / len2;
    } else {
      // The largest s whose circle (centre and radius interpolated
      // between the two) passes through p with a radius >= 0.
      const double cdx = coords[3] - coords[0], cdy = coords[4] - coords[1], dr = coords[5] - coords[2];
      const double pdx = p.x - coords[0], pdy = p.y - coords[1], r0 = coords[2];
      // Setting the distance from p to the centre at s equal to the radius at s gives a s² - 2 b s
      // + c = 0. With a near zero it is linear, and s = c / (2b).
      const double a = cdx * cdx + cdy * cdy - dr * dr;
      const double b = pdx * cdx + pdy * cdy + r0 * dr;
      const double c = pdx * pdx + pdy * pdy - r0 * r0;
      double roots[2];
      int nr = 0;
      if (std::fabs(a) < 1e-12) {
        if (b != 0) roots[nr++] = c / (2 * b);
      } else {
        const double disc = b * b - a * c;
        if (disc < 0) return false;
        const double sq = std::sqrt(disc);
        roots[0] = (b + sq) / a;
        roots[1] = (b - sq) / a;
        // A negative a reverses the roots. For concentric circles of radius 0 and 10 and p at
        // distance 5, a = -100, b = 0 and c = 25 give -0.5 then 0.5; after the swap 0.5 is tried
        // first.
        if (roots[0] < roots[1]) std::swap(roots[0], roots[1]);
        nr = 2;
      }
      bool found = false;
      for (int i = 0; i < nr && !found; ++i) {
        const double si = roots[i];
        if (r0 + si * dr < 0) continue;
        // A root past an end counts only if that end is extended. If the larger root is refused,
        // the smaller still gets its turn.
        if ((si < 0 && !extend0) || (si > 1 && !extend1)) continue;
        s = si;
        found = true;
      }
      if (!found) return false;
    }
    if (s < 0) {
      if (!extend0) return false;
      s = 0;
    } else if (s > 1) {
      if (!extend1) return false;
      s = 1;
    }
    in[0] = t0 + s * (t1 - t0);
  }
  if (functions.size() == 1) {
    functions[0].Eval(in, comps);
  } else {
    for (size_t k = 0; k < functions.size(); ++k) functions[k].Eval(in, comps + k);
  }
  return true;
}

Result PaintShading(Canvas& canvas, const GState& gs, const Shading& sh, const Matrix& space_to_device,
                    const SpanSet* area) {
  if (Result s = sh.Check(); s != Result::kOk) return s;
  // Only type 1 carries a matrix of its own, applied before the one to the device. The inverse is
  // needed because painting goes from each pixel centre back to the shading.
  const Matrix to_device = sh.type == 1 ? Concat(sh.matrix, space_to_device) : space_to_device;
  auto from_device = to_device.Inverse();
  if (!from_device) return Result::kUndefinedResult;
  try {
    SpanSet region = Visible(canvas, gs.clip);
    if (area) region = Intersect(region, *area);
    if (sh.bbox) {
      Path box;
      AppendRect(box, to_device, sh.bbox->llx, sh.bbox->lly, sh.bbox->urx - sh.bbox->llx, sh.bbox->ury - sh.bbox->lly);
      region = Intersect(region, ScanFill(box, FillRule::kNonZero, 1, region.Bounds()));
    }
    if (region.Empty()) return Result::kOk;
    // The pixels the shading reaches and their values, in span order.
    std::vector<Span> painted;
    // Gets one entry per coloured pixel as the region is walked. The lookup below depends on
    // painted listing the same pixels in the same order.
    std::vector<unsigned long> values;
    std::vector<double> comps(32);
    for (const Span& s : region.spans()) {
      int32_t run = -1;
      for (int32_t x = s.x0; x < s.x1; ++x) {
        DeviceColor dc;
        // A colour that ToDevice cannot convert leaves its pixel unpainted, just like a point the
        // shading does not reach.
        const bool on = sh.ColorAt(from_device->Apply({x + 0.5, s.y + 0.5}), comps.data()) &&
                        ToDevice(*sh.space, comps.data(), sh.space->Components(), &dc);
        if (on) {
          values.push_back(gs.target.colorinfo.Pixel(dc, gs.transfer));
          if (run < 0) run = x;
        } else if (run >= 0) {
          painted.push_back({s.y, run, x});
          run = -1;
        }
      }
      if (run >= 0) painted.push_back({s.y, run, s.x1});
    }
    const SpanSet where = SpanSet::FromSorted(std::move(painted));
    const SpanIndex index(where);
    return canvas.PutPixels(where, [&](int32_t y, int32_t x0, int32_t x1, unsigned long* out) {
      // One lookup serves the whole call, so x0 to x1 must lie within a single span, where
      // positions are consecutive.
      const int64_t at = index.Find(x0, y);
      for (int32_t x = x0; x < x1; ++x) out[x - x0] = at < 0 ? 0 : values[static_cast<size_t>(at + (x - x0))];
    });
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
}

// Records the fill instead of painting it; PaintTiles replays it for each copy. The empty px is
// what marks a one-colour operation.
void PatternCell::FillSpans(const SpanSet& spans, unsigned long pixel) {
  ops_.push_back({Intersect(spans, bounds_), pixel, {}});
}

Result PatternCell::PutPixels(const SpanSet& spans, const RowPixels& pixels) {
  Op op{Intersect(spans, bounds_), 0, {}};
  // Pixels are fetched only for the clipped spans and packed end to end: spans of 3 and 2 pixels
  // start at 0 and 3 in px. PaintTiles relies on this order.
  op.px.resize(op.spans.PixelCount());
  size_t at = 0;
  for (const Span& s : op.spans.spans()) {
    pixels(s.y, s.x0, s.x1, op.px.data() + at);
    at += static_cast<size_t>(s.x1 - s.x0);
  }
  ops_.push_back(std::move(op));
  return Result::kOk;
}

// A rotated box yields the upright rectangle around the pixels it paints. The limits of 2^24
// either way bound the rows and columns ScanFill can produce.
IRect PatternCellBounds(const TilingPattern& pat) {
  Path box;
  AppendRect(box, pat.matrix, pat.bbox.llx, pat.bbox.lly, pat.bbox.urx - pat.bbox.llx, pat.bbox.ury - pat.bbox.lly);
  const SpanSet cell = ScanFill(box, FillRule::kNonZero, 1, {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24});
  return cell.Bounds();
}

Result PaintTiles(Canvas& canvas, const PatternCell& cell, const TilingPattern& pat, const SpanSet& area,
                  unsigned long pixel) {
  if (area.Empty() || cell.ops().empty()) return Result::kOk;
  const Point u = pat.matrix.ApplyDelta({pat.xstep, 0}), v = pat.matrix.ApplyDelta({0, pat.ystep});
  // Zero when a step vanishes or the two run parallel; the copies then do not cover a plane, and
  // the solution below would divide by zero.
  const double det = u.x * v.y - u.y * v.x;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return Result::kUndefinedResult;
  // The steps (i, j) whose copy of the cell can reach the area: solve
  // offset = i u + j v for the corners of (area box - cell box).
  const IRect a = area.Bounds(), c = cell.Bounds();
  // For an area 0 to 100 both ways, a cell 0 to 10 and steps of 10, the offsets run from -10 to
  // 100. That gives i and j from -1 to 10, widened below to -2 to 11, or 196 copies.
  double imin = INFINITY, imax = -INFINITY, jmin = INFINITY, jmax = -INFINITY;
  for (double dx : {double(a.x0 - c.x1), double(a.x1 - c.x0)})
    for (double dy : {double(a.y0 - c.y1), double(a.y1 - c.y0)}) {
      const double i = (dx * v.y - dy * v.x) / det, j = (u.x * dy - u.y * dx) / det;
      imin = std::min(imin, i); imax = std::max(imax, i);
      jmin = std::min(jmin, j); jmax = std::max(jmax, j);
    }
  imin = std::floor(imin) - 1; imax = std::ceil(imax) + 1;
  jmin = std::floor(jmin) - 1; jmax = std::ceil(jmax) + 1;
  // Far-off step numbers could not be counted through one by one (i + 1
  // == i there), and more than a million copies is too many anyway.
  for (double v : {imin, imax, jmin, jmax})
    if (!(std::fabs(v) < 1e9)) return Result::kLimitCheck;
  if ((imax - imin + 1) * (jmax - jmin + 1) > 1e6) return Result::kLimitCheck;
  try {
    for (double i = imin; i <= imax; ++i) {
      for (double j = jmin; j <= jmax; ++j) {
        // A copy moved by more than the pixel grid spans cannot reach the
        // area (and would not fit the integers below).
        const double fx = std::round(i * u.x + j * v.x), fy = std::round(i * u.y + j * v.y);
        if (!(std::fabs(fx) < 2147483647.0 && std::fabs(fy) < 2147483647.0)) continue;
        // Boxes are half-open, so a copy that merely touches the area is skipped. The sums are in
        // double and cannot overflow an integer.
        if (c.x1 + fx <= a.x0 || c.x0 + fx >= a.x1 || c.y1 + fy <= a.y0 || c.y0 + fy >= a.y1) continue;
        const auto dx = static_cast<int32_t>(fx), dy = static_cast<int32_t>(fy);
        // Operations are replayed in the order recorded, so later ones cover earlier ones within a
        // copy.
        for (const PatternCell::Op& op : cell.ops()) {
          const SpanSet here = Intersect(Translate(op.spans, dx, dy), area);
          if (here.Empty()) continue;
          // An uncoloured cell supplies only shape: its recorded values are ignored, even for
          // pixel operations, and the caller's pixel is used.
          if (pat.uncolored) {
            canvas.FillSpans(here, pixel);
          } else if (op.px.empty()) {
            canvas.FillSpans(here, op.pixel);
          } else {
            // The index covers the spans before translation, so the callback takes the offset off
            // again: with dx = 10, device column 12 reads cell column 2.
            const SpanIndex index(op.spans);
            Result s = canvas.PutPixels(here, [&](int32_t y, int32_t x0, int32_t x1, unsigned long* out) {
              for (int32_t x = x0; x < x1; ++x) {
                const int64_t k = index.Find(x - dx, y - dy);
                out[x - x0] = k < 0 ? 0 : op.px[static_cast<size_t>(k)];
              }
            });
            // Stops at the first failure; copies already painted stay on the canvas.
            if (s != Result::kOk) return s;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

}  // namespace vgx::gfx
