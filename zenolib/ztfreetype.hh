// Internal functions of the FreeType module: the character-map tables,
// table lookup, the glyph check under font coverage and the font file
// query that scanning uses.  Not exported:
// hidden in the shared object.
#ifndef ZENOLIB_ZTFREETYPE_HH
#define ZENOLIB_ZTFREETYPE_HH

#include <zenolib/zenolib.h>

#include "ztfreetype_maps.hh"

#include <iterator>

namespace zt {

// A mapping table from Unicode to the codes of one character map, sorted by
// code point without a code point twice.
struct CharMap {
  const CharMapEnt* ents;
  int nent;
};

inline constexpr CharMap kAppleRomanMap = {kAppleRoman, static_cast<int>(std::size(kAppleRoman))};
inline constexpr CharMap kSymbolMap = {kSymbol, static_cast<int>(std::size(kSymbol))};

}  // namespace zt

extern "C" {

// The character code of ucs4 in map, or -1 when it has none.
int ZtFreeTypeMapChar(uint32_t ucs4, const zt::CharMap* map);

// Whether glyph of face draws something for ucs4: an outline with contours
// or a bitmap; an empty glyph counts only when blanks is null or holds ucs4.
ZtBool ZtFreeTypeCheckGlyph(FT_Face face, uint32_t ucs4, unsigned int glyph, const ZtBlanks* blanks);

// ZtFreeTypeQuery that also tells why no pattern came back: *outOfMemory is
// true when memory ran out (in FreeType or here), false when the file is
// not a font, the index is out of range or the face is rejected.  Scanning
// records only the latter as "not a font" in the file cache.
ZtPattern* ZtFreeTypeQueryFace(const char* file, int id, const ZtBlanks* blanks, int* count,
                               ZtBool* outOfMemory);

}  // extern "C"

#endif  // ZENOLIB_ZTFREETYPE_HH
