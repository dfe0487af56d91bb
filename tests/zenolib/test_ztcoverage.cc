// Font coverage and character index: the mapping tables, the fixture faces
// that each show one kind of character map or glyph, and real Debian fonts
// against an independent walk of the face with FreeType.
#include "harness.hh"
#include "zt_test_util.hh"
#include "ztfreetype.hh"

#include <gtest/gtest.h>

#include <ft2build.h>
#include <freetype/freetype.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using zt::test::CharSetPtr;
using zt::test::BlanksPtr;

namespace {

BlanksPtr BlanksOf(std::initializer_list<uint32_t> chars) {
  BlanksPtr b(ZtBlanksCreate());
  for (uint32_t c : chars) EXPECT_TRUE(ZtBlanksAdd(b.get(), c));
  return b;
}

std::set<uint32_t> Members(const ZtCharSet* cs) {
  std::set<uint32_t> out;
  for (int i = 0; i < cs->num; i++)
    for (uint32_t bit = 0; bit < 256; bit++)
      if (cs->leaves[i]->map[bit >> 5] & (1u << (bit & 31))) out.insert((uint32_t{cs->numbers[i]} << 8) | bit);
  return out;
}

std::string Hex(const std::set<uint32_t>& s) {
  std::string out;
  char buf[16];
  for (uint32_t c : s) {
    std::snprintf(buf, sizeof buf, " %X", c);
    out += buf;
  }
  return out;
}

// One FreeType library for the whole test program; faces are closed by
// their owners.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&l), 0);
    return l;
  }();
  return lib;
}

struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

FacePtr OpenFace(const std::string& path) {
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(Library(), path.c_str(), 0, &face), 0) << path;
  return FacePtr(face);
}

std::string Fixture(const char* name) { return zx::test::FixtureDir() + "/fonts/" + name; }

// The glyph that the face's map of one encoding gives a code, 0 when the
// face has no such map.
FT_UInt GlyphIn(FT_Face face, FT_Encoding encoding, FT_ULong code) {
  if (FT_Select_Charmap(face, encoding)) return 0;
  return FT_Get_Char_Index(face, code);
}

// ---- Mapping tables ----------------------------------------------------

