// ftface: FreeType faces, their glyph lookups and outline extraction.
#include "font/ftface.hh"

#include FT_OUTLINE_H
#include FT_MODULE_H

#include <initializer_list>

#include "font/fontstate.hh"

namespace vgx::font {

namespace {

// FreeType hands its memory record to these three, but they ignore it, because the font allocator
// keeps its state elsewhere. A null return is how FreeType learns that memory ran out.
void* ftface_alloc(FT_Memory, long size) { return Malloc(size); }
void ftface_free(FT_Memory, void* block) { Free(block); }
void* ftface_realloc(FT_Memory, long, long new_size, void* block) { return Realloc(block, new_size); }

// FreeType runs on the font allocator, so exhausted memory inside it is
// injected and reported like any other.
// Called with freetype_lock held.
FT_Library ftface_library() {
  State& s = state;
  if (s.freetype) return s.freetype;
  // FreeType keeps the pointer to this record for every later allocation and release, so the
  // record must live as long as the library and sits in the shared state, not on the stack.
  s.freetype_memory.user = nullptr;
  s.freetype_memory.alloc = ftface_alloc;
  s.freetype_memory.free = ftface_free;
  s.freetype_memory.realloc = ftface_realloc;
  FT_Library lib;
  if (FT_New_Library(&s.freetype_memory, &lib) != 0) return nullptr;
  FT_Add_Default_Modules(lib);
  // Adding the drivers reports no failure: check that those we read with
  // are there, so exhausted memory does not leave a library without them.
  for (const char* driver : {"type1", "truetype", "cff", "sfnt", "psnames"}) {
    if (!FT_Get_Module(lib, driver)) {
      FT_Done_Library(lib);
      return nullptr;
    }
  }
  FT_Set_Default_Properties(lib);
  // Stored only after the driver check, so a failed setup leaves the pointer null and the next
  // open starts again.
  s.freetype = lib;
  return lib;
}

// Decomposition into the sink: conics become cubics with the same shape.
struct ftface_walk {
  PathSink* sink;
  const Matrix* m;
  FT_Vector last;
  bool open;

  Point At(const FT_Vector* v) const { return m->Apply(v->x, v->y); }
};

int ftface_move(const FT_Vector* to, void* user) {
  auto* w = static_cast<ftface_walk*>(user);
  // FreeType reports no end of a contour, so the next move has to close the one before it. Outline
  // closes the last.
  if (w->open) w->sink->ClosePath();
  w->sink->MoveTo(w->At(to));
  w->open = true;
  w->last = *to;
  return 0;
}

int ftface_line(const FT_Vector* to, void* user) {
  auto* w = static_cast<ftface_walk*>(user);
  w->sink->LineTo(w->At(to));
  w->last = *to;
  return 0;
}

int ftface_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<ftface_walk*>(user);
  // The cubic's control points lie two thirds of the way from each end to the conic's control.
  // From (0,0) by (30,60) to (60,0) they are (20,40) and (40,40). This needs the previous point
  // unmapped, which is why last stays in font units.
  double x0 = w->last.x, y0 = w->last.y;
  double c1x = x0 + 2.0 / 3.0 * (control->x - x0), c1y = y0 + 2.0 / 3.0 * (control->y - y0);
  double c2x = to->x + 2.0 / 3.0 * (control->x - to->x), c2y = to->y + 2.0 / 3.0 * (control->y - to->y);
  w->sink->CurveTo(w->m->Apply(c1x, c1y), w->m->Apply(c2x, c2y), w->At(to));
  w->last = *to;
  return 0;
}

int ftface_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<ftface_walk*>(user);
  w->sink->CurveTo(w->At(c1), w->At(c2), w->At(to));
  w->last = *to;
  return 0;
}

}  // namespace

Face* Face::OpenFile(const char* path, long index) {
  std::lock_guard<std::mutex> hold(state.freetype_lock);
  FT_Library lib = ftface_library();
  if (!lib) return nullptr;
  Face* f = New<Face>();
  if (!f) return nullptr;
  if (FT_New_Face(lib, path, index, &f->face_) != 0) {
    // A null face_ makes the destructor return before it locks. Delete runs here with
    // freetype_lock already held, and locking it twice would hang.
    f->face_ = nullptr;
    Delete(f);
    return nullptr;
  }
  return f;
}

