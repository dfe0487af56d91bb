// Text and glyph extents: the ink box of a run of glyphs relative to its
// origin, and where the pen ends, in Render's glyph-info form.  Only
// metrics are needed, so large images are not rendered to measure them.
#include "vynint.hh"

#include <cstring>

namespace vyn {

// Measures a glyph run in two passes: the first finds and loads glyphs that lack metrics, the
// second walks a pen along the run and grows a box around each glyph. The text entry points differ
// only in the unit they pass to vynextent_text, which turns the string into glyph indices and
// hands them here. Loading has to come first, because the second pass skips a glyph without a
// record.
extern "C" VYN_API void VynGlyphExtents(Display* dpy, VynFont* font, const unsigned* glyphs, int n, XGlyphInfo* extents) {
  VynFontRec* rec = Rec(font);
  unsigned missing[kMaxMissing];
  int count = 0;
  bool any = false;
  for (int i = 0; i < n; i++) any |= VynFontCheckGlyph(dpy, font, False, glyphs[i], missing, &count) != False;
  if (count) VynFontLoadGlyphs(dpy, font, False, missing, count);

  // An index past the font's table gives null, just like an empty slot.
  auto record = [&](unsigned g) -> const VynGlyph* {
    return g < static_cast<unsigned>(rec->glyphCount) ? rec->glyphs[g] : nullptr;
  };
  int i = 0;
  while (i < n && !record(glyphs[i])) i++;
  // Stays all zero when no glyph has a record, or n is 0.
  std::memset(extents, 0, sizeof *extents);
  if (i < n) {
    const XGlyphInfo& first = record(glyphs[i])->metrics;
    // Metrics hold the origin relative to the box corner, hence the minus. Two glyphs with x -1,
    // width 6, xOff 8 span 1..7 and 9..15, giving x -1, width 14, xOff 16.
    int left = -first.x, top = -first.y;
    int right = left + first.width, bottom = top + first.height;
    int penx = first.xOff, peny = first.yOff;
    for (i++; i < n; i++) {
      const VynGlyph* g = record(glyphs[i]);
      if (!g) continue;
      const XGlyphInfo& m = g->metrics;
      const int l = penx - m.x, t = peny - m.y, r = l + m.width, b = t + m.height;
      if (l < left) left = l;
      if (t < top) top = t;
      if (r > right) right = r;
      if (b > bottom) bottom = b;
      penx += m.xOff;
      peny += m.yOff;
    }
    extents->x = static_cast<short>(-left);
    extents->y = static_cast<short>(-top);
    extents->width = static_cast<unsigned short>(right - left);
    extents->height = static_cast<unsigned short>(bottom - top);
    extents->xOff = static_cast<short>(penx);
    extents->yOff = static_cast<short>(peny);
  }
  // Comes last, after the final read of a glyph record.
  if (any) _VynFontManageMemory(dpy, font);
}

namespace {

void vynextent_text(Display* dpy, VynFont* font, const void* string, int len, TextUnit unit, XGlyphInfo* extents) {
  GlyphBuffer glyphs;
  // On failure the caller still gets defined, zero extents.
  if (!VynstrGlyphs(dpy, font, string, len, unit, &glyphs)) {
    std::memset(extents, 0, sizeof *extents);
    return;
  }
  VynGlyphExtents(dpy, font, glyphs.data(), glyphs.count, extents);
}

}  // namespace

extern "C" VYN_API void VynTextExtents8(Display* dpy, VynFont* font, const unsigned char* string, int len,
                                        XGlyphInfo* extents) {
  vynextent_text(dpy, font, string, len, TextUnit::k8, extents);
}

extern "C" VYN_API void VynTextExtents16(Display* dpy, VynFont* font, const unsigned short* string, int len,
                                         XGlyphInfo* extents) {
  vynextent_text(dpy, font, string, len, TextUnit::k16, extents);
}

extern "C" VYN_API void VynTextExtents32(Display* dpy, VynFont* font, const unsigned int* string, int len,
                                         XGlyphInfo* extents) {
  vynextent_text(dpy, font, string, len, TextUnit::k32, extents);
}

extern "C" VYN_API void VynTextExtentsUtf8(Display* dpy, VynFont* font, const unsigned char* string, int len,
                                           XGlyphInfo* extents) {
  // The pointer type matches the 8-bit entry's, so only the unit tells them apart.
  vynextent_text(dpy, font, string, len, TextUnit::kUtf8, extents);
}

}  // namespace vyn
