// Internal functions of the FreeType module: the character-map tables,
// table lookup and the glyph check under font coverage.  Not exported:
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

}  // extern "C"

#endif  // ZENOLIB_ZTFREETYPE_HH
