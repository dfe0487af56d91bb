// Core-protocol fallback compositing.
//
// Fonts without a Render glyph format keep their glyph images in client
// memory and are drawn with core requests, in one of two ways.  Sharp: runs
// of set pixels are filled in the GC's foreground, thresholding coverage at
// one half; used when neither anti-aliasing nor translucency is asked for,
// and whenever the surface cannot be composited in software.  Smooth: the
// box under all glyphs is read back once, every glyph is blended into it
// with exact alpha arithmetic, and it is written back once through the
// surface's GC (so the clip applies).  The 32-bit and 16-bit layouts are
// blended in place in the image memory; any other TrueColor layout goes
// through per-pixel get and put.
#include "vynint.hh"

#include <cstring>

namespace vyn {

// ---- Pixel arithmetic -----------------------------------------------------------

uint32_t VyncoreIntMult(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 0x80;
  return ((t >> 8) + t) >> 8;
}

uint32_t VyncoreIn(uint32_t x, uint32_t m) {
  return VyncoreIntMult(x & 0xff, m) | VyncoreIntMult((x >> 8) & 0xff, m) << 8 |
         VyncoreIntMult((x >> 16) & 0xff, m) << 16 | VyncoreIntMult(x >> 24, m) << 24;
}

uint32_t VyncoreOver24(uint32_t x, uint32_t y) {
  const uint32_t a = 255 - (x >> 24);
  uint32_t out = 0;
  for (int i = 0; i < 24; i += 8) {
    uint32_t s = ((x >> i) & 0xff) + VyncoreIntMult((y >> i) & 0xff, a);
    if (s > 255) s = 255;
    out |= s << i;
  }
  return out;
}

void _VynExamineBitfield(unsigned long mask, int* shift, int* len) {
  int s = 0, l = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    s++;
  }
  while (mask & 1) {
    mask >>= 1;
    l++;
  }
  *shift = s;
  *len = l;
}

uint32_t _VynGetField(unsigned long pixel, int shift, int len) {
  const uint32_t mask = static_cast<uint32_t>(((1ull << len) - 1) << shift);
  uint32_t v = ((static_cast<uint32_t>(pixel) & mask) << (32 - shift - len)) >> 24;
  while (len < 8) {
    v |= v >> len;
    len <<= 1;
  }
  return v & 0xff;
}

unsigned long _VynPutField(uint32_t value, int shift, int len) {
  if (len <= 8) value &= ((1u << len) - 1) << (8 - len);
  const int s = shift - 8 + len;
  return s >= 0 ? static_cast<unsigned long>(value) << s : static_cast<unsigned long>(value >> -s);
}

uint32_t Vyncore565To32(uint32_t s) {
  return ((s << 3) & 0xF8) | ((s >> 2) & 0x7) | ((s << 5) & 0xFC00) | ((s >> 1) & 0x300) | ((s << 8) & 0xF80000) |
         ((s << 3) & 0x70000);
}
uint32_t Vyncore32To565(uint32_t d) { return ((d >> 3) & 0x1F) | ((d >> 5) & 0x7E0) | ((d >> 8) & 0xF800); }
// Each 5-bit field is widened by repeating its top three bits below it, and
// narrowed to its top five bits.
uint32_t Vyncore555To32(uint32_t s) {
  return ((s << 3) & 0xF8) | ((s >> 2) & 0x7) | ((s << 6) & 0xF800) | ((s << 1) & 0x700) | ((s << 9) & 0xF80000) |
         ((s << 4) & 0x70000);
}
uint32_t Vyncore32To555(uint32_t d) { return ((d >> 3) & 0x1F) | ((d >> 6) & 0x3E0) | ((d >> 9) & 0x7C00); }

int VynGetImageErrorHandler(Display*, XErrorEvent*) { return 0; }

