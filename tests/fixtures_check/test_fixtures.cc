// The fixture fonts under tests/fixtures/fonts still show what they were made
// for.
//
// Each file is opened with FreeType directly, with no library of ours in
// between, and checked for the one property other tests rely on: the kind of
// character map, which mapped glyphs draw and which are empty, the OS/2
// code-page bits, the bitmap sizes, the number of faces, a missing family
// name.  A regeneration of the files that loses such a property fails here
// instead of quietly weakening the tests that use the fixture.  The last test
// regenerates everything into a temporary directory and compares bytes, so the
// committed files never drift from tests/fixtures/make_fonts.py.
#include <gtest/gtest.h>

#include "harness.hh"

#include <ft2build.h>
#include <freetype/freetype.h>
#include <freetype/ftmodapi.h>
#include <freetype/tttables.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using zx::test::FixtureDir;

// head.created and head.modified of every generated sfnt face:
// 2024-01-01 00:00:00 UTC in seconds since 1904-01-01.
constexpr FT_ULong kTimestamp = 3786912000UL;

std::string FontPath(const char* file) { return FixtureDir() + "/fonts/" + file; }

struct LibraryDone {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryDone>;
using Face = std::unique_ptr<FT_FaceRec_, FaceDone>;

class FixtureFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    lib_.reset(lib);
  }

  // The face, or null (with a test failure) when FreeType cannot open it.
  Face Open(const char* file, FT_Long index = 0) {
    FT_Face face = nullptr;
    FT_Error err = FT_New_Face(lib_.get(), FontPath(file).c_str(), index, &face);
    EXPECT_EQ(err, 0) << file << " face " << index;
    return Face(err ? nullptr : face);
  }

  Library lib_;
};

// ---------------------------------------------------------------- faces

struct FaceCase {
  const char* file;
  FT_Long index;
  FT_Long num_faces;
  const char* driver;
  const char* family;  // null: the face has no family name
  const char* style;
  bool scalable;
  bool fixed_width;
  bool bold;
  bool italic;
  std::vector<int> bitmap_heights;  // FreeType's available sizes, in order
};

const FaceCase kFaces[] = {
    {"zx-apple-roman.ttf", 0, 1, "truetype", "ZX Apple Roman", "Regular", true, false, false, false, {}},
    {"zx-symbol.ttf", 0, 1, "truetype", "ZX Symbol", "Regular", true, false, false, false, {}},
    {"zx-blanks.ttf", 0, 1, "truetype", "ZX Blanks", "Regular", true, false, false, false, {}},
    {"zx-two-maps.ttf", 0, 1, "truetype", "ZX Two Maps", "Regular", true, false, false, false, {}},
    // Weight class 600 alone does not make FreeType call a face bold.
    {"zx-code-pages.ttf", 0, 1, "truetype", "ZX Code Pages", "Semibold Condensed", true, false, false, false, {}},
    {"zx-mono.ttf", 0, 1, "truetype", "ZX Mono", "Regular", true, true, false, false, {}},
    {"zx-no-family.ttf", 0, 1, "truetype", nullptr, "Book", true, false, false, false, {}},
    {"zx-collection.ttc", 0, 3, "truetype", "ZX Collection", "Regular", true, false, false, false, {}},
    {"zx-collection.ttc", 1, 3, "truetype", "ZX Collection", "Bold", true, false, true, false, {}},
    {"zx-collection.ttc", 2, 3, "truetype", "ZX Collection", "Bold Italic", true, false, true, true, {}},
    {"zx-bitmap-strikes.otb", 0, 1, "truetype", "ZX Bitmap Strikes", "Regular", false, false, false, false, {10, 12}},
    {"zx-bitmap.bdf", 0, 1, "bdf", "ZX Bitmap", "Regular", false, true, false, false, {10}},
    {"zx-empty.bdf", 0, 1, "bdf", "ZX Empty BDF", "Regular", false, true, false, false, {10}},
    {"zx-empty.pcf", 0, 1, "pcf", "ZX Empty PCF", "Regular", false, true, false, false, {10}},
};

