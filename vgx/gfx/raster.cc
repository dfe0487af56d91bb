// The raster device (see raster.hh).
#include "gfx/raster.hh"

#include <algorithm>
#include <cstring>
#include <new>

namespace vgx::gfx {

namespace {

// Boxes are half-open, so equal upper edges still count as inside. A true result lets the fill
// calls use their spans without building an intersection.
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

// Adding 127 rounds to nearest: s = 255 over d = 0 with a = 128 gives (32640 + 127) / 255 = 128.
// The ends are exact, a = 0 giving d and a = 255 giving s.
inline uint8_t raster_mix(unsigned s, unsigned d, unsigned a) { return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255); }

}  // namespace

std::unique_ptr<Raster> Raster::Make(RasterFormat format, int32_t width, int32_t height) {
  // The limit is tested before any size is computed. The largest page, RGBA at 32767 a side, takes
  // 131068 * 32767 bytes, which is still below 2^32.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const auto w = static_cast<size_t>(width);
  size_t stride = 0;
  switch (format) {
    // Rows are whole bytes with no further padding: a mask 10 pixels wide takes 2 bytes a row, an
    // RGB row of 5 pixels takes 15.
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
      // A pixel is base + level * mult, so black (level 0) gives 1 and white (level 1) gives 1 - 1
      // = 0.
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
      // Repeats a gray level in all three channels: 128 gives 0x808080, the same pixel as equal
      // red, green and blue.
      ci.gray_mult = 0x010101;
      ci.red_max = ci.green_max = ci.blue_max = 255;
      // Red sits in the high byte and blue in the low one. Put, Blend and PixelAt unpack pixels in
      // this order and must change together with it.
      ci.red_mult = 0x10000;
      ci.green_mult = 0x100;
      ci.blue_mult = 1;
      break;
  }
  return ci;
}

void Raster::Clear() {
  // Zero bytes mean transparent black for RGBA and white for the mask, where a set bit is ink.
  // Gray and RGB get their white from 0xFF.
  if (format_ == RasterFormat::kRGBA32 || format_ == RasterFormat::kMask1) std::fill(px_.begin(), px_.end(), 0);
  else std::fill(px_.begin(), px_.end(), 0xFF);
}

void Raster::Erase(unsigned long pixel) {
  // An RGBA page is erased to transparency; the others to the page's white.
  if (format_ == RasterFormat::kRGBA32) Clear();
  else FillSpans(SpanSet::Rect(Bounds()), pixel);
}

unsigned long Raster::PixelAt(int32_t x, int32_t y) const {
  // Outside the page the answer is 0, which is also a valid pixel value, so the result alone
  // cannot tell the two apart.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = Row(y);
  const auto i = static_cast<size_t>(x);
  switch (format_) {
    // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5. Put sets its
    // bits in the same order.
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
  // Put does no clipping, so callers pass a row and columns within the page. An empty or reversed
  // range must stop here, before the casts to size_t: a coverage run wholly off the left edge
  // arrives with x1 below x0.
  if (x0 >= x1) return;
  uint8_t* row = Row(y);
  const auto a = static_cast<size_t>(x0), b = static_cast<size_t>(x1);
  const auto r = static_cast<uint8_t>(pixel >> 16), g = static_cast<uint8_t>(pixel >> 8), bl = static_cast<uint8_t>(pixel);
  switch (format_) {
    case RasterFormat::kMask1:
      for (size_t i = a; i < b; ++i) {
        const auto bit = static_cast<uint8_t>(0x80 >> (i % 8));
        // The lowest bit alone decides between ink and white.
        if (pixel & 1) row[i / 8] |= bit;
        else row[i / 8] &= static_cast<uint8_t>(~bit);
      }
      break;
    // A gray level is the low byte of the pixel, which is the one held in bl.
    case RasterFormat::kGray8: std::memset(row + a, bl, b - a); break;
    case RasterFormat::kRGB24: {
      // Eight pixels at a time as three words of the repeating bytes.
      uint8_t* p = row + 3 * a;
      uint8_t* const end = row + 3 * b;
      // Fewer than 8 pixels do not fill one 24-byte block, so they are stored one by one.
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
      // Copying with memcpy allows any alignment of p, which may start at any multiple of 3 bytes
      // into the row.
      for (; end - p >= 24; p += 24) std::memcpy(p, w, 24);
      // The rest starts on a pixel boundary, so it takes the block from its first byte. For 10
      // pixels, 30 bytes, one block is copied and 6 bytes remain.
      for (int k = 0; p < end; ++p, ++k) *p = block[k];
      break;
    }
    case RasterFormat::kRGBA32: {
      // A plain fill is opaque whatever alpha was there before.
      const uint32_t px = raster_word(r, g, bl, 255);
      auto* p = row + 4 * a;
      for (size_t i = a; i < b; ++i, p += 4) std::memcpy(p, &px, 4);
      break;
    }
  }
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
      // With a at least 1, total is at least 255 and can divide. For a = 128 on a transparent
      // pixel dw is 0, so the colour is taken unmixed and alpha becomes 128; on an opaque pixel
      // total is 65025 and alpha stays 255.
      const unsigned sw = a * 255, dw = p[3] * (255 - a), total = sw + dw;
      p[0] = static_cast<uint8_t>((r * sw + p[0] * dw + total / 2) / total);
      p[1] = static_cast<uint8_t>((g * sw + p[1] * dw + total / 2) / total);
      p[2] = static_cast<uint8_t>((b * sw + p[2] * dw + total / 2) / total);
      // Stored last, because dw was computed from the old alpha.
      p[3] = static_cast<uint8_t>((total + 127) / 255);
      break;
    }
  }
}

