// Helpers of the Vyn tests: display connections and fonts that close
// themselves, patterns naming the Debian fonts, the debug flags and the
// library's output captured in this process, and the glyph images as
// FreeType renders them, placed on a canvas, to compare with what the
// library uploaded to the server or kept for core drawing.
#ifndef VYN_TESTS_VYN_TESTING_HH
#define VYN_TESTS_VYN_TESTING_HH

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.hh"
#include "xconnection.hh"
#include "vynint.hh"

#include <X11/Xatom.h>
#include FT_GLYPH_H  // FT_Matrix_Multiply

namespace vyn_test {

using namespace vyn;

using zx::test::Connection;

// Debug flags for the scope; the flags are otherwise fixed by the first
// read of VYN_DEBUG.
class DebugFlags {
 public:
  explicit DebugFlags(int flags) : saved_(globals.debug), saved_read_(globals.debug_read) {
    globals.debug = flags;
    globals.debug_read = true;
  }
  ~DebugFlags() {
    globals.debug = saved_;
    globals.debug_read = saved_read_;
  }

 private:
  int saved_;
  bool saved_read_;
};

// What fn printed on standard output (or standard error) of this process.
inline std::string Capture(const std::function<void()>& fn, int fd = 1) {
  std::fflush(nullptr);
  char path[] = "/tmp/vyn-capture-XXXXXX";
  const int tmp = mkstemp(path);
  if (tmp < 0) return "<capture failed>";
  unlink(path);
  const int saved = dup(fd);
  dup2(tmp, fd);
  fn();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::string out;
  char buf[4096];
  lseek(tmp, 0, SEEK_SET);
  for (ssize_t n; (n = read(tmp, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(tmp);
  return out;
}

// A matched-looking pattern for a font file: "file", "index" 0 and
// "pixelsize"; extra elements are added by the caller.
inline ZtPattern* FilePattern(const char* file, double pixelsize) {
  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddString(p, "file", file);
  ZtPatternAddInteger(p, "index", 0);
  ZtPatternAddDouble(p, "pixelsize", pixelsize);
  return p;
}

// A font that is closed at scope end.
class OpenFont {
 public:
  OpenFont(Display* dpy, ZtPattern* pattern) : dpy_(dpy), font_(VynFontOpenPattern(dpy, pattern)) {
    if (!font_) ZtPatternDestroy(pattern);
  }
  ~OpenFont() {
    if (font_) VynFontClose(dpy_, font_);
  }
  OpenFont(const OpenFont&) = delete;
  OpenFont& operator=(const OpenFont&) = delete;
  VynFont* get() const { return font_; }
  VynFontRec* rec() const { return Rec(font_); }
  operator VynFont*() const { return font_; }

 private:
  Display* dpy_;
  VynFont* font_;
};

// Loads the listed glyphs through the callers' protocol: check each, load
// the rest, then enforce the budgets.
inline void LoadGlyphs(Display* dpy, VynFont* font, const std::vector<unsigned>& glyphs, bool bitmaps = true) {
  unsigned missing[kMaxMissing];
  int n = 0;
  bool loaded = false;
  for (unsigned g : glyphs) loaded |= VynFontCheckGlyph(dpy, font, bitmaps, g, missing, &n) != False;
  if (n) VynFontLoadGlyphs(dpy, font, bitmaps, missing, n);
  if (loaded) _VynFontManageMemory(dpy, font);
}

inline VynDisplayInfo* DisplayRecord(Display* dpy) {
  for (VynDisplayInfo* i = globals.displays; i; i = i->next)
    if (i->display == dpy) return i;
  return nullptr;
}

// ---- Glyph images as FreeType renders them ----------------------------------

enum class Kind { kMono, kGrey, kRgb, kBgr, kVrgb };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::kMono: return "mono";
    case Kind::kGrey: return "grey";
    case Kind::kRgb: return "rgb";
    case Kind::kBgr: return "bgr";
    case Kind::kVrgb: return "vrgb";
  }
  return "?";
}

inline int KindRgba(Kind k) {
  switch (k) {
    case Kind::kRgb: return 1;
    case Kind::kBgr: return 2;
    case Kind::kVrgb: return 3;
    default: return 0;
  }
}

// A canvas of pixel values: coverage bytes (0 or 255 for mono) or the
// 32-bit sub-pixel words, zero where nothing is drawn.
struct Canvas {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
  uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  uint32_t get(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// A FreeType face of the test's own, independent of the library's.
class TestFace {
 public:
  explicit TestFace(const char* file) {
    FT_Init_FreeType(&lib_);
    if (FT_New_Face(lib_, file, 0, &face_) != 0) face_ = nullptr;
  }
  ~TestFace() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  TestFace(const TestFace&) = delete;
  TestFace& operator=(const TestFace&) = delete;
  FT_Face get() const { return face_; }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// The glyph as FreeType renders it with the matrix given (16.16; identity
// when null), placed with its origin at (ox, oy) on a w x h canvas.
// Sub-pixel kinds render the outline three times wider (or taller) and fold
// each pixel's three samples with the library's filter.
inline Canvas ExpectedGlyph(FT_Face face, int pixelsize, const FT_Matrix* matrix, Kind kind, unsigned gid, int w,
                            int h, int ox, int oy) {
  Canvas c(w, h);
  const int hmul = (kind == Kind::kRgb || kind == Kind::kBgr) ? 3 : 1;
  const int vmul = kind == Kind::kVrgb ? 3 : 1;
  FT_Matrix m = matrix ? *matrix : FT_Matrix{0x10000, 0, 0, 0x10000};
  FT_Set_Transform(face, nullptr, nullptr);
  const FT_Matrix stretch{hmul * 0x10000, 0, 0, vmul * 0x10000};
  FT_Matrix_Multiply(&stretch, &m);  // m = stretch * m: the font's matrix first
  FT_Set_Char_Size(face, pixelsize * 64, pixelsize * 64, 0, 0);
  FT_Set_Transform(face, &m, nullptr);
  const bool mono = kind == Kind::kMono;
  const FT_Int32 flags = mono && !matrix ? FT_LOAD_DEFAULT : FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, gid, flags) != 0) return c;
  FT_Bitmap bm{};
  int bl, bt;
  std::vector<unsigned char> mono_bits;
  if (mono) {
    // FT_Render_Glyph rounds a mono glyph's box where grey boxes are
    // floored and ceiled, and the mono rasteriser puts the pixels that keep
    // thin features alive inside whatever box it is given: the box is the
    // outline's own, floored and ceiled, here.
    FT_Outline* outline = &face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    box.xMin &= ~63;
    box.yMin &= ~63;
    box.xMax = (box.xMax + 63) & ~63;
    box.yMax = (box.yMax + 63) & ~63;
    bm.width = static_cast<unsigned>((box.xMax - box.xMin) >> 6);
    bm.rows = static_cast<unsigned>((box.yMax - box.yMin) >> 6);
    bm.pitch = static_cast<int>((bm.width + 7) / 8);
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    bm.num_grays = 2;
    mono_bits.assign(static_cast<std::size_t>(bm.pitch) * bm.rows + 1, 0);
    bm.buffer = mono_bits.data();
    FT_Outline_Translate(outline, -box.xMin, -box.yMin);
    if (FT_Outline_Get_Bitmap(face->glyph->library, outline, &bm) != 0) return c;
    bl = static_cast<int>(box.xMin >> 6);
    bt = static_cast<int>(box.yMax >> 6);
  } else {
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return c;
    bm = face->glyph->bitmap;
    bl = face->glyph->bitmap_left;
    bt = face->glyph->bitmap_top;
  }
  // Coverage at column cx, row cy of the stretched raster (x to the right
  // of the origin, y downward from the top of the canvas row 0).
  auto sample = [&](int cx, int cy) -> unsigned {
    const int col = cx - bl, row = cy;
    if (col < 0 || row < 0 || col >= static_cast<int>(bm.width) || row >= static_cast<int>(bm.rows)) return 0;
    const unsigned char* r = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
    if (mono) return (r[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    return r[col];
  };
  // The filter's 16.16 weights, one row per channel.
  static constexpr unsigned kWeights[3][3] = {{45372, 15124, 5041}, {10923, 43692, 10923}, {5041, 15124, 45372}};
  const unsigned* rows[3] = {kWeights[0], kWeights[1], kWeights[2]};
  if (kind == Kind::kBgr) std::swap(rows[0], rows[2]);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // Canvas pixel (x, y) covers [x - ox, x - ox + 1) across and
      // [oy - y - 1, oy - y) upward; its first sample row counts down from
      // the raster's top row bt.
      const int cx = (x - ox) * hmul;
      const int cy = bt - (oy - y) * vmul;
      if (hmul == 1 && vmul == 1) {
        c.at(x, y) = sample(cx, cy);
        continue;
      }
      unsigned s[3];
      for (int k = 0; k < 3; k++) s[k] = hmul > 1 ? sample(cx + k, cy) : sample(cx, cy + k);
      auto channel = [&](const unsigned* wt) { return (wt[0] * s[0] + wt[1] * s[1] + wt[2] * s[2]) >> 16; };
      const uint32_t r = channel(rows[0]), g = channel(rows[1]), b = channel(rows[2]);
      c.at(x, y) = g << 24 | r << 16 | g << 8 | b;
    }
  }
  FT_Set_Transform(face, nullptr, nullptr);
  return c;
}

// The pattern of DejaVu Sans at a pixel size rendered as kind, slanted
// (x += 0.25 y) when asked.
inline ZtPattern* GlyphPattern(Kind kind, int pixelsize, bool slanted) {
  ZtPattern* p = FilePattern(zx::test::kDejaVuSans, pixelsize);
  if (kind == Kind::kMono) ZtPatternAddBool(p, "antialias", ZtFalse);
  if (KindRgba(kind)) ZtPatternAddInteger(p, "rgba", KindRgba(kind));
  if (slanted) {
    const ZtMatrix slant{1, 0.25, 0, 1};
    ZtPatternAddMatrix(p, "matrix", &slant);
  }
  return p;
}
inline constexpr FT_Matrix kSlant{0x10000, 0x4000, 0, 0x10000};

// The cases of the pixel comparisons: every kind at several sizes, and the
// slanted font.
struct PixelCase {
  Kind kind;
  int size;
  bool slanted;
};
inline constexpr PixelCase kPixelCases[] = {
    {Kind::kMono, 9, false},  {Kind::kMono, 13, false}, {Kind::kMono, 24, false}, {Kind::kGrey, 9, false},
    {Kind::kGrey, 13, false}, {Kind::kGrey, 24, false}, {Kind::kRgb, 13, false},  {Kind::kRgb, 24, false},
    {Kind::kBgr, 13, false},  {Kind::kVrgb, 13, false}, {Kind::kVrgb, 20, false}, {Kind::kGrey, 13, true},
    {Kind::kGrey, 24, true},  {Kind::kMono, 24, true},
};
// The characters compared: round, tall, descending, dotted and wide ones.
inline constexpr char kPixelChars[] = "Ag@ij%W&l.";

// The bytes charged for a glyph of the kind with these metrics.
inline unsigned long ChargedBytes(Kind kind, const XGlyphInfo& m) {
  const unsigned long w = m.width, h = m.height;
  switch (kind) {
    case Kind::kMono: return ((w + 31) & ~31ul) / 8 * h + 20;
    case Kind::kGrey: return ((w + 3) & ~3ul) * h + 20;
    default: return 4 * w * h + 20;
  }
}

// Places a glyph image the library keeps for core drawing on a canvas, by
// its metrics.
inline Canvas PlacedBitmap(const VynFontRec* rec, unsigned gid, int w, int h, int ox, int oy) {
  Canvas c(w, h);
  const VynGlyph* g = rec->glyphs[gid];
  if (!g || !g->bitmap) return c;
  const XGlyphInfo& m = g->metrics;
  const auto* bytes = static_cast<const unsigned char*>(g->bitmap);
  const bool aa = rec->info.antialias;
  const bool sub = aa && rec->info.rgba >= 1 && rec->info.rgba <= 4;
  const int stride = sub ? m.width * 4 : aa ? (m.width + 3) & ~3 : ((m.width + 31) & ~31) / 8;
  for (int v = 0; v < m.height; v++) {
    for (int u = 0; u < m.width; u++) {
      const int x = ox - m.x + u, y = oy - m.y + v;
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      const unsigned char* row = bytes + static_cast<std::ptrdiff_t>(v) * stride;
      uint32_t value;
      if (sub)
        std::memcpy(&value, row + u * 4, 4);
      else if (aa)
        value = row[u];
      else
        value = (row[u >> 3] & (0x80 >> (u & 7))) ? 255 : 0;
      c.at(x, y) = value;
    }
  }
  return c;
}

// The number of pixels where the canvases differ, with the first few
// reported.
inline int CountDifferences(const Canvas& got, const Canvas& want, std::string* report) {
  int bad = 0;
  for (int y = 0; y < want.h; y++) {
    for (int x = 0; x < want.w; x++) {
      if (got.get(x, y) == want.get(x, y)) continue;
      if (++bad <= 5 && report) {
        char line[96];
        std::snprintf(line, sizeof line, " (%d,%d) got 0x%x want 0x%x", x, y, got.get(x, y), want.get(x, y));
        *report += line;
      }
    }
  }
  return bad;
}

// ---- Text composed as the test expects it ---------------------------------------

// The advance FreeType gives a glyph loaded as the kind loads it.
inline int Advance(FT_Face face, int pixelsize, unsigned gid, Kind kind) {
  FT_Set_Transform(face, nullptr, nullptr);
  FT_Set_Char_Size(face, pixelsize * 64, pixelsize * 64, 0, 0);
  if (FT_Load_Glyph(face, gid, kind == Kind::kMono ? FT_LOAD_DEFAULT : FT_LOAD_NO_BITMAP) != 0) return 0;
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

// Each glyph of text, rendered by FreeType and placed at its pen position
// from (x, y).
inline std::vector<Canvas> TextCoverage(FT_Face face, Kind kind, int pixelsize, const char* text, int w, int h, int x,
                                        int y) {
  std::vector<Canvas> out;
  for (const char* p = text; *p; p++) {
    const unsigned gid = FT_Get_Char_Index(face, static_cast<unsigned char>(*p));
    out.push_back(ExpectedGlyph(face, pixelsize, nullptr, kind, gid, w, h, x, y));
    x += Advance(face, pixelsize, gid, kind);
  }
  return out;
}

// 8-bit arithmetic of the blends: a × b / 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 0x80;
  return ((t >> 8) + t) >> 8;
}

// A colour in 8-bit channels, alpha-premultiplied as Render takes it.
struct Rgb8 {
  uint32_t r, g, b;
  bool operator==(const Rgb8& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Source s of alpha sa through coverage m (per channel) over d.
inline uint32_t OverChannel(uint32_t s, uint32_t sa, uint32_t m, uint32_t d) {
  const uint32_t v = Mul255(s, m) + Mul255(d, 255 - Mul255(sa, m));
  return v > 255 ? 255 : v;
}

// Coverage value (a byte, or a sub-pixel word) per channel: red, green,
// blue.
inline void ChannelCoverage(uint32_t v, bool subpixel, uint32_t* mr, uint32_t* mg, uint32_t* mb) {
  if (subpixel) {
    *mr = (v >> 16) & 0xff;
    *mg = (v >> 8) & 0xff;
    *mb = v & 0xff;
  } else {
    *mr = *mg = *mb = v;
  }
}

inline Rgb8 Over(const XRenderColor& c, uint32_t coverage, bool subpixel, Rgb8 d) {
  uint32_t mr, mg, mb;
  ChannelCoverage(coverage, subpixel, &mr, &mg, &mb);
  const uint32_t a = c.alpha >> 8;
  return {OverChannel(c.red >> 8, a, mr, d.r), OverChannel(c.green >> 8, a, mg, d.g), OverChannel(c.blue >> 8, a, mb, d.b)};
}

// A channel of bits bits widened to 8 by repeating its bits, and back.
inline uint32_t Widen(uint32_t v, int bits) {
  uint32_t out = v << (8 - bits);
  for (int have = bits; have < 8; have *= 2) out |= out >> have;
  return out & 0xff;
}

// A TrueColor pixel layout.
struct Layout {
  unsigned long red_mask, green_mask, blue_mask;
  static int Shift(unsigned long m) {
    int s = 0;
    while (m && !(m & 1)) m >>= 1, s++;
    return s;
  }
  static int Bits(unsigned long m) {
    int b = 0;
    for (m >>= Shift(m); m & 1; m >>= 1) b++;
    return b;
  }
  Rgb8 split(unsigned long p) const {
    auto f = [&](unsigned long m) { return Widen(static_cast<uint32_t>((p & m) >> Shift(m)), Bits(m)); };
    return {f(red_mask), f(green_mask), f(blue_mask)};
  }
  unsigned long pack(Rgb8 c) const {
    auto f = [&](uint32_t v, unsigned long m) { return static_cast<unsigned long>(v >> (8 - Bits(m))) << Shift(m); };
    return f(c.r, red_mask) | f(c.g, green_mask) | f(c.b, blue_mask);
  }
};

// Reads a drawable's pixels.
inline std::vector<unsigned long> ReadPixels(Display* dpy, Drawable d, int w, int h) {
  std::vector<unsigned long> out(static_cast<std::size_t>(w) * h, 0);
  XImage* im = XGetImage(dpy, d, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!im) return out;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) out[static_cast<std::size_t>(y) * w + x] = XGetPixel(im, x, y);
  XDestroyImage(im);
  return out;
}

// The number of pixels that differ, with the first few reported.
inline int CountPixelDifferences(const std::vector<unsigned long>& got, const std::vector<unsigned long>& want, int w,
                                 std::string* report) {
  int bad = 0;
  for (std::size_t i = 0; i < want.size(); i++) {
    if (got[i] == want[i]) continue;
    if (++bad <= 5 && report) {
      char line[96];
      std::snprintf(line, sizeof line, " (%d,%d) got 0x%lx want 0x%lx", static_cast<int>(i % w),
                    static_cast<int>(i / w), got[i], want[i]);
      *report += line;
    }
  }
  return bad;
}

}  // namespace vyn_test

#endif  // VYN_TESTS_VYN_TESTING_HH
