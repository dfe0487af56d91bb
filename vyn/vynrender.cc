// Render-extension compositing.
//
// Text in fonts with a Render glyph format is drawn by the server: the
// glyph images sit in the font's glyph set, and one Render text request
// composites a run of glyph codes from a source picture through them onto
// the destination.  Each call makes sure its glyphs are loaded, sends codes
// in the narrowest of 8, 16 or 32 bits that holds every index, draws glyph
// 0 for glyphs that cannot be drawn, groups positioned glyphs into as few
// text elements as their positions allow, and lets the fonts' glyph memory
// be trimmed after the request.
#include "vynint.hh"

#include <cstring>

namespace vyn {
namespace {

constexpr std::size_t kStringCodeBytes = 4096;
constexpr std::size_t kSpecCodeBytes = 1024;
constexpr int kLocalElements = 128;

// The loading step: every glyph checked (and the missing ones loaded) with
// its image, remembering whether anything was missing.
struct VynrenderLoad {
  unsigned missing[kMaxMissing];
  int count = 0;
  bool any = false;

  void check(Display* dpy, VynFont* font, unsigned glyph) {
    if (VynFontCheckGlyph(dpy, font, True, glyph, missing, &count)) any = true;
  }
  void finish(Display* dpy, VynFont* font) {
    if (count) VynFontLoadGlyphs(dpy, font, True, missing, count);
    count = 0;
  }
};

int vynrender_width(unsigned largest) { return largest <= 0xff ? 1 : largest <= 0xffff ? 2 : 4; }

bool vynrender_drawable(const VynFontRec* rec, unsigned glyph) {
  return glyph < static_cast<unsigned>(rec->glyphCount) && rec->glyphs[glyph];
}

// The glyph set and mask format of a request: the font's own, or for the
// first pass of colour glyphs the set of their alpha.
GlyphSet vynrender_set(const VynFontRec* rec, bool alpha) { return alpha ? rec->alphaSet : rec->glyphSet; }
XRenderPictFormat* vynrender_format(const VynFontRec* rec, bool alpha) {
  return alpha ? rec->alphaFormat : rec->glyphFormat;
}

// Colour glyphs are not a mask for the text colour: under Render a colour
// image as a mask has component alpha, which would tint it.  They are
// drawn over the destination in two passes of an opaque white source: the
// alpha set takes the glyphs' coverage out of the destination (OutReverse),
// then the colour set adds the premultiplied colours (Add), which together
// are the colour image over the destination.  Other fonts take one request
// of the caller's operator and source.  draw(op, src, alpha) sends one.
template <typename Draw>
void vynrender_passes(Display* dpy, int op, Picture src, bool color, Draw draw) {
  if (!color) {
    draw(op, src, false);
    return;
  }
  const Picture white = _VynColorSource(dpy);
  if (!white) return;
  draw(PictOpOutReverse, white, true);
  draw(PictOpAdd, white, false);
}

template <typename Code>
void vynrender_string(Display* dpy, int op, Picture src, const VynFontRec* rec, Picture dst, int srcx, int srcy,
                      int x, int y, const unsigned* glyphs, int n) {
  LocalStore<Code, kStringCodeBytes / sizeof(Code)> codes(static_cast<std::size_t>(n));
  Code* c = codes.get();
  if (!c) return;
  for (int i = 0; i < n; i++) c[i] = static_cast<Code>(vynrender_drawable(rec, glyphs[i]) ? glyphs[i] : 0);
  vynrender_passes(dpy, op, src, rec->color, [&](int pass_op, Picture pass_src, bool alpha) {
    XRenderPictFormat* format = vynrender_format(rec, alpha);
    const GlyphSet set = vynrender_set(rec, alpha);
    if constexpr (sizeof(Code) == 1)
      XRenderCompositeString8(dpy, pass_op, pass_src, dst, format, set, srcx, srcy, x, y,
                              reinterpret_cast<const char*>(c), n);
    else if constexpr (sizeof(Code) == 2)
      XRenderCompositeString16(dpy, pass_op, pass_src, dst, format, set, srcx, srcy, x, y, c, n);
    else
      XRenderCompositeString32(dpy, pass_op, pass_src, dst, format, set, srcx, srcy, x, y, c, n);
  });
}

// One positioned glyph as drawn: its font, the code sent (the glyph, or 0
// in its place) and where; skip when it cannot be drawn at all.
struct VynrenderPlaced {
  const VynFontRec* rec;
  unsigned code;
  int x, y;
  bool skip;
};

// A positioned glyph as drawn: itself when it can be, glyph 0 when that can, else
// nothing.
VynrenderPlaced vynrender_place(VynFont* font, unsigned glyph, int x, int y) {
  const VynFontRec* rec = Rec(font);
  if (vynrender_drawable(rec, glyph)) return {rec, glyph, x, y, false};
  if (vynrender_drawable(rec, 0)) return {rec, 0, x, y, false};
  return {rec, 0, x, y, true};
}

// Positioned glyphs as one Render text request: a new element wherever a
// glyph is not where the previous one's advance left the pen, or its font
// changes.
template <typename Code, typename Elt, typename Place>
void vynrender_text(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy, int n, Place place,
                    bool alpha) {
  int first = 0;
  while (first < n && place(first).skip) first++;
  if (first == n) return;

  // Count the elements.
  int nelts = 0;
  {
    const VynFontRec* font = nullptr;
    int penx = 0, peny = 0;
    for (int i = first; i < n; i++) {
      const VynrenderPlaced p = place(i);
      if (p.skip) continue;
      if (nelts == 0 || p.x != penx || p.y != peny || p.rec != font) nelts++;
      font = p.rec;
      const XGlyphInfo& m = p.rec->glyphs[p.code]->metrics;
      penx = p.x + m.xOff;
      peny = p.y + m.yOff;
    }
  }
  LocalStore<Elt, kLocalElements> elts(static_cast<std::size_t>(nelts));
  LocalStore<Code, kSpecCodeBytes / sizeof(Code)> codes(static_cast<std::size_t>(n));
  if (!elts.get() || !codes.get()) return;

  Elt* e = nullptr;
  Code* c = codes.get();
  const VynFontRec* font = nullptr;
  int penx = 0, peny = 0, built = 0;
  for (int i = first; i < n; i++) {
    const VynrenderPlaced p = place(i);
    if (p.skip) continue;
    if (built == 0 || p.x != penx || p.y != peny || p.rec != font) {
      e = &elts.get()[built++];
      e->glyphset = vynrender_set(p.rec, alpha);
      e->chars = c;
      e->nchars = 0;
      e->xOff = p.x - penx;
      e->yOff = p.y - peny;
      penx = p.x;
      peny = p.y;
    }
    font = p.rec;
    *c++ = static_cast<Code>(p.code);
    e->nchars++;
    const XGlyphInfo& m = p.rec->glyphs[p.code]->metrics;
    penx += m.xOff;
    peny += m.yOff;
  }
  const VynrenderPlaced head = place(first);
  const VynrenderPlaced start = place(0);
  XRenderPictFormat* format = vynrender_format(head.rec, alpha);
  if constexpr (sizeof(Code) == 1)
    XRenderCompositeText8(dpy, op, src, dst, format, srcx, srcy, start.x, start.y, elts.get(), nelts);
  else if constexpr (sizeof(Code) == 2)
    XRenderCompositeText16(dpy, op, src, dst, format, srcx, srcy, start.x, start.y, elts.get(), nelts);
  else
    XRenderCompositeText32(dpy, op, src, dst, format, srcx, srcy, start.x, start.y, elts.get(), nelts);
}

// The positioned request in the code width of the largest index: one per
// run of glyphs whose fonts are all colour fonts or all not (a request has
// one mask format, and colour glyphs take two passes).
template <typename Place>
void vynrender_text_width(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy, int n, unsigned largest,
                          Place place) {
  for (int a = 0; a < n;) {
    const bool color = place(a).rec->color;
    int b = a + 1;
    while (b < n && static_cast<bool>(place(b).rec->color) == color) b++;
    auto run = [&](int i) { return place(a + i); };
    vynrender_passes(dpy, op, src, color, [&](int pass_op, Picture pass_src, bool alpha) {
      switch (vynrender_width(largest)) {
        case 1:
          vynrender_text<char, XGlyphElt8>(dpy, pass_op, pass_src, dst, srcx, srcy, b - a, run, alpha);
          break;
        case 2:
          vynrender_text<unsigned short, XGlyphElt16>(dpy, pass_op, pass_src, dst, srcx, srcy, b - a, run, alpha);
          break;
        default:
          vynrender_text<unsigned int, XGlyphElt32>(dpy, pass_op, pass_src, dst, srcx, srcy, b - a, run, alpha);
          break;
      }
    });
    a = b;
  }
}

}  // namespace

extern "C" VYN_API void VynGlyphRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x, int y,
                    const unsigned* glyphs, int n) {
  const VynFontRec* rec = Rec(font);
  if (!rec->glyphFormat) return;
  VynrenderLoad load;
  unsigned largest = 0;
  for (int i = 0; i < n; i++) {
    load.check(dpy, font, glyphs[i]);
    if (glyphs[i] > largest) largest = glyphs[i];
  }
  load.finish(dpy, font);
  if (rec->glyphSet && n > 0) {
    switch (vynrender_width(largest)) {
      case 1:
        vynrender_string<unsigned char>(dpy, op, src, rec, dst, srcx, srcy, x, y, glyphs, n);
        break;
      case 2:
        vynrender_string<unsigned short>(dpy, op, src, rec, dst, srcx, srcy, x, y, glyphs, n);
        break;
      default:
        vynrender_string<unsigned int>(dpy, op, src, rec, dst, srcx, srcy, x, y, glyphs, n);
        break;
    }
  }
  if (load.any) _VynFontManageMemory(dpy, font);
}