namespace {

// Row strides of the glyph images, as the glyph loader lays them out.
int vyncore_stride_mono(int width) { return ((width + 31) & ~31) / 8; }
int vyncore_stride_gray(int width) { return (width + 3) & ~3; }

// The blend of one pixel of coverage m of the source (premultiplied by
// nothing: srca is its alpha) over d.
uint32_t vyncore_blend(uint32_t src, uint32_t srca, uint32_t m, uint32_t d) {
  if (m == 0xff) return srca == 0xff ? src : VyncoreOver24(src, d);
  return VyncoreOver24(VyncoreIn(src, m), d);
}

// The source as a32 r8 g8 b8, with red and blue swapped for destinations
// whose red is the low field.
uint32_t vyncore_source(const VynColor* color, bool red_high) {
  const uint32_t a = color->color.alpha >> 8, r = color->color.red >> 8, g = color->color.green >> 8,
                 b = color->color.blue >> 8;
  return a << 24 | (red_high ? r << 16 | g << 8 | b : b << 16 | g << 8 | r);
}

// Walks the pixels of a glyph image that fall inside the image, calling fn
// with the image column and row and the glyph's row of coverage data.
template <typename Fn>
void vyncore_each_row(XImage* image, const VynGlyph* glyph, int x, int y, int stride, Fn fn) {
  const XGlyphInfo& m = glyph->metrics;
  const int left = x - m.x, top = y - m.y;
  const auto* bits = static_cast<const unsigned char*>(glyph->bitmap);
  for (int v = 0; v < m.height; v++) {
    const int iy = top + v;
    if (iy < 0 || iy >= image->height) continue;
    const int u0 = left < 0 ? -left : 0;
    const int u1 = left + m.width > image->width ? image->width - left : m.width;
    if (u0 >= u1) continue;
    fn(iy, left, u0, u1, bits + static_cast<std::ptrdiff_t>(v) * stride);
  }
}

// ---- Sharp routines ------------------------------------------------------------------

template <typename On>
void vyncore_sharp(VynDraw* draw, const VynGlyph* glyph, int x, int y, int stride, On on) {
  const XGlyphInfo& m = glyph->metrics;
  const auto* bits = static_cast<const unsigned char*>(glyph->bitmap);
  for (int v = 0; v < m.height; v++) {
    const unsigned char* row = bits + static_cast<std::ptrdiff_t>(v) * stride;
    for (int u = 0; u < m.width;) {
      if (!on(row, u)) {
        u++;
        continue;
      }
      const int start = u;
      while (u < m.width && on(row, u)) u++;
      XFillRectangle(draw->display, draw->drawable, draw->gc, x - m.x + start, y - m.y + v,
                     static_cast<unsigned>(u - start), 1);
    }
  }
}

// One row of the 8888 blender.  The blend is written without branches
// (16-bit products, which all of IntMult's fit in) so that the compiler can
// run it over many pixels at once; the two shortcuts of the blend, an
// uncovered pixel kept and a fully covered opaque one stored, are selects.
// It gives what vyncore_blend gives, pixel for pixel.
void vyncore_row8888(uint32_t src, const unsigned char* coverage, uint32_t* d, int n) {
  const uint16_t srca = static_cast<uint16_t>(src >> 24), sr = static_cast<uint16_t>((src >> 16) & 0xff),
                 sg = static_cast<uint16_t>((src >> 8) & 0xff), sb = static_cast<uint16_t>(src & 0xff);
  auto mul = [](uint16_t a, uint16_t b) -> uint16_t {
    const uint16_t t = static_cast<uint16_t>(a * b + 0x80);
    return static_cast<uint16_t>((static_cast<uint16_t>((t >> 8) + t)) >> 8);
  };
  auto sat = [](uint16_t v) -> uint32_t { return v > 255 ? 255u : v; };
  for (int u = 0; u < n; u++) {
    const uint16_t m = coverage[u];
    const uint32_t dd = d[u];
    const uint16_t ia = static_cast<uint16_t>(255 - mul(srca, m));
    const uint32_t r = sat(static_cast<uint16_t>(mul(sr, m) + mul(static_cast<uint16_t>((dd >> 16) & 0xff), ia)));
    const uint32_t g = sat(static_cast<uint16_t>(mul(sg, m) + mul(static_cast<uint16_t>((dd >> 8) & 0xff), ia)));
    const uint32_t b = sat(static_cast<uint16_t>(mul(sb, m) + mul(static_cast<uint16_t>(dd & 0xff), ia)));
    const uint32_t blended = r << 16 | g << 8 | b;
    const uint32_t full = (m == 0xff && srca == 0xff) ? src : blended;
    d[u] = m == 0 ? dd : full;
  }
}

}  // namespace

