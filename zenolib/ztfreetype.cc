// FreeType faces seen as Unicode: which code points a face can draw (its
// coverage, the "charset" of a font) and which glyph draws a code point.
//
// A face reaches its glyphs through character maps.  Three kinds are
// understood, tried in a fixed order: Unicode maps, whose codes are code
// points; Microsoft Symbol maps and Apple Roman maps, whose 8-bit codes are
// translated through the published mapping tables of ztfreetype_maps.hh.
// Coverage is the union over every map a face has, and a mapped glyph
// counts only when it draws something: an empty outline is accepted only
// for the blanks of the configuration (spaces), since broken fonts map many
// characters to empty glyphs.
//
// Two details of FreeType are dealt with here.  FreeType does not add the
// 0xF000 offset of Microsoft Symbol maps, whose codes usually start at
// 0xF020, so a code that finds no glyph is tried again with the offset.
// Bitmap-only sfnt faces load unscaled glyphs as empty outlines, so their
// glyphs are looked at in a bitmap strike instead.
#include "ztint.hh"
#include "ztfreetype.hh"

#include <ft2build.h>
#include <freetype/freetype.h>
#include <freetype/ftsizes.h>

namespace zt {
namespace {

struct ztfreetype_decoder {
  FT_Encoding encoding;
  const CharMap* map;  // null: the codes are code points
};

constexpr ztfreetype_decoder kDecoders[] = {
    {FT_ENCODING_UNICODE, nullptr},
    {FT_ENCODING_MS_SYMBOL, &kSymbolMap},
    {FT_ENCODING_APPLE_ROMAN, &kAppleRomanMap},
};
constexpr int kNumDecoders = static_cast<int>(std::size(kDecoders));

constexpr FT_ULong kSymbolOffset = 0xF000;
constexpr uint32_t kCharSetLimit = 0x1000000;

// The glyph of a code of the selected map of d.
FT_UInt ztfreetype_code_glyph(FT_Face face, const ztfreetype_decoder& d, FT_ULong code) {
  FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (!glyph && d.encoding == FT_ENCODING_MS_SYMBOL && code < 0x100) glyph = FT_Get_Char_Index(face, code + kSymbolOffset);
  return glyph;
}

// Whether glyph has a bitmap with pixels in the face's first strike.  The
// strike is selected on a size object of its own, so the caller's size
// stays as it was.
bool ztfreetype_strike_draws(FT_Face face, FT_UInt glyph) {
  FT_Size mine = face->size;
  FT_Size strike;
  if (FT_New_Size(face, &strike)) return false;
  bool draws = false;
  if (!FT_Activate_Size(strike) && !FT_Select_Size(face, 0) && !FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING)) {
    const FT_GlyphSlot slot = face->glyph;
    draws = slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.width > 0 && slot->bitmap.rows > 0;
  }
  FT_Activate_Size(mine);
  FT_Done_Size(strike);
  return draws;
}

// Adds the code points of the selected Unicode map, page by page: from the
// first mapped character of a page every code point up to the page's end
// is looked up, and the walk jumps to the next mapped character after it.
bool ztfreetype_add_unicode(ZtCharSet* cs, FT_Face face, const ZtBlanks* blanks) {
  FT_UInt gindex = FT_Get_Char_Index(face, 0);
  FT_ULong ucs4 = 0;
  if (!gindex) ucs4 = FT_Get_Next_Char(face, 0, &gindex);
  while (gindex) {
    const FT_ULong page = ucs4 & ~FT_ULong{0xFF};
    if (page >= kCharSetLimit) break;  // beyond what a charset can hold
    ZtCharLeaf* leaf = nullptr;
    for (FT_ULong c = ucs4; c < page + 256; c++) {
      const FT_UInt glyph = FT_Get_Char_Index(face, c);
      if (!glyph || !ZtFreeTypeCheckGlyph(face, static_cast<uint32_t>(c), glyph, blanks)) continue;
      if (!leaf && !(leaf = ZtCharSetFindLeafCreate(cs, static_cast<uint32_t>(c)))) return false;
      leaf->map[(c & 0xFF) >> 5] |= 1u << (c & 31);
    }
    const FT_ULong next = FT_Get_Next_Char(face, page + 255, &gindex);
    if (next <= page + 255) break;  // 0 at the end; never walk backwards
    ucs4 = next;
  }
  return true;
}

bool ztfreetype_add_mapped(ZtCharSet* cs, FT_Face face, const ztfreetype_decoder& d, const ZtBlanks* blanks) {
  for (int i = 0; i < d.map->nent; i++) {
    const CharMapEnt& e = d.map->ents[i];
    const FT_UInt glyph = ztfreetype_code_glyph(face, d, e.code);
    if (glyph && ZtFreeTypeCheckGlyph(face, e.ucs, glyph, blanks) && !ZtCharSetAddChar(cs, e.ucs)) return false;
  }
  return true;
}

}  // namespace
}  // namespace zt

