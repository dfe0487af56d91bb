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

// Rows of partly covered pixels are blended in bands of this many rows,
// each band one box.
constexpr int32_t kSmoothBand = 32;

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

// What Render painting keeps between calls: a pixmap of the drawable's
// depth that boxes are composited in, an 8-bit one for masks, their
// pictures, and a GC for each that clips nothing.
struct XDevice::RenderState {
  XRenderPictFormat* format = nullptr;  // the drawable's
  XRenderPictFormat* a8 = nullptr;
  Pixmap box = 0, mask = 0;
  Picture box_pic = 0, mask_pic = 0;
  GC box_gc = nullptr, mask_gc = nullptr;
  int w = 0, h = 0;
  bool usable = false;
};

bool XDevice::Smooth() const { return gc_ && depth_ >= 12 && SmoothCube(target_.colorinfo).ok; }

void XDevice::ReleaseSmooth() {
  if (!render_) return;
  RenderState& r = *render_;
  if (r.box_pic) XRenderFreePicture(dpy_, r.box_pic);
  if (r.mask_pic) XRenderFreePicture(dpy_, r.mask_pic);
  if (r.box) XFreePixmap(dpy_, r.box);
  if (r.mask) XFreePixmap(dpy_, r.mask);
  if (r.box_gc) XFreeGC(dpy_, r.box_gc);
  if (r.mask_gc) XFreeGC(dpy_, r.mask_gc);
  delete render_;
  render_ = nullptr;
}

void XDevice::FillCoverage(const CoverageMask& mask, unsigned long pixel) {
  if (!gc_ || mask.Empty()) return;
  if (!Smooth()) {
    FillSpans(mask.Area(), pixel);
    return;
  }
  const std::vector<CoverRun>& runs = mask.runs();
  std::vector<Span> full;
  for (const CoverRun& r : runs)
    if (r.Full()) full.push_back({r.y, r.x0, r.x1});
  FillSpans(SpanSet::FromPieces(std::move(full)), pixel);
  // Then the partly covered pixels, one box per band of rows.
  size_t i = 0;
  while (i < runs.size()) {
    if (runs[i].Full()) {
      ++i;
      continue;
    }
    const int32_t band_end = runs[i].y + kSmoothBand;
    IRect box{runs[i].x0, runs[i].y, runs[i].x1, runs[i].y + 1};
    size_t k = i;
    for (; k < runs.size() && runs[k].y < band_end; ++k) {
      if (runs[k].Full()) continue;
      box.x0 = std::min(box.x0, runs[k].x0);
      box.x1 = std::max(box.x1, runs[k].x1);
      box.y1 = runs[k].y + 1;
    }
    box = {std::max(box.x0, bounds_.x0), std::max(box.y0, bounds_.y0), std::min(box.x1, bounds_.x1),
           std::min(box.y1, bounds_.y1)};
    if (!box.Empty() && !BlendRender(box, mask, i, k, pixel)) BlendCore(box, mask, i, k, pixel);
    i = k;
  }
}

bool XDevice::BlendRender(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel) {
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
  if (w > r.w || h > r.h) {
    const int nw = std::max(w, r.w), nh = std::max(h, r.h);
    if (r.box_pic) XRenderFreePicture(dpy_, r.box_pic);
    if (r.mask_pic) XRenderFreePicture(dpy_, r.mask_pic);
    if (r.box) XFreePixmap(dpy_, r.box);
    if (r.mask) XFreePixmap(dpy_, r.mask);
    r.box = XCreatePixmap(dpy_, root_, static_cast<unsigned>(nw), static_cast<unsigned>(nh), depth_);
    r.mask = XCreatePixmap(dpy_, root_, static_cast<unsigned>(nw), static_cast<unsigned>(nh), 8);
    r.box_pic = XRenderCreatePicture(dpy_, r.box, r.format, 0, nullptr);
    r.mask_pic = XRenderCreatePicture(dpy_, r.mask, r.a8, 0, nullptr);
    XGCValues v;
    v.graphics_exposures = False;
    if (!r.box_gc) r.box_gc = XCreateGC(dpy_, r.box, GCGraphicsExposures, &v);
    if (!r.mask_gc) r.mask_gc = XCreateGC(dpy_, r.mask, GCGraphicsExposures, &v);
    r.w = nw;
    r.h = nh;
  }
  // The mask's bytes, top row first.
  XImage* img = XCreateImage(dpy_, nullptr, 8, ZPixmap, 0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!img) return false;
  img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(h), 1));
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  const std::vector<uint8_t>& alpha = mask.alpha();
  for (size_t i = from; i < to; ++i) {
    const CoverRun& run = mask.runs()[i];
    if (run.Full() || run.y < box.y0 || run.y >= box.y1) continue;
    char* row = img->data + static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(box.y1 - 1 - run.y);
    for (int32_t x = std::max(run.x0, box.x0); x < std::min(run.x1, box.x1); ++x)
      row[x - box.x0] = static_cast<char>(alpha[run.at + static_cast<uint32_t>(x - run.x0)]);
  }
  const int xx = target_.x + box.x0, xy = target_.y - box.y1;
  XPutImage(dpy_, r.mask, r.mask_gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XDestroyImage(img);
  const SmoothCube cube(target_.colorinfo);
  int64_t lv[3];
  cube.Levels(pixel, lv);
  XRenderColor c;
  c.red = static_cast<unsigned short>(lv[0] * 65535 / cube.max[0]);
  c.green = static_cast<unsigned short>(lv[1] * 65535 / cube.max[1]);
  c.blue = static_cast<unsigned short>(lv[2] * 65535 / cube.max[2]);
  c.alpha = 0xFFFF;
  const Picture solid = XRenderCreateSolidFill(dpy_, &c);
  XCopyArea(dpy_, target_.drawable, r.box, r.box_gc, xx, xy, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
  XRenderComposite(dpy_, PictOpOver, solid, r.mask_pic, r.box_pic, 0, 0, 0, 0, 0, 0, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
  XCopyArea(dpy_, r.box, target_.drawable, gc_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), xx, xy);
  XRenderFreePicture(dpy_, solid);
  return true;
}

void XDevice::BlendCore(const IRect& box, const CoverageMask& mask, size_t from, size_t to, unsigned long pixel) {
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
  const std::vector<uint8_t>& alpha = mask.alpha();
  for (size_t i = from; i < to; ++i) {
    const CoverRun& run = mask.runs()[i];
    if (run.Full() || run.y < box.y0 || run.y >= box.y1) continue;
    const int iy = box.y1 - 1 - run.y;
    for (int32_t x = std::max(run.x0, box.x0); x < std::min(run.x1, box.x1); ++x) {
      const int64_t a = alpha[run.at + static_cast<uint32_t>(x - run.x0)];
      const int ix = x - box.x0;
      cube.Levels(XGetPixel(img, ix, iy), dst);
      for (int k = 0; k < 3; ++k) dst[k] = (src[k] * a + dst[k] * (255 - a) + 127) / 255;
      XPutPixel(img, ix, iy, cube.Pixel(dst));
    }
  }
  XPutImage(dpy_, target_.drawable, gc_, img, 0, 0, xx, xy, w, h);
  XDestroyImage(img);
}

}  // namespace vgx::gfx
