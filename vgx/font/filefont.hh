// filefont: a font opened from a file by its PostScript name, with what a
// font dictionary needs from it (FontMatrix, FontBBox, Encoding) and its
// glyphs in device space through the glyph cache.
//
// This is what findfont gives for a font that no program defined: the
// name is resolved by lookup, the file opened with FreeType.  The encoding
// follows the name asked for, not the file: a stand-in for a standard text
// font has StandardEncoding, as the font it stands in for has (the TeX Gyre
// files carry a Latin-1 style encoding of their own); Symbol's stand-in
// has the Symbol encoding and ZapfDingbats' one the Dingbats font's own
// names (a1 ... a191), which stand for its characters; a font found under
// its own name keeps its built-in encoding.
#ifndef VGX_FONT_FILEFONT_HH
#define VGX_FONT_FILEFONT_HH

#include <cstdint>
#include <memory>

#include "font/ftface.hh"
#include "font/glyphcache.hh"
#include "font/lookup.hh"

namespace vgx::font {

class FileFont {
 public:
  // Finds and opens the font for name (falling back as lookup does); null
  // when no file is found or readable, or memory runs out.  Caller owns
  // the result (release with Delete; drop its glyphs from caches first).
  static FileFont* Open(const char* name, const char* path = nullptr);
  FileFont() = default;  // empty; use Open
  ~FileFont();
  FileFont(const FileFont&) = delete;
  FileFont& operator=(const FileFont&) = delete;

  const FontLocation& location() const { return location_; }
  const Face& face() const { return *face_; }
  // Unique among the fonts of the process: the glyph cache's font key.
  std::uint64_t id() const { return id_; }

  // From glyph space (font units) to text space (1 unit = 1 em).
  Matrix font_matrix() const { return face_->font_matrix(); }
  // The face's bounding box in glyph space.
  void font_bbox(double out[4]) const { face_->bbox(out); }
  // The matrix and box the font's dictionary reports.  A stand-in for a
  // name asked for has the 1000-unit em of the standard fonts whatever its
  // face's units (programs space lines by FontBBox and font units); a font
  // found under its own name reports its face's own.
  Matrix reported_matrix() const {
    return location_.substituted ? Matrix::Scale(0.001, 0.001) : font_matrix();
  }
  void reported_bbox(double out[4]) const;
  // 256 glyph names, owned by the font.
  EncodingVector encoding() const { return encoding_; }

  // The glyph for a character code through encoding() (or another
  // encoding vector a program installed), and by glyph name.
  bool GlyphForCode(int code, unsigned* gid) const;
  bool GlyphForCode(int code, EncodingVector encoding, unsigned* gid) const;
  bool GlyphByName(const char* name, unsigned* gid) const;
  // The advance width in text space (the font matrix applied).
  bool Advance(unsigned gid, Point* width) const;

  // Glyph gid for the text-to-device matrix m (the font matrix is applied
  // here): the device-space outline relative to the origin and the device
  // advance, from cache or made and stored.  Null when the glyph cannot be
  // loaded or memory runs out.  The entry is valid until the cache's next
  // Insert.
  const CachedGlyph* Glyph(unsigned gid, const Matrix& m, GlyphCache& cache) const;

 private:
  bool SetEncoding();

  FontLocation location_;
  Face* face_ = nullptr;
  std::uint64_t id_ = 0;
  const char* encoding_[256] = {};
  char* owned_names_[256] = {};  // names made for this font
  // The glyphs of encoding()'s codes as they are looked up (name lookups
  // in a face can be slow): -2 not yet looked up, -1 none.
  mutable long code_glyphs_[256];
};

}  // namespace vgx::font

// A FileFont comes from the font allocator, so an owning pointer gives it
// back there.
template <>
struct std::default_delete<vgx::font::FileFont> {
  void operator()(vgx::font::FileFont* f) const { vgx::font::Delete(f); }
};

#endif  // VGX_FONT_FILEFONT_HH