void _VynSharpGlyphMono(VynDraw* draw, const VynGlyph* glyph, int x, int y) {
  vyncore_sharp(draw, glyph, x, y, vyncore_stride_mono(glyph->metrics.width),
                [](const unsigned char* row, int u) { return (row[u >> 3] & (0x80 >> (u & 7))) != 0; });
}

void _VynSharpGlyphGray(VynDraw* draw, const VynGlyph* glyph, int x, int y) {
  vyncore_sharp(draw, glyph, x, y, vyncore_stride_gray(glyph->metrics.width),
                [](const unsigned char* row, int u) { return row[u] >= 0x80; });
}

void _VynSharpGlyphRgba(VynDraw* draw, const VynGlyph* glyph, int x, int y) {
  vyncore_sharp(draw, glyph, x, y, glyph->metrics.width * 4, [](const unsigned char* row, int u) {
    uint32_t w;
    std::memcpy(&w, row + u * 4, 4);
    return (w & 0x80000000u) != 0;
  });
}

namespace {
bool vyncore_subpixel(const VynFontRec* rec) { return rec->info.rgba >= 1 && rec->info.rgba <= 4; }
}  // namespace

// Where nothing can be blended (a visual that is not TrueColor), a colour
// glyph is drawn as the silhouette of its more than half covered pixels.
void _VynSharpGlyphColor(VynDraw* draw, const VynGlyph* glyph, int x, int y) {
  vyncore_sharp(draw, glyph, x, y, glyph->metrics.width * 4, [](const unsigned char* row, int u) {
    uint32_t w;
    std::memcpy(&w, row + u * 4, 4);
    return (w >> 24) >= 0x80;
  });
}

VynSharpGlyph _VynSharpGlyphFind(VynDraw*, VynFont* font) {
  const VynFontRec* rec = Rec(font);
  if (rec->color) return _VynSharpGlyphColor;
  if (!rec->info.antialias) return _VynSharpGlyphMono;
  return vyncore_subpixel(rec) ? _VynSharpGlyphRgba : _VynSharpGlyphGray;
}

// ---- Smooth routines --------------------------------------------------------------------

void _VynSmoothGlyphMono(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  int rs, rl, gs, gl, bs, bl;
  _VynExamineBitfield(image->red_mask, &rs, &rl);
  _VynExamineBitfield(image->green_mask, &gs, &gl);
  _VynExamineBitfield(image->blue_mask, &bs, &bl);
  const unsigned long pixel = _VynPutField(color->color.red >> 8, rs, rl) |
                              _VynPutField(color->color.green >> 8, gs, gl) |
                              _VynPutField(color->color.blue >> 8, bs, bl);
  vyncore_each_row(image, glyph, x, y, vyncore_stride_mono(glyph->metrics.width),
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     for (int u = u0; u < u1; u++)
                       if (row[u >> 3] & (0x80 >> (u & 7))) XPutPixel(image, left + u, iy, pixel);
                   });
}

void _VynSmoothGlyphGray8888(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  const uint32_t src = vyncore_source(color, image->red_mask == 0xFF0000);
  vyncore_each_row(image, glyph, x, y, vyncore_stride_gray(glyph->metrics.width),
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     auto* d = reinterpret_cast<uint32_t*>(image->data + static_cast<std::ptrdiff_t>(iy) *
                                                                             image->bytes_per_line) + left;
                     vyncore_row8888(src, row + u0, d + u0, u1 - u0);
                   });
}

