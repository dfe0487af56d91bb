// font_ops: fonts and text — findfont through the font files, font
// dictionaries defined by programs (Type 1 with charstrings, Type 3 with
// BuildGlyph or BuildChar), and show with its variants, stringwidth and
// charpath.
//
// A font opened from a file is a dictionary like any other, with an
// internal key naming the file font; the context keeps the opened fonts by
// that name.  Every glyph outline, whatever the font type, is turned into
// a device-space path and painted by the same scan conversion as paths.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "font/type1.hh"
#include "font/type42.hh"
#include "paint/composite_font.hh"
#include "stream/filter.hh"
#include "paint/bridge.hh"

namespace vgx {

namespace {

constexpr std::string_view kFileKey = "@filefont";

gfx::Matrix ToGfx(const font::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
font::Matrix ToFont(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

// A glyph outline into the current path, moved to a device origin.
class PathInto final : public font::PathSink {
 public:
  explicit PathInto(gfx::Path& p) : p_(p) {}
  void MoveTo(font::Point p) override { p_.MoveTo({p.x, p.y}); }
  void LineTo(font::Point p) override { p_.LineTo({p.x, p.y}); }
  void CurveTo(font::Point a, font::Point b, font::Point c) override {
    p_.CurveTo({a.x, a.y}, {b.x, b.y}, {c.x, c.y});
  }
  void ClosePath() override { p_.ClosePath(); }

 private:
  gfx::Path& p_;
};

// The context whose font is being opened: where lookup's warning goes.
thread_local Interp* warn_to = nullptr;
void FontWarning(const char* message) {
  if (warn_to && warn_to->host) warn_to->host->Warning(message);
}

font::FileFont* OpenFile(Interp& in, std::string_view name) {
  GfxContext& c = GfxOf(in);
  std::string key(name);
  auto it = c.files.find(key);
  if (it != c.files.end()) return it->second.get();
  font::SetFontWarningHandler(FontWarning);
  warn_to = &in;
  font::FileFont* f = font::FileFont::Open(key.c_str());
  warn_to = nullptr;
  if (!f) return nullptr;
  c.files.emplace(key, std::unique_ptr<font::FileFont, FontDelete>(f));
  return f;
}

Obj FontId(Interp& in) {
  static std::atomic<uint32_t> next{1};
  (void)in;
  Obj o;
  o.type = T::FontID;
  o.v.u = next++;
  return o;
}

}  // namespace

// The dictionary of a font opened from a file: FontType 1 (or 42), its
// name, matrix, box and encoding, entered in FontDirectory.
bool FindFileFont(Interp& in, const Obj& key, Obj* out) {
  // A copy: names made below may move the name table's texts.
  const std::string name(key.type == T::Name ? NameText(key.v.u) : key.type == T::String ? in.SV(key) : "");
  if (name.empty()) return false;
  font::FileFont* f = OpenFile(in, name);
  if (!f) return false;
  bool was_global = in.alloc_global;
  in.alloc_global = true;
  try {
    Obj d = in.NewDict(12);
    in.DefName(d, "FontType", MakeInt(1));
    in.DefName(d, "FontName", in.NameObj(name));
    in.DefName(d, "FontMatrix", NewMatrix(in, ToGfx(f->reported_matrix())));
    double bb[4];
    f->reported_bbox(bb);
    Obj box = in.NewArray(4);
    for (int i = 0; i < 4; ++i) in.Elems(box)[i] = MakeReal(static_cast<float>(bb[i]));
    in.DefName(d, "FontBBox", box);
    Obj enc = in.NewArray(256);
    font::EncodingVector ev = f->encoding();
    for (int i = 0; i < 256; ++i)
      in.Elems(enc)[i] = in.NameObj(ev[i] ? ev[i] : ".notdef");
    in.DefName(d, "Encoding", enc);
    in.DefName(d, "PaintType", MakeInt(0));
    in.DefName(d, "FID", FontId(in));
    in.DefName(d, kFileKey, in.NewString(name));
    in.DictB(d).access = kReadOnly;
    in.DictPutRaw(in.space->fontdirectory, in.NameObj(name), d);
    *out = d;
  } catch (...) {
    in.alloc_global = was_global;
    throw;
  }
  in.alloc_global = was_global;
  return true;
}

namespace {

// ---- font dictionaries ---------------------------------------------------------------------------

Obj CopyDict(Interp& in, const Obj& d, uint32_t extra) {
  DictBody& b = in.DictB(d);
  Obj c = in.NewDict(b.count + extra);
  for (const auto& s : in.DictB(d).slots)
    if (s.key.type != T::Null) in.DictPutRaw(c, s.key, s.val);
  return c;
}

gfx::Matrix FontMatrixOf(Interp& in, const Obj& font) {
  Obj m = DictValue(in, font, "FontMatrix");
  if (!IsMatrix(in, m)) Throw(kInvalidFont);
  return MatrixOf(in, m);
}

void CheckFont(Interp& in, const Obj& font) {
  in.Check(font, M(T::Dict));
  if (DictValue(in, font, "FID").type != T::FontID) Throw(kInvalidFont);
}

Obj Transformed(Interp& in, const Obj& font, const gfx::Matrix& m) {
  CheckFont(in, font);
  gfx::Matrix fm = gfx::Concat(FontMatrixOf(in, font), m);
  Obj c = CopyDict(in, font, 2);
  in.DefName(c, "FontMatrix", NewMatrix(in, fm));
  in.DefName(c, "ScaleMatrix", NewMatrix(in, m));
  in.DictB(c).access = kReadOnly;
  return c;
}

// findfont is findresource in the Font category, whose last resort is
// a font file (or the default font, with a warning).
void OpFindFont(Interp& in) {
  if (in.top().type == T::String) in.top() = in.NameObj(in.SV(in.top()));
  in.Push(in.NameObj("Font"));
  in.CallOp(OperatorNamed("findresource"));
}

void OpDefineFont(Interp& in) {
  Obj font = in.top();
  in.Check(font, M(T::Dict));
  Obj type = DictValue(in, font, "FontType");
  if (type.type != T::Integer) Throw(kInvalidFont);
  if (!IsMatrix(in, DictValue(in, font, "FontMatrix"))) Throw(kInvalidFont);
  if (type.v.i == 0) CheckType0Font(in, font);
  if (type.v.i == 3 && DictValue(in, font, "BuildGlyph").type == T::Null &&
      DictValue(in, font, "BuildChar").type == T::Null)
    Throw(kInvalidFont);
  if (DictValue(in, font, "FID").type != T::FontID) {
    in.CheckWrite(font);
    in.DictPut(font, in.NameObj("FID"), FontId(in));
  }
  in.DictB(font).access = kReadOnly;
  in.Push(in.NameObj("Font"));
  in.CallOp(OperatorNamed("defineresource"));
}

void OpUndefineFont(Interp& in) {
  in.Push(in.NameObj("Font"));
  in.CallOp(OperatorNamed("undefineresource"));
}

void OpScaleFont(Interp& in) {
  double s = Real(in, in.top());
  Obj f = Transformed(in, in.top(1), gfx::Matrix::Scale(s, s));
  in.Drop(2);
  in.Push(f);
}

void OpMakeFont(Interp& in) {
  gfx::Matrix m = MatrixOf(in, in.top());
  Obj f = Transformed(in, in.top(1), m);
  in.Drop(2);
  in.Push(f);
}

void OpSetFont(Interp& in) {
  CheckFont(in, in.top());
  St(in).font = in.top();
  in.Drop(1);
}

Obj CurrentFont(Interp& in) {
  Obj f = St(in).font;
  if (f.type == T::Dict) return f;
  Obj font;
  if (!FindFileFont(in, in.NameObj("Courier"), &font)) Throw(kInvalidFont);
  return font;
}

void OpCurrentFont(Interp& in) { in.Push(CurrentFont(in)); }

void OpSelectFont(Interp& in) {
  Obj scale = in.top();
  if (!(M(scale.type) & (kNum | kArr))) Throw(kTypeCheck);
  in.Drop(1);
  OpFindFont(in);
  in.Push(scale);
  if (M(scale.type) & kNum) OpScaleFont(in);
  else OpMakeFont(in);
  OpSetFont(in);
}

// ---- glyphs ------------------------------------------------------------------------------------------

// What showing one glyph does: its outline (device space, at the origin)
// goes into *path when asked for, and its advance (device space) is given
// back.
struct GlyphRun {
  Interp& in;
  Obj font;
  gfx::Matrix fm;      // the font matrix
  gfx::Matrix trm;     // glyph space to device space, without translation
  Obj encoding;
  int type = 1;
  font::FileFont* file = nullptr;
  gfx::Matrix text_m;  // for file fonts: text space (1 em) to device
  Obj metrics;         // the Metrics dictionary, if any
  // When set, file-font glyphs that show paints land here as device
  // pixels (from the coverage cache) instead of in the path.
  std::vector<gfx::Span>* coverage = nullptr;
  // The same for anti-aliased painting: each glyph's coverage, placed.
  std::vector<gfx::CoverageMask>* smooth = nullptr;
  double flatness = 0;
};

GlyphRun MakeRun(Interp& in, const Obj& font) {
  GlyphRun r{in, font, FontMatrixOf(in, font), {}, DictValue(in, font, "Encoding"), 1, nullptr, {},
             DictValue(in, font, "Metrics")};
  gfx::Matrix ctm = G(in).ctm;
  ctm.tx = ctm.ty = 0;
  r.trm = gfx::Concat(r.fm, ctm);
  Obj t = DictValue(in, font, "FontType");
  r.type = t.type == T::Integer ? t.v.i : 1;
  Obj file = DictValue(in, font, kFileKey);
  if (file.type == T::String) {
    r.file = OpenFile(in, in.SV(file));
    if (!r.file) Throw(kInvalidFont);
    auto inv = ToGfx(r.file->reported_matrix()).Inverse();
    if (!inv) Throw(kInvalidFont);
    r.text_m = gfx::Concat(gfx::Concat(*inv, r.fm), ctm);
  }
  return r;
}

Obj GlyphName(GlyphRun& r, int code) {
  Interp& in = r.in;
  if ((M(r.encoding.type) & kArr) && static_cast<uint32_t>(code) < r.encoding.len) {
    Obj n = in.Elems(r.encoding)[code];
    if (n.type == T::Name) return n;
    if (n.type == T::String) return in.NameObj(in.SV(n));
  }
  return in.NameObj(".notdef");
}

// The width of a Type 3 glyph, set by setcharwidth or setcachedevice.
void SetCharWidth(Interp& in, double wx, double wy) {
  GfxOf(in).char_width_set = true;
  GfxOf(in).char_width = {wx, wy};
}

// Type 1 charstrings of a font dictionary.
class DictGlyphs final : public font::Type1Glyphs {
 public:
  DictGlyphs(Interp& in, const Obj& font) : in_(in) {
    charstrings_ = DictValue(in, font, "CharStrings");
    Obj priv = DictValue(in, font, "Private");
    if (priv.type == T::Dict) {
      subrs_ = DictValue(in, priv, "Subrs");
      Obj l = DictValue(in, priv, "lenIV");
      if (l.type == T::Integer) len_iv_ = l.v.i;
    }
  }
  bool Charstring(const char* name, font::ByteView* out) override { return ByName(in_.NameObj(name), out); }
  bool ByName(const Obj& name, font::ByteView* out) {
    Obj s;
    if (charstrings_.type != T::Dict || !in_.DictGet(charstrings_, name, &s) || s.type != T::String)
      return false;
    *out = font::ByteView{in_.Bytes(s), s.len};
    return true;
  }
  bool Subr(int n, font::ByteView* out) override {
    if (!(M(subrs_.type) & kArr) || n < 0 || static_cast<uint32_t>(n) >= subrs_.len) return false;
    Obj s = in_.Elems(subrs_)[n];
    if (s.type != T::String) return false;
    *out = font::ByteView{in_.Bytes(s), s.len};
    return true;
  }
  int LenIV() override { return len_iv_; }
  bool has_charstrings() const { return charstrings_.type == T::Dict; }

 private:
  Interp& in_;
  Obj charstrings_, subrs_;
  int len_iv_ = 4;
};

bool SameBody(const Obj& a, const Obj& b) {
  return a.type == b.type && a.global() == b.global() && a.v.c.ref == b.v.c.ref && a.v.c.off == b.v.c.off &&
         a.len == b.len;
}

// True while the font an entry was opened from is still in VM under its
// FID (a restore or a collection may have freed it, and its place may hold
// another font by now).
bool Type42Alive(Interp& in, uint32_t fid, const GfxContext::Type42Entry& e) {
  Body* b = in.VMOf(e.font).Get(e.font.v.c.ref);
  if (!b || b->kind != Kind::Dict) return false;
  const Obj id = DictValue(in, e.font, "FID");
  return id.type == T::FontID && id.v.u == fid && SameBody(DictValue(in, e.font, "sfnts"), e.sfnts);
}

// The face of a Type 42 font: its sfnts strings joined, opened once per
// context for each font (by its FID, which definefont gives every new font
// and its scaled copies share).
font::Face* Type42Face(Interp& in, const Obj& font) {
  Obj sfnts = DictValue(in, font, "sfnts");
  if (!(M(sfnts.type) & kArr) || sfnts.len == 0) Throw(kInvalidFont);
  const Obj fid = DictValue(in, font, "FID");
  if (fid.type != T::FontID) Throw(kInvalidFont);
  GfxContext& c = GfxOf(in);
  auto it = c.type42.find(fid.v.u);
  if (it != c.type42.end() && SameBody(it->second.sfnts, sfnts)) return it->second.face.get();
  // Faces of fonts that are gone go before another is opened.
  for (auto e = c.type42.begin(); e != c.type42.end();)
    e = Type42Alive(in, e->first, e->second) && e != it ? std::next(e) : c.type42.erase(e);
  std::vector<font::ByteView> parts;
  for (uint32_t i = 0; i < sfnts.len; ++i) {
    Obj s = in.Elems(sfnts)[i];
    if (s.type != T::String) Throw(kInvalidFont);
    parts.emplace_back(in.Bytes(s), s.len);
  }
  font::Bytes data;
  if (font::AssembleSfnts(parts.data(), parts.size(), &data) != font::Type42Status::kOk) Throw(kInvalidFont);
  font::Face* face = font::Face::OpenMemory(std::move(data));
  if (!face) Throw(kInvalidFont);
  c.type42[fid.v.u] = GfxContext::Type42Entry{font, sfnts, std::unique_ptr<font::Face, FontDelete>(face)};
  return face;
}

// A Type 42 glyph: CharStrings maps the glyph name to the glyph index;
// outlines are in the face's units, which the FontMatrix sees as the em.
gfx::Point ShowType42(GlyphRun& r, int code, gfx::Point origin, gfx::Path* path) {
  Interp& in = r.in;
  font::Face* face = Type42Face(in, r.font);
  Obj cs = DictValue(in, r.font, "CharStrings");
  Obj gid = MakeInt(0);
  if (cs.type == T::Dict && !in.DictGet(cs, GlyphName(r, code), &gid)) in.DictGet(cs, in.NameObj(".notdef"), &gid);
  if (gid.type != T::Integer || gid.v.i < 0) return {};
  const gfx::Matrix m = gfx::Concat(ToGfx(face->font_matrix()), r.trm);
  font::PathBuffer buf;
  font::Point adv;
  if (!face->Outline(static_cast<unsigned>(gid.v.i), ToFont(m), buf, &adv)) return {};
  if (path) {
    PathInto sink(*path);
    buf.Replay(sink, origin.x, origin.y);
  }
  return m.ApplyDelta({adv.x, adv.y});
}

// Glyphs shown from their pixels (those of font files) are placed with the
// origin rounded to the nearest 1/kGlyphPhases of a device pixel each way
// (at most 1/8 pixel off; the advance stays exact, so the error does not
// add up along a line), and scan converted once for each of those places
// within a pixel: the
// pixels of the outline set at that offset, moved by the origin's whole
// pixels, are the pixels of the outline set at the rounded origin.  So
// running text, whose glyphs fall anywhere within a pixel, is scan
// converted at most 16 times a glyph.  Glyphs wider than kCoverageReach
// pixels each way are filled as paths at their exact origin (their
// coverage would crowd the cache).
// Anti-aliased glyphs are kept the same way, as the coverage of their
// outline for each of those places.
constexpr double kGlyphPhases = 4;
constexpr int32_t kCoverageReach = 1024;
constexpr gfx::IRect kGlyphReach{-kCoverageReach, -kCoverageReach, kCoverageReach, kCoverageReach};

// Where a glyph shown at an origin is kept and put: its cache key for the
// place within a pixel the origin rounds to, and the whole pixels it moves.
struct GlyphPlace {
  font::GlyphKey key;
  int32_t dx, dy;
};
// False for an origin too far out to be placed (the glyph is left to the
// path).  Halves round up, as PostScript's round does.
bool PlaceGlyph(const GlyphRun& r, const font::CachedGlyph& g, gfx::Point origin, bool smooth, GlyphPlace* out) {
  if (!(std::fabs(origin.x) < 1e9 && std::fabs(origin.y) < 1e9)) return false;
  const double qx = std::floor(origin.x * kGlyphPhases + 0.5) / kGlyphPhases;
  const double qy = std::floor(origin.y * kGlyphPhases + 0.5) / kGlyphPhases;
  const double wx = std::floor(qx), wy = std::floor(qy);
  out->key = g.key;
  out->key.coverage = true;
  out->key.smooth = smooth;
  out->key.phase_x = qx - wx;
  out->key.phase_y = qy - wy;
  out->key.flatness = r.flatness;
  out->dx = static_cast<int32_t>(wx);
  out->dy = static_cast<int32_t>(wy);
  return true;
}

// The glyph's outline set at the place within a pixel `key` names.
gfx::Path PlacedOutline(const font::CachedGlyph& g, const font::GlyphKey& key) {
  gfx::Path at;
  PathInto sink(at);
  g.path.Replay(sink, key.phase_x, key.phase_y);
  return at;
}

// Whether pixels within bounds b stay clear of the edge of kGlyphReach.
bool WithinReach(const gfx::IRect& b) {
  return b.x0 > kGlyphReach.x0 && b.y0 > kGlyphReach.y0 && b.x1 < kGlyphReach.x1 && b.y1 < kGlyphReach.y1;
}

// Appends the device pixels of the glyph's outline at `origin` to
// r.coverage; false when the glyph is left to the path.  `g` may be gone
// once this returns.
bool GlyphCoverage(GlyphRun& r, const font::CachedGlyph& g, gfx::Point origin) {
  GlyphPlace place;
  if (!PlaceGlyph(r, g, origin, false, &place)) return false;
  const font::GlyphKey& key = place.key;
  font::GlyphCache& cache = GfxOf(r.in).cache;
  std::vector<gfx::Span> local;
  const gfx::Span* spans;
  size_t n;
  if (const font::CachedGlyph* c = cache.Find(key)) {
    spans = reinterpret_cast<const gfx::Span*>(c->bitmap.bits.data());
    n = c->bitmap.bits.size() / sizeof(gfx::Span);
  } else {
    const font::Point advance = g.advance;
    gfx::SpanSet s = gfx::ScanFill(PlacedOutline(g, key), gfx::FillRule::kNonZero, r.flatness, kGlyphReach);
    if (!s.Empty() && !WithinReach(s.Bounds())) return false;
    local = s.spans();
    font::GlyphBitmap bm;
    bm.width = static_cast<int>(local.size());
    // Without memory for the entry the pixels are still used, just not kept.
    if (bm.bits.Append(reinterpret_cast<const uint8_t*>(local.data()), local.size() * sizeof(gfx::Span)))
      cache.Insert(key, font::PathBuffer{}, advance, &bm);
    spans = local.data();
    n = local.size();
  }
  const int32_t dx = place.dx, dy = place.dy;
  r.coverage->reserve(r.coverage->size() + n);
  for (size_t i = 0; i < n; ++i) r.coverage->push_back({spans[i].y + dy, spans[i].x0 + dx, spans[i].x1 + dx});
  return true;
}

// Appends the placed coverage of the glyph's outline at `origin` to
// r.smooth (kept in the cache as its runs and then its values); false when
// the glyph is left to the path.
bool GlyphSmoothCoverage(GlyphRun& r, const font::CachedGlyph& g, gfx::Point origin) {
  GlyphPlace place;
  if (!PlaceGlyph(r, g, origin, true, &place)) return false;
  const font::GlyphKey& key = place.key;
  const int32_t dx = place.dx, dy = place.dy;
  font::GlyphCache& cache = GfxOf(r.in).cache;
  if (const font::CachedGlyph* c = cache.Find(key)) {
    const uint8_t* b = c->bitmap.bits.data();
    const auto nruns = static_cast<size_t>(c->bitmap.width), nalpha = static_cast<size_t>(c->bitmap.height);
    r.smooth->push_back(gfx::CoverageMask::FromParts(reinterpret_cast<const gfx::CoverRun*>(b), nruns,
                                                     b + nruns * sizeof(gfx::CoverRun), nalpha, dx, dy));
    return true;
  }
  const font::Point advance = g.advance;
  gfx::CoverageMask m = gfx::ScanCoverage(PlacedOutline(g, key), gfx::FillRule::kNonZero, r.flatness, kGlyphReach);
  if (!m.Empty() && !WithinReach(m.Area().Bounds())) return false;
  font::GlyphBitmap bm;
  bm.width = static_cast<int>(m.runs().size());
  bm.height = static_cast<int>(m.alpha().size());
  // Without memory for the entry the coverage is still used, just not kept.
  if (bm.bits.Append(reinterpret_cast<const uint8_t*>(m.runs().data()), m.runs().size() * sizeof(gfx::CoverRun)) &&
      bm.bits.Append(m.alpha().data(), m.alpha().size()))
    cache.Insert(key, font::PathBuffer{}, advance, &bm);
  r.smooth->push_back(gfx::CoverageMask::FromParts(m.runs().data(), m.runs().size(), m.alpha().data(),
                                                   m.alpha().size(), dx, dy));
  return true;
}

// Paints the anti-aliased glyphs gathered for show, one by one, clipped as
// a fill is, and empties them.
void PaintSmooth(Interp& in, std::vector<gfx::CoverageMask>* masks) {
  if (masks->empty()) return;
  const gfx::GState& gs = G(in);
  gfx::Canvas& canvas = CanvasOf(in);
  gfx::Result st = gfx::Result::kOk;
  for (const gfx::CoverageMask& m : *masks)
    if (st == gfx::Result::kOk) st = gfx::FillMask(canvas, gs, m);
  masks->clear();
  Check(st);
}

// Paints the glyph pixels gathered for show, clipped as a fill is, and
// empties them.
void PaintCoverage(Interp& in, std::vector<gfx::Span>* pieces) {
  if (pieces->empty()) return;
  try {
    const gfx::GState& gs = G(in);
    gfx::Canvas& canvas = CanvasOf(in);
    gfx::SpanSet s = gfx::SpanSet::FromPieces(std::move(*pieces));
    pieces->clear();
    s = gs.clip.whole ? gfx::Intersect(s, canvas.Bounds()) : gfx::Intersect(s, gfx::Visible(canvas, gs.clip));
    if (!s.Empty()) canvas.FillSpans(s, gfx::PixelOf(gs));
  } catch (const std::bad_alloc&) {
    pieces->clear();
    Check(gfx::Result::kVMError);
  }
}

// Outline and advance of the glyph for `code`.  For Type 3 the glyph is
// painted (or, for charpath, appended) by its procedure instead; `origin`
// is the device point it is drawn at.
gfx::Point GlyphOutline(GlyphRun& r, int code, gfx::Point origin, gfx::Path* path, bool paint) {
  Interp& in = r.in;
  if (r.file) {
    unsigned gid = 0;
    Obj name = GlyphName(r, code);
    font::EncodingVector ev = r.file->encoding();
    std::string_view n = NameText(name.v.u);
    bool own = ev[code & 255] && n == ev[code & 255];
    if (!(own ? r.file->GlyphForCode(code & 255, &gid) : r.file->GlyphByName(std::string(n).c_str(), &gid)))
      r.file->GlyphByName(".notdef", &gid);
    const font::CachedGlyph* g = r.file->Glyph(gid, ToFont(r.text_m), GfxOf(in).cache);
    if (!g) return {};
    const gfx::Point advance{g->advance.x, g->advance.y};
    if (path && !(r.coverage && GlyphCoverage(r, *g, origin)) && !(r.smooth && GlyphSmoothCoverage(r, *g, origin))) {
      PathInto sink(*path);
      g->path.Replay(sink, origin.x, origin.y);
    }
    return advance;
  }
  if (r.type == 3) {
    Obj build = DictValue(in, r.font, "BuildGlyph");
    bool by_name = build.type != T::Null;
    if (!by_name) build = DictValue(in, r.font, "BuildChar");
    GfxContext& cx = GfxOf(in);
    cx.char_width_set = false;
    if (!paint) ++cx.suppress_paint;
    in.GSave(0);
    try {
      gfx::GState& g = G(in);
      gfx::Matrix m = r.trm;
      m.tx = origin.x;
      m.ty = origin.y;
      g.ctm = m;
      g.path.Clear();
      in.Push(r.font);
      if (by_name) in.Push(GlyphName(r, code));
      else in.Push(MakeInt(code));
      RunProc(in, build);
      if (path && !paint) path->Append(G(in).path);
    } catch (...) {
      in.GRestore(false);
      if (!paint) --cx.suppress_paint;
      throw;
    }
    in.GRestore(false);
    if (!paint) --cx.suppress_paint;
    return cx.char_width_set ? r.trm.ApplyDelta(cx.char_width) : gfx::Point{};
  }
  if (r.type == 42) return ShowType42(r, code, origin, path);
  // Type 1 from the program: charstrings run through the interpreter.
  DictGlyphs glyphs(in, r.font);
  font::ByteView cs;
  if (!glyphs.ByName(GlyphName(r, code), &cs) && !glyphs.Charstring(".notdef", &cs)) return {};
  font::PathBuffer buf;
  font::Type1Metrics metrics;
  font::Matrix m = ToFont(r.trm);
  if (font::RunCharstring(glyphs, cs, m, &buf, &metrics) != font::Type1Status::kOk) return {};
  if (path) {
    PathInto sink(*path);
    buf.Replay(sink, origin.x, origin.y);
  }
  return r.trm.ApplyDelta({metrics.width.x, metrics.width.y});
}

// A glyph with the widths of the font's Metrics dictionary, when it has
// one for the glyph's name (wx, [sbx wx] or [sbx sby wx wy], in glyph
// space); Type 3 glyphs set their own.
gfx::Point ShowGlyph(GlyphRun& r, int code, gfx::Point origin, gfx::Path* path, bool paint) {
  gfx::Point adv = GlyphOutline(r, code, origin, path, paint);
  if (r.type == 3 || r.metrics.type != T::Dict) return adv;
  Interp& in = r.in;
  Obj m;
  if (!in.DictGet(r.metrics, GlyphName(r, code), &m)) return adv;
  gfx::Point w;
  if (M(m.type) & kNum) {
    w = {NumVal(m), 0};
  } else if ((M(m.type) & kArr) && (m.len == 2 || m.len == 4)) {
    const Obj* e = in.Elems(m);
    w = m.len == 2 ? gfx::Point{Real(in, e[1]), 0} : gfx::Point{Real(in, e[2]), Real(in, e[3])};
  } else {
    return adv;
  }
  return r.trm.ApplyDelta(w);  // character space, as the FontMatrix sees it
}

// ---- show and its variants -----------------------------------------------------------------------

struct ShowOpts {
  gfx::Point a{};         // added to every glyph's advance (user space)
  int wchar = -1;
  gfx::Point w{};         // added after wchar
  Obj proc;               // kshow: run between characters
  Obj widths;             // xshow/yshow/xyshow numbers
  int wkind = 0;          // 1 x, 2 y, 3 xy
  bool charpath = false, stroke_path = false, measure = false, cshow = false;
};

// Shows the string from the current point; returns the total advance.
gfx::Point Show(Interp& in, const Obj& str, const ShowOpts& o) {
  in.Check(str, M(T::String));
  in.CheckRead(str);
  Obj font = CurrentFont(in);
  gfx::GState& g0 = G(in);
  gfx::Point start;
  if (!o.measure) {
    if (!g0.path.HasCurrentPoint()) Throw(kNoCurrentPoint);
    start = g0.path.CurrentPoint();
  }
  // The characters of the string and the base fonts they are shown in:
  // the font itself, or those a composite font decodes the string into.
  std::vector<Type0Char> chars;
  std::vector<GlyphRun> runs;
  const Obj t = DictValue(in, font, "FontType");
  const bool composite = t.type == T::Integer && t.v.i == 0;
  if (composite) {
    if (o.proc.type != T::Null && !o.cshow) Throw(kInvalidFont);  // kshow
    std::vector<Type0Leaf> leaves;
    DecodeType0(in, font, in.Bytes(str), str.len, &leaves, &chars);
    runs.reserve(leaves.size());
    for (const Type0Leaf& l : leaves)
      runs.push_back(MakeRun(in, l.m == gfx::Matrix{} ? l.font : Transformed(in, l.font, l.m)));
  } else {
    runs.push_back(MakeRun(in, font));
    for (uint32_t i = 0; i < str.len; ++i) chars.push_back({0, in.Bytes(str)[i]});
  }
  std::vector<gfx::Span> painted;
  std::vector<gfx::CoverageMask> smooth_painted;
  // Anti-aliased text is painted from the coverage of the outlines, the
  // rest from their pixels.
  const bool smooth = G(in).antialias && CanvasOf(in).Smooth();
  if (!o.measure && !o.charpath) {
    for (GlyphRun& r : runs) {
      if (smooth) r.smooth = &smooth_painted;
      else r.coverage = &painted;
      r.flatness = g0.stroke.flatness;
    }
  }
  // Inside a descendant's glyph procedure the descendant is the current
  // font and the composite font the root font.
  struct FontScope {
    Interp& in;
    Obj font, root;
    ~FontScope() {
      St(in).font = font;
      GfxOf(in).root_font = root;
    }
  } scope{in, St(in).font, GfxOf(in).root_font};
  if (composite) GfxOf(in).root_font = font;
  std::vector<double> widths;
  if (o.wkind) {
    Obj w = o.widths;
    if (w.type == T::String) {
      Check(gfx::DecodeNumberString(in.Bytes(w), w.len, &widths));
    } else {
      in.Check(w, kArr);
      for (uint32_t i = 0; i < w.len; ++i) widths.push_back(Real(in, in.Elems(w)[i]));
    }
  }
  const gfx::Matrix ctm = g0.ctm;
  gfx::Point pos = start;
  gfx::Path glyphs;
  size_t wi = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    GlyphRun& r = runs[chars[i].leaf];
    const int code = chars[i].code;
    if (composite) St(in).font = r.font;
    bool paint_now = !o.measure && !o.charpath && r.type == 3;
    gfx::Point adv;
    if (o.cshow) {
      // cshow: the procedure gets the code and the width, with the font
      // as the current font; nothing is shown.
      gfx::Point d = ShowGlyph(r, code, pos, nullptr, false);
      auto u = gfx::InverseApplyDelta(ctm, d);
      in.Push(MakeInt(code));
      in.Push(MakeReal(static_cast<float>(u ? u->x : 0)));
      in.Push(MakeReal(static_cast<float>(u ? u->y : 0)));
      RunProc(in, o.proc);
      continue;
    }
    adv = ShowGlyph(r, code, pos, o.measure ? nullptr : &glyphs, paint_now);
    if (o.wkind) {
      double dx = 0, dy = 0;
      if (o.wkind == 1 || o.wkind == 3) {
        if (wi >= widths.size()) Throw(kRangeCheck);
        dx = widths[wi++];
      }
      if (o.wkind == 2 || o.wkind == 3) {
        if (wi >= widths.size()) Throw(kRangeCheck);
        dy = widths[wi++];
      }
      adv = ctm.ApplyDelta({dx, dy});
    } else {
      gfx::Point a = ctm.ApplyDelta(o.a);
      adv.x += a.x;
      adv.y += a.y;
      if (code == o.wchar) {
        gfx::Point w = ctm.ApplyDelta(o.w);
        adv.x += w.x;
        adv.y += w.y;
      }
    }
    pos.x += adv.x;
    pos.y += adv.y;
    if (o.proc.type != T::Null && i + 1 < chars.size()) {
      // kshow: the glyphs so far are painted, the current point moved,
      // then the procedure runs with the two codes.
      if (!o.measure && !o.charpath && !glyphs.Empty()) {
        gfx::GState gs = G(in);
        gs.path = std::move(glyphs);
        Check(gfx::FillPath(CanvasOf(in), gs, gfx::FillRule::kNonZero));
        glyphs = gfx::Path{};
      }
      if (!o.measure && !o.charpath) {
        PaintCoverage(in, &painted);
        PaintSmooth(in, &smooth_painted);
      }
      G(in).path.MoveTo(pos);
      in.Push(MakeInt(code));
      in.Push(MakeInt(chars[i + 1].code));
      RunProc(in, o.proc);
      if (G(in).path.HasCurrentPoint()) pos = G(in).path.CurrentPoint();
    }
  }
  if (o.measure) return {pos.x - start.x, pos.y - start.y};
  gfx::GState& g = G(in);
  if (o.charpath) {
    // `true charpath` strokes only the outlines of stroked fonts
    // (PaintType 1 or 2): a filled font's outlines are fit to fill as they
    // are, so both forms give the same path.
    bool stroked = false;
    for (const GlyphRun& r : runs) {
      Obj pt = DictValue(in, r.font, "PaintType");
      if (pt.type == T::Integer && (pt.v.i == 1 || pt.v.i == 2)) stroked = true;
    }
    if (o.stroke_path && stroked && !glyphs.Empty()) {
      gfx::Path out;
      Check(gfx::StrokeOutline(glyphs, g.ctm, g.stroke, &out));
      glyphs = std::move(out);
    }
    g.path.Append(glyphs);
    CheckPathRoom(in);
  } else if (!glyphs.Empty()) {
    gfx::GState gs = g;
    gs.path = std::move(glyphs);
    Check(gfx::FillPath(CanvasOf(in), gs, gfx::FillRule::kNonZero));
  }
  if (!o.charpath) {
    PaintCoverage(in, &painted);
    PaintSmooth(in, &smooth_painted);
  }
  G(in).path.MoveTo(pos);
  return {pos.x - start.x, pos.y - start.y};
}

void OpShow(Interp& in) {
  Show(in, in.top(), {});
  in.Drop(1);
}
void OpAShow(Interp& in) {
  ShowOpts o;
  o.a = {Real(in, in.top(2)), Real(in, in.top(1))};
  Show(in, in.top(), o);
  in.Drop(3);
}
void OpWidthShow(Interp& in) {
  ShowOpts o;
  o.w = {Real(in, in.top(3)), Real(in, in.top(2))};
  o.wchar = in.Int(in.top(1)) & 255;
  Show(in, in.top(), o);
  in.Drop(4);
}
void OpAWidthShow(Interp& in) {
  ShowOpts o;
  o.w = {Real(in, in.top(5)), Real(in, in.top(4))};
  o.wchar = in.Int(in.top(3)) & 255;
  o.a = {Real(in, in.top(2)), Real(in, in.top(1))};
  Show(in, in.top(), o);
  in.Drop(6);
}
void OpKShow(Interp& in) {
  ShowOpts o;
  in.Check(in.top(1), kProc);
  o.proc = in.top(1);
  Obj s = in.top();
  in.Drop(2);
  Show(in, s, o);
}
void OpCShow(Interp& in) {
  ShowOpts o;
  in.Check(in.top(1), kProc);
  o.proc = in.top(1);
  o.cshow = true;
  o.measure = true;
  Obj s = in.top();
  in.Drop(2);
  Show(in, s, o);
}
template <int Kind>
void OpXYShow(Interp& in) {
  ShowOpts o;
  o.wkind = Kind;
  o.widths = in.top();
  Show(in, in.top(1), o);
  in.Drop(2);
}
void OpGlyphShow(Interp& in) {
  Obj name = in.top();
  in.Check(name, M(T::Name));
  // Through a one-glyph encoding of the name.
  Obj font = CurrentFont(in);
  Obj type = DictValue(in, font, "FontType");
  if (type.type == T::Integer && type.v.i == 0) Throw(kInvalidFont);
  Obj f = CopyDict(in, font, 1);
  Obj enc = in.NewArray(1);
  in.Elems(enc)[0] = name;
  in.DefName(f, "Encoding", enc);
  Obj saved = St(in).font;
  St(in).font = f;
  Obj s = in.NewString(std::string_view("\0", 1));
  try {
    Show(in, s, {});
  } catch (...) {
    St(in).font = saved;
    throw;
  }
  St(in).font = saved;
  in.Drop(1);
}
void OpStringWidth(Interp& in) {
  ShowOpts o;
  o.measure = true;
  gfx::Point d = Show(in, in.top(), o);
  auto u = gfx::InverseApplyDelta(G(in).ctm, d);
  if (!u) Throw(kUndefinedResult);
  in.Drop(1);
  in.Push(MakeReal(static_cast<float>(u->x)));
  in.Push(MakeReal(static_cast<float>(u->y)));
}
void OpCharPath(Interp& in) {
  ShowOpts o;
  o.charpath = true;
  o.stroke_path = in.Boolean(in.top());
  Show(in, in.top(1), o);
  in.Drop(2);
}
void OpRootFont(Interp& in) {
  Obj root = GfxOf(in).root_font;
  in.Push(root.type == T::Dict ? root : CurrentFont(in));
}

void OpSetCharWidth(Interp& in) {
  SetCharWidth(in, Real(in, in.top(1)), Real(in, in.top()));
  in.Drop(2);
}
void OpSetCacheDevice(Interp& in) {
  for (size_t i = 0; i < 6; ++i) Real(in, in.top(i));
  SetCharWidth(in, Real(in, in.top(5)), Real(in, in.top(4)));
  in.Drop(6);
}
void OpSetCacheDevice2(Interp& in) {
  for (size_t i = 0; i < 10; ++i) Real(in, in.top(i));
  SetCharWidth(in, Real(in, in.top(9)), Real(in, in.top(8)));
  in.Drop(10);
}
void OpSetCacheLimit(Interp& in) {
  in.Int(in.top());
  in.Drop(1);
}
void OpCurrentCacheParams(Interp& in) {
  in.Push(MakeMark());
  in.Push(MakeInt(4 << 20));
  in.Push(MakeInt(12500));
}
void OpSetCacheParams(Interp& in) {
  size_t i = 0;
  while (i < in.n() && in.top(i).type != T::Mark) ++i;
  if (i == in.n()) Throw(kUnmatchedMark);
  in.Drop(i + 1);
}

// ---- eexec ------------------------------------------------------------------------------------

void OpEexec(Interp& in) {
  Obj f = in.top();
  std::shared_ptr<Stream> src;
  if (f.type == T::File) {
    src = in.FileB(f).s;
  } else {
    in.Check(f, M(T::String));
    src = std::make_shared<BytesStream>(std::string(in.SV(f)));
  }
  if (in.ds.size() >= in.limits.dstack) Throw(kDictStackOverflow);
  Obj file = in.local.NewFile(MakeEexecDecode(src));
  file.setExec(true);
  in.Drop(1);
  in.EPush(Cont(OperatorNamed("@eexecend"), 0, 0));
  in.EPush(file);
  in.ds.push_back(in.space->systemdict);
}

// The end of the decrypted text: systemdict comes off the dictionary stack.
void ContEexecEnd(Interp& in) {
  if (in.ds.size() > 3 && in.ds.back().type == T::Dict &&
      in.ds.back().v.c.ref == in.space->systemdict.v.c.ref)
    in.ds.pop_back();
}

constexpr OpDef kFont[] = {
  {"eexec", OpEexec, 1}, {"@eexecend", ContEexecEnd, 0},
  {"findfont", OpFindFont, 1}, {"definefont", OpDefineFont, 2},
  {"undefinefont", OpUndefineFont, 1}, {"scalefont", OpScaleFont, 2},
  {"makefont", OpMakeFont, 2}, {"setfont", OpSetFont, 1}, {"selectfont", OpSelectFont, 2},
  {"currentfont", OpCurrentFont, 0}, {"rootfont", OpRootFont, 0},
  {"show", OpShow, 1}, {"ashow", OpAShow, 3}, {"widthshow", OpWidthShow, 4},
  {"awidthshow", OpAWidthShow, 6}, {"kshow", OpKShow, 2}, {"cshow", OpCShow, 2},
  {"xshow", OpXYShow<1>, 2}, {"yshow", OpXYShow<2>, 2}, {"xyshow", OpXYShow<3>, 2},
  {"glyphshow", OpGlyphShow, 1}, {"stringwidth", OpStringWidth, 1},
  {"charpath", OpCharPath, 2}, {"setcharwidth", OpSetCharWidth, 2},
  {"setcachedevice", OpSetCacheDevice, 6}, {"setcachedevice2", OpSetCacheDevice2, 10},
  {"setcachelimit", OpSetCacheLimit, 1}, {"currentcacheparams", OpCurrentCacheParams, 0},
  {"setcacheparams", OpSetCacheParams, 1},
};

}  // namespace

extern const OpGroup kFontOps = Group(kFont);

}  // namespace vgx
