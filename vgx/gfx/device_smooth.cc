// The X device's anti-aliased painting (see device.hh): coverage masks
// composited with Render, or read back, blended and put.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/device.hh"

namespace vgx::gfx {

namespace {

// The partly covered pixels of a mask are blended in boxes: a box grows
// over the next rows while it stays within this many pixels more than four
// times the partly covered pixels it holds, so that a shape's rim goes in
// one box and a long thin line in a few, never most of the page.
constexpr int64_t kBoxSlack = 65536;

// The partly covered pixels of runs [from, to) within `box`: f(y, x0, x1,
// alpha, colours) for each stretch of them, with their colours when the
// source is an image's pixels (null otherwise).
template <class F>
void each_partial(const CoverageMask& mask, size_t from, size_t to, const IRect& box, const Canvas::RowPixels* pixels,
                  std::vector<unsigned long>* buf, F f) {
  const std::vector<uint8_t>& alpha = mask.alpha();
  for (size_t i = from; i < to; ++i) {
    const CoverRun& run = mask.runs()[i];
    if (run.Full() || run.y < box.y0 || run.y >= box.y1) continue;
    const int32_t x0 = std::max(run.x0, box.x0), x1 = std::min(run.x1, box.x1);
    if (x0 >= x1) continue;
    if (pixels) {
      buf->resize(static_cast<size_t>(x1 - x0));
      (*pixels)(run.y, x0, x1, buf->data());
    }
    f(run.y, x0, x1, &alpha[run.at + static_cast<uint32_t>(x0 - run.x0)], pixels ? buf->data() : nullptr);
  }
}

// The colour cube of a colorinfo as three channels that can be taken
// apart: pixel = base + sum of level[i] * mult[i], the channels not
// overlapping.  Grays must land in the cube too.
struct SmoothCube {
  int64_t base = 0, max[3] = {}, mult[3] = {};
  bool ok = false;

  explicit SmoothCube(const ColorInfo& ci) {
    base = ci.color_base;
    max[0] = ci.red_max, max[1] = ci.green_max, max[2] = ci.blue_max;
    mult[0] = ci.red_mult, mult[1] = ci.green_mult, mult[2] = ci.blue_mult;
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return mult[a] < mult[b]; });
    ok = true;
    for (int k = 0; k < 3; ++k)
      if (max[k] <= 0 || mult[k] <= 0 || max[k] > 65535) ok = false;
    for (int k = 0; ok && k < 2; ++k)
      if (mult[order[k + 1]] < mult[order[k]] * (max[order[k]] + 1)) ok = false;
    const bool gray_in_cube =
        ci.gray_max == 0 || (ci.gray_base == ci.color_base && max[0] == max[1] && max[1] == max[2] &&
                             ci.gray_max == max[0] && ci.gray_mult == mult[0] + mult[1] + mult[2]);
    ok = ok && gray_in_cube;
  }
  void Levels(unsigned long pixel, int64_t out[3]) const {
    const int64_t v = static_cast<int64_t>(pixel) - base;
    for (int k = 0; k < 3; ++k) out[k] = v < 0 ? 0 : (v / mult[k]) % (max[k] + 1);
  }
  unsigned long Pixel(const int64_t level[3]) const {
    int64_t p = base;
    for (int k = 0; k < 3; ++k) p += level[k] * mult[k];
    return static_cast<unsigned long>(p);
  }
};

int smooth_quiet_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// What Render painting keeps between calls: an 8-bit pixmap that masks go
// in, a pixmap of the drawable's depth that an image's colours go in, one
// that boxes are composited in when the device's GC clips (the caller's
// clip or plane mask), their pictures, a GC for each, and the solid fill of
// the last colour.  The drawable's own picture lives for one painting only
// (the drawable may be gone by the next).
struct XDevice::RenderState {
  struct Surface {
    Pixmap pixmap = 0;
    Picture picture = 0;
    GC gc = nullptr;
    int w = 0, h = 0;
  };
  XRenderPictFormat* format = nullptr;  // the drawable's
  XRenderPictFormat* a8 = nullptr;
  Surface mask, source, box;
  Picture solid = 0;
  unsigned long solid_pixel = 0;
  Picture drawable = 0;  // during one painting
  bool usable = false;
};

