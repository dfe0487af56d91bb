// The X device: paints pixel sets into the target drawable with core
// requests through a GC of its own (never the caller's), which copies the
// caller's GC clip and plane mask.  Spans go out as XFillRectangles batches
// (rows with the same spans merged into rectangles), pixel images as
// XPutImage.  Device pixel (i, j) is X pixel (x + i, y - 1 - j) for the
// target origin (x, y); nothing outside the drawable is sent.
//
// Anti-aliased painting (coverage masks, of fills and of images' edges)
// works on drawables whose colorinfo is a colour cube of separate channels
// (TrueColor and DirectColor visuals).  Pixels covered whole go out as
// rectangles (or an image's pixels); the partly covered ones, in a box
// around a shape's rim (a few boxes where they are sparse), as one 8-bit
// mask the server composites the colour through (Render: straight onto the
// drawable, or with the caller's GC clip or plane mask, into a copy of the
// box that is copied back through the device's GC so that they hold); an
// image's colours go beside the mask as a pixmap.  Without Render the box
// is read back, blended here and put.  Both blend linearly in the channel
// levels, as the raster device does.
#ifndef VGX_GFX_DEVICE_HH
#define VGX_GFX_DEVICE_HH

#include <X11/Xlib.h>


#include "gfx/canvas.hh"
#include "gfx/gstate.hh"

namespace vgx::gfx {

class XDevice final : public Canvas {
 public:
  struct RenderState;
  explicit XDevice(Display* dpy) : dpy_(dpy) {}
  ~XDevice();
  XDevice(const XDevice&) = delete;
  XDevice& operator=(const XDevice&) = delete;

  // Paints into t's drawable from now on.  The drawable's geometry is asked
  // for (one round trip) when the drawable changes; the caller's GC clip
  // and plane mask are copied every time (flushing `caller_gc` first when
  // the caller has its Xlib record).  False when the drawable cannot be
  // queried or a GC cannot be made; the device then paints nothing.
  bool SetTarget(const Target& t, GC caller_gc = nullptr);
  const Target& target() const { return target_; }
  bool HasDrawable() const { return gc_ != nullptr; }
  unsigned int Depth() const { return depth_; }

  // The drawable in device pixels (empty without one).
  IRect Bounds() const override { return bounds_; }
  void FillSpans(const SpanSet& spans, unsigned long pixel) override;
  Result PutPixels(const SpanSet& spans, const RowPixels& pixels) override;
  bool Smooth() const override;
  void FillCoverage(const CoverageMask& mask, unsigned long pixel) override;
  Result PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) override;
  // Test support: false keeps to the core requests even where the display
  // has Render.
  void UseRender(bool on) { render_allowed_ = on; }

 private:
  void Release();
  void ReleaseSmooth();
  // Blends the partly covered pixels of the mask in `pixel`, or in the
  // colours `pixels` gives when it is not null.
  void BlendPartial(const CoverageMask& mask, unsigned long pixel, const RowPixels* pixels);
  // Blends those of runs [from, to) of the mask within `box` (device
  // pixels, on the drawable); BlendRender is false when Render cannot.
  void BlendCore(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel,
                 const RowPixels* pixels);
  bool BlendRender(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel,
                   const RowPixels* pixels);

  Display* dpy_;
  Target target_;
  GC gc_ = nullptr;
  Window root_ = 0;
  unsigned int depth_ = 0;
  unsigned int width_ = 0, height_ = 0;  // of the drawable
  IRect bounds_;
  unsigned long fg_ = 0;
  bool fg_set_ = false;
  bool render_allowed_ = true;
  bool gc_clips_ = false;  // the caller's GC gave a clip or plane mask
  int image_fallback_ = 0;  // reads left to go through a pixmap copy
  RenderState* render_ = nullptr;
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_DEVICE_HH
