// type1_file: the glyph programs of a Type 1 font file (.pfb or .pfa), for
// running them through the charstring interpreter without a PostScript
// interpreter.
//
// The file's eexec part is decrypted and scanned for the "RD" (or "-|")
// binary strings of the Subrs array and the CharStrings dictionary; nothing
// else of the font program is executed.  Fonts that build their Subrs or
// CharStrings by other means need the interpreter.
#ifndef VGX_FONT_TYPE1_FILE_HH
#define VGX_FONT_TYPE1_FILE_HH

#include "font/fontmem.hh"
#include "font/type1.hh"

namespace vgx::font {

class Type1File : public Type1Glyphs {
 public:
  // Reads a font program from memory (PFB segments or PFA text); null
  // when it is not one or memory runs out.  Caller owns the result
  // (release with Delete).
  static Type1File* Parse(ByteView file);
  // The same from a file.
  static Type1File* Read(const char* path);

  bool Charstring(const char* name, ByteView* out) override;
  bool Subr(int n, ByteView* out) override;
  int LenIV() override { return len_iv_; }

  std::size_t glyph_count() const { return glyphs_.size(); }
  // The name of glyph i (in name order), valid while the file lives.
  const char* glyph_name(std::size_t i) const { return reinterpret_cast<const char*>(plain_.data()) + glyphs_[i].name; }

 private:
  struct Span {
    std::size_t offset = 0, size = 0;  // into plain_
  };
  struct Glyph {
    std::size_t name = 0;  // offset of a NUL-terminated copy in plain_
    std::size_t name_size = 0;
    Span cs;
  };
  bool Scan();

  Bytes plain_;  // the decrypted private part, with the glyph names appended
  Array<Span> subrs_;
  Array<Glyph> glyphs_;
  int len_iv_ = 4;
};

// The clear text and binary segments of a PFB file joined as a PFA would
// hold them (binary kept binary); a PFA or anything else is copied as it
// is.  False on a broken segment header or memory exhaustion.
bool Type1Unwrap(ByteView file, Bytes* out);

}  // namespace vgx::font

#endif  // VGX_FONT_TYPE1_FILE_HH
