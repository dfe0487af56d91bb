// Font file query: what each kind of face (TrueType, collections, Type 1,
// compressed PCF, bitmap-only sfnt, BDF) is described as, the code pages of
// the OS/2 table, the family taken from the file name, the rejected PCF,
// files that are not fonts or faces that do not exist, and exhausted memory.
#include "harness.hh"
#include "zt_test_util.hh"
#include "ztfreetype.hh"

#include <gtest/gtest.h>

#include <ft2build.h>
#include <freetype/freetype.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

using zt::test::CharSetPtr;
using zt::test::PatternPtr;

namespace {

std::string Fixture(const char* name) { return zx::test::FixtureDir() + "/fonts/" + name; }

// Every value of one element as text ("" for an absent element), values
// separated by ",", so a whole element compares in one expectation.
std::string Values(const ZtPattern* p, const char* object) {
  const ZtPatternElt* e = ZtPatternFindElt(p, object);
  if (!e) return "";
  std::string out;
  for (const ZtValueList* l = e->values; l; l = l->next) {
    if (!out.empty()) out += ",";
    const ZtValue& v = l->value;
    switch (v.type) {
      case ZtTypeInteger: out += std::to_string(v.u.intValue); break;
      case ZtTypeDouble: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v.u.doubleValue);
        out += buf;
        break;
      }
      case ZtTypeString: out += v.u.string; break;
      case ZtTypeBool: out += v.u.boolValue ? "true" : "false"; break;
      case ZtTypeCharSet: out += "cs" + std::to_string(ZtCharSetCount(v.u.charset)); break;
      default: out += "?"; break;
    }
  }
  return out;
}

std::string ElementNames(const ZtPattern* p) {
  std::string out;
  for (int i = 0; i < p->count; i++) out += std::string(i ? " " : "") + p->elements[i].object;
  return out;
}

bool SurvivesNameText(const ZtPattern* p);

struct QueryCase {
  std::string file;
  int id;
  int count;
  const char* family;
  const char* style;  // "" when absent
  const char* outline;
  int slant, weight;
  const char* spacing;     // "" when absent
  const char* pixelsizes;  // "" for scalable faces
  const char* langs;
};

const std::vector<QueryCase>& QueryCases() {
  static const std::vector<QueryCase> cases = {
      {zx::test::kDejaVuSans, 0, 1, "DejaVu Sans", "Book", "true", 0, 100, "", "",
       // Bits 0-8, 29, 30 of the first field; 48-60, 62, 63 of the second.
       "latin1,latin2easterneurope,cyrillic,greek,turkish,hebrew,arabic,windowsbaltic,vietnamese,"
       "macintosh,oem,ibmgreek,msdosrussian,msdosnordic,arabic864,msdoscanadianfrench,hebrew862,"
       "msdosicelandic,msdosportuguese,ibmturkish,ibmcyrillic,latin2,msdosbaltic,greek437g,welatin1,us"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 0, 1, "DejaVu Serif", "Bold", "true", 0, 200, "", "",
       "latin1,latin2easterneurope,cyrillic,greek,turkish,windowsbaltic,macintosh,oem,ibmgreek,msdosrussian,"
       "msdosnordic,msdoscanadianfrench,msdosicelandic,msdosportuguese,ibmturkish,ibmcyrillic,latin2,"
       "msdosbaltic,greek437g,welatin1,us"},
      {zx::test::kDejaVuSansMono, 0, 1, "DejaVu Sans Mono", "Book", "true", 0, 100, "100", "",
       "latin1,latin2easterneurope,cyrillic,greek,turkish,arabic,windowsbaltic,vietnamese,macintosh,oem,"
       "ibmgreek,msdosrussian,msdosnordic,arabic864,msdoscanadianfrench,msdosicelandic,msdosportuguese,"
       "ibmturkish,ibmcyrillic,latin2,msdosbaltic,greek437g,arabicasmo708,welatin1,us"},
      // Compressed PCF: a character cell, one strike, no OS/2 table.
      {zx::test::kPcf6x13, 0, 1, "Fixed", "SemiCondensed", "false", 0, 100, "100", "13.0", ""},
      // Type 1: bold italic from the font's own flags.
      {std::string(zx::test::kTexGyreType1Dir) + "/qhvbi.pfb", 0, 1, "TeXGyreHeros", "BoldItalic", "true", 100, 200,
       "", "", ""},
      {std::string(zx::test::kTexGyreType1Dir) + "/qcrr.pfb", 0, 1, "TeXGyreCursor", "Regular", "true", 0, 100, "100",
       "", ""},
      // Weight class 600: demibold.
      {Fixture("zx-code-pages.ttf"), 0, 1, "ZX Code Pages", "Semibold Condensed", "true", 0, 180, "", "",
       "latin1,cyrillic,japanese,simplifiedchinese,koreanwansung,us"},
      {Fixture("zx-symbol.ttf"), 0, 1, "ZX Symbol", "Regular", "true", 0, 100, "", "", "symbol"},
      {Fixture("zx-mono.ttf"), 0, 1, "ZX Mono", "Regular", "true", 0, 100, "100", "", ""},
      {Fixture("zx-no-family.ttf"), 0, 1, "zx-no-family.ttf", "Book", "true", 0, 100, "", "", ""},
      // The collection's faces carry the bold flag but all state weight
      // class 400, and the class the file states decides.
      {Fixture("zx-collection.ttc"), 0, 3, "ZX Collection", "Regular", "true", 0, 100, "", "", ""},
      {Fixture("zx-collection.ttc"), 1, 3, "ZX Collection", "Bold", "true", 0, 100, "", "", ""},
      {Fixture("zx-collection.ttc"), 2, 3, "ZX Collection", "Bold Italic", "true", 100, 100, "", "", ""},
      {Fixture("zx-bitmap-strikes.otb"), 0, 1, "ZX Bitmap Strikes", "Regular", "false", 0, 100, "", "10.0,12.0", ""},
      {Fixture("zx-bitmap.bdf"), 0, 1, "ZX Bitmap", "Regular", "false", 0, 100, "100", "10.0", ""},
  };
  return cases;
}