namespace {

void free_surface(Display* dpy, XDevice::RenderState::Surface* s, bool gc_too) {
  if (s->picture) XRenderFreePicture(dpy, s->picture);
  if (s->pixmap) XFreePixmap(dpy, s->pixmap);
  if (gc_too && s->gc) XFreeGC(dpy, s->gc);
  s->picture = 0;
  s->pixmap = 0;
  if (gc_too) s->gc = nullptr;
  s->w = s->h = 0;
}

// The surface at least w x h, made anew (larger) when it is not.
void fit_surface(Display* dpy, Window root, unsigned depth, XRenderPictFormat* format, int w, int h,
                 XDevice::RenderState::Surface* s) {
  if (s->pixmap && w <= s->w && h <= s->h) return;
  const int nw = std::max(w, s->w), nh = std::max(h, s->h);
  free_surface(dpy, s, false);
  s->pixmap = XCreatePixmap(dpy, root, static_cast<unsigned>(nw), static_cast<unsigned>(nh), depth);
  s->picture = XRenderCreatePicture(dpy, s->pixmap, format, 0, nullptr);
  if (!s->gc) {
    XGCValues v;
    v.graphics_exposures = False;
    s->gc = XCreateGC(dpy, s->pixmap, GCGraphicsExposures, &v);
  }
  s->w = nw;
  s->h = nh;
}

// An image of the box's size, zeroed (null when it cannot be had).
XImage* box_image(Display* dpy, unsigned depth, int w, int h) {
  XImage* img = XCreateImage(dpy, nullptr, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 32, 0);
  if (!img) return nullptr;
  img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(h), 1));
  if (!img->data) {
    XDestroyImage(img);
    return nullptr;
  }
  return img;
}

}  // namespace

bool XDevice::Smooth() const { return gc_ && depth_ >= 12 && SmoothCube(target_.colorinfo).ok; }

void XDevice::ReleaseSmooth() {
  if (!render_) return;
  RenderState& r = *render_;
  for (RenderState::Surface* sf : {&r.mask, &r.source, &r.box}) free_surface(dpy_, sf, true);
  if (r.solid) XRenderFreePicture(dpy_, r.solid);
  delete render_;
  render_ = nullptr;
}

void XDevice::FillCoverage(const CoverageMask& mask, unsigned long pixel) {
  if (!gc_ || mask.Empty()) return;
  if (!Smooth()) {
    FillSpans(mask.Area(), pixel);
    return;
  }
  std::vector<Span> full;
  for (const CoverRun& r : mask.runs())
    if (r.Full()) full.push_back({r.y, r.x0, r.x1});
  FillSpans(SpanSet::FromPieces(std::move(full)), pixel);
  BlendPartial(mask, pixel, nullptr);
}

Result XDevice::PutPixelsCoverage(const CoverageMask& mask, const RowPixels& pixels) {
  if (!gc_ || mask.Empty()) return Result::kOk;
  if (!Smooth()) return PutPixels(mask.Area(), pixels);
  std::vector<Span> full;
  for (const CoverRun& r : mask.runs())
    if (r.Full()) full.push_back({r.y, r.x0, r.x1});
  if (Result st = PutPixels(SpanSet::FromPieces(std::move(full)), pixels); st != Result::kOk) return st;
  BlendPartial(mask, 0, &pixels);
  return Result::kOk;
}