TEST_F(FixtureFonts, FacesHaveTheirNamesFlagsAndSizes) {
  for (const FaceCase& c : kFaces) {
    SCOPED_TRACE(std::string(c.file) + " face " + std::to_string(c.index));
    Face face = Open(c.file, c.index);
    if (!face) continue;
    EXPECT_EQ(face->num_faces, c.num_faces);
    EXPECT_STREQ(FT_FACE_DRIVER_NAME(face.get()), c.driver);
    if (c.family) {
      EXPECT_STREQ(face->family_name, c.family);
    } else {
      EXPECT_EQ(face->family_name, nullptr) << face->family_name;
    }
    EXPECT_STREQ(face->style_name, c.style);
    EXPECT_EQ(FT_IS_SCALABLE(face.get()) != 0, c.scalable);
    EXPECT_EQ(FT_IS_FIXED_WIDTH(face.get()) != 0, c.fixed_width);
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.bold);
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, c.italic);
    std::vector<int> heights;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) heights.push_back(face->available_sizes[i].height);
    EXPECT_EQ(heights, c.bitmap_heights);
    // Fixed timestamps are what make regeneration reproducible.
    if (FT_IS_SFNT(face.get())) {
      auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HEAD));
      ASSERT_NE(head, nullptr);
      EXPECT_EQ(head->Created[0], 0u);
      EXPECT_EQ(head->Created[1], kTimestamp);
      EXPECT_EQ(head->Modified[0], 0u);
      EXPECT_EQ(head->Modified[1], kTimestamp);
    }
  }
}

// ---------------------------------------------------------- character maps

struct MapsCase {
  const char* file;
  std::vector<std::pair<int, int>> maps;  // (platform, encoding), in file order
};

const MapsCase kMaps[] = {
    // Only Apple Roman and only Symbol: no Unicode map that could stand in
    // for the mapping tables (no glyph names for FreeType to make one from).
    {"zx-apple-roman.ttf", {{1, 0}}},
    {"zx-symbol.ttf", {{3, 0}}},
    {"zx-two-maps.ttf", {{0, 3}, {1, 0}, {3, 1}}},
    {"zx-blanks.ttf", {{0, 3}, {3, 1}}},
    {"zx-bitmap.bdf", {{3, 1}}},
    {"zx-empty.pcf", {{3, 1}}},
};

TEST_F(FixtureFonts, FacesHaveExactlyTheirCharacterMaps) {
  for (const MapsCase& c : kMaps) {
    SCOPED_TRACE(c.file);
    Face face = Open(c.file);
    if (!face) continue;
    std::vector<std::pair<int, int>> maps;
    for (FT_Int i = 0; i < face->num_charmaps; ++i)
      maps.emplace_back(face->charmaps[i]->platform_id, face->charmaps[i]->encoding_id);
    EXPECT_EQ(maps, c.maps);
  }
}

// What loading a mapped glyph the way coverage does it gives.
enum class Ink {
  kNone,          // the code reaches no glyph
  kOutline,       // an outline with at least one contour
  kEmptyOutline,  // an outline without contours
  kBitmap,        // a bitmap with at least one pixel set
  kBlankBitmap,   // a bitmap without any pixel set
};

const char* InkName(Ink ink) {
  constexpr const char* kNames[] = {"no glyph", "outline", "empty outline", "bitmap", "blank bitmap"};
  return kNames[static_cast<int>(ink)];
}

// Loads the glyph of `code` in the map of `encoding` without scaling or
// hinting (and without bitmaps for scalable faces), as coverage does.
Ink ProbeCode(FT_Face face, FT_Encoding encoding, FT_ULong code) {
  if (FT_Select_Charmap(face, encoding) != 0) return Ink::kNone;
  FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (glyph == 0) return Ink::kNone;
  FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
  if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, glyph, flags) != 0) return Ink::kNone;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    return slot->outline.n_contours > 0 ? Ink::kOutline : Ink::kEmptyOutline;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) return Ink::kNone;
  const FT_Bitmap& bm = slot->bitmap;
  size_t bytes = static_cast<size_t>(bm.rows) * static_cast<size_t>(bm.pitch < 0 ? -bm.pitch : bm.pitch);
  for (size_t i = 0; i < bytes; ++i)
    if (bm.buffer[i]) return Ink::kBitmap;
  return Ink::kBlankBitmap;
}

struct CodeCase {
  const char* file;
  FT_Encoding encoding;
  FT_ULong code;
  Ink ink;
};

constexpr FT_Encoding kUnicode = FT_ENCODING_UNICODE;
constexpr FT_Encoding kSymbol = FT_ENCODING_MS_SYMBOL;
constexpr FT_Encoding kAppleRoman = FT_ENCODING_APPLE_ROMAN;