TEST(ZtCoverage, MappingTables) {
  struct Table {
    const zt::CharMap* map;
    int entries, codes;
  } tables[] = {{&zt::kAppleRomanMap, 223, 223}, {&zt::kSymbolMap, 194, 189}};
  for (const Table& t : tables) {
    EXPECT_EQ(t.map->nent, t.entries);
    std::set<int> codes;
    for (int i = 0; i < t.map->nent; i++) {
      codes.insert(t.map->ents[i].code);
      if (i) {
        EXPECT_LT(t.map->ents[i - 1].ucs, t.map->ents[i].ucs) << i;
      }
      // Every entry is found by the bisection, the first and last included.
      EXPECT_EQ(ZtFreeTypeMapChar(t.map->ents[i].ucs, t.map), t.map->ents[i].code) << std::hex << t.map->ents[i].ucs;
    }
    EXPECT_EQ(static_cast<int>(codes.size()), t.codes);
  }
  int private_use = 0;
  for (const zt::CharMapEnt& e : zt::kSymbol) private_use += e.ucs >= 0xE000 && e.ucs <= 0xF8FF;
  EXPECT_EQ(private_use, 29);
  EXPECT_EQ(zt::kSymbol[zt::kSymbolMap.nent - 1].ucs, 0xF8FE);

  struct Case {
    const zt::CharMap* map;
    uint32_t ucs4;
    int code;
  } cases[] = {
      {&zt::kAppleRomanMap, 0x0020, 0x20}, {&zt::kAppleRomanMap, 0x007E, 0x7E}, {&zt::kAppleRomanMap, 0x00C4, 0x80},
      {&zt::kAppleRomanMap, 0x2022, 0xA5}, {&zt::kAppleRomanMap, 0x2206, 0xC6}, {&zt::kAppleRomanMap, 0x25CA, 0xD7},
      {&zt::kAppleRomanMap, 0x20AC, 0xDB}, {&zt::kAppleRomanMap, 0xF8FF, 0xF0}, {&zt::kAppleRomanMap, 0xFB01, 0xDE},
      {&zt::kAppleRomanMap, 0xFB02, 0xDF}, {&zt::kAppleRomanMap, 0x007F, -1},   {&zt::kAppleRomanMap, 0x001F, -1},
      {&zt::kAppleRomanMap, 0x0100, -1},   {&zt::kAppleRomanMap, 0xFFFF, -1},   {&zt::kAppleRomanMap, 0x10020, -1},
      {&zt::kSymbolMap, 0x0020, 0x20},     {&zt::kSymbolMap, 0x00A0, 0x20},     {&zt::kSymbolMap, 0x0394, 0x44},
      {&zt::kSymbolMap, 0x2206, 0x44},     {&zt::kSymbolMap, 0x03A9, 0x57},     {&zt::kSymbolMap, 0x2126, 0x57},
      {&zt::kSymbolMap, 0x00B5, 0x6D},     {&zt::kSymbolMap, 0x03BC, 0x6D},     {&zt::kSymbolMap, 0x2044, 0xA4},
      {&zt::kSymbolMap, 0x2215, 0xA4},     {&zt::kSymbolMap, 0xF8E5, 0x60},     {&zt::kSymbolMap, 0xF8FA, 0xFA},
      {&zt::kSymbolMap, 0xF8FE, 0xFE},     {&zt::kSymbolMap, 0x0041, -1},       {&zt::kSymbolMap, 0x0000, -1},
      {&zt::kSymbolMap, 0xF8FF, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZtFreeTypeMapChar(c.ucs4, c.map), c.code) << std::hex << c.ucs4;
}

// ---- Fixture faces -----------------------------------------------------

enum class Blanks { kNone, kSpaces, kEmpty };

TEST(ZtCoverage, FixtureFaces) {
  struct Case {
    const char* file;
    Blanks blanks;
    std::set<uint32_t> expected;
  } cases[] = {
      // Apple Roman only: every code reached through the table.
      {"zx-apple-roman.ttf", Blanks::kNone, {0x20, 0x41, 0xC4, 0x2022, 0x20AC, 0xF8FF}},
      {"zx-apple-roman.ttf", Blanks::kEmpty, {0x41, 0xC4, 0x2022, 0x20AC, 0xF8FF}},
      // Microsoft Symbol only, codes at 0xF000 and up; 0x20 and 0x44 are each
      // reached from two code points.
      {"zx-symbol.ttf", Blanks::kNone, {0x20, 0xA0, 0x391, 0x394, 0x3B1, 0x2206, 0x2211, 0x221A, 0xF8E5}},
      {"zx-symbol.ttf", Blanks::kEmpty, {0x391, 0x394, 0x3B1, 0x2206, 0x2211, 0x221A, 0xF8E5}},
      // Empty outlines for 20, A0 and (broken) 41.
      {"zx-blanks.ttf", Blanks::kNone, {0x20, 0x41, 0x42, 0xA0}},
      {"zx-blanks.ttf", Blanks::kSpaces, {0x20, 0x42, 0xA0}},
      {"zx-blanks.ttf", Blanks::kEmpty, {0x42}},
      // The union of a Unicode map (A, B) and an Apple Roman map (0x41, 0xDB).
      {"zx-two-maps.ttf", Blanks::kNone, {0x41, 0x42, 0x20AC}},
      // Bitmap faces: bitmaps count, blank ones too; the sfnt strikes are
      // looked at although unscaled loads see only empty outlines.
      {"zx-bitmap.bdf", Blanks::kEmpty, {0x20, 0x41, 0x42}},
      {"zx-bitmap-strikes.otb", Blanks::kEmpty, {0x20, 0x41, 0x42}},
      {"zx-bitmap-strikes.otb", Blanks::kSpaces, {0x20, 0x41, 0x42}},
      {"zx-empty.bdf", Blanks::kNone, {}},
      {"zx-empty.pcf", Blanks::kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SCOPED_TRACE(static_cast<int>(c.blanks));
    FacePtr face = OpenFace(Fixture(c.file));
    ASSERT_NE(face, nullptr);
    BlanksPtr blanks;
    if (c.blanks == Blanks::kSpaces) blanks = BlanksOf({0x20, 0xA0});
    if (c.blanks == Blanks::kEmpty) blanks = BlanksOf({});
    CharSetPtr cs(ZtFreeTypeCharSet(face.get(), blanks.get()));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->ref, 1);
    EXPECT_FALSE(cs->constant);
    EXPECT_EQ(Hex(Members(cs.get())), Hex(c.expected));
  }
}

// Looking at a bitmap strike must not change the size the caller set.
TEST(ZtCoverage, StrikeCheckKeepsTheFaceSize) {
  FacePtr face = OpenFace(Fixture("zx-bitmap-strikes.otb"));
  ASSERT_EQ(face->num_fixed_sizes, 2);
  ASSERT_EQ(FT_Select_Size(face.get(), 1), 0);
  const FT_Size size = face->size;
  const FT_Size_Metrics metrics = size->metrics;
  BlanksPtr blanks = BlanksOf({});
  CharSetPtr cs(ZtFreeTypeCharSet(face.get(), blanks.get()));
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(ZtCharSetCount(cs.get()), 3);
  EXPECT_EQ(face->size, size);
  EXPECT_EQ(face->size->metrics.y_ppem, metrics.y_ppem);
  EXPECT_EQ(face->size->metrics.height, metrics.height);
}

TEST(ZtCoverage, CharIndex) {
  FacePtr roman = OpenFace(Fixture("zx-apple-roman.ttf"));
  FacePtr symbol = OpenFace(Fixture("zx-symbol.ttf"));
  FacePtr two = OpenFace(Fixture("zx-two-maps.ttf"));
  const FT_UInt roman_c4 = GlyphIn(roman.get(), FT_ENCODING_APPLE_ROMAN, 0x80);
  const FT_UInt roman_euro = GlyphIn(roman.get(), FT_ENCODING_APPLE_ROMAN, 0xDB);
  const FT_UInt delta = GlyphIn(symbol.get(), FT_ENCODING_MS_SYMBOL, 0xF044);
  const FT_UInt alpha = GlyphIn(symbol.get(), FT_ENCODING_MS_SYMBOL, 0xF041);
  const FT_UInt two_a = GlyphIn(two.get(), FT_ENCODING_UNICODE, 0x41);
  const FT_UInt two_b = GlyphIn(two.get(), FT_ENCODING_UNICODE, 0x42);
  const FT_UInt two_euro = GlyphIn(two.get(), FT_ENCODING_APPLE_ROMAN, 0xDB);
  for (FT_UInt g : {roman_c4, roman_euro, delta, alpha, two_a, two_b, two_euro}) ASSERT_NE(g, 0u);
  ASSERT_EQ(GlyphIn(two.get(), FT_ENCODING_UNICODE, 0x20AC), 0u);

  struct Case {
    FT_Face face;
    FT_Encoding selected;  // the map selected before the lookup
    uint32_t ucs4;
    FT_UInt glyph;
  } cases[] = {
      {roman.get(), FT_ENCODING_APPLE_ROMAN, 0x00C4, roman_c4},
      {roman.get(), FT_ENCODING_APPLE_ROMAN, 0x20AC, roman_euro},
      {roman.get(), FT_ENCODING_APPLE_ROMAN, 0x0100, 0},
      {roman.get(), FT_ENCODING_APPLE_ROMAN, 0x0080, 0},  // the code, not a code point
      {symbol.get(), FT_ENCODING_MS_SYMBOL, 0x0394, delta},
      {symbol.get(), FT_ENCODING_MS_SYMBOL, 0x2206, delta},
      {symbol.get(), FT_ENCODING_MS_SYMBOL, 0x0391, alpha},
      {symbol.get(), FT_ENCODING_MS_SYMBOL, 0x0041, 0},
      // Whichever map is selected, the others are tried in turn.
      {two.get(), FT_ENCODING_UNICODE, 0x20AC, two_euro},
      {two.get(), FT_ENCODING_UNICODE, 0x0041, two_a},
      {two.get(), FT_ENCODING_APPLE_ROMAN, 0x0042, two_b},
      {two.get(), FT_ENCODING_APPLE_ROMAN, 0x20AC, two_euro},
      {two.get(), FT_ENCODING_APPLE_ROMAN, 0x0043, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(FT_Select_Charmap(c.face, c.selected), 0);
    EXPECT_EQ(ZtFreeTypeCharIndex(c.face, c.ucs4), c.glyph) << c.face->family_name << " " << std::hex << c.ucs4;
  }
}

// ---- Real fonts against an independent walk ----------------------------

// Whether a glyph draws something, loaded as the coverage rules say.
bool Draws(FT_Face face, FT_UInt glyph, uint32_t ucs4, const ZtBlanks* blanks) {
  const bool scalable = face->face_flags & FT_FACE_FLAG_SCALABLE;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | (scalable ? FT_LOAD_NO_BITMAP : 0)))
    return false;
  if (face->glyph->format == FT_GLYPH_FORMAT_BITMAP) return true;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  return face->glyph->outline.n_contours > 0 || !blanks || ZtBlanksIsMember(blanks, ucs4);
}

