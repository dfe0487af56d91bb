// The raster device (see raster.hh).
#include "gfx/raster.hh"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace vgx::gfx {

namespace {

bool raster_inside(const IRect& b, const IRect& bounds) {
  return b.x0 >= bounds.x0 && b.x1 <= bounds.x1 && b.y0 >= bounds.y0 && b.y1 <= bounds.y1;
}

// The four bytes in memory order as one word.
inline uint32_t raster_word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t v[4] = {a, b, c, d};
  uint32_t w;
  std::memcpy(&w, v, 4);
  return w;
}

// A solid colour's bytes repeated over a block of pixels, made once for
// an operation: every run is then whole blocks and a part of one, copied
// with the library's widest stores.
struct RasterPattern {
  static constexpr size_t kPixels = 64;
  alignas(64) uint8_t bytes[4 * kPixels];
  size_t block;  // bytes in the block: kPixels pixels
  RasterPattern(const uint8_t* pixel, size_t bpp) : block(bpp * kPixels) {
    std::memcpy(bytes, pixel, bpp);
    for (size_t have = bpp; have < block;) {
      const size_t n = std::min(have, block - have);
      std::memcpy(bytes + have, bytes, n);
      have += n;
    }
  }
  void Store(uint8_t* p, size_t n) const {
    for (; n >= block; n -= block, p += block) std::memcpy(p, bytes, block);
    if (n > 0) std::memcpy(p, bytes, n);
  }
};

// Bits [a, b) of a 1-bit row set (ink) or cleared.
void raster_bits(uint8_t* row, size_t a, size_t b, bool ink) {
  const auto edge = [&](size_t byte, uint8_t bits) {
    if (ink) row[byte] |= bits;
    else row[byte] &= static_cast<uint8_t>(~bits);
  };
  const size_t fa = a / 8, fb = b / 8;
  const auto from = static_cast<uint8_t>(0xFF >> (a % 8));            // bits at and after a in its byte
  const auto upto = static_cast<uint8_t>(~(0xFF >> (b % 8)) & 0xFF);  // bits before b in its byte
  if (fa == fb) {
    edge(fa, static_cast<uint8_t>(from & upto));
    return;
  }
  edge(fa, from);
  if (fb > fa + 1) std::memset(row + fa + 1, ink ? 0xFF : 0, fb - fa - 1);
  if (upto != 0) edge(fb, upto);
}

// One pixel value's store into runs of a row, chosen once for an
// operation by the format: bytes set for the grey levels of the byte
// formats (every byte of the pixel the same), copies of a block of the
// colour for the others, bits for the mask.
class RasterSolid {
 public:
  RasterSolid(RasterFormat format, unsigned long pixel) : format_(format) {
    const uint8_t px[4] = {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel), 255};
    switch (format) {
      case RasterFormat::kMask1: ink_ = (pixel & 1) != 0; break;
      case RasterFormat::kGray8: bpp_ = 1; byte_ = px[2]; same_ = true; break;
      case RasterFormat::kRGB24:
      case RasterFormat::kRGBA32:
        bpp_ = format == RasterFormat::kRGB24 ? 3 : 4;
        same_ = px[0] == px[1] && px[1] == px[2] && (bpp_ == 3 || px[2] == 255);
        byte_ = px[2];
        if (!same_) pattern_.emplace(px, bpp_);
        break;
    }
  }
  // Pixels [x0, x1) of the row.
  void Run(uint8_t* row, int32_t x0, int32_t x1) const {
    if (x0 >= x1) return;
    const auto a = static_cast<size_t>(x0), n = static_cast<size_t>(x1 - x0);
    if (format_ == RasterFormat::kMask1) raster_bits(row, a, a + n, ink_);
    else if (same_) std::memset(row + bpp_ * a, byte_, bpp_ * n);
    else pattern_->Store(row + bpp_ * a, bpp_ * n);
  }

 private:
  RasterFormat format_;
  size_t bpp_ = 0;
  bool ink_ = false, same_ = false;
  uint8_t byte_ = 0;
  std::optional<RasterPattern> pattern_;
};

