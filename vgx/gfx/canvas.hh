// What painting draws on: a set of device pixels that takes filled span
// sets and rows of pixel values.  The X device is one canvas; a tiling
// pattern's cell recorder is another, so the interpreter runs a pattern's
// PaintProc with the very painting code that draws on the drawable.
#ifndef VGX_GFX_CANVAS_HH
#define VGX_GFX_CANVAS_HH

#include <cstdint>
#include <functional>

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
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_CANVAS_HH
