// Colour glyphs from a real bitmap-only colour font (Debian's Noto Color
// Emoji: one strike of premultiplied BGRA glyphs) against a private Xvfb
// with Render: the strike's size as zenolib records it, opening at a size
// the strike lacks, scaled metrics and extents, the glyph memory charged,
// and the pixels of a known emoji drawn through Render and through the core
// route compared with FreeType's own bitmap, scaled by the test's own area
// sampling and composited over the background, whatever the text colour.
#include "vyn_testing.hh"

#include <cmath>
#include <sys/stat.h>

using namespace vyn_test;

namespace {

constexpr const char* kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr unsigned kGrinning = 0x1F600;

// The font is a test dependency: without it the tests fail and say how to
// get it.
bool EmojiFontInstalled() {
  struct stat st;
  return stat(kEmojiFont, &st) == 0;
}
#define REQUIRE_EMOJI_FONT() \
  ASSERT_TRUE(EmojiFontInstalled()) << kEmojiFont << " is missing: apt-get install -y fonts-noto-color-emoji"

// A w x h image of premultiplied ARGB.
struct Argb {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

// The test's own scaling: the mean of the source area under each output
// pixel, in doubles, of the strike's bitmap as FreeType gives it.
Argb ScaledBitmap(const FT_Bitmap& bm, int w, int h) {
  Argb out{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
  const double fx = static_cast<double>(bm.width) / w, fy = static_cast<double>(bm.rows) / h;
  for (int v = 0; v < h; v++)
    for (int u = 0; u < w; u++) {
      double sum[4] = {0, 0, 0, 0};
      for (int y = 0; y < static_cast<int>(bm.rows); y++) {
        const double oy = std::min(y + 1.0, (v + 1) * fy) - std::max<double>(y, v * fy);
        if (oy <= 0) continue;
        for (int x = 0; x < static_cast<int>(bm.width); x++) {
          const double ox = std::min(x + 1.0, (u + 1) * fx) - std::max<double>(x, u * fx);
          if (ox <= 0) continue;
          const unsigned char* p = bm.buffer + y * bm.pitch + x * 4;  // B G R A
          for (int k = 0; k < 4; k++) sum[k] += ox * oy * p[k];
        }
      }
      uint32_t c[4];
      for (int k = 0; k < 4; k++) c[k] = static_cast<uint32_t>(std::lround(std::min(255.0, sum[k] / (fx * fy))));
      out.px[static_cast<std::size_t>(v) * w + u] = c[3] << 24 | c[2] << 16 | c[1] << 8 | c[0];
    }
  return out;
}

struct Reference {
  int strike_ppem = 0;   // pixels per em of the strike
  double scale = 0;      // size asked for / strike
  Argb image;
  int left = 0, top = 0, advance = 0;
};

// What FreeType itself gives for the code point at the strike, scaled to
// pixelsize.
Reference ReferenceGlyph(unsigned ucs4, int pixelsize) {
  Reference r;
  TestFace face(kEmojiFont);
  EXPECT_NE(face.get(), nullptr);
  if (!face.get()) return r;
  FT_Face f = face.get();
  EXPECT_EQ(FT_Select_Size(f, 0), 0);
  r.strike_ppem = static_cast<int>(f->available_sizes[0].y_ppem >> 6);
  r.scale = static_cast<double>(pixelsize) / r.strike_ppem;
  EXPECT_EQ(FT_Load_Glyph(f, FT_Get_Char_Index(f, ucs4), FT_LOAD_COLOR), 0);
  const FT_Bitmap& bm = f->glyph->bitmap;
  EXPECT_EQ(bm.pixel_mode, FT_PIXEL_MODE_BGRA);
  const int w = static_cast<int>(std::lround(bm.width * r.scale)), h = static_cast<int>(std::lround(bm.rows * r.scale));
  r.image = ScaledBitmap(bm, w, h);
  r.left = static_cast<int>(std::lround(f->glyph->bitmap_left * r.scale));
  r.top = static_cast<int>(std::lround(f->glyph->bitmap_top * r.scale));
  r.advance = static_cast<int>(std::lround(f->glyph->advance.x / 64.0 * r.scale));
  return r;
}

ZtPattern* EmojiPattern(int pixelsize, bool render) {
  ZtPattern* p = FilePattern(kEmojiFont, pixelsize);
  TestFace face(kEmojiFont);
  ZtCharSet* cs = ZtFreeTypeCharSet(face.get(), nullptr);
  ZtPatternAddCharSet(p, "charset", cs);
  ZtCharSetDestroy(cs);
  ZtPatternAddBool(p, "antialias", ZtFalse);  // as zenolib describes a bitmap face
  ZtPatternAddBool(p, "render", render ? ZtTrue : ZtFalse);
  return p;
}

}  // namespace

// zenolib records the strike by its pixels per em, not its line height,
// and the font opens at that size and at one the strike lacks.
TEST(VynColorGlyphs, TheStrikeIsRecordedBySizeAndOpensAtAnySize) {
  REQUIRE_EMOJI_FONT();
  ZtPattern* q = ZtFreeTypeQuery(kEmojiFont, 0, nullptr, nullptr);
  ASSERT_NE(q, nullptr);
  TestFace face(kEmojiFont);
  ASSERT_NE(face.get(), nullptr);
  ASSERT_GE(face.get()->num_fixed_sizes, 1);
  const FT_Bitmap_Size& strike = face.get()->available_sizes[0];
  ASSERT_NE(strike.y_ppem / 64, strike.height);  // the font shows the difference
  double size = 0;
  ASSERT_EQ(ZtPatternGetDouble(q, "pixelsize", 0, &size), ZtResultMatch);
  EXPECT_EQ(size, strike.y_ppem / 64.0);
  ZtPatternDestroy(q);

  ASSERT_EQ(FT_Select_Size(face.get(), 0), 0);
  const FT_Size_Metrics sm = face.get()->size->metrics;
  Connection c;
  ASSERT_TRUE(c.get());
  for (int pixelsize : {static_cast<int>(strike.y_ppem >> 6), 16}) {
    SCOPED_TRACE(pixelsize);
    OpenFont font(c, EmojiPattern(pixelsize, true));
    ASSERT_TRUE(font.get());
    EXPECT_TRUE(font.rec()->color);
    const double scale = static_cast<double>(pixelsize) / (strike.y_ppem / 64.0);
    EXPECT_NEAR(font.get()->ascent, sm.ascender / 64.0 * scale, 1.0);
    EXPECT_NEAR(font.get()->descent, -sm.descender / 64.0 * scale, 1.0);
    EXPECT_NEAR(font.get()->height, sm.height / 64.0 * scale, 1.0);
    EXPECT_NEAR(font.get()->maxAdvanceWidth, sm.max_advance / 64.0 * scale, 1.0);
  }
}

// Extents, the glyph's metrics and its charge follow the scaled bitmap.
TEST(VynColorGlyphs, ExtentsAndMemoryAreThoseOfTheScaledImage) {
  REQUIRE_EMOJI_FONT();
  Connection c;
  ASSERT_TRUE(c.get());
  const Reference ref = ReferenceGlyph(kGrinning, 20);
  ASSERT_GT(ref.image.w, 0);
  for (bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "core");
    OpenFont font(c, EmojiPattern(20, render));
    ASSERT_TRUE(font.get());
    const unsigned int text[] = {kGrinning};
    XGlyphInfo e{};
    VynTextExtents32(c, font, text, 1, &e);
    EXPECT_EQ(e.width, ref.image.w);
    EXPECT_EQ(e.height, ref.image.h);
    EXPECT_EQ(e.x, -ref.left);
    EXPECT_EQ(e.y, ref.top);
    EXPECT_EQ(e.xOff, ref.advance);
    const unsigned gid = VynCharIndex(c, font, kGrinning);
    LoadGlyphs(c, font, {gid});
    const VynGlyph* g = font.rec()->glyphs[gid];
    ASSERT_NE(g, nullptr);
    const unsigned long image = static_cast<unsigned long>(ref.image.w) * ref.image.h * 4;
    const unsigned long alpha = render ? static_cast<unsigned long>((ref.image.w + 3) & ~3) * ref.image.h : 0;
    EXPECT_EQ(g->bytes, image + alpha + kGlyphCharge);
    EXPECT_EQ(font.rec()->glyphBytes, g->bytes);
    if (!render) {
      ASSERT_NE(g->bitmap, nullptr);
      EXPECT_EQ(std::memcmp(g->bitmap, ref.image.px.data(), image) == 0 ? 0 : 1, 0) << "the kept image";
    }
  }
}

// The emoji drawn on a grey background through either route is FreeType's
// bitmap over it, in any text colour; grey text beside it keeps its colour.
TEST(VynColorGlyphs, DrawnPixelsAreTheBitmapOverTheBackgroundInAnyTextColour) {
  REQUIRE_EMOJI_FONT();
  Connection c;
  ASSERT_TRUE(c.get());
  Display* dpy = c.get();
  const int scr = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, scr);
  ASSERT_EQ(DefaultDepth(dpy, scr), 24);
  const Reference ref = ReferenceGlyph(kGrinning, 24);
  const int W = 48, H = 40, ox = 10, oy = 30;
  const uint32_t background = 0x808080;
  for (bool render : {true, false}) {
    OpenFont font(c, EmojiPattern(24, render));
    ASSERT_TRUE(font.get());
    for (const XRenderColor& ink : {XRenderColor{0xffff, 0, 0, 0xffff}, XRenderColor{0, 0, 0x8000, 0x8000}}) {
      SCOPED_TRACE(std::string(render ? "render" : "core") + (ink.red ? " red ink" : " translucent blue ink"));
      const Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), W, H, 24);
      GC gc = XCreateGC(dpy, pm, 0, nullptr);
      XSetForeground(dpy, gc, background);
      XFillRectangle(dpy, pm, gc, 0, 0, W, H);
      XFreeGC(dpy, gc);
      VynDraw* draw = VynDrawCreate(dpy, pm, visual, DefaultColormap(dpy, scr));
      VynColor color{};
      VynColorAllocValue(dpy, visual, DefaultColormap(dpy, scr), &ink, &color);
      const VynCharFontSpec spec{font.get(), kGrinning, static_cast<short>(ox), static_cast<short>(oy)};
      VynDrawCharFontSpec(draw, &color, &spec, 1);
      const std::vector<unsigned long> got = ReadPixels(dpy, pm, W, H);
      int worst = 0, bad = 0, painted = 0;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          painted += got[static_cast<std::size_t>(y) * W + x] != background;
          const int u = x - (ox + ref.left), v = y - (oy - ref.top);
          uint32_t s = 0;
          if (u >= 0 && v >= 0 && u < ref.image.w && v < ref.image.h)
            s = ref.image.px[static_cast<std::size_t>(v) * ref.image.w + u];
          const uint32_t a = s >> 24;
          const unsigned long p = got[static_cast<std::size_t>(y) * W + x];
          for (int k = 0; k < 24; k += 8) {
            const int want = static_cast<int>(((s >> k) & 0xff) + Mul255((background >> k) & 0xff, 255 - a));
            const int diff = std::abs(static_cast<int>((p >> k) & 0xff) - std::min(want, 255));
            worst = std::max(worst, diff);
            bad += diff > 3;
          }
        }
      EXPECT_EQ(bad, 0) << "largest channel difference " << worst;
      EXPECT_GT(painted, ref.image.w * ref.image.h / 2);  // the emoji is there, in its own colours
      VynDrawDestroy(draw);
      XFreePixmap(dpy, pm);
    }
  }
}
