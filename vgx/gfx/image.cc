// Sampled images (see image.hh).
#include "gfx/image.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "gfx/coverage.hh"
#include "gfx/paint.hh"
#include "gfx/scan.hh"

namespace vgx::gfx {

namespace {

// The limit CheckImage puts on the sample bytes, counted with the components interleaved and each
// row padded to a whole byte; exactly 2^30 still passes.
constexpr size_t kImageMaxBytes = size_t{1} << 30;

// True for the spaces whose components go straight into a device colour. A null space gives false,
// so pixel_from tests for null separately.
bool image_device_space(const ColorSpace* s) {
  return s && (s->family == SpaceFamily::kGray || s->family == SpaceFamily::kRGB || s->family == SpaceFamily::kCMYK);
}

}  // namespace

Result CheckImage(const ImageParams& p) {
  // Zero sizes pass: such an image holds no bytes, counts as complete at once and Paint returns
  // kOk for it without drawing.
  if (p.width < 0 || p.height < 0) return Result::kRangeCheck;
  if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 12) return Result::kRangeCheck;
  if (p.mask && (p.bits != 1 || p.components != 1)) return Result::kRangeCheck;
  if (p.components < 1 || p.components > 32) return Result::kRangeCheck;
  // A null space passes with any component count in range; Paint then picks a device space from
  // the count alone.
  if (!p.mask && p.space && p.space->Components() != p.components) return Result::kRangeCheck;
  if (!p.decode.empty() && p.decode.size() != 2 * static_cast<size_t>(p.components)) return Result::kRangeCheck;
  for (double d : p.decode)
    if (!std::isfinite(d)) return Result::kRangeCheck;
  // Rows are padded to a byte before the height is applied: 10 one-bit samples are 10 bits, so (10
  // + 7) / 8 = 2 bytes per row.
  const uint64_t row_bits = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.components) * static_cast<uint64_t>(p.bits);
  const uint64_t bytes = (row_bits + 7) / 8 * static_cast<uint64_t>(p.height);
  if (bytes > kImageMaxBytes) return Result::kLimitCheck;
  return Result::kOk;
}

// The layout is fixed here and the other methods rely on it. For 10 pixels of 3 components at 4
// bits, interleaved rows take 120 bits = 15 bytes in one plane; planar rows take 40 bits = 5 bytes
// in each of three planes. A mask has one plane even if planar is set.
Image::Image(ImageParams p) : p_(std::move(p)) {
  planes_ = p_.planar && !p_.mask ? p_.components : 1;
  const size_t per_plane = static_cast<size_t>(p_.components / planes_);
  const size_t row_bits = static_cast<size_t>(p_.width) * per_plane * static_cast<size_t>(p_.bits);
  row_bytes_ = (row_bits + 7) / 8;
  plane_bytes_ = row_bytes_ * static_cast<size_t>(p_.height);
  data_.resize(plane_bytes_ * static_cast<size_t>(planes_));
  have_.assign(static_cast<size_t>(planes_), 0);
  // After this decode holds two numbers per component, so Sample and Paint index it without
  // asking. The Indexed default at 4 bits is [0 15], which makes the decoded value equal the raw
  // index.
  if (p_.decode.empty()) {
    const bool indexed = !p_.mask && p_.space && p_.space->family == SpaceFamily::kIndexed;
    for (int c = 0; c < p_.components; ++c) {
      p_.decode.push_back(0);
      p_.decode.push_back(indexed ? std::ldexp(1.0, p_.bits) - 1 : 1);
    }
  }
}

// Sets *result on each path: the check's own code, or kVMError when allocating the samples throws.
std::unique_ptr<Image> Image::Create(ImageParams p, Result* result) {
  *result = CheckImage(p);
  if (*result != Result::kOk) return nullptr;
  try {
    return std::make_unique<Image>(std::move(p));
  } catch (const std::bad_alloc&) {
    *result = Result::kVMError;
    return nullptr;
  }
}

