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
//
// The font file query describes one face of a file as a pattern: names,
// style, spacing, bitmap sizes, coverage and the code pages its OS/2 table
// declares.  It is what directory scanning runs for every face no cache
// knows, so it opens its own FreeType instance and leaves nothing behind.
#include "ztint.hh"
#include "ztfreetype.hh"

#include <ft2build.h>
#include <freetype/freetype.h>
#include <freetype/ftmodapi.h>
#include <freetype/ftsizes.h>
#include <freetype/tttables.h>

#include <cstring>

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

// The code pages of the OS/2 table's 64-bit range (bits 0 to 31 in its
// first field, 32 to 63 in its second), each added as a "lang" value, in
// this order.
struct ztfreetype_code_page {
  int bit;
  const char* lang;
};

constexpr ztfreetype_code_page kCodePageRange[] = {
    {0, "latin1"},           {1, "latin2easterneurope"}, {2, "cyrillic"},
    {3, "greek"},            {4, "turkish"},             {5, "hebrew"},
    {6, "arabic"},           {7, "windowsbaltic"},       {8, "vietnamese"},
    {16, "thai"},            {17, "japanese"},           {18, "simplifiedchinese"},
    {19, "koreanwansung"},   {20, "traditionalchinese"}, {21, "koreanjohab"},
    {29, "macintosh"},       {30, "oem"},                {31, "symbol"},
    {48, "ibmgreek"},        {49, "msdosrussian"},       {50, "msdosnordic"},
    {51, "arabic864"},       {52, "msdoscanadianfrench"}, {53, "hebrew862"},
    {54, "msdosicelandic"},  {55, "msdosportuguese"},    {56, "ibmturkish"},
    {57, "ibmcyrillic"},     {58, "latin2"},             {59, "msdosbaltic"},
    {60, "greek437g"},       {61, "arabicasmo708"},      {62, "welatin1"},
    {63, "us"},
};
static_assert(std::size(kCodePageRange) == 34);

// The element holding the query's origin.  Not a registered object type:
// font names leave it out, so it does not survive a trip through a cache.
constexpr char kObjSource[] = "source";
constexpr char kSourceFreeType[] = "FreeType";

// FreeType's marker for an OS/2 table that the file does not have.
constexpr FT_UShort kOs2Missing = 0xFFFF;

// Face indices FreeType reads as plain indices: the upper half of the
// argument selects named instances of variation fonts, and a negative index
// only counts the faces.
constexpr int kMaxFaceIndex = 0xFFFF;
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

// Code points an earlier map already covers are not looked at again: most
// faces with a Symbol or Apple Roman map reach the same glyphs through
// their Unicode map, and loading them again would only repeat the answer.
bool ztfreetype_add_mapped(ZtCharSet* cs, FT_Face face, const ztfreetype_decoder& d, const ZtBlanks* blanks) {
  for (int i = 0; i < d.map->nent; i++) {
    const CharMapEnt& e = d.map->ents[i];
    if (ZtCharSetHasChar(cs, e.ucs)) continue;
    const FT_UInt glyph = ztfreetype_code_glyph(face, d, e.code);
    if (glyph && ZtFreeTypeCheckGlyph(face, e.ucs, glyph, blanks) && !ZtCharSetAddChar(cs, e.ucs)) return false;
  }
  return true;
}

// Slant, weight and spacing values, those of the constants "roman",
// "italic", "light", "medium", "demibold", "bold", "black" and "mono".
constexpr int kSlantRoman = 0;
constexpr int kSlantItalic = 100;
constexpr int kWeightLight = 0;
constexpr int kWeightMedium = 100;
constexpr int kWeightDemiBold = 180;
constexpr int kWeightBold = 200;
constexpr int kWeightBlack = 210;
constexpr int kSpacingMono = 100;

// OS/2 weight classes (100 thin to 900 black) onto the weight constants:
// a class below `below` has weight `weight`; the rest are black.
struct ztfreetype_weight_class {
  FT_UShort below;
  int weight;
};

constexpr ztfreetype_weight_class kWeightClasses[] = {
    {350, kWeightLight},
    {550, kWeightMedium},
    {650, kWeightDemiBold},
    {750, kWeightBold},
};

// What one query holds; whatever is still held when the query ends is
// released, so every early return cleans up the same way.
struct ztfreetype_query {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ZtPattern* pattern = nullptr;
  ZtCharSet* charset = nullptr;

