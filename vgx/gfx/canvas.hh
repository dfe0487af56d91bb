// What painting draws on: a set of device pixels that takes filled span
// sets and rows of pixel values.  The X device is one canvas, the raster
// in memory another; a tiling pattern's cell recorder is a third, so the
// interpreter runs a pattern's PaintProc with the very painting code that
// draws on the drawable.  A canvas that can blend says so (Smooth), and is
// then given coverage masks for anti-aliased painting.
#ifndef VGX_GFX_CANVAS_HH
#define VGX_GFX_CANVAS_HH

#include <cstdint>
#include <functional>

#include "gfx/coverage.hh"
#include "gfx/path.hh"
#include "gfx/spans.hh"

namespace vgx::gfx {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // The device pixels the canvas has (empty: nothing is painted).
  virtual IRect Bounds() const = 0;
  // Paints the spans (within Bounds) in one pixel value.
  virtual void FillSpans(const SpanSet& spans, unsigned long pixel) = 0;
  // pixels(y, x0, x1, out) fills out[0 .. x1 - x0) for device row y.
  using RowPixels = std::function<void(int32_t y, int32_t x0, int32_t x1, unsigned long* out)>;
  // Paints the spans (within Bounds) pixel by pixel.
  virtual Result PutPixels(const SpanSet& spans, const RowPixels& pixels) = 0;

  // True when the canvas blends coverage (anti-aliasing is on for it).
  virtual bool Smooth() const { return false; }
  // Paints the pixel value over the mask, each pixel blended by its
  // coverage; a canvas that does not blend paints every covered pixel.
  virtual void FillCoverage(const CoverageMask& mask, unsigned long pixel) { FillSpans(mask.Area(), pixel); }
  // Paints the mask's pixels pixel by pixel, each blended by its coverage
  // (an image's edges); a canvas that does not blend puts every covered one.
  virtual Result PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) {
    return PutPixels(mask.Area(), pixels);
  }
  // erasepage: the whole canvas in the page's white (`pixel`), or what
  // the canvas holds for an empty page.
  virtual void Erase(unsigned long pixel) { FillSpans(SpanSet::Rect(Bounds()), pixel); }
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_CANVAS_HH