inline uint8_t raster_mix(unsigned s, unsigned d, unsigned a) { return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255); }

}  // namespace

std::unique_ptr<Raster> Raster::Make(RasterFormat format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const auto w = static_cast<size_t>(width);
  size_t stride = 0;
  switch (format) {
    case RasterFormat::kMask1: stride = (w + 7) / 8; break;
    case RasterFormat::kGray8: stride = w; break;
    case RasterFormat::kRGB24: stride = 3 * w; break;
    case RasterFormat::kRGBA32: stride = 4 * w; break;
  }
  try {
    std::unique_ptr<Raster> r(new Raster(format, width, height, stride));
    r->px_.resize(stride * static_cast<size_t>(height));
    r->Clear();
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int Raster::bits_per_pixel() const {
  switch (format_) {
    case RasterFormat::kMask1: return 1;
    case RasterFormat::kGray8: return 8;
    case RasterFormat::kRGB24: return 24;
    case RasterFormat::kRGBA32: return 32;
  }
  return 0;
}

ColorInfo Raster::Colors() const {
  ColorInfo ci;
  switch (format_) {
    case RasterFormat::kMask1:
      // Black is ink: white pixels are 0, black 1.
      ci.gray_max = 1;
      ci.gray_mult = -1;
      ci.gray_base = 1;
      break;
    case RasterFormat::kGray8:
      ci.gray_max = 255;
      ci.gray_mult = 1;
      break;
    case RasterFormat::kRGB24:
    case RasterFormat::kRGBA32:
      ci.gray_max = 255;
      ci.gray_mult = 0x010101;
      ci.red_max = ci.green_max = ci.blue_max = 255;
      ci.red_mult = 0x10000;
      ci.green_mult = 0x100;
      ci.blue_mult = 1;
      break;
  }
  return ci;
}

void Raster::Clear() {
  if (format_ == RasterFormat::kRGBA32 || format_ == RasterFormat::kMask1) std::fill(px_.begin(), px_.end(), 0);
  else std::fill(px_.begin(), px_.end(), 0xFF);
}

void Raster::Erase(unsigned long pixel) {
  // An RGBA page is erased to transparency; the others to the page's white.
  if (format_ == RasterFormat::kRGBA32) Clear();
  else FillSpans(SpanSet::Rect(Bounds()), pixel);
}

unsigned long Raster::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = Row(y);
  const auto i = static_cast<size_t>(x);
  switch (format_) {
    case RasterFormat::kMask1: return (row[i / 8] >> (7 - i % 8)) & 1;
    case RasterFormat::kGray8: return row[i];
    case RasterFormat::kRGB24: return static_cast<unsigned long>(row[3 * i]) << 16 | row[3 * i + 1] << 8 | row[3 * i + 2];
    case RasterFormat::kRGBA32: return static_cast<unsigned long>(row[4 * i]) << 16 | row[4 * i + 1] << 8 | row[4 * i + 2];
  }
  return 0;
}

uint8_t Raster::AlphaAt(int32_t x, int32_t y) const {
  if (format_ != RasterFormat::kRGBA32) return 255;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[4 * static_cast<size_t>(x) + 3];
}

void Raster::Put(int32_t y, int32_t x0, int32_t x1, unsigned long pixel) {
  if (x0 >= x1) return;
  uint8_t* row = Row(y);
  const auto a = static_cast<size_t>(x0), b = static_cast<size_t>(x1);
  const auto r = static_cast<uint8_t>(pixel >> 16), g = static_cast<uint8_t>(pixel >> 8), bl = static_cast<uint8_t>(pixel);
  switch (format_) {
    case RasterFormat::kMask1:
      for (size_t i = a; i < b; ++i) {
        const auto bit = static_cast<uint8_t>(0x80 >> (i % 8));
        if (pixel & 1) row[i / 8] |= bit;
        else row[i / 8] &= static_cast<uint8_t>(~bit);
      }
      break;
    case RasterFormat::kGray8: std::memset(row + a, bl, b - a); break;
    case RasterFormat::kRGB24: {
      // Eight pixels at a time as three words of the repeating bytes.
      uint8_t* p = row + 3 * a;
      uint8_t* const end = row + 3 * b;
      if (b - a < 8) {
        for (; p < end; p += 3) {
          p[0] = r;
          p[1] = g;
          p[2] = bl;
        }
        break;
      }
      uint8_t block[24];
      for (int k = 0; k < 24; k += 3) {
        block[k] = r;
        block[k + 1] = g;
        block[k + 2] = bl;
      }
      uint64_t w[3];
      std::memcpy(w, block, sizeof block);
      for (; end - p >= 24; p += 24) std::memcpy(p, w, 24);
      for (int k = 0; p < end; ++p, ++k) *p = block[k];
      break;
    }
    case RasterFormat::kRGBA32: {
      const uint32_t px = raster_word(r, g, bl, 255);
      auto* p = row + 4 * a;
      for (size_t i = a; i < b; ++i, p += 4) std::memcpy(p, &px, 4);
      break;
    }
  }
}

void Raster::PutRuns(const Span* begin, const Span* end, unsigned long pixel) {
  const RasterSolid solid(format_, pixel);
  for (const Span* s = begin; s < end; ++s) solid.Run(Row(s->y), s->x0, s->x1);
}

void Raster::Blend(uint8_t* row, int32_t x, unsigned long pixel, unsigned a) {
  const auto i = static_cast<size_t>(x);
  const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  switch (format_) {
    case RasterFormat::kMask1: break;  // never smooth: a mask pixel is painted or not
    case RasterFormat::kGray8: row[i] = raster_mix(b, row[i], a); break;
    case RasterFormat::kRGB24:
      row[3 * i] = raster_mix(r, row[3 * i], a);
      row[3 * i + 1] = raster_mix(g, row[3 * i + 1], a);
      row[3 * i + 2] = raster_mix(b, row[3 * i + 2], a);
      break;
    case RasterFormat::kRGBA32: {
      // Source over destination with unassociated alpha: the weights of
      // the two colours are a and dst_alpha * (1 - a), scaled by 255^2.
      uint8_t* p = row + 4 * i;
      const unsigned sw = a * 255, dw = p[3] * (255 - a), total = sw + dw;
      p[0] = static_cast<uint8_t>((r * sw + p[0] * dw + total / 2) / total);
      p[1] = static_cast<uint8_t>((g * sw + p[1] * dw + total / 2) / total);
      p[2] = static_cast<uint8_t>((b * sw + p[2] * dw + total / 2) / total);
      p[3] = static_cast<uint8_t>((total + 127) / 255);
      break;
    }
  }
}

void Raster::FillSpans(const SpanSet& spans, unsigned long pixel) {
  if (spans.Empty()) return;
  SpanSet clipped;
  const bool inside = raster_inside(spans.Bounds(), Bounds());
  if (!inside) clipped = Intersect(spans, Bounds());
  const std::vector<Span>& v = (inside ? spans : clipped).spans();
  PutRuns(v.data(), v.data() + v.size(), pixel);
}

Result Raster::PutPixels(const SpanSet& spans, const RowPixels& pixels) {
  if (spans.Empty()) return Result::kOk;
  SpanSet clipped;
  const bool inside = raster_inside(spans.Bounds(), Bounds());
  if (!inside) clipped = Intersect(spans, Bounds());
  std::vector<unsigned long> row;
  try {
    for (const Span& s : (inside ? spans : clipped).spans()) {
      row.resize(static_cast<size_t>(s.x1 - s.x0));
      pixels(s.y, s.x0, s.x1, row.data());
      for (int32_t x = s.x0; x < s.x1; ++x) Put(s.y, x, x + 1, row[static_cast<size_t>(x - s.x0)]);
    }
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

void Raster::FillCoverage(const CoverageMask& mask, unsigned long pixel) {
  const std::vector<uint8_t>& alpha = mask.alpha();
  const RasterSolid solid(format_, pixel);
  for (const CoverRun& r : mask.runs()) {
    if (r.y < 0 || r.y >= height_) continue;
    const int32_t x0 = std::max(r.x0, 0), x1 = std::min(r.x1, width_);
    // Without smoothing every covered pixel is painted, as on the X device.
    if (r.Full() || !Smooth()) {
      solid.Run(Row(r.y), x0, x1);
      continue;
    }
    if (x0 >= x1) continue;
    // The format's blend chosen once for the run; fully covered pixels
    // are stored, uncovered ones left.
    uint8_t* row = Row(r.y);
    const uint8_t* cover = alpha.data() + r.at + static_cast<uint32_t>(x0 - r.x0);
    const auto n = static_cast<size_t>(x1 - x0);
    const unsigned cr = (pixel >> 16) & 0xFF, cg = (pixel >> 8) & 0xFF, cb = pixel & 0xFF;
    switch (format_) {
      case RasterFormat::kMask1: break;  // never smooth
      case RasterFormat::kGray8: {
        uint8_t* p = row + x0;
        for (size_t i = 0; i < n; ++i) {
          const unsigned a = cover[i];
          if (a == 255) p[i] = static_cast<uint8_t>(cb);
          else if (a != 0) p[i] = raster_mix(cb, p[i], a);
        }
        break;
      }
      case RasterFormat::kRGB24: {
        uint8_t* p = row + 3 * static_cast<size_t>(x0);
        for (size_t i = 0; i < n; ++i, p += 3) {
          const unsigned a = cover[i];
          if (a == 255) {
            p[0] = static_cast<uint8_t>(cr);
            p[1] = static_cast<uint8_t>(cg);
            p[2] = static_cast<uint8_t>(cb);
          } else if (a != 0) {
            p[0] = raster_mix(cr, p[0], a);
            p[1] = raster_mix(cg, p[1], a);
            p[2] = raster_mix(cb, p[2], a);
          }
        }
        break;
      }
      case RasterFormat::kRGBA32:
        for (size_t i = 0; i < n; ++i) {
          const unsigned a = cover[i];
          if (a == 255) solid.Run(row, x0 + static_cast<int32_t>(i), x0 + static_cast<int32_t>(i) + 1);
          else if (a != 0) Blend(row, x0 + static_cast<int32_t>(i), pixel, a);
        }
        break;
    }
  }
}

Result Raster::PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) {
  if (!Smooth()) return PutPixels(mask.Area(), pixels);
  const std::vector<uint8_t>& alpha = mask.alpha();
  std::vector<unsigned long> row;
  try {
    for (const CoverRun& r : mask.runs()) {
      if (r.y < 0 || r.y >= height_) continue;
      const int32_t x0 = std::max(r.x0, 0), x1 = std::min(r.x1, width_);
      if (x0 >= x1) continue;
      row.resize(static_cast<size_t>(x1 - x0));
      pixels(r.y, x0, x1, row.data());
      uint8_t* line = Row(r.y);
      for (int32_t x = x0; x < x1; ++x) {
        const unsigned long px = row[static_cast<size_t>(x - x0)];
        const unsigned a = r.Full() ? 255 : alpha[r.at + static_cast<uint32_t>(x - r.x0)];
        if (a == 255) Put(r.y, x, x + 1, px);
        else if (a != 0) Blend(line, x, px, a);
      }
    }
  } catch (const std::bad_alloc&) {
    return Result::kVMError;
  }
  return Result::kOk;
}

}  // namespace vgx::gfx