TEST(ZtQuery, DescribesEachKindOfFace) {
  for (const QueryCase& c : QueryCases()) {
    SCOPED_TRACE(c.file + " face " + std::to_string(c.id));
    int count = -1;
    PatternPtr p(ZtFreeTypeQuery(c.file.c_str(), c.id, nullptr, &count));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(Values(p.get(), "family"), c.family);
    EXPECT_EQ(Values(p.get(), "style"), c.style);
    EXPECT_EQ(Values(p.get(), "outline"), c.outline);
    EXPECT_EQ(Values(p.get(), "scalable"), c.outline);
    EXPECT_EQ(Values(p.get(), "slant"), std::to_string(c.slant));
    EXPECT_EQ(Values(p.get(), "weight"), std::to_string(c.weight));
    EXPECT_EQ(Values(p.get(), "spacing"), c.spacing);
    EXPECT_EQ(Values(p.get(), "pixelsize"), c.pixelsizes);
    EXPECT_EQ(Values(p.get(), "antialias"), *c.pixelsizes ? "false" : "");
    EXPECT_EQ(Values(p.get(), "lang"), c.langs);
    EXPECT_EQ(Values(p.get(), "file"), c.file);
    EXPECT_EQ(Values(p.get(), "index"), std::to_string(c.id));
    EXPECT_EQ(Values(p.get(), "source"), "FreeType");
    ZtCharSet* cs = nullptr;
    ASSERT_EQ(ZtPatternGetCharSet(p.get(), "charset", 0, &cs), ZtResultMatch);
    EXPECT_GT(ZtCharSetCount(cs), 2);
    EXPECT_TRUE(SurvivesNameText(p.get()));
  }
}

// Nothing but the listed elements, each value of the canonical type.
TEST(ZtQuery, ElementsAndTypes) {
  PatternPtr p(ZtFreeTypeQuery(Fixture("zx-bitmap-strikes.otb").c_str(), 0, nullptr, nullptr));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ElementNames(p.get()),
            "antialias charset family file index outline pixelsize scalable slant source style weight");
  for (int i = 0; i < p->count; i++) {
    const ZtObjectType* t = ZtNameGetObjectType(p->elements[i].object);
    if (!t) continue;  // "source" is the query's own
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next)
      EXPECT_EQ(l->value.type, t->type) << p->elements[i].object;
  }
}