// Every character of every Unicode map, and every table entry of every
// Apple Roman or Symbol map, that reaches a glyph that draws.
std::set<uint32_t> WalkFace(FT_Face face, const ZtBlanks* blanks) {
  std::set<uint32_t> out;
  for (int m = 0; m < face->num_charmaps; m++) {
    FT_CharMap map = face->charmaps[m];
    EXPECT_EQ(FT_Set_Charmap(face, map), 0);
    if (map->encoding == FT_ENCODING_UNICODE) {
      FT_UInt glyph;
      for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph; c = FT_Get_Next_Char(face, c, &glyph))
        if (Draws(face, glyph, static_cast<uint32_t>(c), blanks)) out.insert(static_cast<uint32_t>(c));
    } else if (map->encoding == FT_ENCODING_APPLE_ROMAN || map->encoding == FT_ENCODING_MS_SYMBOL) {
      const zt::CharMap* table = map->encoding == FT_ENCODING_APPLE_ROMAN ? &zt::kAppleRomanMap : &zt::kSymbolMap;
      for (int i = 0; i < table->nent; i++) {
        FT_UInt glyph = FT_Get_Char_Index(face, table->ents[i].code);
        if (!glyph && map->encoding == FT_ENCODING_MS_SYMBOL) glyph = FT_Get_Char_Index(face, 0xF000 + table->ents[i].code);
        if (glyph && Draws(face, glyph, table->ents[i].ucs, blanks)) out.insert(table->ents[i].ucs);
      }
    }
  }
  return out;
}