void XDevice::BlendPartial(const CoverageMask& mask, unsigned long pixel, const RowPixels* pixels) {
  const std::vector<CoverRun>& runs = mask.runs();
  size_t i = 0;
  while (i < runs.size()) {
    if (runs[i].Full()) {
      ++i;
      continue;
    }
    IRect box{runs[i].x0, runs[i].y, runs[i].x1, runs[i].y + 1};
    int64_t partial = runs[i].x1 - runs[i].x0;
    size_t k = i + 1;
    for (; k < runs.size(); ++k) {
      const CoverRun& r = runs[k];
      if (r.Full()) continue;
      const IRect grown{std::min(box.x0, r.x0), box.y0, std::max(box.x1, r.x1), r.y + 1};
      const int64_t area = int64_t{grown.x1 - grown.x0} * (grown.y1 - grown.y0), more = partial + (r.x1 - r.x0);
      if (area > 4 * more + kBoxSlack) break;
      box = grown;
      partial = more;
    }
    box = {std::max(box.x0, bounds_.x0), std::max(box.y0, bounds_.y0), std::min(box.x1, bounds_.x1),
           std::min(box.y1, bounds_.y1)};
    if (!box.Empty() && !BlendRender(box, mask, i, k, pixel, pixels)) BlendCore(box, mask, i, k, pixel, pixels);
    i = k;
  }
  if (render_ && render_->drawable) {
    XRenderFreePicture(dpy_, render_->drawable);
    render_->drawable = 0;
  }
}

