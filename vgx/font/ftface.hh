// ftface: font files read with FreeType (Type 1 .pfb/.pfa, TrueType,
// OpenType CFF, and Type 42 sfnts given from memory).
//
// A Face hands out glyph outlines in font units through a caller's matrix
// into a PathSink, and advance widths; glyphs are addressed by index, by
// PostScript glyph name (the font's own names where it has them, else by
// way of the glyph-name table and the Unicode character map) or by
// character code through an encoding vector.
#ifndef VGX_FONT_FTFACE_HH
#define VGX_FONT_FTFACE_HH

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font/fontmem.hh"
#include "font/outline.hh"
#include "font/tables.hh"

namespace vgx::font {

class Face {
 public:
  // Opens face index of a font file; null when FreeType cannot read it or
  // memory runs out.  Caller owns the result (release with Delete).
  static Face* OpenFile(const char* path, long index = 0);
  // Opens a face from bytes it takes over (they live as long as the face).
  static Face* OpenMemory(Bytes&& data, long index = 0);
  Face() = default;  // empty; use OpenFile or OpenMemory
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Glyph lookups: true and *gid when the font has the glyph.
  bool GlyphByName(const char* name, unsigned* gid) const;
  bool GlyphByUnicode(char32_t code, unsigned* gid) const;
  bool GlyphByCode(int code, EncodingVector encoding, unsigned* gid) const;
  // A character code as the font found for a name maps it (FontLocation's
  // mapping): a Unicode face standing in for Symbol goes by the Unicode
  // meaning of the encoding's names, not by the face's own glyph names,
  // which may name other characters (its "Delta" may be the increment
  // sign); ZapfDingbats codes go by their code points and ignore encoding.
  bool GlyphForCode(int code, CharMapping mapping, EncodingVector encoding, unsigned* gid) const;

  // Sends glyph gid's outline, in font units mapped by m, to sink; every
  // subpath is closed and quadratic pieces become cubic curves.  False when
  // the glyph cannot be loaded.  advance (when given) gets the advance
  // width in font units from the same load.
  bool Outline(unsigned gid, const Matrix& m, PathSink& sink, Point* advance = nullptr) const;
  // The advance width in font units.
  bool Advance(unsigned gid, Point* advance) const;

  int units_per_em() const { return face_->units_per_EM ? face_->units_per_EM : 1000; }
  // The matrix from font units to the 1-unit em of a PostScript FontMatrix.
  Matrix font_matrix() const { return Matrix::Scale(1.0 / units_per_em(), 1.0 / units_per_em()); }
  // The face's bounding box in font units: x_min, y_min, x_max, y_max.
  void bbox(double out[4]) const;
  // The face's PostScript name, or "" when it has none.
  const char* postscript_name() const;
  long glyph_count() const { return face_->num_glyphs; }
  FT_Face ft() const { return face_; }

 private:
  bool Load(unsigned gid) const;

  FT_Face face_ = nullptr;
  Bytes data_;  // the font bytes of a face opened from memory
};

}  // namespace vgx::font

#endif  // VGX_FONT_FTFACE_HH
