// Drawing surfaces.
//
// A VynDraw wraps a window or pixmap with what drawing on it needs: its
// display, screen, visual, colormap and depth, a private clip region and the
// subwindow mode, and the two server objects made on first use, a Render
// picture and a core GC.  The drawing entry points map characters to glyph
// indices and send each request down the font's route: fonts with a Render
// glyph format are composited by the server, the others in software over
// the drawable's pixels (vyncore).  The solid-colour source pictures Render
// drawing needs are cached per display and screen.
#include "vynint.hh"

#include <cstdio>
#include <cstring>

namespace vyn {
namespace {

// Zeroing the record is what makes the rest lazy: picture, gc and clip start out as none and are
// made when first needed. A depth or bits of 0 means "not known yet" and is looked up by
// VynDrawDepth and VynDrawBitsPerPixel. The allocation counted here is balanced by the VynMemFree
// in VynDrawDestroy, so both must use the same kind and size.
VynDraw* vyndraw_new(Display* dpy, Drawable drawable, int screen, Visual* visual, Colormap colormap, unsigned depth,
                     unsigned bits) {
  auto* draw = static_cast<VynDraw*>(Malloc(sizeof(VynDraw)));
  if (!draw) return nullptr;
  std::memset(draw, 0, sizeof *draw);
  draw->display = dpy;
  draw->screen = screen;
  draw->drawable = drawable;
  draw->visual = visual;
  draw->colormap = colormap;
  draw->depth = depth;
  draw->bitsPerPixel = bits;
  draw->subwindowMode = ClipByChildren;
  VynMemAlloc(kMemDraw, sizeof(VynDraw));
  return draw;
}

// Drops both server objects and zeroes the fields, so the next prepare call builds new ones
// instead of using a freed id. The clip region is kept, because it belongs to the draw and is
// applied again to the new objects.
void vyndraw_free_objects(VynDraw* draw) {
  if (draw->picture) XRenderFreePicture(draw->display, draw->picture);
  draw->picture = 0;
  if (draw->gc) XFreeGC(draw->display, draw->gc);
  draw->gc = nullptr;
}

// The visual is tested first, so a draw that has one never causes the server query that
// VynDrawDepth may need. A depth-1 drawable created with a visual does not count as a bitmap.
bool vyndraw_is_bitmap(VynDraw* draw) { return !draw->visual && VynDrawDepth(draw) == 1; }

// The picture and source a Render run needs; false when either is missing.
bool vyndraw_render_objects(VynDraw* draw, const VynColor* color, Picture* src) {
  // The picture comes first: without a destination there is no point in taking a slot of the
  // source cache.
  if (!_VynDrawRenderPrepare(draw)) return false;
  *src = VynDrawSrcPicture(draw, color);
  return *src != 0;
}

// A null font answers false and so takes the core route.
bool vyndraw_render_font(VynFont* font) { return font && Rec(font)->glyphFormat; }

}  // namespace

// Finds the screen by the cheapest means that can answer: a single-screen display needs no lookup,
// a visual is searched for screen by screen, and only then is the server asked for the drawable's
// root window. If nothing matches, screen 0 is the answer.
int _VynDrawScreen(Display* dpy, Drawable drawable, Visual* visual) {
  if (ScreenCount(dpy) == 1) return 0;
  if (visual) {
    XVisualInfo templ{};
    templ.visualid = XVisualIDFromVisual(visual);
    for (int s = 0; s < ScreenCount(dpy); s++) {
      templ.screen = s;
      int n = 0;
      XVisualInfo* list = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &templ, &n);
      if (list) XFree(list);
      // Only the count matters here; the list was released above, also when it held a match.
      if (n > 0) return s;
    }
  }
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  if (XGetGeometry(dpy, drawable, &root, &x, &y, &w, &h, &border, &depth)) {
    for (int s = 0; s < ScreenCount(dpy); s++)
      if (RootWindow(dpy, s) == root) return s;
  }
  return 0;
}