  ztfreetype_query() = default;
  ztfreetype_query(const ztfreetype_query&) = delete;
  ztfreetype_query& operator=(const ztfreetype_query&) = delete;
  ~ztfreetype_query() {
    ZtCharSetDestroy(charset);
    ZtPatternDestroy(pattern);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  ZtPattern* take_pattern() {
    ZtPattern* p = pattern;
    pattern = nullptr;
    return p;
  }
};

bool ztfreetype_out_of_memory(FT_Error error) { return FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory; }

// The family of a face that names none: the file name after its last "/".
const char* ztfreetype_file_family(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// A name of the face record, or null for none.  FreeType hands out an
// empty string for a name whose text begins with a NUL; taken as a name, it
// would make a font no family request can reach, and a name text cannot
// carry an empty value, so the cached font would differ from the queried.
const char* ztfreetype_face_name(const char* name) { return name && *name ? name : nullptr; }

// The face's OS/2 table, or null when it has none (FreeType marks a table
// the file lacks with version 0xFFFF).
const TT_OS2* ztfreetype_os2(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 && os2->version != kOs2Missing ? os2 : nullptr;
}

// The weight the font file states: its OS/2 weight class when it has one,
// otherwise the bold flag.  Light, book and condensed faces of a family all
// lack the bold flag, so without the class they would tie and the order of
// the files would pick among them.
int ztfreetype_weight(FT_Face face) {
  const TT_OS2* os2 = ztfreetype_os2(face);
  if (!os2 || os2->usWeightClass == 0)
    return (face->style_flags & FT_STYLE_FLAG_BOLD) ? kWeightBold : kWeightMedium;
  for (const ztfreetype_weight_class& c : kWeightClasses)
    if (os2->usWeightClass < c.below) return c.weight;
  return kWeightBlack;
}

// The elements read from the face record, "outline" to "spacing".
bool ztfreetype_add_names(ZtPattern* p, FT_Face face, const char* file, int id) {
  const ZtBool scalable = FT_IS_SCALABLE(face) ? ZtTrue : ZtFalse;
  const int slant = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? kSlantItalic : kSlantRoman;
  const int weight = ztfreetype_weight(face);
  const char* family = ztfreetype_face_name(face->family_name);
  const char* style = ztfreetype_face_name(face->style_name);
  return ZtPatternAddBool(p, kObjOutline, scalable) && ZtPatternAddBool(p, kObjScalable, scalable) &&
         ZtPatternAddInteger(p, kObjSlant, slant) && ZtPatternAddInteger(p, kObjWeight, weight) &&
         ZtPatternAddString(p, kObjFamily, family ? family : ztfreetype_file_family(file)) &&
         (!style || ZtPatternAddString(p, kObjStyle, style)) &&
         ZtPatternAddString(p, kObjFile, file) && ZtPatternAddInteger(p, kObjIndex, id) &&
         ZtPatternAddString(p, kObjSource, kSourceFreeType) &&
         (!FT_IS_FIXED_WIDTH(face) || ZtPatternAddInteger(p, kObjSpacing, kSpacingMono));
}

// Bitmap faces: the size of every strike, and no antialiasing.  A strike's
// size is its pixels per em, which is what a font is opened at; its height
// (the line height) is only the fallback when FreeType gives no size, as
// the two differ in some fonts (a colour emoji strike of 109 pixels per em
// reports a height of 128).
bool ztfreetype_add_strikes(ZtPattern* p, FT_Face face) {
  for (int i = 0; i < face->num_fixed_sizes; i++) {
    const FT_Bitmap_Size& strike = face->available_sizes[i];
    const double size = strike.y_ppem > 0 ? strike.y_ppem / 64.0 : strike.height;
    if (!ZtPatternAddDouble(p, kObjPixelSize, size)) return false;
  }
  return ZtPatternAddBool(p, kObjAntialias, ZtFalse);
}

// One "lang" value for each code page the OS/2 table declares.
bool ztfreetype_add_code_pages(ZtPattern* p, FT_Face face) {
  const TT_OS2* os2 = ztfreetype_os2(face);
  if (!os2 || os2->version == 0) return true;  // version 0 predates the code pages
  const uint64_t range = (uint64_t{os2->ulCodePageRange2} << 32) | uint32_t(os2->ulCodePageRange1);
  for (const ztfreetype_code_page& cp : kCodePageRange)
    if ((range >> cp.bit) & 1 && !ZtPatternAddString(p, kObjLang, cp.lang)) return false;
  return true;
}

// Whether FreeType opened face with its PCF driver.  A driver record starts
// with its module record, so the two handles are the same address.
bool ztfreetype_is_pcf(FT_Library library, FT_Face face) {
  const FT_Module pcf = FT_Get_Module(library, "pcf");
  return pcf && reinterpret_cast<FT_Module>(face->driver) == pcf;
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

// ---- Font file query ----------------------------------------------------

extern "C" ZtPattern* ZtFreeTypeQueryFace(const char* file, int id, const ZtBlanks* blanks, int* count,
                                          ZtBool* outOfMemory) {
  *outOfMemory = ZtFalse;
  if (!file || id < 0 || id > kMaxFaceIndex) return nullptr;
  ztfreetype_query q;
  if (FT_Error error = FT_Init_FreeType(&q.library)) {
    q.library = nullptr;
    *outOfMemory = ztfreetype_out_of_memory(error);
    return nullptr;
  }
  if (FT_Error error = FT_New_Face(q.library, file, id, &q.face)) {
    q.face = nullptr;
    *outOfMemory = ztfreetype_out_of_memory(error);
    return nullptr;
  }
  if (count) *count = static_cast<int>(q.face->num_faces);

  *outOfMemory = ZtTrue;  // from here on nothing but memory can fail
  if (!(q.pattern = ZtPatternCreate()) || !ztfreetype_add_names(q.pattern, q.face, file, id)) return nullptr;
  if (!(q.charset = ZtFreeTypeCharSet(q.face, blanks))) return nullptr;
  if (ZtCharSetCount(q.charset) == 0 && ztfreetype_is_pcf(q.library, q.face)) {
    // A PCF font whose encodings reach no glyph: nothing could be drawn.
    *outOfMemory = ZtFalse;
    return nullptr;
  }
  if (!ZtPatternAddCharSet(q.pattern, kObjCharSet, q.charset)) return nullptr;
  if (!FT_IS_SCALABLE(q.face) && !ztfreetype_add_strikes(q.pattern, q.face)) return nullptr;
  if (!ztfreetype_add_code_pages(q.pattern, q.face)) return nullptr;
  *outOfMemory = ZtFalse;
  return q.take_pattern();
}

extern "C" ZtPattern* ZtFreeTypeQuery(const char* file, int id, ZtBlanks* blanks, int* count) {
  ZtBool outOfMemory;
  return ZtFreeTypeQueryFace(file, id, blanks, count, &outOfMemory);
}
