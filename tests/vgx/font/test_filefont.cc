// Fonts opened by name: encodings as a font dictionary needs them, the
// widths of the designs they stand in for, and glyphs through the cache.
#include <gtest/gtest.h>

#include <string>

#include "font/filefont.hh"
#include "font_test.hh"
#include "harness.hh"

using namespace vgx::font;

namespace {

class FileFontTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFontWarningHandler([](const char*) {}); }
  void TearDown() override { SetFontWarningHandler(nullptr); }
};

double StringWidth(const FileFont& f, const char* s, double size) {
  double w = 0;
  for (const char* p = s; *p; p++) {
    unsigned gid;
    Point adv;
    if (!f.GlyphForCode(static_cast<unsigned char>(*p), &gid) || !f.Advance(gid, &adv)) return -1;
    w += adv.x * size;
  }
  return w;
}

}  // namespace

// The stand-ins are metric-compatible: string widths come out as with the
// widths of the original designs' metrics.
TEST_F(FileFontTest, StandInsHaveTheWidthsOfTheOriginalDesigns) {
  struct Case {
    const char* font;
    const char* text;
    double width;  // in 1/1000 em, from the original fonts' metrics
  };
  const Case cases[] = {
      {"Helvetica", "Hello", 722 + 556 + 222 + 222 + 556},
      {"Times-Roman", "Hello", 722 + 444 + 278 + 278 + 500},
      {"Courier", "Hello, world", 12 * 600},
      {"Helvetica-Bold", "Hello", 722 + 556 + 278 + 278 + 611},
  };
  for (const Case& c : cases) {
    FileFont* f = FileFont::Open(c.font);
    ASSERT_NE(f, nullptr) << c.font;
    EXPECT_NEAR(StringWidth(*f, c.text, 12), c.width * 0.012, 0.013) << c.font;
    Delete(f);
  }
}

TEST_F(FileFontTest, EncodingFollowsTheNameAskedFor) {
  FileFont* times = FileFont::Open("Times-Roman");
  FileFont* own = FileFont::Open("TeXGyreTermes-Regular");
  FileFont* symbol = FileFont::Open("Symbol");
  FileFont* dingbats = FileFont::Open("ZapfDingbats");
  ASSERT_TRUE(times && own && symbol && dingbats);

  // The standard name has StandardEncoding; the file under its own name
  // keeps the encoding it carries.
  EXPECT_STREQ(times->encoding()[0x27], "quoteright");
  EXPECT_STREQ(times->encoding()[0xA4], "fraction");
  EXPECT_STREQ(own->encoding()[0x27], "quotesingle");
  EXPECT_STREQ(own->encoding()[0xA4], "currency");
  unsigned a, b;
  ASSERT_TRUE(times->GlyphForCode(0x27, &a));
  ASSERT_TRUE(times->GlyphByName("quoteright", &b));
  EXPECT_EQ(a, b);

  EXPECT_STREQ(symbol->encoding()[0x44], "Delta");
  EXPECT_STREQ(dingbats->encoding()[0x21], "a1");
  EXPECT_STREQ(dingbats->encoding()[0x20], "space");
  EXPECT_STREQ(dingbats->encoding()[0xF0], ".notdef");
  struct Mapped {
    FileFont* font;
    int code;
    char32_t unicode;
  };
  for (Mapped m : {Mapped{symbol, 0x44, 0x394}, {symbol, 0x70, 0x3C0}, {dingbats, 0x21, 0x2701},
                   {dingbats, 0xAC, 0x2460}}) {
    unsigned by_code, by_unicode;
    ASSERT_TRUE(m.font->GlyphForCode(m.code, &by_code)) << m.code;
    ASSERT_TRUE(m.font->face().GlyphByUnicode(m.unicode, &by_unicode)) << m.code;
    EXPECT_EQ(by_code, by_unicode) << m.code;
  }
  // By name on a stand-in: the name's character, not the face's glyph of
  // that name.
  ASSERT_TRUE(symbol->GlyphByName("Delta", &a));
  ASSERT_TRUE(symbol->face().GlyphByUnicode(0x394, &b));
  EXPECT_EQ(a, b);

  EXPECT_NE(times->id(), own->id());
  EXPECT_DOUBLE_EQ(times->font_matrix().a, 0.001);
  double bbox[4];
  times->font_bbox(bbox);
  EXPECT_LT(bbox[0], 0);
  EXPECT_GT(bbox[3], 800);
  for (FileFont* f : {times, own, symbol, dingbats}) Delete(f);
}

TEST_F(FileFontTest, GlyphsComeOnceIntoTheCacheInDeviceSpace) {
  FileFont* f = FileFont::Open("Helvetica");
  ASSERT_NE(f, nullptr);
  GlyphCache cache(1 << 20);
  unsigned h;
  ASSERT_TRUE(f->GlyphForCode('H', &h));
  // 12 point text on a device whose y runs down.
  Matrix m = Matrix::Scale(12, -12);
  const CachedGlyph* g = f->Glyph(h, m, cache);
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g->advance.x, 722 * 0.012, 0.013);
  EXPECT_EQ(g->advance.y, 0);
  BBoxSink device, units;
  g->path.Replay(device);
  ASSERT_TRUE(f->face().Outline(h, {}, units));
  EXPECT_DOUBLE_EQ(device.x_min, units.x_min * 0.012);
  EXPECT_DOUBLE_EQ(device.y_min, -units.y_max * 0.012);

  // The translation of the matrix does not matter: the same entry serves.
  Matrix moved = m;
  moved.tx = 300;
  EXPECT_EQ(f->Glyph(h, moved, cache), g);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_NE(f->Glyph(h, Matrix::Scale(24, -24), cache), nullptr);
  EXPECT_EQ(cache.count(), 2u);
  cache.DropFont(f->id());
  EXPECT_EQ(cache.count(), 0u);
  Delete(f);
}

TEST_F(FileFontTest, UnknownNamesOpenTheFallbackAndNothingOpensWithoutFonts) {
  FileFont* f = FileFont::Open("NoSuchFont");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->location().fallback);
  EXPECT_STREQ(f->encoding()[0x60], "quoteleft");
  Delete(f);
  zx::test::TempDir empty;
  EXPECT_EQ(FileFont::Open("Courier", empty.path().c_str()), nullptr);
}

TEST_F(FileFontTest, ExhaustedMemoryOpensNothing) {
  int failures = 0;
  for (long n = 1;; n++) {
    TestFailAllocation(n);
    FileFont* f = FileFont::Open("ZapfDingbats");
    bool fired = !TestFailurePending();
    TestFailAllocation(0);
    if (!fired) {
      ASSERT_NE(f, nullptr);
      EXPECT_STREQ(f->encoding()[0x22], "a2");
      Delete(f);
      break;
    }
    if (f) {
      EXPECT_STREQ(f->encoding()[0x22], "a2");  // a font that opened is whole
    } else {
      failures++;
    }
    Delete(f);
    ASSERT_LT(n, 100000);
  }
  EXPECT_GT(failures, 10);
}