extern "C" VYN_API void VynGlyphSpecRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                        const VynGlyphSpec* specs, int n) {
  const VynFontRec* rec = Rec(font);
  if (!rec->glyphFormat || n <= 0) return;
  VynrenderLoad load;
  unsigned largest = 0;
  for (int i = 0; i < n; i++) {
    load.check(dpy, font, specs[i].glyph);
    if (specs[i].glyph > largest) largest = specs[i].glyph;
  }
  load.finish(dpy, font);
  if (rec->glyphSet) {
    vynrender_text_width(dpy, op, src, dst, srcx, srcy, n, largest, [&](int i) {
      return vynrender_place(font, specs[i].glyph, specs[i].x, specs[i].y);
    });
  }
  if (load.any) _VynFontManageMemory(dpy, font);
}

extern "C" VYN_API void VynGlyphFontSpecRender(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy,
                            const VynGlyphFontSpec* specs, int n) {
  if (n <= 0) return;
  VynrenderLoad load;
  unsigned largest = 0;
  bool drawable = true;
  for (int i = 0; i < n; i++) {
    load.check(dpy, specs[i].font, specs[i].glyph);
    load.finish(dpy, specs[i].font);
    const VynFontRec* rec = Rec(specs[i].font);
    if (!rec->glyphFormat || !rec->glyphSet) {
      drawable = false;
      break;
    }
    if (specs[i].glyph > largest) largest = specs[i].glyph;
  }
  if (drawable) {
    vynrender_text_width(dpy, op, src, dst, srcx, srcy, n, largest, [&](int i) {
      return vynrender_place(specs[i].font, specs[i].glyph, specs[i].x, specs[i].y);
    });
  }
  if (load.any)
    for (int i = 0; i < n; i++) _VynFontManageMemory(dpy, specs[i].font);
}

