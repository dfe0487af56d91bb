// x_context: the X side — simple contexts on a display, the device they
// paint with, their ids, the default colour maps and the availability check.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "context.hh"
#include "gfx/device.hh"

namespace vgx {

namespace {

// What a context on a display paints with: the imaging core's X device,
// made at the first painting and pointed at each new drawable.
class XDevices final : public DeviceHost {
 public:
  // The display is borrowed, not owned: nothing here closes it, so it must outlive this object.
  explicit XDevices(Display* dpy) : dpy_(dpy) {}
  gfx::Canvas* Canvas(const gfx::Target& t) override {
    if (!device_) device_ = std::make_unique<gfx::XDevice>(dpy_);
    // One device serves every drawable; it is retargeted only when the target differs from the one
    // it already has.
    if (!(device_->target() == t)) device_->SetTarget(t);
    return device_.get();
  }
  // XFlush sends the queued requests without waiting for the server to carry them out.
  void Flush() override { XFlush(dpy_); }

 private:
  Display* dpy_;
  std::unique_ptr<gfx::XDevice> device_;
};

// A variable that is set but empty counts as not set.
bool Disabled() {
  const char* v = std::getenv("VGX_DISABLE");
  return v && *v;
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. The test for a zero mask
// ends the loop, which would otherwise never find a bit; the result is then 0.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// n cells of the colormap at consecutive pixels, or false.
bool AllocRun(Display* dpy, Colormap cmap, int n, unsigned long* base) {
  // The server may hand out the cells in any order, so they are sorted before the check that they
  // are consecutive. Pixels 7, 5, 6 pass with base 5; 5, 6, 8 do not.
  std::vector<unsigned long> px(n);
  if (!XAllocColorCells(dpy, cmap, False, nullptr, 0, px.data(), n)) return false;
  std::sort(px.begin(), px.end());
  for (int i = 1; i < n; ++i)
    if (px[i] != px[0] + i) {
      // The cells go back before failing, so that the caller's next, smaller request can use them.
      // *base is not written on failure.
      XFreeColors(dpy, cmap, px.data(), n, 0);
      return false;
    }
  *base = px[0];
  return true;
}

// Spreads 0..max over the 16-bit X intensity range: step 1 of 3 is 21845, and the last step is
// exactly 65535. A max of 0 gives 0 instead of a division by zero.
unsigned short Level(int i, int max) {
  return static_cast<unsigned short>(max ? (65535L * i) / max : 0);
}

// Tries 100, 64, 27 and then 8 cells, and keeps the first size the colormap can hold as one run.
void AllocCube(Display* dpy, Colormap cmap, XStandardColormap* cube) {
  static constexpr int kSizes[][3] = {{5, 5, 4}, {4, 4, 4}, {3, 3, 3}, {2, 2, 2}};
  for (const auto& s : kSizes) {
    unsigned long base;
    int n = s[0] * s[1] * s[2];
    if (!AllocRun(dpy, cmap, n, &base)) continue;
    std::vector<XColor> colors;
    for (int r = 0; r < s[0]; ++r)
      for (int g = 0; g < s[1]; ++g)
        for (int b = 0; b < s[2]; ++b) {
          XColor c{};
          // Blue varies fastest. In the 5 by 5 by 4 cube, r=2, g=3, b=1 lies at base + 2*20 + 3*4
          // + 1 = base + 53; the multipliers stored below must follow this same layout.
          c.pixel = base + static_cast<unsigned long>(r * s[1] * s[2] + g * s[2] + b);
          c.red = Level(r, s[0] - 1);
          c.green = Level(g, s[1] - 1);
          c.blue = Level(b, s[2] - 1);
          c.flags = DoRed | DoGreen | DoBlue;
          colors.push_back(c);
        }
    XStoreColors(dpy, cmap, colors.data(), n);
    cube->red_max = s[0] - 1;
    cube->red_mult = s[1] * s[2];
    cube->green_max = s[1] - 1;
    cube->green_mult = s[2];
    cube->blue_max = s[2] - 1;
    cube->blue_mult = 1;
    cube->base_pixel = base;
    return;
  }
  cube->red_max = cube->green_max = cube->blue_max = 0;  // colours through the gray ramp
}

// A ramp uses only the red fields: level i is the pixel base_pixel + i * red_mult.
void AllocGray(Display* dpy, int screen, Colormap cmap, XStandardColormap* gray) {
  for (int n : {32, 16, 8, 4}) {
    unsigned long base;
    if (!AllocRun(dpy, cmap, n, &base)) continue;
    std::vector<XColor> colors(n);
    for (int i = 0; i < n; ++i) {
      colors[i].pixel = base + static_cast<unsigned long>(i);
      colors[i].red = colors[i].green = colors[i].blue = Level(i, n - 1);
      colors[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(dpy, cmap, colors.data(), n);
    gray->red_max = n - 1;
    gray->red_mult = 1;
    gray->base_pixel = base;
    return;
  }
  // Two levels always work: black and white, however they lie.
  unsigned long black = BlackPixel(dpy, screen), white = WhitePixel(dpy, screen);
  gray->red_max = 1;
  // The difference may be negative. With black 1 and white 0 it is -1, which wraps in the unsigned
  // field, and base_pixel + red_mult still comes to 0, the white pixel.
  gray->red_mult = static_cast<long>(white) - static_cast<long>(black);
  gray->base_pixel = black;
}

// Looks for a standard colormap published on the root window. The last entry for the visual wins;
// with no match the first entry is taken. *out is left alone when false is returned.
bool Property(Display* dpy, Window root, Atom atom, VisualID vid, XStandardColormap* out) {
  XStandardColormap* maps = nullptr;
  int count = 0;
  if (!XGetRGBColormaps(dpy, root, &maps, &count, atom)) return false;
  int pick = -1;
  for (int i = 0; i < count; ++i)
    if (maps[i].visualid == vid || pick < 0) pick = i;
  if (pick >= 0) *out = maps[pick];
  XFree(maps);
  return pick >= 0;
}

// Colour maps made of allocated cells, per display and screen: allocating
// again for every context would use the colormap up.
struct CellMaps {
  // The display pointer and screen number together are the key of an entry.
  Display* dpy;
  int screen;
  XStandardColormap cube, gray;
};
std::vector<CellMaps>& Allocated() {
  static std::vector<CellMaps> v;
  return v;
}
// Held while Allocated() is read or changed: contexts of other threads
// may ask for the maps of their own displays.
std::mutex& AllocatedLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// Flattens the default screen's maps into twelve numbers: gray ramp first, then the cube, then the
// colormap id. This order must agree with the constant table in XVGXCreateSimpleContext.
void DefaultColorInfo(Display* dpy, int32_t out[12]) {
  XStandardColormap cube{}, gray{};
  XVGXGetDefaultColorMaps(dpy, nullptr, None, &cube, &gray);
  out[0] = static_cast<int32_t>(gray.red_max);
  out[1] = static_cast<int32_t>(gray.red_mult);
  out[2] = static_cast<int32_t>(gray.base_pixel);
  out[3] = static_cast<int32_t>(cube.red_max);
  out[4] = static_cast<int32_t>(cube.red_mult);
  out[5] = static_cast<int32_t>(cube.green_max);
  out[6] = static_cast<int32_t>(cube.green_mult);
  out[7] = static_cast<int32_t>(cube.blue_max);
  out[8] = static_cast<int32_t>(cube.blue_mult);
  out[9] = static_cast<int32_t>(cube.base_pixel);
  out[10] = static_cast<int32_t>(cube.colormap);
  out[11] = 0;
}

}  // namespace vgx

using namespace vgx;

extern "C" {

VGXContext XVGXCreateSimpleContext(Display* dpy, Drawable drawable, GC gc, int x, int y,
                                   VGXTextProc textProc, VGXErrorProc errorProc,
                                   VGXSpace space) {
  // A null display makes a context that draws nowhere (what a command-line
  // interpreter wants).
  if (Disabled()) return nullptr;
  // No exception may leave a function called from C, so a failure becomes a null context.
  try {
    Context* c = NewContext(space, false);
    c->dpy = dpy;
    if (dpy) c->devices = std::make_unique<XDevices>(dpy);
    // The counter is atomic because threads may create contexts at once. It starts at 1, which
    // keeps 0 free as the "no id" answer of XVGXXIDFromContext.
    static std::atomic<unsigned long> next_xid{1};
    c->xid = next_xid++;
    c->text_proc = textProc;
    c->error_proc = errorProc;
    GStateData& g = c->interp->gs;
    g.gc = gc ? static_cast<uint32_t>(XGContextFromGC(gc)) : 0;
    g.drawable = static_cast<uint32_t>(drawable);
    g.x = x;
    g.y = y;
    if (dpy) {
      DefaultColorInfo(dpy, g.colorinfo);
    } else {
      // Describes 8 bits each of red, green and blue. The gray multiplier 65793 is 65536 + 256 +
      // 1, so level 128 becomes 0x808080.
      static constexpr int32_t kRGB888[12] = {255, 65793, 0, 255, 65536, 255, 256, 255, 1, 0, 0, 0};
      std::copy(kRGB888, kRGB888 + 12, g.colorinfo);
    }
    return c;
  } catch (...) {
    return nullptr;
  }
}

unsigned long XVGXXIDFromContext(Display** dpy, VGXContext ctxt) {
  if (!ctxt) {
    if (dpy) *dpy = nullptr;
    return 0;
  }
  // A text-only context still reports its display, but its id is given as 0.
  if (dpy) *dpy = Ctx(ctxt)->dpy;
  return Ctx(ctxt)->text_only ? 0 : Ctx(ctxt)->xid;
}

void XVGXGetDefaultColorMaps(Display* dpy, Screen* screen, Drawable drawable,
                             XStandardColormap* colorCube, XStandardColormap* grayRamp) {
  (void)drawable;
  // With no display the caller's maps are left unwritten.
  if (!dpy) return;
  int sn = screen ? XScreenNumberOfScreen(screen) : DefaultScreen(dpy);
  Visual* vis = DefaultVisual(dpy, sn);
  Colormap cmap = DefaultColormap(dpy, sn);
  Window root = RootWindow(dpy, sn);
  XStandardColormap cube{}, gray{};
  cube.colormap = gray.colormap = cmap;
  cube.visualid = gray.visualid = XVisualIDFromVisual(vis);
  int cls = vis->c_class;
  if (cls == TrueColor || cls == DirectColor) {
    // The masks give the cube directly: a red mask of 0xFF0000 makes red_max 255 and red_mult
    // 65536.
    cube.red_max = vis->red_mask >> Shift(vis->red_mask);
    cube.red_mult = 1L << Shift(vis->red_mask);
    cube.green_max = vis->green_mask >> Shift(vis->green_mask);
    cube.green_mult = 1L << Shift(vis->green_mask);
    cube.blue_max = vis->blue_mask >> Shift(vis->blue_mask);
    cube.blue_mult = 1L << Shift(vis->blue_mask);
    // One gray level can drive all three channels only if they have equal ranges. With 5, 6 and 5
    // bits they differ, and the ramp's red_max stays 0.
    if (cube.red_max == cube.green_max && cube.green_max == cube.blue_max) {
      gray.red_max = cube.red_max;
      gray.red_mult = cube.red_mult + cube.green_mult + cube.blue_mult;
    }
  } else {
    // A published map replaces the whole structure, its colormap included, so the result need not
    // name the screen's default colormap.
    bool have_cube = Property(dpy, root, XA_RGB_DEFAULT_MAP, cube.visualid, &cube);
    bool have_gray = Property(dpy, root, XA_RGB_GRAY_MAP, gray.visualid, &gray);
    if (!have_cube || !have_gray) {
      // The lock spans both search and allocation; otherwise two threads could each take cells for
      // the same screen.
      std::lock_guard<std::mutex> hold(AllocatedLock());
      CellMaps* cells = nullptr;
      for (auto& a : Allocated())
        if (a.dpy == dpy && a.screen == sn) cells = &a;
      if (!cells) {
        CellMaps a{dpy, sn, {}, {}};
        a.cube.colormap = a.gray.colormap = cmap;
        a.cube.visualid = a.gray.visualid = cube.visualid;
        // On the gray visual classes no cube is tried, and its red_max of 0 stays.
        if (cls == PseudoColor || cls == StaticColor) AllocCube(dpy, cmap, &a.cube);
        AllocGray(dpy, sn, cmap, &a.gray);
        Allocated().push_back(a);
        // This pointer is taken after the push, which may move the entries, and is used only while
        // the lock is held.
        cells = &Allocated().back();
      }
      if (!have_cube) cube = cells->cube;
      if (!have_gray) gray = cells->gray;
    }
  }
  if (colorCube) *colorCube = cube;
  if (grayRamp) *grayRamp = gray;
}

// Both outputs are filled in even when the answer is -1. The name points to static storage, so the
// caller must not free it.
int XVGXLInit(Display* dpy, int* numberType, char** floatingName) {
  static char kIEEE[] = "IEEE";
  if (numberType) *numberType = 1;
  if (floatingName) *floatingName = kIEEE;
  if (!dpy || Disabled()) return -1;
  return 0;
}

}  // extern "C"