namespace {

// The 16-bit blenders: the destination widened to 32 bits, blended and
// narrowed back; fully covered pixels of an opaque colour are stored
// without reading.
template <uint32_t (*Widen)(uint32_t), uint32_t (*Narrow)(uint32_t)>
void vyncore_gray16(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color, unsigned long red_high) {
  const uint32_t src = vyncore_source(color, image->red_mask == red_high);
  const uint32_t srca = src >> 24;
  const auto stored = static_cast<uint16_t>(Narrow(src));
  vyncore_each_row(image, glyph, x, y, vyncore_stride_gray(glyph->metrics.width),
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     auto* d = reinterpret_cast<uint16_t*>(image->data + static_cast<std::ptrdiff_t>(iy) *
                                                                             image->bytes_per_line) + left;
                     for (int u = u0; u < u1; u++) {
                       const uint32_t m = row[u];
                       if (!m) continue;
                       if (m == 0xff && srca == 0xff)
                         d[u] = stored;
                       else
                         d[u] = static_cast<uint16_t>(Narrow(vyncore_blend(src, srca, m, Widen(d[u]))));
                     }
                   });
}

// Reads and writes pixels of any TrueColor layout through the image's masks.
struct VyncoreFields {
  int rs, rl, gs, gl, bs, bl;
  explicit VyncoreFields(const XImage* image) {
    _VynExamineBitfield(image->red_mask, &rs, &rl);
    _VynExamineBitfield(image->green_mask, &gs, &gl);
    _VynExamineBitfield(image->blue_mask, &bs, &bl);
  }
  uint32_t get(XImage* image, int x, int y) const {
    const unsigned long p = XGetPixel(image, x, y);
    return _VynGetField(p, rs, rl) << 16 | _VynGetField(p, gs, gl) << 8 | _VynGetField(p, bs, bl);
  }
  void put(XImage* image, int x, int y, uint32_t d) const {
    XPutPixel(image, x, y,
              _VynPutField((d >> 16) & 0xff, rs, rl) | _VynPutField((d >> 8) & 0xff, gs, gl) |
                  _VynPutField(d & 0xff, bs, bl));
  }
};

}  // namespace

void _VynSmoothGlyphGray565(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  vyncore_gray16<Vyncore565To32, Vyncore32To565>(image, glyph, x, y, color, 0xF800);
}

void _VynSmoothGlyphGray555(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  vyncore_gray16<Vyncore555To32, Vyncore32To555>(image, glyph, x, y, color, 0x7C00);
}

void _VynSmoothGlyphGray(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  const VyncoreFields f(image);
  const uint32_t src = vyncore_source(color, true);
  const uint32_t srca = src >> 24;
  vyncore_each_row(image, glyph, x, y, vyncore_stride_gray(glyph->metrics.width),
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     for (int u = u0; u < u1; u++)
                       if (row[u]) f.put(image, left + u, iy, vyncore_blend(src, srca, row[u], f.get(image, left + u, iy)));
                   });
}

void _VynSmoothGlyphRgba(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor* color) {
  const VyncoreFields f(image);
  const uint32_t src = vyncore_source(color, true);
  const uint32_t srca = src >> 24;
  vyncore_each_row(image, glyph, x, y, glyph->metrics.width * 4,
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     for (int u = u0; u < u1; u++) {
                       uint32_t w;
                       std::memcpy(&w, row + u * 4, 4);
                       if (!w) continue;
                       const uint32_t d = f.get(image, left + u, iy);
                       uint32_t out;
                       if (w == 0xFFFFFFFFu) {
                         out = srca == 0xff ? src : VyncoreOver24(src, d);
                       } else {
                         // Component alpha: each channel has its own coverage.
                         out = 0;
                         for (int k = 0; k < 24; k += 8) {
                           const uint32_t m = (w >> k) & 0xff;
                           uint32_t r = VyncoreIntMult((src >> k) & 0xff, m) +
                                        VyncoreIntMult((d >> k) & 0xff, 255 - VyncoreIntMult(m, srca));
                           if (r > 255) r = 255;
                           out |= r << k;
                         }
                       }
                       f.put(image, left + u, iy, out);
                     }
                   });
}

