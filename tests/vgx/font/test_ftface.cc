// Faces read with FreeType: outlines against FreeType's own view of the
// glyph, lookups by name, character code and Unicode, and advance widths
// against the fonts' metric files.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "font_test.hh"
#include "font/ftface.hh"
#include "harness.hh"

using namespace vgx::font;
using vgx_font_test::CountSink;

namespace {

std::string TexGyre(const char* file) { return std::string(zx::test::kTexGyreType1Dir) + "/" + file; }

// The OpenType (CFF) edition of the same fonts, from fonts-texgyre.
const std::string kTexGyreOtfDir = "/usr/share/texmf/fonts/opentype/public/tex-gyre";

// Widths by glyph name from an AFM file ("C code ; WX width ; N name ;").
std::map<std::string, int> AfmWidths(const std::string& path) {
  std::map<std::string, int> widths;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 2, "C ") != 0) continue;
    std::size_t wx = line.find("WX "), n = line.find("N ");
    if (wx == std::string::npos || n == std::string::npos) continue;
    std::istringstream name(line.substr(n + 2));
    std::string glyph;
    name >> glyph;
    widths[glyph] = std::stoi(line.substr(wx + 3));
  }
  return widths;
}

}  // namespace

// Our outline lies between FreeType's exact bounding box and its control
// box, and has one subpath per contour, for Type 1 (cubic) and TrueType
// (quadratic, turned cubic) glyphs.
TEST(FtFace, OutlinesAgreeWithFreeType) {
  const std::string files[] = {TexGyre("qtmr.pfb"), TexGyre("qplbi.pfb"), zx::test::kDejaVuSans,
                               zx::test::kDejaVuSerif, kTexGyreOtfDir + "/texgyreheros-bold.otf"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Face* face = Face::OpenFile(file.c_str());
    ASSERT_NE(face, nullptr);
    int checked = 0;
    for (char32_t c : U"AaQgx&@8%\u00e9\u00df") {
      unsigned gid;
      if (!c || !face->GlyphByUnicode(c, &gid)) continue;
      CountSink counts;
      BBoxSink box;
      ASSERT_TRUE(face->Outline(gid, {}, counts));
      ASSERT_TRUE(face->Outline(gid, {}, box));
      FT_Outline* o = &face->ft()->glyph->outline;
      FT_BBox exact, cbox;
      ASSERT_EQ(FT_Outline_Get_BBox(o, &exact), 0);
      FT_Outline_Get_CBox(o, &cbox);
      EXPECT_EQ(counts.moves, o->n_contours);
      EXPECT_EQ(counts.closes, o->n_contours);
      EXPECT_LE(box.x_min, exact.xMin);
      EXPECT_GE(box.x_min, cbox.xMin);
      EXPECT_GE(box.x_max, exact.xMax);
      EXPECT_LE(box.x_max, cbox.xMax);
      EXPECT_LE(box.y_min, exact.yMin);
      EXPECT_GE(box.y_min, cbox.yMin);
      EXPECT_GE(box.y_max, exact.yMax);
      EXPECT_LE(box.y_max, cbox.yMax);
      checked++;
    }
    EXPECT_GE(checked, 10);
    Delete(face);
  }
}

TEST(FtFace, MatrixMapsFontUnits) {
  Face* face = Face::OpenFile(TexGyre("qhvr.pfb").c_str());
  ASSERT_NE(face, nullptr);
  unsigned gid;
  ASSERT_TRUE(face->GlyphByName("H", &gid));
  BBoxSink units, scaled;
  ASSERT_TRUE(face->Outline(gid, {}, units));
  // 12 point text at 2x: the font matrix, then scale and an offset.
  Matrix m = face->font_matrix().Then(Matrix::Scale(24, 24)).Then({1, 0, 0, 1, 100, 50});
  ASSERT_TRUE(face->Outline(gid, m, scaled));
  EXPECT_DOUBLE_EQ(scaled.x_min, units.x_min * 0.024 + 100);
  EXPECT_DOUBLE_EQ(scaled.y_max, units.y_max * 0.024 + 50);
  EXPECT_EQ(face->units_per_em(), 1000);
  EXPECT_STREQ(face->postscript_name(), "TeXGyreHeros-Regular");
  Delete(face);
}