bool XDevice::BlendRender(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel,
                          const RowPixels* pixels) {
  if (!render_allowed_) return false;
  if (!render_) {
    render_ = new RenderState;
    RenderState& r = *render_;
    int event, error;
    if (XRenderQueryExtension(dpy_, &event, &error)) {
      // The drawable's format: that of a visual of its depth on its screen.
      XVisualInfo tmpl{};
      tmpl.depth = static_cast<int>(depth_);
      tmpl.c_class = TrueColor;
      int n = 0;
      XVisualInfo* vi = XGetVisualInfo(dpy_, VisualDepthMask | VisualClassMask, &tmpl, &n);
      if (vi && n > 0) r.format = XRenderFindVisualFormat(dpy_, vi[0].visual);
      if (vi) XFree(vi);
      r.a8 = XRenderFindStandardFormat(dpy_, PictStandardA8);
      r.usable = r.format && r.a8;
    }
  }
  RenderState& r = *render_;
  if (!r.usable) return false;
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  const int xx = target_.x + box.x0, xy = target_.y - box.y1;
  // The mask's bytes (and an image's colours), top row first.
  XImage* img = box_image(dpy_, 8, w, h);
  XImage* colours = pixels ? box_image(dpy_, depth_, w, h) : nullptr;
  if (!img || (pixels && !colours)) {
    if (img) XDestroyImage(img);
    if (colours) XDestroyImage(colours);
    return false;
  }
  std::vector<unsigned long> buf;
  each_partial(mask, from, to, box, pixels, &buf,
               [&](int32_t y, int32_t x0, int32_t x1, const uint8_t* a, const unsigned long* c) {
                 const int iy = box.y1 - 1 - y;
                 std::memcpy(img->data + static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(iy) +
                                 (x0 - box.x0),
                             a, static_cast<size_t>(x1 - x0));
                 if (c)
                   for (int32_t x = x0; x < x1; ++x) XPutPixel(colours, x - box.x0, iy, c[x - x0]);
               });
  fit_surface(dpy_, root_, 8, r.a8, w, h, &r.mask);
  XPutImage(dpy_, r.mask.pixmap, r.mask.gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XDestroyImage(img);
  Picture source;
  if (colours) {
    fit_surface(dpy_, root_, depth_, r.format, w, h, &r.source);
    XPutImage(dpy_, r.source.pixmap, r.source.gc, colours, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XDestroyImage(colours);
    source = r.source.picture;
  } else {
    if (!r.solid || r.solid_pixel != pixel) {
      const SmoothCube cube(target_.colorinfo);
      int64_t lv[3];
      cube.Levels(pixel, lv);
      XRenderColor c;
      c.red = static_cast<unsigned short>(lv[0] * 65535 / cube.max[0]);
      c.green = static_cast<unsigned short>(lv[1] * 65535 / cube.max[1]);
      c.blue = static_cast<unsigned short>(lv[2] * 65535 / cube.max[2]);
      c.alpha = 0xFFFF;
      if (r.solid) XRenderFreePicture(dpy_, r.solid);
      r.solid = XRenderCreateSolidFill(dpy_, &c);
      r.solid_pixel = pixel;
    }
    source = r.solid;
  }
  if (!gc_clips_) {
    // Nothing clips: straight onto the drawable.
    if (!r.drawable) r.drawable = XRenderCreatePicture(dpy_, target_.drawable, r.format, 0, nullptr);
    XRenderComposite(dpy_, PictOpOver, source, r.mask.picture, r.drawable, 0, 0, 0, 0, xx, xy,
                     static_cast<unsigned>(w), static_cast<unsigned>(h));
    return true;
  }
  // The box copied out, composited, and copied back through the device's
  // GC, so that the caller's clip and plane mask hold.
  fit_surface(dpy_, root_, depth_, r.format, w, h, &r.box);
  XCopyArea(dpy_, target_.drawable, r.box.pixmap, r.box.gc, xx, xy, static_cast<unsigned>(w),
            static_cast<unsigned>(h), 0, 0);
  XRenderComposite(dpy_, PictOpOver, source, r.mask.picture, r.box.picture, 0, 0, 0, 0, 0, 0,
                   static_cast<unsigned>(w), static_cast<unsigned>(h));
  XCopyArea(dpy_, r.box.pixmap, target_.drawable, gc_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), xx,
            xy);
  return true;
}

void XDevice::BlendCore(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel,
                        const RowPixels* pixels) {
  const auto w = static_cast<unsigned>(box.x1 - box.x0), h = static_cast<unsigned>(box.y1 - box.y0);
  const int xx = target_.x + box.x0, xy = target_.y - box.y1;
  XImage* img = nullptr;
  // A window partly off the screen cannot be read directly: the error is
  // swallowed and the next reads go through a copy into a pixmap.
  if (image_fallback_ == 0) {
    XSync(dpy_, False);
    XErrorHandler previous = XSetErrorHandler(smooth_quiet_error);
    img = XGetImage(dpy_, target_.drawable, xx, xy, w, h, AllPlanes, ZPixmap);
    XSync(dpy_, False);
    XSetErrorHandler(previous);
    if (!img) image_fallback_ = 20;
  } else {
    --image_fallback_;
  }
  if (!img) {
    const Pixmap pm = XCreatePixmap(dpy_, root_, w, h, depth_);
    XGCValues v;
    v.graphics_exposures = False;
    GC copy = XCreateGC(dpy_, pm, GCGraphicsExposures, &v);
    XCopyArea(dpy_, target_.drawable, pm, copy, xx, xy, w, h, 0, 0);
    XFreeGC(dpy_, copy);
    img = XGetImage(dpy_, pm, 0, 0, w, h, AllPlanes, ZPixmap);
    XFreePixmap(dpy_, pm);
    if (!img) return;
  }
  const SmoothCube cube(target_.colorinfo);
  int64_t src[3], dst[3];
  cube.Levels(pixel, src);
  std::vector<unsigned long> buf;
  each_partial(mask, from, to, box, pixels, &buf,
               [&](int32_t y, int32_t x0, int32_t x1, const uint8_t* alpha, const unsigned long* c) {
                 const int iy = box.y1 - 1 - y;
                 for (int32_t x = x0; x < x1; ++x) {
                   const int64_t a = alpha[x - x0];
                   const int ix = x - box.x0;
                   if (c) cube.Levels(c[x - x0], src);
                   cube.Levels(XGetPixel(img, ix, iy), dst);
                   for (int k = 0; k < 3; ++k) dst[k] = (src[k] * a + dst[k] * (255 - a) + 127) / 255;
                   XPutPixel(img, ix, iy, cube.Pixel(dst));
                 }
               });
  XPutImage(dpy_, target_.drawable, gc_, img, 0, 0, xx, xy, w, h);
  XDestroyImage(img);
}

}  // namespace vgx::gfx
