// The raster device: a page in client memory that painting draws on with
// no X server — 8-bit gray, 24-bit RGB, 32-bit RGBA that starts
// transparent, or a 1-bit mask.  Its pixel values are those of the
// colorinfo it gives (Colors), a TrueColor cube of 8 bits a channel for
// the colour formats, an 8-bit ramp for gray, and one bit (1: black) for
// the mask, so that painting turns colours into pixels exactly as for an X
// drawable of that visual, and with anti-aliasing off paints the pixels
// the X device paints.  Device pixel (i, j) is stored in row h - 1 - j
// (rows run down the page, as in an X image or a PNG file).
//
// With anti-aliasing on (the graphics state's; not for masks) coverage blends the
// colour into the page linearly in the stored values: the 8-bit levels are
// taken as they are, without undoing a display gamma, which is what a
// PostScript page's colours and every common compositor assume.  RGBA
// pixels keep unassociated alpha, as PNG files do.
#ifndef VGX_GFX_RASTER_HH
#define VGX_GFX_RASTER_HH

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/canvas.hh"
#include "gfx/color.hh"

namespace vgx::gfx {

enum class RasterFormat : uint8_t { kMask1, kGray8, kRGB24, kRGBA32 };

class Raster final : public Canvas {
 public:
  // The largest side, which keeps every coordinate within X's 16 bits.
  static constexpr int32_t kMaxSide = 32767;
  // A blank page of width x height pixels; null for a size out of range or
  // without memory.
  static std::unique_ptr<Raster> Make(RasterFormat format, int32_t width, int32_t height);

  RasterFormat format() const { return format_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Bytes per row, and the rows from the top of the page down.
  size_t stride() const { return stride_; }
  const uint8_t* data() const { return px_.data(); }
  // Bits (1, 8, 24, 32) and bytes (0 for the mask) per pixel.
  int bits_per_pixel() const;

  // The colorinfo whose pixel values the raster keeps.
  ColorInfo Colors() const;
  // The empty page: white, or transparent for RGBA.
  void Clear();

  // The pixel value at device pixel (x, y) (the colour bits for RGBA), and
  // its alpha (255 but for RGBA).
  unsigned long PixelAt(int32_t x, int32_t y) const;
  uint8_t AlphaAt(int32_t x, int32_t y) const;

  IRect Bounds() const override { return {0, 0, width_, height_}; }
  void FillSpans(const SpanSet& spans, unsigned long pixel) override;
  Result PutPixels(const SpanSet& spans, const RowPixels& pixels) override;
  // Every format but the mask blends coverage.
  bool Smooth() const override { return format_ != RasterFormat::kMask1; }
  void FillCoverage(const CoverageMask& mask, unsigned long pixel) override;
  Result PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) override;
  void Erase(unsigned long pixel) override;

 private:
  Raster(RasterFormat format, int32_t width, int32_t height, size_t stride)
      : format_(format), width_(width), height_(height), stride_(stride) {}
  uint8_t* Row(int32_t y) { return px_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }
  const uint8_t* Row(int32_t y) const { return px_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }
  // Stores the pixel value in [x0, x1) of row y.
  void Put(int32_t y, int32_t x0, int32_t x1, unsigned long pixel);
  // Blends the pixel value into pixel x of row y with coverage a (1..254).
  void Blend(uint8_t* row, int32_t x, unsigned long pixel, unsigned a);

  RasterFormat format_;
  int32_t width_, height_;
  size_t stride_;
  std::vector<uint8_t> px_;
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_RASTER_HH