// Colour glyphs are premultiplied ARGB images, composited over the
// destination as they are: the text colour plays no part.
void _VynSmoothGlyphColor(XImage* image, const VynGlyph* glyph, int x, int y, const VynColor*) {
  const VyncoreFields f(image);
  vyncore_each_row(image, glyph, x, y, glyph->metrics.width * 4,
                   [&](int iy, int left, int u0, int u1, const unsigned char* row) {
                     for (int u = u0; u < u1; u++) {
                       uint32_t s;
                       std::memcpy(&s, row + u * 4, 4);
                       if (!s) continue;
                       f.put(image, left + u, iy, (s >> 24) == 0xff ? s & 0xffffff : VyncoreOver24(s, f.get(image, left + u, iy)));
                     }
                   });
}

Bool _VynSmoothGlyphPossible(VynDraw* draw) { return draw->visual && draw->visual->c_class == TrueColor; }

VynSmoothGlyph _VynSmoothGlyphFind(VynDraw* draw, VynFont* font) {
  const VynFontRec* rec = Rec(font);
  if (rec->color) return _VynSmoothGlyphColor;
  if (!rec->info.antialias) return _VynSmoothGlyphMono;
  if (vyncore_subpixel(rec)) return _VynSmoothGlyphRgba;
  const unsigned bpp = VynDrawBitsPerPixel(draw);
  const Visual* v = draw->visual;
  auto masks = [&](unsigned long r, unsigned long g, unsigned long b) {
    return (v->red_mask == r && v->green_mask == g && v->blue_mask == b) ||
           (v->red_mask == b && v->green_mask == g && v->blue_mask == r);
  };
  if (bpp == 32 && masks(0xFF0000, 0xFF00, 0xFF)) return _VynSmoothGlyphGray8888;
  if (bpp == 16 && masks(0xF800, 0x7E0, 0x1F)) return _VynSmoothGlyphGray565;
  if (bpp == 16 && masks(0x7C00, 0x3E0, 0x1F)) return _VynSmoothGlyphGray555;
  return _VynSmoothGlyphGray;
}

VynGlyph* _VynGlyphDefault(Display* dpy, VynFont* font) {
  VynFontRec* rec = Rec(font);
  unsigned missing[kMaxMissing];
  int n = 0;
  if (VynFontCheckGlyph(dpy, font, True, 0, missing, &n)) VynFontLoadGlyphs(dpy, font, True, missing, n);
  return rec->glyphCount > 0 && rec->glyphs[0] && rec->glyphs[0]->bitmap ? rec->glyphs[0] : nullptr;
}

// ---- Reading back and writing the box ----------------------------------------------