using namespace zt;

extern "C" int ZtFreeTypeMapChar(uint32_t ucs4, const CharMap* map) {
  const CharMapEnt* ents = map->ents;
  int low = 0, high = map->nent - 1;
  if (ucs4 < ents[low].ucs || ucs4 > ents[high].ucs) return -1;
  while (high - low > 1) {
    const int mid = (low + high) >> 1;
    if (ents[mid].ucs == ucs4) return ents[mid].code;
    if (ucs4 < ents[mid].ucs)
      high = mid;
    else
      low = mid;
  }
  for (int i = low; i <= high; i++)
    if (ents[i].ucs == ucs4) return ents[i].code;
  return -1;
}

extern "C" ZtBool ZtFreeTypeCheckGlyph(FT_Face face, uint32_t ucs4, unsigned int glyph, const ZtBlanks* blanks) {
  if (glyph == 0) return ZtFalse;
  const bool scalable = FT_IS_SCALABLE(face);
  FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
  if (scalable) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, glyph, flags)) return ZtFalse;
  switch (face->glyph->format) {
    case FT_GLYPH_FORMAT_BITMAP:
      return ZtTrue;
    case FT_GLYPH_FORMAT_OUTLINE:
      if (face->glyph->outline.n_contours > 0 || !blanks || ZtBlanksIsMember(blanks, ucs4)) return ZtTrue;
      return !scalable && FT_HAS_FIXED_SIZES(face) && ztfreetype_strike_draws(face, glyph);
    default:
      return ZtFalse;
  }
}

extern "C" ZtCharSet* ZtFreeTypeCharSet(FT_Face face, const ZtBlanks* blanks) {
  ZtCharSet* cs = ZtCharSetCreate();
  if (!cs) return nullptr;
  for (const ztfreetype_decoder& d : kDecoders) {
    if (FT_Select_Charmap(face, d.encoding)) continue;
    if (!(d.map ? ztfreetype_add_mapped(cs, face, d, blanks) : ztfreetype_add_unicode(cs, face, blanks))) {
      ZtCharSetDestroy(cs);
      return nullptr;
    }
  }
  return cs;
}

// Starts with the decoder of the selected map, since a face's glyphs are
// usually all found through one map and selecting costs a search.
extern "C" unsigned int ZtFreeTypeCharIndex(FT_Face face, uint32_t ucs4) {
  int start = 0;
  if (face->charmap)
    for (int i = 0; i < kNumDecoders; i++)
      if (kDecoders[i].encoding == face->charmap->encoding) start = i;
  for (int k = 0; k < kNumDecoders; k++) {
    const int i = (start + k) % kNumDecoders;
    const ztfreetype_decoder& d = kDecoders[i];
    if (!(face->charmap && face->charmap->encoding == d.encoding) && FT_Select_Charmap(face, d.encoding)) continue;
    FT_ULong code = ucs4;
    if (d.map) {
      const int mapped = ZtFreeTypeMapChar(ucs4, d.map);
      if (mapped < 0) continue;
      code = static_cast<FT_ULong>(mapped);
    }
    if (const FT_UInt glyph = ztfreetype_code_glyph(face, d, code)) return glyph;
  }
  return 0;
}