// The coverage is ZtFreeTypeCharSet's under the blanks passed, and the
// pattern holds its own reference to it.
TEST(ZtQuery, CoverageUnderBlanks) {
  const std::string file = Fixture("zx-blanks.ttf");
  ZtBlanks* spaces = ZtBlanksCreate();
  ASSERT_TRUE(ZtBlanksAdd(spaces, 0x20) && ZtBlanksAdd(spaces, 0xA0));
  PatternPtr with(ZtFreeTypeQuery(file.c_str(), 0, spaces, nullptr));
  PatternPtr without(ZtFreeTypeQuery(file.c_str(), 0, nullptr, nullptr));
  ZtBlanksDestroy(spaces);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  ZtCharSet *a = nullptr, *b = nullptr;
  ASSERT_EQ(ZtPatternGetCharSet(with.get(), "charset", 0, &a), ZtResultMatch);
  ASSERT_EQ(ZtPatternGetCharSet(without.get(), "charset", 0, &b), ZtResultMatch);
  CharSetPtr expectWith = zt::test::CharSetOf({0x20, 0x42, 0xA0});
  CharSetPtr expectWithout = zt::test::CharSetOf({0x20, 0x41, 0x42, 0xA0});
  EXPECT_TRUE(ZtCharSetEqual(a, expectWith.get()));
  EXPECT_TRUE(ZtCharSetEqual(b, expectWithout.get()));
  EXPECT_EQ(a->ref, 1);

  // A real font: the same set as a face opened here.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, zx::test::kDejaVuSerif, 0, &face), 0);
  CharSetPtr direct(ZtFreeTypeCharSet(face, nullptr));
  FT_Done_FreeType(lib);
  PatternPtr serif(ZtFreeTypeQuery(zx::test::kDejaVuSerif, 0, nullptr, nullptr));
  ASSERT_NE(serif, nullptr);
  ASSERT_EQ(ZtPatternGetCharSet(serif.get(), "charset", 0, &a), ZtResultMatch);
  EXPECT_TRUE(ZtCharSetEqual(a, direct.get()));
  EXPECT_GT(ZtCharSetCount(a), 3000);
}

// Without a family name the file name stands in: after the last "/", or
// the whole name when it holds none.
TEST(ZtQuery, FamilyFromFileName) {
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "abc.pfb", zx::test::ReadFile(Fixture("zx-no-family.ttf"))));
  PatternPtr full(ZtFreeTypeQuery((dir / "abc.pfb").c_str(), 0, nullptr, nullptr));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(Values(full.get(), "family"), "abc.pfb");

  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PatternPtr bare(ZtFreeTypeQuery("abc.pfb", 0, nullptr, nullptr));
  ASSERT_EQ(chdir(old), 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(Values(bare.get(), "family"), "abc.pfb");
  EXPECT_EQ(Values(bare.get(), "file"), "abc.pfb");
}

// Big-endian fields of a TrueType file, and the offset of one of its
// tables (0 when it has none).
uint32_t Be(const std::string& font, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = (v << 8) | uint8_t(font[at + size_t(i)]);
  return v;
}

size_t TableOffset(const std::string& font, const char* tag) {
  for (uint32_t i = 0; i < Be(font, 4, 2); i++) {
    const size_t rec = 12 + 16 * size_t(i);
    if (font.compare(rec, 4, tag) == 0) return Be(font, rec + 8, 4);
  }
  ADD_FAILURE() << "no " << tag << " table";
  return 0;
}

std::string WithOs2Version(std::string font, uint16_t version) {
  const size_t at = TableOffset(font, "OS/2");
  font[at] = char(version >> 8);
  font[at + 1] = char(version & 0xFF);
  return font;
}

// The family and style names made empty strings for FreeType: the Windows
// records emptied (FreeType then skips them) and the Macintosh ones made to
// start with a NUL.
std::string WithEmptyNames(std::string font) {
  const size_t name = TableOffset(font, "name");
  const size_t strings = name + Be(font, name + 4, 2);
  for (uint32_t i = 0; i < Be(font, name + 2, 2); i++) {
    const size_t rec = name + 6 + 12 * size_t(i);
    const uint32_t platform = Be(font, rec, 2), id = Be(font, rec + 6, 2);
    if (id != 1 && id != 2) continue;
    if (platform == 3)
      font[rec + 8] = font[rec + 9] = 0;
    else
      font[strings + Be(font, rec + 10, 2)] = 0;
  }
  return font;
}

