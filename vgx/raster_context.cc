// raster_context: contexts that paint into a page in client memory — the
// raster device of the imaging core (gfx/raster.hh), supplied through the
// interpreter's host as the X contexts supply theirs, so the interpreter,
// fonts and page semantics are the same — and the anti-aliasing switch
// every context has.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "context.hh"
#include "paint/bridge.hh"

namespace vgx {

namespace {

bool RasterFormatOf(int format, gfx::RasterFormat* out) {
  switch (format) {
    case VGX_RASTER_MASK: *out = gfx::RasterFormat::kMask1; return true;
    case VGX_RASTER_GRAY: *out = gfx::RasterFormat::kGray8; return true;
    case VGX_RASTER_RGB: *out = gfx::RasterFormat::kRGB24; return true;
    case VGX_RASTER_RGBA: *out = gfx::RasterFormat::kRGBA32; return true;
  }
  return false;
}

// What a raster context paints with: its page, whatever the graphics
// state's drawable (the page is the device).
class RasterDevices final : public DeviceHost {
 public:
  explicit RasterDevices(std::unique_ptr<gfx::Raster> page) : page_(std::move(page)) {}
  gfx::Canvas* Canvas(const gfx::Target&) override { return page_.get(); }
  void Flush() override {}
  gfx::Raster* page() const { return page_.get(); }

 private:
  std::unique_ptr<gfx::Raster> page_;
};

}  // namespace

}  // namespace vgx

using namespace vgx;

extern "C" {

VGXContext VGXCreateRasterContext(int format, int width, int height, double xres, double yres,
                                  VGXTextProc textProc, VGXErrorProc errorProc, VGXSpace space) {
  gfx::RasterFormat f;
  if (!RasterFormatOf(format, &f)) return nullptr;
  if (!(xres > 0 && yres > 0 && xres <= 1e5 && yres <= 1e5)) return nullptr;
  std::unique_ptr<gfx::Raster> page = gfx::Raster::Make(f, width, height);
  if (!page) return nullptr;
  Context* c = nullptr;
  try {
    c = NewContext(space, false);
    c->text_proc = textProc;
    c->error_proc = errorProc;
    c->xres = xres;
    c->yres = yres;
    Interp& in = *c->interp;
    const std::array<int64_t, 12> ci = page->Colors().ToArray();
    std::copy(ci.begin(), ci.end(), in.gs.colorinfo);
    auto devices = std::make_unique<RasterDevices>(std::move(page));
    c->raster = devices->page();
    c->devices = std::move(devices);
    // The page device says what the page is: its size in points at the
    // resolution, which the default matrix maps onto the pixels.
    char setup[256];
    std::snprintf(setup, sizeof setup,
                  "<< /HWResolution [%.9g %.9g] /PageSize [%.9g %.9g] >> setpagedevice\n", xres, yres,
                  width * 72.0 / xres, height * 72.0 / yres);
    WriteInput(c, setup, std::strlen(setup));
    G(in).ctm = gfx::Matrix::Scale(xres / 72, yres / 72);
    return c;
  } catch (...) {
    if (c) VGXDestroyContext(c);
    return nullptr;
  }
}

int VGXGetRaster(VGXContext ctxt, VGXRasterRec* raster) {
  if (!ctxt || !raster || !Ctx(ctxt)->raster) return -1;
  const Context* c = Ctx(ctxt);
  const gfx::Raster& r = *c->raster;
  switch (r.format()) {
    case gfx::RasterFormat::kMask1: raster->format = VGX_RASTER_MASK; break;
    case gfx::RasterFormat::kGray8: raster->format = VGX_RASTER_GRAY; break;
    case gfx::RasterFormat::kRGB24: raster->format = VGX_RASTER_RGB; break;
    case gfx::RasterFormat::kRGBA32: raster->format = VGX_RASTER_RGBA; break;
  }
  raster->width = r.width();
  raster->height = r.height();
  raster->bitsPerPixel = r.bits_per_pixel();
  raster->bytesPerLine = r.stride();
  raster->xResolution = c->xres;
  raster->yResolution = c->yres;
  raster->data = r.data();
  return 0;
}

void VGXResetRasterPage(VGXContext ctxt) {
  if (ctxt && Ctx(ctxt)->raster) Ctx(ctxt)->raster->Clear();
}

void VGXSetAntialias(VGXContext ctxt, int on) {
  if (!ctxt || Ctx(ctxt)->text_only) return;
  GfxOf(*Ctx(ctxt)->interp).antialias = on != 0;
}

int VGXGetAntialias(VGXContext ctxt) {
  if (!ctxt || Ctx(ctxt)->text_only || !Ctx(ctxt)->interp->gfx_ctx) return 0;
  return GfxOf(*Ctx(ctxt)->interp).antialias ? 1 : 0;
}

}  // extern "C"