// Depth and bits per pixel are passed as 0, so creating a draw does not ask the server for them;
// the first caller that needs them pays for the query.
extern "C" VYN_API VynDraw* VynDrawCreate(Display* dpy, Drawable drawable, Visual* visual, Colormap colormap) {
  return vyndraw_new(dpy, drawable, _VynDrawScreen(dpy, drawable, visual), visual, colormap, 0, 0);
}

// A bitmap's depth and bits per pixel are both 1 by definition, so neither is ever queried. The
// missing visual together with depth 1 is what vyndraw_is_bitmap recognises.
extern "C" VYN_API VynDraw* VynDrawCreateBitmap(Display* dpy, Pixmap bitmap) {
  return vyndraw_new(dpy, bitmap, _VynDrawScreen(dpy, bitmap, nullptr), nullptr, 0, 1, 1);
}

// With no visual to go by, _VynDrawFormat later picks an alpha-only format from the depth given
// here.
VynDraw* VynDrawCreateAlpha(Display* dpy, Pixmap pixmap, int depth) {
  return vyndraw_new(dpy, pixmap, _VynDrawScreen(dpy, pixmap, nullptr), nullptr, 0, static_cast<unsigned>(depth), 0);
}

// The picture and GC are tied to the old drawable and must go. Depth, bits per pixel, screen,
// visual and clip stay as they were, so the new drawable has to agree with the old one in these.
extern "C" VYN_API void VynDrawChange(VynDraw* draw, Drawable drawable) {
  draw->drawable = drawable;
  vyndraw_free_objects(draw);
}

// Sends requests on the draw's display, so it has to run before that display is closed. Null is
// accepted. The drawable itself is left to its owner.
extern "C" VYN_API void VynDrawDestroy(VynDraw* draw) {
  if (!draw) return;
  vyndraw_free_objects(draw);
  if (draw->clip) XDestroyRegion(draw->clip);
  VynMemFree(kMemDraw, sizeof(VynDraw));
  Free(draw);
}

extern "C" VYN_API Display* VynDrawDisplay(VynDraw* draw) { return draw->display; }
extern "C" VYN_API Drawable VynDrawDrawable(VynDraw* draw) { return draw->drawable; }
extern "C" VYN_API Colormap VynDrawColormap(VynDraw* draw) { return draw->colormap; }
extern "C" VYN_API Visual* VynDrawVisual(VynDraw* draw) { return draw->visual; }

// The depth is asked for once and then remembered. A failed query leaves 0, which callers must
// treat as unknown, and the next call tries again.
unsigned VynDrawDepth(VynDraw* draw) {
  if (!draw->depth) {
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    if (XGetGeometry(draw->display, draw->drawable, &root, &x, &y, &w, &h, &border, &depth)) draw->depth = depth;
  }
  return draw->depth;
}

// Looks the depth up in the server's pixmap formats, since the storage size can exceed the depth:
// depth 24 is commonly stored in 32 bits. Returns 0 when the depth is unknown or no format lists
// it.
unsigned VynDrawBitsPerPixel(VynDraw* draw) {
  if (!draw->bitsPerPixel && VynDrawDepth(draw)) {
    int n = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(draw->display, &n);
    for (int i = 0; i < n; i++) {
      if (static_cast<unsigned>(formats[i].depth) == draw->depth) {
        draw->bitsPerPixel = static_cast<unsigned>(formats[i].bits_per_pixel);
        break;
      }
    }
    if (formats) XFree(formats);
  }
  return draw->bitsPerPixel;
}