// What a cache gives back for p: its name text parsed, with p's file.
PatternPtr ThroughNameText(const ZtPattern* p) {
  const char* file = nullptr;
  EXPECT_EQ(ZtPatternGetString(p, "file", 0, &file), ZtResultMatch);
  char* text = ZtNameUnparse(p);
  PatternPtr back(ZtNameParse(text));
  std::free(text);
  EXPECT_TRUE(back && file && ZtPatternAddString(back.get(), "file", file));
  return back;
}

// Whether p survives its name text, apart from "source" (no object names
// carry).
bool SurvivesNameText(const ZtPattern* p) {
  PatternPtr copy(ZtPatternDuplicate(p));
  ZtPatternDel(copy.get(), "source");
  PatternPtr back = ThroughNameText(p);
  return back && ZtPatternEqual(copy.get(), back.get());
}

// Faces the fuzzer made: each must be described so that its name text
// gives the same font back, which is what the file cache relies on.
TEST(ZtQuery, FuzzFindings) {
  zx::test::TempDir dir;
  struct Case {
    const char* what;
    std::string font;
    const char* family;
    const char* style;
  } cases[] = {
      // Names FreeType gives as empty strings count as missing.
      {"empty.ttf", WithEmptyNames(zx::test::ReadFile(Fixture("zx-code-pages.ttf"))), "empty.ttf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(zx::test::WriteFile(dir / c.what, c.font));
    PatternPtr p(ZtFreeTypeQuery((dir / c.what).c_str(), 0, nullptr, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Values(p.get(), "family"), c.family);
    EXPECT_EQ(Values(p.get(), "style"), c.style);
    EXPECT_TRUE(SurvivesNameText(p.get()));
  }
}

// An OS/2 table of version 0 predates the code page fields: no "lang".
TEST(ZtQuery, Os2VersionZeroGivesNoLanguages) {
  zx::test::TempDir dir;
  const std::string original = zx::test::ReadFile(Fixture("zx-code-pages.ttf"));
  ASSERT_TRUE(zx::test::WriteFile(dir / "v0.ttf", WithOs2Version(original, 0)));
  ASSERT_TRUE(zx::test::WriteFile(dir / "v1.ttf", WithOs2Version(original, 1)));
  PatternPtr v0(ZtFreeTypeQuery((dir / "v0.ttf").c_str(), 0, nullptr, nullptr));
  PatternPtr v1(ZtFreeTypeQuery((dir / "v1.ttf").c_str(), 0, nullptr, nullptr));
  ASSERT_NE(v0, nullptr);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(ZtPatternFindElt(v0.get(), "lang"), nullptr);
  EXPECT_EQ(Values(v1.get(), "lang"), "latin1,cyrillic,japanese,simplifiedchinese,koreanwansung,us");
}

// The weight is the OS/2 weight class, mapped onto the weight constants;
// faces without the table (Type 1, PCF) go by their bold flag.
TEST(ZtQuery, WeightOfRealFaces) {
  const std::string dejavu = std::string(zx::test::kDejaVuDir) + "/";
  const std::string type1 = std::string(zx::test::kTexGyreType1Dir) + "/";
  const struct {
    std::string file;
    int weight;
  } cases[] = {
      {dejavu + "DejaVuSans-ExtraLight.ttf", 0},  // class 200
      {dejavu + "DejaVuSans.ttf", 100},           // 400
      {dejavu + "DejaVuSansCondensed.ttf", 100},
      {dejavu + "DejaVuSans-Oblique.ttf", 100},
      {dejavu + "DejaVuSans-Bold.ttf", 200},  // 700
      {dejavu + "DejaVuSansCondensed-BoldOblique.ttf", 200},
      {dejavu + "DejaVuSerif.ttf", 100},
      {dejavu + "DejaVuSerif-BoldItalic.ttf", 200},
      {dejavu + "DejaVuSansMono-Bold.ttf", 200},
      {type1 + "qhvr.pfb", 100},  // no OS/2 table: the bold flag
      {type1 + "qhvb.pfb", 200},
      {zx::test::kPcf6x13, 100},
      {"/usr/share/fonts/X11/misc/6x13B-ISO8859-1.pcf.gz", 200},
  };
  for (const auto& c : cases) {
    PatternPtr p(ZtFreeTypeQuery(c.file.c_str(), 0, nullptr, nullptr));
    ASSERT_NE(p, nullptr) << c.file;
    EXPECT_EQ(Values(p.get(), "weight"), std::to_string(c.weight)) << c.file;
  }
}

std::string WithWeightClass(std::string font, uint16_t weight) {
  const size_t at = TableOffset(font, "OS/2") + 4;  // after version and xAvgCharWidth
  font[at] = char(weight >> 8);
  font[at + 1] = char(weight & 0xFF);
  return font;
}

// Each weight class from either side of the boundaries between constants.
// Class 0 says nothing, so the bold flag decides: DejaVu Sans lacks it,
// DejaVu Sans Bold has it.
TEST(ZtQuery, WeightClassBoundaries) {
  const std::string book = zx::test::kDejaVuSans;
  const std::string bold = std::string(zx::test::kDejaVuDir) + "/DejaVuSans-Bold.ttf";
  const struct {
    const std::string& face;
    uint16_t weight_class;
    int weight;
  } cases[] = {
      {book, 1, 0},     {book, 349, 0},   {book, 350, 100}, {book, 549, 100}, {book, 550, 180},
      {book, 649, 180}, {book, 650, 200}, {book, 749, 200}, {book, 750, 210}, {bold, 1000, 210},
      {bold, 100, 0},   {book, 0, 100},   {bold, 0, 200},
  };
  zx::test::TempDir dir;
  for (const auto& c : cases) {
    const std::string file = dir / "face.ttf";
    ASSERT_TRUE(zx::test::WriteFile(file, WithWeightClass(zx::test::ReadFile(c.face), c.weight_class)));
    PatternPtr p(ZtFreeTypeQuery(file.c_str(), 0, nullptr, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Values(p.get(), "weight"), std::to_string(c.weight)) << c.face << " class " << c.weight_class;
  }
}

// Null for everything that is not a describable face.  The face count is
// written once the file opened as a font, and only then.
TEST(ZtQuery, NoPattern) {
  zx::test::TempDir dir;
  ASSERT_TRUE(zx::test::WriteFile(dir / "notes.txt", "not a font\n"));
  struct Case {
    std::string file;
    int id;
    int count;  // -1: left alone
  } cases[] = {
      {dir / "missing.ttf", 0, -1},
      {dir / "notes.txt", 0, -1},
      {dir.path(), 0, -1},
      {Fixture("zx-mono.ttf"), 1, -1},      // FreeType refuses an index past the end
      {Fixture("zx-collection.ttc"), 3, -1},
      {Fixture("zx-mono.ttf"), -1, -1},     // FreeType would only count faces
      {Fixture("zx-mono.ttf"), 0x10000, -1},  // FreeType would read a named instance
      {Fixture("zx-empty.pcf"), 0, 1},      // PCF reaching no character: rejected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " face " + std::to_string(c.id));
    int count = -1;
    ZtBool outOfMemory = ZtTrue;
    EXPECT_EQ(zt::test::PatternPtr(ZtFreeTypeQueryFace(c.file.c_str(), c.id, nullptr, &count, &outOfMemory)),
              nullptr);
    EXPECT_EQ(count, c.count);
    EXPECT_FALSE(outOfMemory);
  }
  // Another driver's face that reaches no character keeps its empty set.
  PatternPtr bdf(ZtFreeTypeQuery(Fixture("zx-empty.bdf").c_str(), 0, nullptr, nullptr));
  ASSERT_NE(bdf, nullptr);
  EXPECT_EQ(Values(bdf.get(), "charset"), "cs0");
  EXPECT_EQ(Values(bdf.get(), "family"), "ZX Empty BDF");
}

// Every failing allocation gives null, reported as exhausted memory (so a
// scan does not take the font for a non-font), with the count written; the
// run that succeeds gives the whole pattern.
TEST(ZtQuery, MemoryExhaustion) {
  const std::string file = Fixture("zx-code-pages.ttf");
  PatternPtr expected(ZtFreeTypeQuery(file.c_str(), 0, nullptr, nullptr));
  ASSERT_NE(expected, nullptr);
  ZtPattern* got = nullptr;
  int failures = zt::test::SweepAllocationFailures(
      [&] {
        int count = -1;
        ZtBool outOfMemory = ZtFalse;
        got = ZtFreeTypeQueryFace(file.c_str(), 0, nullptr, &count, &outOfMemory);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(outOfMemory, got ? ZtFalse : ZtTrue);
        return got != nullptr;
      },
      [] {});
  PatternPtr owner(got);
  EXPECT_GE(failures, 10);  // pattern, element array, values, strings, charset
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(ZtPatternEqual(got, expected.get()));
}

}  // namespace