// Appends to the plane at its fill mark, so data may come in pieces that split rows anywhere. The
// return value is below n once the plane fills up, and 0 for a full plane or a component out of
// range.
size_t Image::FeedPlane(int component, const uint8_t* data, size_t n) {
  if (component < 0 || component >= planes_) return 0;
  size_t& have = have_[static_cast<size_t>(component)];
  const size_t k = std::min(n, plane_bytes_ - have);
  // The test keeps memcpy from being called with a null pointer when there is nothing to copy.
  if (k) std::memcpy(data_.data() + plane_bytes_ * static_cast<size_t>(component) + have, data, k);
  have += k;
  return k;
}

// The fill mark is kept in have_, so after a stop such as kBlock a later call carries on at the
// next missing byte. A plane that is already full returns kEOF without touching the stream.
int Image::ReadPlaneFrom(int component, Stream& src) {
  if (component < 0 || component >= planes_) return Stream::kIOError;
  size_t& have = have_[static_cast<size_t>(component)];
  uint8_t* plane = data_.data() + plane_bytes_ * static_cast<size_t>(component);
  while (have < plane_bytes_) {
    const int st = src.Fill();
    if (st != Stream::kData) return st;
    // Capped at what the plane lacks, so bytes after the image stay in the stream for whoever
    // reads next.
    const size_t k = std::min(src.avail(), plane_bytes_ - have);
    std::memcpy(plane + have, src.data(), k);
    src.Skip(k);
    have += k;
  }
  return Stream::kEOF;
}

bool Image::Complete() const {
  for (size_t h : have_)
    if (h != plane_bytes_) return false;
  return true;
}

// Counts the whole rows that every plane has, since a pixel needs all its components. With 5-byte
// rows and 12, 10 and 9 bytes received, the planes hold 2, 2 and 1 rows and the answer is 1.
int Image::Rows() const {
  // A zero-width image has empty rows; this also avoids dividing by zero below.
  if (row_bytes_ == 0) return p_.height;
  size_t rows = static_cast<size_t>(p_.height);
  for (size_t h : have_) rows = std::min(rows, h / row_bytes_);
  return static_cast<int>(rows);
}

// The undecoded sample, packed from the high bit of each byte down. Nothing is range-checked: x, y
// and comp must lie inside the image, which Paint ensures by clamping.
uint32_t Image::Raw(int x, int y, int comp) const {
  const bool planar = planes_ > 1;
  const uint8_t* row = data_.data() + plane_bytes_ * static_cast<size_t>(planar ? comp : 0) +
                       row_bytes_ * static_cast<size_t>(y);
  const size_t per_pixel = planar ? 1 : static_cast<size_t>(p_.components);
  const size_t bit = (static_cast<size_t>(x) * per_pixel + static_cast<size_t>(planar ? 0 : comp)) *
                     static_cast<size_t>(p_.bits);
  switch (p_.bits) {
    case 8: return row[bit / 8];
    case 12: {
      // Two 12-bit samples share three bytes. For AB CD EF, sample 0 starts at bit 0 and gives
      // 0xABCD >> 4 = 0xABC; sample 1 starts at bit 12, half-way into CD, and gives 0xCDEF & 0xFFF
      // = 0xDEF.
      const uint32_t two = (uint32_t{row[bit / 8]} << 8) | (bit / 8 + 1 < row_bytes_ ? row[bit / 8 + 1] : 0);
      return (bit % 8 == 0) ? two >> 4 : two & 0xFFF;
    }
    default: {
      // Samples of 1, 2 or 4 bits do not straddle bytes. The third 2-bit sample has bit = 4, so
      // the shift is 8 - 2 - 4 = 2.
      const int shift = 8 - p_.bits - static_cast<int>(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << p_.bits) - 1);
    }
  }
}