TEST(FtFace, GlyphsByNameCodeAndUnicodeAgree) {
  Face* t1 = Face::OpenFile(TexGyre("qtmr.pfb").c_str());
  Face* ttf = Face::OpenFile(zx::test::kDejaVuSans);
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(ttf, nullptr);
  struct Case {
    const char* name;
    int standard_code;  // -1: not in StandardEncoding
    char32_t unicode;
  };
  const Case cases[] = {
      {"A", 'A', 0x41}, {"quoteright", 0x27, 0x2019}, {"fi", 0xAE, 0xFB01},
      {"eacute", -1, 0xE9}, {"Lslash", 0xE8, 0x141},
  };
  for (Face* face : {t1, ttf}) {
    for (const Case& c : cases) {
      unsigned by_name = 0, by_code = 0, by_unicode = 0;
      ASSERT_TRUE(face->GlyphByName(c.name, &by_name)) << c.name;
      ASSERT_TRUE(face->GlyphByUnicode(c.unicode, &by_unicode)) << c.name;
      EXPECT_EQ(by_name, by_unicode) << c.name;
      if (c.standard_code >= 0) {
        ASSERT_TRUE(face->GlyphByCode(c.standard_code, StandardEncoding(), &by_code));
        EXPECT_EQ(by_code, by_name) << c.name;
      }
    }
  }
  unsigned gid;
  EXPECT_FALSE(t1->GlyphByName("nosuchglyph", &gid));
  unsigned notdef;
  ASSERT_TRUE(t1->GlyphByName(".notdef", &notdef));
  ASSERT_TRUE(t1->GlyphByCode(0x80, StandardEncoding(), &gid));  // an unused code shows .notdef
  EXPECT_EQ(gid, notdef);
  EXPECT_FALSE(t1->GlyphByCode(300, StandardEncoding(), &gid));

  // A Unicode face standing in for Symbol and ZapfDingbats: codes reach
  // the Greek letters (not the face's glyph called "Delta", the increment
  // sign), the ordinary characters for the private-use names, and the
  // dingbats.
  struct MappedCase {
    CharMapping mapping;
    int code;
    char32_t unicode;
  };
  constexpr CharMapping S = CharMapping::kSymbol, D = CharMapping::kDingbats;
  for (MappedCase c : {MappedCase{S, 0x44, 0x394}, {S, 0x61, 0x3B1}, {S, 0x22, 0x2200}, {S, 0x60, 0x203E},
                       {S, 0xE2, 0xAE}, {D, 0x21, 0x2701}, {D, 0x6C, 0x25CF}}) {
    unsigned by_code = 0, by_unicode = 0;
    ASSERT_TRUE(ttf->GlyphForCode(c.code, c.mapping, SymbolEncoding(), &by_code)) << c.code;
    ASSERT_TRUE(ttf->GlyphByUnicode(c.unicode, &by_unicode)) << c.code;
    EXPECT_EQ(by_code, by_unicode) << c.code;
  }
  ASSERT_TRUE(t1->GlyphForCode('A', CharMapping::kEncoding, StandardEncoding(), &gid));
  unsigned a;
  ASSERT_TRUE(t1->GlyphByName("A", &a));
  EXPECT_EQ(gid, a);
  EXPECT_FALSE(ttf->GlyphForCode(0xF0, D, StandardEncoding(), &gid));
  Delete(t1);
  Delete(ttf);
}