Face* Face::OpenMemory(Bytes&& data, long index) {
  std::lock_guard<std::mutex> hold(state.freetype_lock);
  FT_Library lib = ftface_library();
  if (!lib) return nullptr;
  Face* f = New<Face>();
  if (!f) return nullptr;
  // The bytes move in before the open because FreeType reads them in place for the life of the
  // face. The caller keeps them if an earlier step fails, but loses them if the open itself does.
  f->data_ = static_cast<Bytes&&>(data);
  if (FT_New_Memory_Face(lib, f->data_.data(), static_cast<FT_Long>(f->data_.size()), index, &f->face_) != 0) {
    f->face_ = nullptr;
    Delete(f);
    return nullptr;
  }
  return f;
}

Face::~Face() {
  if (!face_) return;
  // The lock is taken here, so no caller may delete an open face while holding it. data_ is
  // destroyed after this body, once FreeType is done with the bytes.
  std::lock_guard<std::mutex> hold(state.freetype_lock);
  FT_Done_Face(face_);
}

bool Face::GlyphByUnicode(char32_t code, unsigned* gid) const {
  if (code == 0) return false;
  // This changes the face's current character map although the method is const, one reason a face
  // stays with one thread.
  if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) return false;
  FT_UInt g = FT_Get_Char_Index(face_, code);
  if (g == 0) return false;
  *gid = g;
  return true;
}

bool Face::GlyphByName(const char* name, unsigned* gid) const {
  if (FT_HAS_GLYPH_NAMES(face_)) {
    FT_UInt g = FT_Get_Name_Index(face_, name);
    if (g != 0) {
      *gid = g;
      return true;
    }
    // Index 0 means either an unknown name or the first glyph itself, so the first glyph's own
    // name decides which it is.
    char first[64];
    if (std::strcmp(name, ".notdef") == 0 ||
        (FT_Get_Glyph_Name(face_, 0, first, sizeof first) == 0 && std::strcmp(first, name) == 0)) {
      *gid = 0;
      return true;
    }
  }
  // A face without the name (or without names) may still hold the
  // character: a Unicode face standing in for Symbol, say.
  char32_t standard;
  char32_t code = GlyphNameToUnicode(name, &standard);
  return GlyphByUnicode(code, gid) || GlyphByUnicode(standard, gid);
}

bool Face::GlyphByCode(int code, EncodingVector encoding, unsigned* gid) const {
  if (code < 0 || code > 255) return false;
  return GlyphByName(encoding[code], gid);
}

bool Face::GlyphForCode(int code, CharMapping mapping, EncodingVector encoding, unsigned* gid) const {
  if (code < 0 || code > 255) return false;
  switch (mapping) {
    case CharMapping::kEncoding:
      break;
    case CharMapping::kSymbol: {
      char32_t standard;
      // Unicode meanings come first here; the encoding's glyph name is only tried after both fail.
      char32_t u = GlyphNameToUnicode(encoding[code], &standard);
      if (GlyphByUnicode(u, gid) || GlyphByUnicode(standard, gid)) return true;
      break;
    }
    case CharMapping::kDingbats:
      return GlyphByUnicode(DingbatsToUnicode(static_cast<std::uint8_t>(code)), gid);
  }
  return GlyphByName(encoding[code], gid);
}

bool Face::Load(unsigned gid) const {
  // Without scaling, coordinates and metrics come in font units and no size needs to be set. Each
  // load overwrites the face's single glyph slot, so callers read it before the next one.
  return FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) == 0;
}

bool Face::Outline(unsigned gid, const Matrix& m, PathSink& sink, Point* advance) const {
  if (!Load(gid) || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (advance) *advance = {static_cast<double>(face_->glyph->metrics.horiAdvance), 0};
  FT_Outline_Funcs funcs = {};
  funcs.move_to = ftface_move;
  funcs.line_to = ftface_line;
  funcs.conic_to = ftface_conic;
  funcs.cubic_to = ftface_cubic;
  ftface_walk walk{&sink, &m, {0, 0}, false};
  if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk) != 0) return false;
  // A glyph without contours, such as a space, never opens a subpath: nothing reaches the sink and
  // the result is still true.
  if (walk.open) sink.ClosePath();
  return true;
}

bool Face::Advance(unsigned gid, Point* advance) const {
  if (!Load(gid)) return false;
  *advance = {static_cast<double>(face_->glyph->metrics.horiAdvance), 0};
  return true;
}

void Face::bbox(double out[4]) const {
  out[0] = face_->bbox.xMin;
  out[1] = face_->bbox.yMin;
  out[2] = face_->bbox.xMax;
  out[3] = face_->bbox.yMax;
}

const char* Face::postscript_name() const {
  const char* n = FT_Get_Postscript_Name(face_);
  return n ? n : "";
}

}  // namespace vgx::font