extern "C" VYN_API void VynCharSpecRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy,
                       const VynCharSpec* chars, int n) {
  if (n <= 0) return;
  LocalStore<VynGlyphSpec, kLocalGlyphs> specs(static_cast<std::size_t>(n));
  if (!specs.get()) return;
  for (int i = 0; i < n; i++) specs.get()[i] = VynGlyphSpec{VynCharIndex(dpy, font, chars[i].ucs4), chars[i].x, chars[i].y};
  VynGlyphSpecRender(dpy, op, src, font, dst, srcx, srcy, specs.get(), n);
}

extern "C" VYN_API void VynCharFontSpecRender(Display* dpy, int op, Picture src, Picture dst, int srcx, int srcy,
                           const VynCharFontSpec* chars, int n) {
  if (n <= 0) return;
  LocalStore<VynGlyphFontSpec, kLocalGlyphs> specs(static_cast<std::size_t>(n));
  if (!specs.get()) return;
  for (int i = 0; i < n; i++)
    specs.get()[i] = VynGlyphFontSpec{chars[i].font, VynCharIndex(dpy, chars[i].font, chars[i].ucs4), chars[i].x,
                                      chars[i].y};
  VynGlyphFontSpecRender(dpy, op, src, dst, srcx, srcy, specs.get(), n);
}

void VynTextRender(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, int x, int y,
                   const void* string, int len, TextUnit unit) {
  GlyphBuffer glyphs;
  if (!VynstrGlyphs(dpy, font, string, len, unit, &glyphs)) return;
  VynGlyphRender(dpy, op, src, font, dst, srcx, srcy, x, y, glyphs.data(), glyphs.count);
}

#define VYNRENDER_TEXT(name, type, unit)                                                                      \
  extern "C" VYN_API void name(Display* dpy, int op, Picture src, VynFont* font, Picture dst, int srcx, int srcy, \
                               int x, int y, const type* string, int len) {                                  \
    VynTextRender(dpy, op, src, font, dst, srcx, srcy, x, y, string, len, unit);                            \
  }
VYNRENDER_TEXT(VynTextRender8, unsigned char, TextUnit::k8)
VYNRENDER_TEXT(VynTextRender16, unsigned short, TextUnit::k16)
VYNRENDER_TEXT(VynTextRender16BE, unsigned char, TextUnit::k16BE)
VYNRENDER_TEXT(VynTextRender16LE, unsigned char, TextUnit::k16LE)
VYNRENDER_TEXT(VynTextRender32, unsigned int, TextUnit::k32)
VYNRENDER_TEXT(VynTextRender32BE, unsigned char, TextUnit::k32BE)
VYNRENDER_TEXT(VynTextRender32LE, unsigned char, TextUnit::k32LE)
VYNRENDER_TEXT(VynTextRenderUtf8, unsigned char, TextUnit::kUtf8)
#undef VYNRENDER_TEXT

}  // namespace vyn
