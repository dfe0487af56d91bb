// The X device (see device.hh).
#include "gfx/device.hh"

#include <X11/Xlibint.h>
#include <X11/Xutil.h>
// Xlibint.h defines min and max as macros, which the standard library
// cannot live with.
#undef min
#undef max

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vgx::gfx {

namespace {

// X coordinates are 16-bit; the bounds keep every rectangle within the
// drawable, whose coordinates fit, so the casts below never wrap.
XRectangle device_xrect(const IRect& r, const Target& t) {
  XRectangle x;
  x.x = static_cast<short>(t.x + r.x0);
  x.y = static_cast<short>(t.y - r.y1);
  x.width = static_cast<unsigned short>(r.x1 - r.x0);
  x.height = static_cast<unsigned short>(r.y1 - r.y0);
  return x;
}

// CopyGC from a GC known only by its server id: the caller's clip mask,
// clip origin and plane mask into ours.  Xlib's cache of our GC does not
// hold those fields for anything we do with it, so it needs no update.
void device_copy_gc(Display* dpy, GContext src, GC dst) {
  LockDisplay(dpy);
  FlushGC(dpy, dst);
  xCopyGCReq* req;
  GetReq(CopyGC, req);
  req->srcGC = src;
  req->dstGC = dst->gid;
  req->mask = GCClipMask | GCClipXOrigin | GCClipYOrigin | GCPlaneMask;
  UnlockDisplay(dpy);
  SyncHandle();
}

}  // namespace

XDevice::~XDevice() { Release(); }

void XDevice::Release() {
  ReleaseSmooth();
  if (gc_) XFreeGC(dpy_, gc_);
  gc_ = nullptr;
  root_ = 0;
  depth_ = 0;
  bounds_ = {};
  fg_set_ = false;
}

bool XDevice::SetTarget(const Target& t, GC caller_gc) {
  const bool same_drawable = gc_ && t.drawable == target_.drawable;
  target_ = t;
  if (!dpy_ || t.drawable == 0) {
    Release();
    return t.drawable == 0;
  }
  if (!same_drawable) {
    Window root;
    int gx, gy;
    unsigned int border, depth;
    if (!XGetGeometry(dpy_, t.drawable, &root, &gx, &gy, &width_, &height_, &border, &depth)) {
      Release();
      return false;
    }
    if (!gc_ || root != root_ || depth != depth_) {
      Release();
      XGCValues v;
      v.graphics_exposures = False;
      gc_ = XCreateGC(dpy_, t.drawable, GCGraphicsExposures, &v);
      if (!gc_) return false;
      root_ = root;
      depth_ = depth;
    }
  }
  // Device columns -x .. w - x - 1 and rows y - h .. y - 1 are on the
  // drawable.  The X coordinates of those pixels fit in 16 bits whatever
  // the origin; device coordinates are kept within 2^30.
  const auto clampc = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
  bounds_ = {clampc(-int64_t{t.x}), clampc(int64_t{t.y} - height_), clampc(int64_t{width_} - t.x),
             clampc(int64_t{t.y})};
  gc_clips_ = caller_gc || t.gc;
  if (caller_gc) {
    XFlushGC(dpy_, caller_gc);
    device_copy_gc(dpy_, XGContextFromGC(caller_gc), gc_);
  } else if (t.gc) {
    device_copy_gc(dpy_, static_cast<GContext>(t.gc), gc_);
  } else {
    XSetClipMask(dpy_, gc_, None);
    XSetPlaneMask(dpy_, gc_, AllPlanes);
  }
  return true;
}

void XDevice::FillSpans(const SpanSet& spans, unsigned long pixel) {
  if (!gc_ || spans.Empty()) return;
  const IRect b = spans.Bounds();
  const bool inside = b.x0 >= bounds_.x0 && b.x1 <= bounds_.x1 && b.y0 >= bounds_.y0 && b.y1 <= bounds_.y1;
  // Spans on the drawable, as they nearly always are, are used as they come.
  SpanSet clipped;
  if (!inside) clipped = Intersect(spans, bounds_);
  const std::vector<IRect> rects = Rectangles(inside ? spans : clipped);
  if (rects.empty()) return;
  std::vector<XRectangle> xr;
  xr.reserve(rects.size());
  for (const IRect& r : rects) xr.push_back(device_xrect(r, target_));
  if (!fg_set_ || fg_ != pixel) {
    XSetForeground(dpy_, gc_, pixel);
    fg_ = pixel;
    fg_set_ = true;
  }
  // Xlib cuts the list into requests of the server's maximum size.
  XFillRectangles(dpy_, target_.drawable, gc_, xr.data(), static_cast<int>(xr.size()));
}

Result XDevice::PutPixels(const SpanSet& spans, const RowPixels& pixels) {
  if (!gc_ || spans.Empty()) return Result::kOk;
  std::vector<unsigned long> row;
  for (const IRect& r : Rectangles(Intersect(spans, bounds_))) {
    const auto w = static_cast<unsigned int>(r.x1 - r.x0), h = static_cast<unsigned int>(r.y1 - r.y0);
    XImage* img = XCreateImage(dpy_, nullptr, depth_, depth_ == 1 ? XYPixmap : ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!img) return Result::kVMError;
    img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line) * h, 1));
    if (!img->data) {
      XDestroyImage(img);
      return Result::kVMError;
    }
    row.resize(w);
    const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst &&
                        std::endian::native == std::endian::little;
    for (unsigned int k = 0; k < h; ++k) {
      const int32_t y = r.y1 - 1 - static_cast<int32_t>(k);  // image rows run down
      pixels(y, r.x0, r.x1, row.data());
      if (direct) {
        auto* out = reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(img->bytes_per_line) * k);
        for (unsigned int i = 0; i < w; ++i) out[i] = static_cast<uint32_t>(row[i]);
      } else {
        for (unsigned int i = 0; i < w; ++i) XPutPixel(img, static_cast<int>(i), static_cast<int>(k), row[i]);
      }
    }
    const XRectangle xr = device_xrect(r, target_);
    XPutImage(dpy_, target_.drawable, gc_, img, 0, 0, xr.x, xr.y, w, h);
    XDestroyImage(img);
  }
  return Result::kOk;
}

}  // namespace vgx::gfx
