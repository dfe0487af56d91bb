// tables: the encodings and glyph names fonts are addressed by.
//
// StandardEncoding and ISOLatin1Encoding (the vectors of the PostScript
// language), the Symbol encoding (from the character code to Unicode table
// the Symbol font is defined by) and the ZapfDingbats encoding as code
// points, and the glyph-name table that maps PostScript glyph names to
// Unicode and back.  All of it is constexpr data generated at build time from
// the .tsv files beside this module.
#ifndef VGX_FONT_TABLES_HH
#define VGX_FONT_TABLES_HH

#include <cstdint>

namespace vgx::font {

// How character codes reach the glyphs of a face.
enum class CharMapping {
  kEncoding,  // through the font's encoding vector and the face's glyph names
  kSymbol,    // a Unicode face standing in for Symbol: encoding names to Unicode
  kDingbats,  // a Unicode face standing in for ZapfDingbats: DingbatsToUnicode
};

// An encoding vector: 256 glyph names, ".notdef" for unused codes.
using EncodingVector = const char* const*;

EncodingVector StandardEncoding();
EncodingVector ISOLatin1Encoding();
EncodingVector SymbolEncoding();

// The Unicode character of a ZapfDingbats character code, 0 for none.
char32_t DingbatsToUnicode(std::uint8_t code);
// The ZapfDingbats font's built-in encoding: its own glyph names (a1 ...
// a191), which GlyphNameToUnicode knows as the characters they stand for.
EncodingVector DingbatsEncoding();

// The code point a glyph name stands for, 0 when it has none.  Besides the
// names of the table, "uniXXXX" and "uXXXX[XX]" name their code point.  For
// the Symbol font's private-use code points, *standard (when not null) gets
// the ordinary code point a Unicode face holds instead (else 0).
char32_t GlyphNameToUnicode(const char* name, char32_t* standard = nullptr);

// The glyph name of a code point (the first in name order when several
// names share it), null when the table has none.
const char* UnicodeToGlyphName(char32_t code);

}  // namespace vgx::font

#endif  // VGX_FONT_TABLES_HH