// A visual determines the format directly. Without one the drawable is taken as pure alpha, and
// the format is found by depth, with the alpha bits starting at bit 0. Null means that Render
// cannot draw here, which sends callers such as VynDrawRect to core drawing.
XRenderPictFormat* _VynDrawFormat(VynDraw* draw) {
  VynDisplayInfo* info = _VynDisplayInfoGet(draw->display);
  if (!info || !info->hasRender) return nullptr;
  if (draw->visual) return XRenderFindVisualFormat(draw->display, draw->visual);
  const unsigned depth = VynDrawDepth(draw);
  if (depth == 0 || depth > 32) return nullptr;
  XRenderPictFormat templ{};
  templ.type = PictTypeDirect;
  templ.depth = static_cast<int>(depth);
  templ.direct.alpha = 0;
  // The mask covers every bit of the pixel: depth 1 gives 1, depth 8 gives 255.
  templ.direct.alphaMask = static_cast<short>((1u << depth) - 1);
  return XRenderFindFormat(draw->display, PictFormatType | PictFormatDepth | PictFormatAlpha | PictFormatAlphaMask,
                           &templ, 0);
}

// Makes the picture on first use and returns at once afterwards. Whatever was set on the draw
// before the picture existed, subwindow mode and clip, has to be applied here, because the setters
// change only objects that already exist.
Bool _VynDrawRenderPrepare(VynDraw* draw) {
  if (draw->picture) return True;
  XRenderPictFormat* format = _VynDrawFormat(draw);
  if (!format) return False;
  XRenderPictureAttributes pa{};
  unsigned long mask = 0;
  // Only IncludeInferiors needs sending; ClipByChildren is what a new picture has by default.
  if (draw->subwindowMode == IncludeInferiors) {
    pa.subwindow_mode = IncludeInferiors;
    mask |= CPSubwindowMode;
  }
  draw->picture = XRenderCreatePicture(draw->display, draw->drawable, format, mask, &pa);
  if (!draw->picture) return False;
  if (draw->clip) XRenderSetPictureClipRegion(draw->display, draw->picture, draw->clip);
  return True;
}

// Core counterpart of _VynDrawRenderPrepare: it creates the GC once, with the stored subwindow
// mode and clip.
Bool _VynDrawCorePrepare(VynDraw* draw, const VynColor* color) {
  if (!draw->gc) {
    XGCValues gcv{};
    unsigned long mask = 0;
    if (draw->subwindowMode == IncludeInferiors) {
      gcv.subwindow_mode = IncludeInferiors;
      mask |= GCSubwindowMode;
    }
    draw->gc = XCreateGC(draw->display, draw->drawable, mask, &gcv);
    if (!draw->gc) return False;
    if (draw->clip) XSetRegion(draw->display, draw->gc, draw->clip);
  }
  // Set on each call, not just at creation, since one GC serves all colours drawn through this
  // draw.
  XSetForeground(draw->display, draw->gc, color->pixel);
  return True;
}

// The picture remains the draw's property: VynDrawChange and VynDrawDestroy free it, so a caller
// should ask again after a change. Returns 0 when Render cannot be used on the drawable.
extern "C" VYN_API Picture VynDrawPicture(VynDraw* draw) {
  return _VynDrawRenderPrepare(draw) ? draw->picture : 0;
}

// Works together with VynDrawSrcPicture, which makes the source opaque white on bitmaps. An alpha
// of 0x8000 therefore sets the covered pixels with Over, while 0x7fff clears them with OutReverse.
int _VynDrawOp(VynDraw* draw, const VynColor* color) {
  // On a bitmap a mostly transparent colour clears the glyph's pixels.
  return vyndraw_is_bitmap(draw) && color->color.alpha < 0x8000 ? PictOpOutReverse : PictOpOver;
}