void Raster::FillSpans(const SpanSet& spans, unsigned long pixel) {
  if (spans.Empty()) return;
  SpanSet clipped;
  // The box test decides for the whole set, so the per-span loop needs no bounds checks.
  const bool inside = raster_inside(spans.Bounds(), Bounds());
  if (!inside) clipped = Intersect(spans, Bounds());
  for (const Span& s : (inside ? spans : clipped).spans()) Put(s.y, s.x0, s.x1, pixel);
}

Result Raster::PutPixels(const SpanSet& spans, const RowPixels& pixels) {
  if (spans.Empty()) return Result::kOk;
  SpanSet clipped;
  const bool inside = raster_inside(spans.Bounds(), Bounds());
  if (!inside) clipped = Intersect(spans, Bounds());
  std::vector<unsigned long> row;
  try {
    for (const Span& s : (inside ? spans : clipped).spans()) {
      // The buffer is reused from span to span. The callback fills it for [x0, x1), with entry 0
      // standing for column x0.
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
  for (const CoverRun& r : mask.runs()) {
    if (r.y < 0 || r.y >= height_) continue;
    // Clipping may leave x1 at or below x0; Put and the loop below then do nothing.
    const int32_t x0 = std::max(r.x0, 0), x1 = std::min(r.x1, width_);
    // Without smoothing every covered pixel is painted, as on the X device.
    if (r.Full() || !Smooth()) {
      Put(r.y, x0, x1, pixel);
      continue;
    }
    uint8_t* row = Row(r.y);
    for (int32_t x = x0; x < x1; ++x) {
      // The index counts from the run's unclipped start: for a run starting at x = -3, column 0
      // reads the fourth coverage value.
      const unsigned a = alpha[r.at + static_cast<uint32_t>(x - r.x0)];
      // Blend is kept to 1..254. Full coverage simply replaces the pixel, and zero must be
      // skipped, since on a transparent RGBA pixel it would make Blend divide by zero.
      if (a == 255) Put(r.y, x, x + 1, pixel);
      else if (a != 0) Blend(row, x, pixel, a);
    }
  }
}

Result Raster::PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) {
  // A mask format paints each pixel of the mask's area whole, as FillCoverage does when Smooth()
  // is false.
  if (!Smooth()) return PutPixels(mask.Area(), pixels);
  const std::vector<uint8_t>& alpha = mask.alpha();
  std::vector<unsigned long> row;
  try {
    for (const CoverRun& r : mask.runs()) {
      if (r.y < 0 || r.y >= height_) continue;
      const int32_t x0 = std::max(r.x0, 0), x1 = std::min(r.x1, width_);
      // Tested before the resize, where a negative width cast to size_t would ask for an enormous
      // buffer.
      if (x0 >= x1) continue;
      row.resize(static_cast<size_t>(x1 - x0));
      pixels(r.y, x0, x1, row.data());
      uint8_t* line = Row(r.y);
      for (int32_t x = x0; x < x1; ++x) {
        // Two origins are in use here: colours are indexed from the clipped x0, coverage from the
        // run's own r.x0.
        const unsigned long px = row[static_cast<size_t>(x - x0)];
        // A full run is taken as 255 without reading the alpha array, just as FillCoverage paints
        // it without looking there.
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