TEST(FtFace, AdvancesMatchTheMetricFiles) {
  for (const char* font : {"qtmr", "qhvb", "qcrr", "qzcmi"}) {
    SCOPED_TRACE(font);
    std::map<std::string, int> afm = AfmWidths(std::string(zx::test::kTexGyreAfmDir) + "/" + font + ".afm");
    ASSERT_GT(afm.size(), 200u);
    Face* face = Face::OpenFile(TexGyre((std::string(font) + ".pfb").c_str()).c_str());
    ASSERT_NE(face, nullptr);
    for (const auto& [name, width] : afm) {
      unsigned gid;
      Point advance;
      ASSERT_TRUE(face->GlyphByName(name.c_str(), &gid)) << name;
      ASSERT_TRUE(face->Advance(gid, &advance));
      // FreeType rounds a fractional width (hsbw after div) to the unit.
      EXPECT_NEAR(advance.x, width, 1) << name;
      EXPECT_EQ(advance.y, 0);
    }
    Delete(face);
  }
}

// The Type 1 and the OpenType CFF editions of a design give the same
// outlines and widths.
TEST(FtFace, Type1AndCffEditionsAgree) {
  Face* t1 = Face::OpenFile(TexGyre("qtmr.pfb").c_str());
  Face* cff = Face::OpenFile((kTexGyreOtfDir + "/texgyretermes-regular.otf").c_str());
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(cff, nullptr);
  EXPECT_STREQ(FT_Get_Font_Format(cff->ft()), "CFF");
  for (const char* name : {"A", "g", "ampersand", "Aacute", "fi", "five"}) {
    unsigned g1, g2;
    ASSERT_TRUE(t1->GlyphByName(name, &g1)) << name;
    ASSERT_TRUE(cff->GlyphByName(name, &g2)) << name;
    CountSink c1, c2;
    BBoxSink b1, b2;
    Point a1, a2;
    ASSERT_TRUE(t1->Outline(g1, {}, c1) && t1->Outline(g1, {}, b1) && t1->Advance(g1, &a1));
    ASSERT_TRUE(cff->Outline(g2, {}, c2) && cff->Outline(g2, {}, b2) && cff->Advance(g2, &a2));
    EXPECT_EQ(c1.moves, c2.moves) << name;
    EXPECT_NEAR(b1.x_min, b2.x_min, 2) << name;
    EXPECT_NEAR(b1.y_max, b2.y_max, 2) << name;
    EXPECT_NEAR(a1.x, a2.x, 1) << name;
  }
  Delete(t1);
  Delete(cff);
}

TEST(FtFace, UnreadableFilesGiveNoFace) {
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "junk.ttf", std::string(4096, 'x')));
  EXPECT_EQ(Face::OpenFile((dir / "missing.pfb").c_str()), nullptr);
  EXPECT_EQ(Face::OpenFile((dir / "junk.ttf").c_str()), nullptr);
  Bytes junk;
  junk.Resize(100);
  EXPECT_EQ(Face::OpenMemory(static_cast<Bytes&&>(junk)), nullptr);
}

// FreeType allocates through the font allocator, so its exhaustion is
// injected too: each failure point gives no face, never a crash.
TEST(FtFace, ExhaustedMemoryGivesNoFace) {
  int failures = 0;
  for (long n = 1;; n++) {
    TestFailAllocation(n);
    Face* face = Face::OpenFile(zx::test::kDejaVuSans);
    unsigned gid = 0;
    bool outlined = false;
    BBoxSink box;
    if (face && face->GlyphByUnicode('g', &gid)) outlined = face->Outline(gid, {}, box);
    bool fired = !TestFailurePending();
    TestFailAllocation(0);
    Delete(face);
    if (!fired) {
      EXPECT_TRUE(outlined);  // every allocation succeeded
      break;
    }
    failures += !outlined;
    if (outlined) {
      EXPECT_FALSE(box.empty);
    }
    ASSERT_LT(n, 100000);
  }
  EXPECT_GT(failures, 10);
}