// One white, opaque, repeating pixel per display, made on first use and kept in the display
// record. Returns 0 without an ARGB format or when the picture cannot be created.
Picture _VynColorSource(Display* dpy) {
  VynDisplayInfo* info = _VynDisplayInfoGet(dpy);
  if (!info || !info->argbFormat) return 0;
  if (!info->colorSource) {
    const Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), 1, 1, static_cast<unsigned>(info->argbFormat->depth));
    XRenderPictureAttributes pa{};
    pa.repeat = True;
    info->colorSource = XRenderCreatePicture(dpy, pm, info->argbFormat, CPRepeat, &pa);
    // The server keeps the pixmap alive for as long as the picture refers to it, so the id can be
    // released right away.
    XFreePixmap(dpy, pm);
    if (!info->colorSource) return 0;
    const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff};
    XRenderFillRectangle(dpy, PictOpSrc, info->colorSource, &white, 0, 0, 1, 1);
  }
  return info->colorSource;
}

// Returns a 1x1 repeating picture filled with the colour, from a small cache shared by all draws
// of the display. The cache owns the picture, and a later call may repaint or free it, so it
// should be used at once and not stored.
extern "C" VYN_API Picture VynDrawSrcPicture(VynDraw* draw, const VynColor* color) {
  VynDisplayInfo* info = _VynDisplayInfoGet(draw->display);
  if (!info) return 0;
  XRenderColor c = color->color;
  // On a bitmap the colour's alpha has already been used to choose the operator in _VynDrawOp; the
  // source must then be fully opaque so that glyph pixels are set or cleared completely.
  if (vyndraw_is_bitmap(draw)) c = XRenderColor{0xffff, 0xffff, 0xffff, 0xffff};
  for (const VynSource& s : info->sources) {
    if (s.picture && s.screen == draw->screen && s.color.red == c.red && s.color.green == c.green &&
        s.color.blue == c.blue && s.color.alpha == c.alpha)
      return s.picture;
  }
  // On a miss a random slot is reused. If it already holds a picture for this screen, that picture
  // is just repainted; requests of one connection run in order, so drawing already issued with the
  // old colour is not affected.
  VynSource& s = info->sources[Random() % kNumSources];
  // A picture can be used only with drawables of its own screen, so one made for another screen is
  // replaced.
  if (s.screen != draw->screen && s.picture) {
    XRenderFreePicture(draw->display, s.picture);
    s.picture = 0;
  }
  if (!s.picture) {
    if (!info->argbFormat) return 0;
    const Pixmap pm = XCreatePixmap(draw->display, RootWindow(draw->display, draw->screen), 1, 1,
                                    static_cast<unsigned>(info->argbFormat->depth));
    XRenderPictureAttributes pa{};
    pa.repeat = True;
    s.picture = XRenderCreatePicture(draw->display, pm, info->argbFormat, CPRepeat, &pa);
    XFreePixmap(draw->display, pm);
    // The slot is left with picture 0, which the search above skips, so its old colour cannot
    // match by accident.
    if (!s.picture) return 0;
  }
  s.color = c;
  s.screen = draw->screen;
  XRenderFillRectangle(draw->display, PictOpSrc, s.picture, &c, 0, 0, 1, 1);
  return s.picture;
}

// ---- Drawing --------------------------------------------------------------------

extern "C" VYN_API void VynDrawGlyphs(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y, const unsigned* glyphs, int n) {
  // The route depends on the font alone. If the Render objects cannot be made, nothing is drawn;
  // there is no fall back to core.
  if (vyndraw_render_font(font)) {
    Picture src;
    if (vyndraw_render_objects(draw, color, &src))
      VynGlyphRender(draw->display, _VynDrawOp(draw, color), src, font, draw->picture, 0, 0, x, y, glyphs, n);
  } else if (_VynDrawCorePrepare(draw, color)) {
    VynGlyphCore(draw, color, font, x, y, glyphs, n);
  }
}

extern "C" VYN_API void VynDrawGlyphSpec(VynDraw* draw, const VynColor* color, VynFont* font, const VynGlyphSpec* specs, int n) {
  if (vyndraw_render_font(font)) {
    Picture src;
    if (vyndraw_render_objects(draw, color, &src))
      VynGlyphSpecRender(draw->display, _VynDrawOp(draw, color), src, font, draw->picture, 0, 0, specs, n);
  } else if (_VynDrawCorePrepare(draw, color)) {
    VynGlyphSpecCore(draw, color, font, specs, n);
  }
}