namespace {

XImage* vyncore_read(VynDraw* draw, int x0, int y0, unsigned w, unsigned h) {
  Display* dpy = draw->display;
  XImage* image = nullptr;
  if (draw->imageFallback == 0) {
    // A window partly off screen, or a drawable of another depth, makes the
    // direct read fail: the error is swallowed and the next 20 reads take
    // the pixmap copy instead.
    XErrorHandler previous = XSetErrorHandler(VynGetImageErrorHandler);
    image = XGetImage(dpy, draw->drawable, x0, y0, w, h, AllPlanes, ZPixmap);
    XSetErrorHandler(previous);
    if (!image) draw->imageFallback = 20;
  } else {
    draw->imageFallback--;
  }
  if (image) return image;
  const unsigned depth = VynDrawDepth(draw);
  if (!depth) return nullptr;
  const Pixmap pm = XCreatePixmap(dpy, draw->drawable, w, h, depth);
  XGCValues gcv{};
  gcv.graphics_exposures = False;
  GC gc = XCreateGC(dpy, pm, GCGraphicsExposures, &gcv);
  XCopyArea(dpy, draw->drawable, pm, gc, x0, y0, w, h, 0, 0);
  XFreeGC(dpy, gc);
  image = XGetImage(dpy, pm, 0, 0, w, h, AllPlanes, ZPixmap);
  XFreePixmap(dpy, pm);
  return image;
}

// One glyph to composite: its font and record (with or without an image)
// at its origin.
struct VyncorePlaced {
  VynFont* font;
  const VynGlyph* glyph;
  int x, y;
};

// The record that draws glyph of font: its own, glyph 0 in place of one
// beyond the face or without a record, or null.
// *drawn is the index of the record.
const VynGlyph* vyncore_glyph(Display* dpy, VynFont* font, unsigned glyph, unsigned* drawn) {
  const VynFontRec* rec = Rec(font);
  *drawn = glyph;
  if (glyph < static_cast<unsigned>(rec->glyphCount) && rec->glyphs[glyph]) return rec->glyphs[glyph];
  *drawn = 0;
  return _VynGlyphDefault(dpy, font);
}

void vyncore_composite(VynDraw* draw, const VynColor* color, bool smooth, const VyncorePlaced* items, int n, int x0,
                       int y0, int w, int h) {
  if (!smooth) {
    for (int i = 0; i < n; i++)
      if (items[i].glyph->bitmap) _VynSharpGlyphFind(draw, items[i].font)(draw, items[i].glyph, items[i].x, items[i].y);
    return;
  }
  if (w <= 0 || h <= 0) return;
  XImage* image = vyncore_read(draw, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image) return;
  image->red_mask = draw->visual->red_mask;
  image->green_mask = draw->visual->green_mask;
  image->blue_mask = draw->visual->blue_mask;
  // The in-place blenders work on native words; while swapped the image
  // says so, so that the per-pixel calls read it the same way.
  const int order = image->byte_order;
  const bool swap = order != VynNativeByteOrder();
  if (swap) {
    VynSwapImage(image);
    image->byte_order = VynNativeByteOrder();
  }
  for (int i = 0; i < n; i++)
    if (items[i].glyph->bitmap)
      _VynSmoothGlyphFind(draw, items[i].font)(image, items[i].glyph, items[i].x - x0, items[i].y - y0, color);
  if (swap) {
    image->byte_order = order;
    VynSwapImage(image);
  }
  XPutImage(draw->display, draw->drawable, draw->gc, image, 0, 0, x0, y0, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  XDestroyImage(image);
}

bool vyncore_sharp_wanted(VynDraw* draw, bool antialias, const VynColor* color) {
  return (!antialias && color->color.alpha == 0xffff) || !_VynSmoothGlyphPossible(draw);
}

// Grows the box (x0, y0, x1, y1) by one glyph's ink at its position.
void vyncore_union(const XGlyphInfo& e, int x, int y, bool* any, int* x0, int* y0, int* x1, int* y1) {
  if (e.width == 0 || e.height == 0) return;
  const int l = x - e.x, t = y - e.y, r = l + e.width, b = t + e.height;
  if (!*any) {
    *x0 = l, *y0 = t, *x1 = r, *y1 = b;
    *any = true;
    return;
  }
  if (l < *x0) *x0 = l;
  if (t < *y0) *y0 = t;
  if (r > *x1) *x1 = r;
  if (b > *y1) *y1 = b;
}

// Whether a font's glyphs are blended rather than set: anti-aliased and
// colour glyphs are.
bool vyncore_blended(VynFont* font) { return Rec(font)->info.antialias || Rec(font)->color; }

// The loading step of a font's glyphs, with images.
bool vyncore_load(Display* dpy, VynFont* font, const unsigned* glyphs, int n) {
  unsigned missing[kMaxMissing];
  int count = 0;
  bool any = false;
  for (int i = 0; i < n; i++) any |= VynFontCheckGlyph(dpy, font, True, glyphs[i], missing, &count) != False;
  if (count) VynFontLoadGlyphs(dpy, font, True, missing, count);
  return any;
}

}  // namespace

// ---- Drivers ------------------------------------------------------------------------------

void VynGlyphCore(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y, const unsigned* glyphs, int n) {
  Display* dpy = draw->display;
  const bool missing = vyncore_load(dpy, font, glyphs, n);
  const bool smooth = !vyncore_sharp_wanted(draw, vyncore_blended(font), color);
  LocalStore<VyncorePlaced, kLocalGlyphs> items(static_cast<std::size_t>(n > 0 ? n : 1));
  LocalStore<unsigned, kLocalGlyphs> drawn(static_cast<std::size_t>(n > 0 ? n : 1));
  if (items.get() && drawn.get()) {
    const int ox = x, oy = y;
    int count = 0;
    for (int i = 0; i < n; i++) {
      const VynGlyph* g = vyncore_glyph(dpy, font, glyphs[i], &drawn.get()[count]);
      if (!g) continue;
      items.get()[count++] = VyncorePlaced{font, g, x, y};
      x += g->metrics.xOff;
      y += g->metrics.yOff;
    }
    // The box is measured over the glyphs as drawn, glyph 0 included where
    // it stands in for another.
    XGlyphInfo e{};
    if (smooth) VynGlyphExtents(dpy, font, drawn.get(), count, &e);
    if (count) vyncore_composite(draw, color, smooth, items.get(), count, ox - e.x, oy - e.y, e.width, e.height);
  }
  if (missing) _VynFontManageMemory(dpy, font);
}

namespace {

// The positioned drivers: glyph i of font(i) at its own place, inside the
// union of the glyphs' boxes.
template <typename Spec, typename FontOf>
void vyncore_specs(VynDraw* draw, const VynColor* color, const Spec* specs, int n, FontOf font_of, bool antialias) {
  Display* dpy = draw->display;
  LocalStore<VyncorePlaced, kLocalGlyphs> items(static_cast<std::size_t>(n > 0 ? n : 1));
  if (!items.get()) return;
  bool any = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, count = 0;
  for (int i = 0; i < n; i++) {
    VynFont* font = font_of(specs[i]);
    unsigned index;
    const VynGlyph* g = vyncore_glyph(dpy, font, specs[i].glyph, &index);
    if (!g) continue;
    XGlyphInfo e;
    VynGlyphExtents(dpy, font, &index, 1, &e);
    vyncore_union(e, specs[i].x, specs[i].y, &any, &x0, &y0, &x1, &y1);
    items.get()[count++] = VyncorePlaced{font, g, specs[i].x, specs[i].y};
  }
  if (!any) return;
  vyncore_composite(draw, color, !vyncore_sharp_wanted(draw, antialias, color), items.get(), count, x0, y0, x1 - x0,
                    y1 - y0);
}

}  // namespace

void VynGlyphSpecCore(VynDraw* draw, const VynColor* color, VynFont* font, const VynGlyphSpec* specs, int n) {
  Display* dpy = draw->display;
  bool missing = false;
  {
    unsigned list[kMaxMissing];
    int count = 0;
    for (int i = 0; i < n; i++) missing |= VynFontCheckGlyph(dpy, font, True, specs[i].glyph, list, &count) != False;
    if (count) VynFontLoadGlyphs(dpy, font, True, list, count);
  }
  vyncore_specs(draw, color, specs, n, [font](const VynGlyphSpec&) { return font; }, vyncore_blended(font));
  if (missing) _VynFontManageMemory(dpy, font);
}

void VynGlyphFontSpecCore(VynDraw* draw, const VynColor* color, const VynGlyphFontSpec* specs, int n) {
  Display* dpy = draw->display;
  bool missing = false, antialias = false;
  for (int i = 0; i < n; i++) {
    missing |= vyncore_load(dpy, specs[i].font, &specs[i].glyph, 1);
    antialias |= vyncore_blended(specs[i].font);
  }
  vyncore_specs(draw, color, specs, n, [](const VynGlyphFontSpec& s) { return s.font; }, antialias);
  if (missing)
    for (int i = 0; i < n; i++) _VynFontManageMemory(dpy, specs[i].font);
}

void VynRectCore(VynDraw* draw, const VynColor* color, int x, int y, unsigned width, unsigned height) {
  if (color->color.alpha < 0x8000) return;
  XSetForeground(draw->display, draw->gc, color->pixel);
  XFillRectangle(draw->display, draw->drawable, draw->gc, x, y, width, height);
}

}  // namespace vyn
