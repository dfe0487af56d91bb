// The X device: paints pixel sets into the target drawable with core
// requests through a GC of its own (never the caller's), which copies the
// caller's GC clip and plane mask.  Spans go out as XFillRectangles batches
// (rows with the same spans merged into rectangles), pixel images as
// XPutImage.  Device pixel (i, j) is X pixel (x + i, y - 1 - j) for the
// target origin (x, y); nothing outside the drawable is sent.
#ifndef VGX_GFX_DEVICE_HH
#define VGX_GFX_DEVICE_HH

#include <X11/Xlib.h>


#include "gfx/canvas.hh"
#include "gfx/gstate.hh"

namespace vgx::gfx {

class XDevice final : public Canvas {
 public:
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

 private:
  void Release();

  Display* dpy_;
  Target target_;
  GC gc_ = nullptr;
  Window root_ = 0;
  unsigned int depth_ = 0;
  unsigned int width_ = 0, height_ = 0;  // of the drawable
  IRect bounds_;
  unsigned long fg_ = 0;
  bool fg_set_ = false;
};

}  // namespace vgx::gfx

#endif  // VGX_GFX_DEVICE_HH