extern "C" VYN_API void VynDrawGlyphFontSpec(VynDraw* draw, const VynColor* color, const VynGlyphFontSpec* specs, int n) {
  // Runs of specs whose fonts take the same route go down it together.
  for (int i = 0; i < n;) {
    // Each pass consumes at least one spec, since the first always matches its own route. With
    // routes Render, Render, core, Render the runs are specs 0-1, 2 and 3, which keeps the drawing
    // order.
    const int start = i;
    const bool render = vyndraw_render_font(specs[i].font);
    while (i < n && vyndraw_render_font(specs[i].font) == render) i++;
    if (render) {
      Picture src;
      if (vyndraw_render_objects(draw, color, &src))
        VynGlyphFontSpecRender(draw->display, _VynDrawOp(draw, color), src, draw->picture, 0, 0, specs + start,
                               i - start);
    } else if (_VynDrawCorePrepare(draw, color)) {
      VynGlyphFontSpecCore(draw, color, specs + start, i - start);
    }
  }
}

extern "C" VYN_API void VynDrawCharSpec(VynDraw* draw, const VynColor* color, VynFont* font, const VynCharSpec* chars, int n) {
  // Checked before the cast to size_t, where a negative count would become a huge size.
  if (n <= 0) return;
  LocalStore<VynGlyphSpec, kLocalGlyphs> specs(static_cast<std::size_t>(n));
  if (!specs.get()) return;
  for (int i = 0; i < n; i++)
    specs.get()[i] = VynGlyphSpec{VynCharIndex(draw->display, font, chars[i].ucs4), chars[i].x, chars[i].y};
  VynDrawGlyphSpec(draw, color, font, specs.get(), n);
}

extern "C" VYN_API void VynDrawCharFontSpec(VynDraw* draw, const VynColor* color, const VynCharFontSpec* chars, int n) {
  if (n <= 0) return;
  LocalStore<VynGlyphFontSpec, kLocalGlyphs> specs(static_cast<std::size_t>(n));
  if (!specs.get()) return;
  for (int i = 0; i < n; i++)
    specs.get()[i] =
        VynGlyphFontSpec{chars[i].font, VynCharIndex(draw->display, chars[i].font, chars[i].ucs4), chars[i].x, chars[i].y};
  VynDrawGlyphFontSpec(draw, color, specs.get(), n);
}

namespace {

void vyndraw_text(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y, const void* string, int len,
                  TextUnit unit) {
  // Holds the glyph indices for this one call; if the string cannot be converted, nothing is
  // drawn.
  GlyphBuffer glyphs;
  if (!VynstrGlyphs(draw->display, font, string, len, unit, &glyphs)) return;
  VynDrawGlyphs(draw, color, font, x, y, glyphs.data(), glyphs.count);
}

}  // namespace

extern "C" VYN_API void VynDrawString8(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                                       const unsigned char* string, int len) {
  // The precision stops printf after len bytes, so the string needs no terminating zero.
  if (VynDebug() & kDbgDraw) std::printf("DrawString \"%*.*s\"\n", len, len, reinterpret_cast<const char*>(string));
  vyndraw_text(draw, color, font, x, y, string, len, TextUnit::k8);
}

extern "C" VYN_API void VynDrawString16(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                                        const unsigned short* string, int len) {
  vyndraw_text(draw, color, font, x, y, string, len, TextUnit::k16);
}

extern "C" VYN_API void VynDrawString32(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                                        const unsigned int* string, int len) {
  vyndraw_text(draw, color, font, x, y, string, len, TextUnit::k32);
}