TEST(ZtCoverage, RealFontsAgreeWithAWalkOfTheFace) {
  BlanksPtr spaces = BlanksOf({0x20, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                               0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000});
  BlanksPtr none = BlanksOf({});
  struct Case {
    const char* file;
    int at_least;
  } cases[] = {{zx::test::kDejaVuSans, 3000}, {zx::test::kPcf6x13, 190}};
  for (const Case& c : cases) {
    FacePtr face = OpenFace(c.file);
    ASSERT_NE(face, nullptr);
    const ZtBlanks* variants[] = {nullptr, spaces.get(), none.get()};
    for (const ZtBlanks* blanks : variants) {
      SCOPED_TRACE(std::string(c.file) + (blanks ? blanks->nblank ? " spaces" : " no blanks" : " null blanks"));
      CharSetPtr cs(ZtFreeTypeCharSet(face.get(), blanks));
      ASSERT_NE(cs, nullptr);
      const std::set<uint32_t> got = Members(cs.get());
      const std::set<uint32_t> want = WalkFace(face.get(), blanks);
      EXPECT_GE(static_cast<int>(want.size()), c.at_least);
      std::set<uint32_t> only_got, only_want;
      std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::inserter(only_got, only_got.end()));
      std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::inserter(only_want, only_want.end()));
      EXPECT_EQ(Hex(only_got), "") << "covered, but the walk disagrees";
      EXPECT_EQ(Hex(only_want), "") << "drawn, but not covered";
      EXPECT_EQ(ZtCharSetCount(cs.get()), static_cast<int>(want.size()));
    }
    // A blanks list takes out exactly the blank glyphs it does not name.
    CharSetPtr all(ZtFreeTypeCharSet(face.get(), nullptr));
    CharSetPtr strict(ZtFreeTypeCharSet(face.get(), none.get()));
    ASSERT_TRUE(all && strict);
    EXPECT_TRUE(ZtCharSetIsSubset(strict.get(), all.get()));
  }
  // Glyph lookup agrees with the Unicode map for what the font covers.
  FacePtr dejavu = OpenFace(zx::test::kDejaVuSans);
  CharSetPtr cs(ZtFreeTypeCharSet(dejavu.get(), spaces.get()));
  for (uint32_t c : {0x41u, 0xC4u, 0x20ACu, 0x0416u, 0x2206u}) {
    ASSERT_TRUE(ZtCharSetHasChar(cs.get(), c)) << std::hex << c;
    FT_Select_Charmap(dejavu.get(), FT_ENCODING_APPLE_ROMAN);
    EXPECT_EQ(ZtFreeTypeCharIndex(dejavu.get(), c), GlyphIn(dejavu.get(), FT_ENCODING_UNICODE, c)) << std::hex << c;
  }
}

// Every failing allocation gives null (the sanitizer build checks that the
// partial set is released); the run that succeeds gives the whole union.
TEST(ZtCoverage, MemoryExhaustion) {
  FacePtr face = OpenFace(Fixture("zx-two-maps.ttf"));
  ZtCharSet* cs = nullptr;
  int failures = zt::test::SweepAllocationFailures(
      [&] {
        cs = ZtFreeTypeCharSet(face.get(), nullptr);
        return cs != nullptr;
      },
      [] {});
  CharSetPtr owner(cs);
  EXPECT_GE(failures, 5);  // record, two pages with their arrays and leaves
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(Hex(Members(cs)), Hex({0x41, 0x42, 0x20AC}));
}

}  // namespace