const CodeCase kCodes[] = {
    // Apple Roman codes of U+0020, U+0041, U+00C4, U+2022, U+20AC, U+F8FF;
    // 0xDE (U+FB01) and 0x81 (U+00C5) have no glyph.
    {"zx-apple-roman.ttf", kAppleRoman, 0x20, Ink::kEmptyOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0x41, Ink::kOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0x80, Ink::kOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0xA5, Ink::kOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0xDB, Ink::kOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0xF0, Ink::kOutline},
    {"zx-apple-roman.ttf", kAppleRoman, 0xDE, Ink::kNone},
    {"zx-apple-roman.ttf", kAppleRoman, 0x81, Ink::kNone},
    {"zx-apple-roman.ttf", kUnicode, 0x41, Ink::kNone},
    // Symbol codes sit at 0xF000 plus the Symbol encoding's code, and FreeType
    // does not add the 0xF000 itself: code 0x41 reaches nothing.
    {"zx-symbol.ttf", kSymbol, 0xF020, Ink::kEmptyOutline},
    {"zx-symbol.ttf", kSymbol, 0xF041, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF044, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF060, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF061, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF0D6, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF0E5, Ink::kOutline},
    {"zx-symbol.ttf", kSymbol, 0xF042, Ink::kNone},
    {"zx-symbol.ttf", kSymbol, 0x41, Ink::kNone},
    // Normally blank U+0020 and U+00A0, a broken empty U+0041, a drawn U+0042.
    {"zx-blanks.ttf", kUnicode, 0x20, Ink::kEmptyOutline},
    {"zx-blanks.ttf", kUnicode, 0xA0, Ink::kEmptyOutline},
    {"zx-blanks.ttf", kUnicode, 0x41, Ink::kEmptyOutline},
    {"zx-blanks.ttf", kUnicode, 0x42, Ink::kOutline},
    // The euro sign only through the Apple Roman map.
    {"zx-two-maps.ttf", kUnicode, 0x41, Ink::kOutline},
    {"zx-two-maps.ttf", kUnicode, 0x42, Ink::kOutline},
    {"zx-two-maps.ttf", kUnicode, 0x20AC, Ink::kNone},
    {"zx-two-maps.ttf", kAppleRoman, 0x41, Ink::kOutline},
    {"zx-two-maps.ttf", kAppleRoman, 0xDB, Ink::kOutline},
    {"zx-two-maps.ttf", kAppleRoman, 0x42, Ink::kNone},
    // Bitmap glyphs: a blank space and two inked letters.
    {"zx-bitmap.bdf", kUnicode, 0x20, Ink::kBlankBitmap},
    {"zx-bitmap.bdf", kUnicode, 0x41, Ink::kBitmap},
    {"zx-bitmap.bdf", kUnicode, 0x42, Ink::kBitmap},
    {"zx-bitmap.bdf", kUnicode, 0x43, Ink::kNone},
};

TEST_F(FixtureFonts, MappedGlyphsDrawOrAreEmptyAsIntended) {
  for (const CodeCase& c : kCodes) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%lX", c.code);
    SCOPED_TRACE(std::string(c.file) + " code " + code);
    Face face = Open(c.file);
    if (!face) continue;
    EXPECT_STREQ(InkName(ProbeCode(face.get(), c.encoding, c.code)), InkName(c.ink));
  }
}