// Maps raw 0 to the first Decode number and the largest raw value to the second, linearly: 8-bit
// raw 51 gives 0.2 under [0 1] and 0.8 under [1 0]. out must have room for one value per
// component.
void Image::Sample(int x, int y, double* out) const {
  const double maxv = std::ldexp(1.0, p_.bits) - 1;
  for (int c = 0; c < p_.components; ++c) {
    const double d0 = p_.decode[2 * static_cast<size_t>(c)], d1 = p_.decode[2 * static_cast<size_t>(c) + 1];
    out[c] = d0 + Raw(x, y, c) * (d1 - d0) / maxv;
  }
}

// Works from device pixels back to samples: the image's outline is scanned into the pixels to
// paint, then each pixel centre is mapped to image space to find its sample. Masks are painted in
// the current colour; other images hand the canvas a callback that produces pixels row by row.
Result Image::Paint(Canvas& canvas, const GState& gs) const {
  const int rows = Rows();
  if (p_.width == 0 || rows == 0) return Result::kOk;
  auto ctm_inv = gs.ctm.Inverse();
  if (!ctm_inv) return Result::kUndefinedResult;
  // The inverse CTM comes first, taking device to user space; the image matrix then takes user to
  // image space.
  const Matrix d2i = Concat(*ctm_inv, p_.matrix);  // device to image space
  // Needed for the outline's corners, and it also catches a singular image matrix.
  auto i2d = d2i.Inverse();
  if (!i2d) return Result::kUndefinedResult;
  try {
    // Without a clip path the scan keeps to the canvas by itself.
    const SpanSet visible = gs.clip.whole ? SpanSet() : Visible(canvas, gs.clip);
    if (!gs.clip.whole && visible.Empty()) return Result::kOk;
    // The rows received, as their parallelogram in device space.
    Path quad;
    // h is the rows received, not the full height, so a partly fed image paints only that part and
    // the clamps below stay within received data.
    const double w = p_.width, h = rows;
    quad.MoveTo(i2d->Apply({0, 0}));
    quad.LineTo(i2d->Apply({w, 0}));
    quad.LineTo(i2d->Apply({w, h}));
    quad.LineTo(i2d->Apply({0, h}));
    quad.ClosePath();
    // Anti-aliased, the parallelogram's edges (and the clip's) paint by
    // their coverage; the samples within are taken as they are.
    const bool smooth = gs.antialias && canvas.Smooth();
    CoverageMask edge;
    if (smooth) {
      edge = ScanCoverage(quad, FillRule::kNonZero, 1, gs.clip.whole ? canvas.Bounds() : visible.Bounds());
      // A clip with coverage of its own scales the edge's; a sharp clip can only drop pixels.
      if (gs.clip.cover) edge = Multiply(edge, *gs.clip.cover);
      else if (!gs.clip.whole) edge = Intersect(edge, visible);
    }
    const SpanSet cover = smooth           ? edge.Area()
                          : gs.clip.whole ? ScanFill(quad, FillRule::kNonZero, 1, canvas.Bounds())
                                          : Intersect(ScanFill(quad, FillRule::kNonZero, 1, visible.Bounds()), visible);
    if (cover.Empty()) return Result::kOk;

    // The clamp happens while the value is still a double, so a far-off coordinate is not
    // converted to an int it does not fit. With w = 4, -0.2 gives sample 0 and 4.0 gives sample 3.
    auto sample_at = [&](int32_t x, int32_t y, int* sx, int* sy) {
      // Clamped so that the pixels at the parallelogram's edge take the
      // nearest sample; written so that a NaN lands on 0.
      const Point u = d2i.Apply({x + 0.5, y + 0.5});
      const double fx = std::floor(u.x), fy = std::floor(u.y);
      *sx = fx >= w - 1 ? static_cast<int>(w - 1) : fx > 0 ? static_cast<int>(fx) : 0;
      *sy = fy >= h - 1 ? static_cast<int>(h - 1) : fy > 0 ? static_cast<int>(fy) : 0;
    };

    // Interpolated: the four samples around the pixel's centre and their
    // weights, the edge samples held beyond the centres of the outer ones.
    struct Bilinear {
      int x0, x1, y0, y1;
      double tx, ty;
    };
    auto around = [&](int32_t x, int32_t y) {
      const Point u = d2i.Apply({x + 0.5, y + 0.5});
      // Sample centres lie at half units, hence the 0.5. For f = 2.25 and n = 4 the shifted value
      // is 1.75: samples 1 and 2, with weight 0.75 on sample 2. At the far edge both indices are n
      // - 1. The clamp needs n to be at least 1, which the early return for empty images ensures.
      auto axis = [](double f, double n, int* i0, int* i1, double* t) {
        f = std::isfinite(f) ? std::clamp(f - 0.5, 0.0, n - 1) : 0;
        const double fl = std::floor(f);
        *i0 = static_cast<int>(fl);
        *i1 = std::min(*i0 + 1, static_cast<int>(n - 1));
        *t = f - fl;
      };
      Bilinear b;
      axis(u.x, w, &b.x0, &b.x1, &b.tx);
      axis(u.y, h, &b.y0, &b.y1, &b.ty);
      return b;
    };
    // Indexed samples are table positions, so a blend of two could name an unrelated colour.
    const bool interpolate = smooth && p_.interpolate && !(p_.space && p_.space->family == SpaceFamily::kIndexed);

    if (p_.mask && interpolate) {
      // The share of the pixel that paints, as coverage within the edge's.
      const double on = p_.decode[0] > p_.decode[1] ? 1 : 0;
      // Compares raw samples, not decoded ones: under [0 1] on is 0, so raw 0 paints.
      auto paints = [&](int sx, int sy) { return Raw(sx, sy, 0) == on ? 1.0 : 0.0; };
      CoverageMask m;
      std::vector<uint8_t> row;
      for (const CoverRun& r : edge.runs()) {
        row.resize(static_cast<size_t>(r.x1 - r.x0));
        for (int32_t x = r.x0; x < r.x1; ++x) {
          const Bilinear b = around(x, r.y);
          const double v = (1 - b.ty) * ((1 - b.tx) * paints(b.x0, b.y0) + b.tx * paints(b.x1, b.y0)) +
                           b.ty * ((1 - b.tx) * paints(b.x0, b.y1) + b.tx * paints(b.x1, b.y1));
          // Full runs count as 255; others look up their own alpha. An edge alpha of 128 with half
          // the weight painting gives 64.
          const double a = r.Full() ? 255 : edge.alpha()[r.at + static_cast<uint32_t>(x - r.x0)];
          row[static_cast<size_t>(x - r.x0)] = static_cast<uint8_t>(std::lround(a * v));
        }
        m.AddPixels(r.y, r.x0, row.data(), r.x1 - r.x0);
      }
      canvas.FillCoverage(m, PixelOf(gs));
      return Result::kOk;
    }

    if (p_.mask) {
      // Decode [1 0] paints the raw ones, [0 1] the raw zeros.
      const bool paint_ones = p_.decode[0] > p_.decode[1];
      std::vector<Span> paint;
      for (const Span& s : cover.spans()) {
        // The start of the open run of painted pixels, or -1 for none, so columns are expected to
        // be 0 or more. Runs are pushed in the order of cover's spans, and FromSorted is handed
        // them in that order.
        int32_t run = -1;
        for (int32_t x = s.x0; x < s.x1; ++x) {
          int sx, sy;
          sample_at(x, s.y, &sx, &sy);
          const bool on = (Raw(sx, sy, 0) != 0) == paint_ones;
          if (on && run < 0) run = x;
          if (!on && run >= 0) {
            paint.push_back({s.y, run, x});
            run = -1;
          }
        }
        // Closes a run that reaches the end of the span, where no unpainted pixel ended it.
        if (run >= 0) paint.push_back({s.y, run, s.x1});
      }
      // Cutting the edge mask to the chosen pixels keeps the partial coverage along the outline
      // and clip.
      if (smooth) canvas.FillCoverage(Intersect(edge, SpanSet::FromSorted(std::move(paint))), PixelOf(gs));
      else canvas.FillSpans(SpanSet::FromSorted(std::move(paint)), PixelOf(gs));
      return Result::kOk;
    }

    // Colour images: each distinct sample value is turned into a pixel
    // once (images repeat values far more often than not).
    const int nc = p_.components;
    const ColorSpace* space = p_.space.get();
    std::unordered_map<uint64_t, unsigned long> cache;
    // Scratch space shared by pixel_of and the interpolating branch of row_pixels; each use
    // overwrites the last.
    std::vector<double> comps(static_cast<size_t>(nc));
    // The raw values of a pixel must fit in one 64-bit key: 8 components of 8 bits just do, 6 of
    // 12 bits (72) do not and are converted each time.
    const bool keyable = nc * p_.bits <= 64;
    // A colour in the image's space to its pixel.
    auto pixel_from = [&](const double* v) -> unsigned long {
      DeviceColor dc;
      bool ok = true;
      if (image_device_space(space) || !space) {
        // Without a space, 1 or 2 components read as gray, 3 as RGB and 4 or more as CMYK, so v is
        // not read past its nc values.
        const SpaceFamily f = space ? space->family : (nc >= 4 ? SpaceFamily::kCMYK : nc == 3 ? SpaceFamily::kRGB : SpaceFamily::kGray);
        if (f == SpaceFamily::kGray) dc = Gray(v[0]);
        else if (f == SpaceFamily::kRGB) dc = RGBColor(v[0], v[1], v[2]);
        else dc = CMYKColor(v[0], v[1], v[2], v[3]);
      } else {
        ok = ToDevice(*space, v, nc, &dc);
      }
      // A colour that fails to convert becomes the pixel for gray 0 instead of stopping the image.
      return ok ? gs.target.colorinfo.Pixel(dc, gs.transfer) : gs.target.colorinfo.GrayPixel(0);
    };
    bool have_last = false;
    uint64_t last_key = 0;
    unsigned long last_pixel = 0;
    auto pixel_of = [&](int sx, int sy) -> unsigned long {
      uint64_t key = 0;
      if (keyable) {
        // Each raw value takes its own p_.bits bits, so different samples get different keys:
        // 8-bit 12, 34, 56 (hex) gives 0x123456.
        for (int c = 0; c < nc; ++c) key = (key << p_.bits) | Raw(sx, sy, c);
        // Neighbouring pixels mostly show the same sample.
        if (have_last && key == last_key) return last_pixel;
        auto it = cache.find(key);
        if (it != cache.end()) {
          have_last = true;
          last_key = key;
          return last_pixel = it->second;
        }
      }
      Sample(sx, sy, comps.data());
      const unsigned long px = pixel_from(comps.data());
      if (keyable) {
        // The cap bounds memory for images with very many colours; beyond it new colours are still
        // converted, and the last one is still remembered.
        if (cache.size() < 65536) cache.emplace(key, px);
        have_last = true;
        last_key = key;
        last_pixel = px;
      }
      return px;
    };
    // The common cases go through tables made once per image: one pixel
    // per sample value for one component, and one term per channel value
    // for DeviceRGB on a colour cube.
    const size_t levels = size_t{1} << p_.bits;
    std::vector<unsigned long> gray_table;
    std::array<std::vector<int64_t>, 3> rgb_table;
    const ColorInfo& ci = gs.target.colorinfo;
    const bool rgb_fast = nc == 3 && space && space->family == SpaceFamily::kRGB && ci.HasCube();
    if (nc == 1) {
      gray_table.resize(levels);
      const double maxv = static_cast<double>(levels - 1);
      for (size_t v = 0; v < levels; ++v) {
        // The table is indexed by the raw sample, with Decode already applied: at 2 bits under [1
        // 0], raw 1 stands for 1 - 1/3 = 0.667.
        const std::array<double, 4> d{p_.decode[0] + static_cast<double>(v) * (p_.decode[1] - p_.decode[0]) / maxv};
        gray_table[v] = pixel_from(d.data());
      }
    } else if (rgb_fast) {
      const double maxv = static_cast<double>(levels - 1);
      for (int c = 0; c < 3; ++c) {
        const double d0 = p_.decode[2 * static_cast<size_t>(c)], d1 = p_.decode[2 * static_cast<size_t>(c) + 1];
        // Decode and the channel's transfer function both go into the table, so the pixel loop has
        // only additions left.
        const Transfer& t = c == 0 ? gs.transfer.red : c == 1 ? gs.transfer.green : gs.transfer.blue;
        rgb_table[static_cast<size_t>(c)].resize(levels);
        for (size_t v = 0; v < levels; ++v)
          rgb_table[static_cast<size_t>(c)][v] = ci.ChannelTerm(c, t(d0 + static_cast<double>(v) * (d1 - d0) / maxv));
      }
    }
    // Added once per pixel, on top of the three channel terms.
    const auto base = static_cast<int64_t>(ci.color_base);
    // Four blocks of nc values: upper left, upper right, lower left, lower right in image space,
    // the order the blend below reads them in.
    std::vector<double> corner(4 * static_cast<size_t>(nc));
    // Fills out[0] to out[x1 - x0 - 1] with the pixels of columns x0 up to but not including x1 of
    // row y. It uses the tables and scratch above by reference, so those must outlive the canvas
    // call.
    const auto row_pixels = [&](int32_t y, int32_t x0, int32_t x1, unsigned long* out) {
      if (interpolate) {
        for (int32_t x = x0; x < x1; ++x) {
          const Bilinear b = around(x, y);
          Sample(b.x0, b.y0, &corner[0]);
          Sample(b.x1, b.y0, &corner[static_cast<size_t>(nc)]);
          Sample(b.x0, b.y1, &corner[2 * static_cast<size_t>(nc)]);
          Sample(b.x1, b.y1, &corner[3 * static_cast<size_t>(nc)]);
          for (size_t c = 0; c < static_cast<size_t>(nc); ++c) {
            const size_t n = static_cast<size_t>(nc);
            // Decoded components are blended before conversion, because pixel values need not vary
            // evenly with colour.
            comps[c] = (1 - b.ty) * ((1 - b.tx) * corner[c] + b.tx * corner[n + c]) +
                       b.ty * ((1 - b.tx) * corner[2 * n + c] + b.tx * corner[3 * n + c]);
          }
          out[x - x0] = pixel_from(comps.data());
        }
        return;
      }
      for (int32_t x = x0; x < x1; ++x) {
        int sx, sy;
        sample_at(x, y, &sx, &sy);
        if (nc == 1) {
          out[x - x0] = gray_table[Raw(sx, sy, 0)];
        } else if (rgb_fast) {
          out[x - x0] = static_cast<unsigned long>(base + rgb_table[0][Raw(sx, sy, 0)] + rgb_table[1][Raw(sx, sy, 1)] +
                                                   rgb_table[2][Raw(sx, sy, 2)]);
        } else {
          out[x - x0] = pixel_of(sx, sy);
        }
      }
    };
    return smooth ? canvas.PutPixelsCoverage(edge, row_pixels) : canvas.PutPixels(cover, row_pixels);
  } catch (const std::bad_alloc&) {
    // Covers the scans, masks, tables and cache alike; the image itself is unchanged by a failed
    // paint.
    return Result::kVMError;
  }
}

}  // namespace vgx::gfx