extern "C" VYN_API void VynDrawStringUtf8(VynDraw* draw, const VynColor* color, VynFont* font, int x, int y,
                                          const unsigned char* string, int len) {
  vyndraw_text(draw, color, font, x, y, string, len, TextUnit::kUtf8);
}

extern "C" VYN_API void VynDrawRect(VynDraw* draw, const VynColor* color, int x, int y, unsigned int width,
                                    unsigned int height) {
  // Unlike glyphs, a rectangle has no font to decide its route, so Render is tried first and core
  // is used when no picture can be had.
  if (_VynDrawRenderPrepare(draw))
    XRenderFillRectangle(draw->display, PictOpOver, draw->picture, &color->color, x, y, width, height);
  else if (_VynDrawCorePrepare(draw, color))
    VynRectCore(draw, color, x, y, width, height);
}

// Stores a private copy, so the caller keeps its region and may change or destroy it afterwards. A
// null region removes the clip. The copy is completed before anything is replaced, so on failure
// the old clip stays in force.
extern "C" VYN_API Bool VynDrawSetClip(VynDraw* draw, Region region) {
  if (!region && !draw->clip) return True;
  if (region && draw->clip && XEqualRegion(region, draw->clip)) return True;
  Region copy = nullptr;
  if (region) {
    copy = XCreateRegion();
    if (!copy) return False;
    Region empty = XCreateRegion();
    // Union with an empty region serves as the copy operation.
    const bool ok = empty && XUnionRegion(empty, region, copy);
    if (empty) XDestroyRegion(empty);
    if (!ok) {
      XDestroyRegion(copy);
      return False;
    }
  }
  if (draw->clip) XDestroyRegion(draw->clip);
  draw->clip = copy;
  // Objects that exist are updated now; those not made yet pick the clip up from draw->clip when
  // they are created.
  if (draw->picture) {
    if (copy) {
      XRenderSetPictureClipRegion(draw->display, draw->picture, copy);
    } else {
      XRenderPictureAttributes pa{};
      pa.clip_mask = None;
      XRenderChangePicture(draw->display, draw->picture, CPClipMask, &pa);
    }
  }
  if (draw->gc) {
    if (copy)
      XSetRegion(draw->display, draw->gc, copy);
    else
      XSetClipMask(draw->display, draw->gc, None);
  }
  return True;
}

// Builds the union of the rectangles, moves it once by the origin and hands it to VynDrawSetClip.
// With n equal to 0 the region stays empty and all drawing is clipped away.
extern "C" VYN_API Bool VynDrawSetClipRectangles(VynDraw* draw, int xOrigin, int yOrigin, const XRectangle* rects,
                                                  int n) {
  if (n < 0 || (n > 0 && !rects)) return False;
  Region region = XCreateRegion();
  if (!region) return False;
  bool ok = true;
  for (int i = 0; i < n && ok; i++) ok = XUnionRectWithRegion(const_cast<XRectangle*>(&rects[i]), region, region);
  if (ok) XOffsetRegion(region, xOrigin, yOrigin);
  // An empty region is a clip that lets nothing through, not "no clip".
  ok = ok && VynDrawSetClip(draw, region);
  // Can go whatever the outcome, because VynDrawSetClip took its own copy.
  XDestroyRegion(region);
  return ok ? True : False;
}

// The mode is remembered in the draw as well as sent, so that a picture or GC created later, or
// again after VynDrawChange, starts with it.
extern "C" VYN_API void VynDrawSetSubwindowMode(VynDraw* draw, int mode) {
  if (mode == draw->subwindowMode) return;
  draw->subwindowMode = mode;
  if (draw->picture) {
    XRenderPictureAttributes pa{};
    pa.subwindow_mode = mode;
    XRenderChangePicture(draw->display, draw->picture, CPSubwindowMode, &pa);
  }
  if (draw->gc) XSetSubwindowMode(draw->display, draw->gc, mode);
}

}  // namespace vyn