// Faces whose maps reach no glyph at all.  The PCF face still holds an inked
// glyph, so its emptiness is the encoding's and not a broken file's; the BDF
// driver drops the unencoded glyph of the BDF face altogether.
TEST_F(FixtureFonts, EmptyBitmapFacesReachNoGlyph) {
  struct {
    const char* file;
    bool holds_inked_glyph;
  } cases[] = {{"zx-empty.pcf", true}, {"zx-empty.bdf", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Face face = Open(c.file);
    if (!face) continue;
    ASSERT_EQ(face->num_charmaps, 1);
    ASSERT_EQ(FT_Set_Charmap(face.get(), face->charmaps[0]), 0);
    FT_UInt glyph = 1;
    FT_Get_First_Char(face.get(), &glyph);
    EXPECT_EQ(glyph, 0u);
    bool inked = false;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      if (FT_Load_Glyph(face.get(), static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned i = 0; i < bm.rows * static_cast<unsigned>(bm.pitch); ++i) inked |= bm.buffer[i] != 0;
    }
    EXPECT_EQ(inked, c.holds_inked_glyph);
  }
}

// The embedded bitmaps appear only once a strike is selected and the glyph is
// loaded at that size: loaded unscaled, FreeType hands out an empty outline.
TEST_F(FixtureFonts, BitmapStrikesHoldInkedBitmaps) {
  Face face = Open("zx-bitmap-strikes.otb");
  if (!face) return;
  ASSERT_EQ(face->num_fixed_sizes, 2);
  for (FT_Int strike = 0; strike < face->num_fixed_sizes; ++strike) {
    SCOPED_TRACE("strike " + std::to_string(strike));
    ASSERT_EQ(FT_Select_Size(face.get(), strike), 0);
    struct { FT_ULong code; Ink ink; } codes[] = {{0x41, Ink::kBitmap}, {0x42, Ink::kBitmap}, {0x20, Ink::kBlankBitmap}};
    for (const auto& c : codes) {
      FT_UInt glyph = FT_Get_Char_Index(face.get(), c.code);
      ASSERT_NE(glyph, 0u);
      ASSERT_EQ(FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING), 0);
      FT_GlyphSlot slot = face->glyph;
      ASSERT_EQ(slot->format, FT_GLYPH_FORMAT_BITMAP);
      EXPECT_EQ(static_cast<int>(slot->bitmap.rows), face->available_sizes[strike].height);
      bool inked = false;
      for (unsigned i = 0; i < slot->bitmap.rows * static_cast<unsigned>(slot->bitmap.pitch); ++i)
        inked |= slot->bitmap.buffer[i] != 0;
      EXPECT_EQ(inked, c.ink == Ink::kBitmap) << "code " << c.code;
    }
  }
}

// ---------------------------------------------------------------- OS/2

struct Os2Case {
  const char* file;
  bool present;
  FT_UShort version;
  FT_ULong code_pages1;
  FT_ULong code_pages2;
  FT_UShort weight_class;
  FT_UShort width_class;
};

const Os2Case kOs2[] = {
    // Latin 1, Cyrillic, Japanese, Simplified Chinese, Korean Wansung (bits
    // 0, 2, 17, 18, 19) and US (bit 63, the top bit of the second field).
    {"zx-code-pages.ttf", true, 4, 0x000E0005, 0x80000000, 600, 3},
    {"zx-symbol.ttf", true, 3, 0x80000000, 0, 400, 5},  // bit 31: symbol
    {"zx-mono.ttf", true, 3, 0, 0, 400, 5},
    {"zx-apple-roman.ttf", false, 0, 0, 0, 0, 0},  // an old Mac face: no OS/2
};

TEST_F(FixtureFonts, Os2TablesDeclareTheirCodePagesAndClasses) {
  for (const Os2Case& c : kOs2) {
    SCOPED_TRACE(c.file);
    Face face = Open(c.file);
    if (!face) continue;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
    if (!c.present) {
      EXPECT_TRUE(os2 == nullptr || os2->version == 0xFFFF);
      continue;
    }
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->version, c.version);
    EXPECT_EQ(os2->ulCodePageRange1, c.code_pages1);
    EXPECT_EQ(os2->ulCodePageRange2, c.code_pages2);
    EXPECT_EQ(os2->usWeightClass, c.weight_class);
    EXPECT_EQ(os2->usWidthClass, c.width_class);
  }
}

// ---------------------------------------------------------- regeneration

// The committed files are exactly what the script makes today.  Needs
// Debian's fontTools; without it the check is skipped, as the committed
// files are there precisely so that the tests do not need it.
TEST(FixtureScript, RegeneratesTheCommittedFilesByteForByte) {
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no fontTools for /usr/bin/python3";
  zx::test::TempDir out;
  std::string cmd = "/usr/bin/python3 '" + FixtureDir() + "/make_fonts.py' --out '" + out.path() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  namespace fs = std::filesystem;
  std::set<std::string> committed, made;
  for (const auto& e : fs::directory_iterator(FixtureDir() + "/fonts")) committed.insert(e.path().filename());
  for (const auto& e : fs::directory_iterator(out.path())) made.insert(e.path().filename());
  EXPECT_EQ(made, committed);
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    std::string fresh = zx::test::ReadFile(out / name);
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == zx::test::ReadFile(FixtureDir() + "/fonts/" + name)) << "differs from the committed file";
  }
}

}  // namespace
