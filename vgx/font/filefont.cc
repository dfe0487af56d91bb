// filefont: fonts opened by name, their encodings and cached glyphs.
#include "font/filefont.hh"

#include <cstdio>

#include FT_TYPE1_TABLES_H

#include "font/fontstate.hh"

namespace vgx::font {

FileFont* FileFont::Open(const char* name, const char* path) {
  FileFont* f = New<FileFont>();
  if (!f) return nullptr;
  // The order matters: FindFont fills location_, OpenFile needs its file, and SetEncoding reads
  // both location_.mapping and face_. A failure at any step deletes f, which also frees the names
  // copied so far.
  if (!FindFont(name, &f->location_, path) || !(f->face_ = Face::OpenFile(f->location_.file)) ||
      !f->SetEncoding()) {
    Delete(f);
    return nullptr;
  }
  f->id_ = ++state.last_font_id;
  // The array has no initializer, and any value from 0 up would be taken as a glyph already found.
  for (long& g : f->code_glyphs_) g = -2;
  return f;
}

FileFont::~FileFont() {
  // Only names copied from the font file are freed; the other entries of encoding_ point to
  // strings this font does not own.
  for (char* n : owned_names_) Free(n);
  Delete(face_);
}

bool FileFont::SetEncoding() {
  EncodingVector base = StandardEncoding();
  switch (location_.mapping) {
    case CharMapping::kSymbol:
      base = SymbolEncoding();
      break;
    case CharMapping::kDingbats:
      base = DingbatsEncoding();
      break;
    case CharMapping::kEncoding:
      break;
  }
  for (int c = 0; c < 256; c++) encoding_[c] = base[c];
  if (location_.substituted || location_.mapping != CharMapping::kEncoding) return true;

  // A font under its own name: a Type 1 file's built-in encoding.
  FT_Face ft = face_->ft();
  T1_EncodingType type = T1_ENCODING_TYPE_NONE;
  // A negative result means the face has no such value, so the standard encoding set above stays.
  if (FT_Get_PS_Font_Value(ft, PS_DICT_ENCODING_TYPE, 0, &type, sizeof type) < 0) return true;
  if (type == T1_ENCODING_TYPE_ISOLATIN1) {
    for (int c = 0; c < 256; c++) encoding_[c] = ISOLatin1Encoding()[c];
  } else if (type == T1_ENCODING_TYPE_ARRAY) {
    for (int c = 0; c < 256; c++) {
      char buf[128];
      FT_Long n = FT_Get_PS_Font_Value(ft, PS_DICT_ENCODING_ENTRY, c, buf, sizeof buf);
      // The call returns the size the name needs, so a result above 128 means it did not fit buf;
      // such codes become .notdef.
      if (n <= 0 || n > static_cast<FT_Long>(sizeof buf) || std::strcmp(buf, ".notdef") == 0) {
        encoding_[c] = ".notdef";
        continue;
      }
      // buf is overwritten for the next code, so the name needs its own copy.
      if (!(owned_names_[c] = StrDup(buf))) return false;
      encoding_[c] = owned_names_[c];
    }
  }
  return true;
}

void FileFont::reported_bbox(double out[4]) const {
  face_->bbox(out);
  if (!location_.substituted) return;
  // Scales to the 1000-unit em of reported_matrix(): in a 2048-unit face, 1024 becomes 500, still
  // half an em.
  const double k = 1000.0 / face_->units_per_em();
  for (int i = 0; i < 4; ++i) out[i] *= k;
}

bool FileFont::GlyphForCode(int code, unsigned* gid) const {
  if (code < 0 || code > 255) return false;
  long& known = code_glyphs_[code];
  if (known == -2) {
    unsigned g;
    // A miss is stored as -1, so a code without a glyph is not searched for again.
    known = GlyphForCode(code, encoding_, &g) ? static_cast<long>(g) : -1;
  }
  if (known < 0) return false;
  *gid = static_cast<unsigned>(known);
  return true;
}

// Bypasses code_glyphs_, which holds answers for encoding_ only.
bool FileFont::GlyphForCode(int code, EncodingVector encoding, unsigned* gid) const {
  // The Dingbats stand-in's names (a1 ...) stand for Unicode characters, so
  // both stand-ins go by the Unicode meaning of the names.
  CharMapping m = location_.mapping == CharMapping::kDingbats ? CharMapping::kSymbol : location_.mapping;
  return face_->GlyphForCode(code, m, encoding, gid);
}

bool FileFont::GlyphByName(const char* name, unsigned* gid) const {
  if (location_.mapping != CharMapping::kEncoding) {
    // A stand-in's own glyph names may mean other characters.
    char32_t standard;
    char32_t u = GlyphNameToUnicode(name, &standard);
    if (face_->GlyphByUnicode(u, gid) || face_->GlyphByUnicode(standard, gid)) return true;
  }
  return face_->GlyphByName(name, gid);
}

bool FileFont::Advance(unsigned gid, Point* width) const {
  Point units;
  if (!face_->Advance(gid, &units)) return false;
  *width = font_matrix().ApplyDelta(units.x, units.y);
  return true;
}

const CachedGlyph* FileFont::Glyph(unsigned gid, const Matrix& m, GlyphCache& cache) const {
  // The translation is left out of the key, so a glyph drawn at many positions shares one entry;
  // the outline is therefore built with zero translation below.
  GlyphKey key{id_, m.a, m.b, m.c, m.d, gid};
  if (CachedGlyph* g = cache.Find(key)) return g;
  Matrix linear = {m.a, m.b, m.c, m.d, 0, 0};
  Matrix to_device = font_matrix().Then(linear);
  PathBuffer path;
  Point units;
  // An outline cut short by lack of memory must not enter the cache.
  if (!face_->Outline(gid, to_device, path, &units) || path.failed()) return nullptr;
  return cache.Insert(key, static_cast<PathBuffer&&>(path), to_device.ApplyDelta(units.x, units.y));
}

}  // namespace vgx::font
