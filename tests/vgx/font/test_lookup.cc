// Font lookup: the standard names and their stand-ins through the resource
// databases written at build time, fonts of the caller's own along
// KRIMSOURCEPATH, and the fallback.
#include <gtest/gtest.h>

#include <krims/krims.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Krimsint.hh"
#include "font/ftface.hh"
#include "harness.hh"
#include "font/lookup.hh"

using namespace vgx::font;

namespace {

// Collect is a plain function with no context argument, so the messages gather at file scope.
// SetUp empties the list, which lets each test count only its own warnings.
std::vector<std::string> warnings;
// The message is copied into a string, so the entry doesn't depend on how long the caller's
// pointer stays valid.
void Collect(const char* message) { warnings.push_back(message); }

class FontLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings.clear();
    SetFontWarningHandler(Collect);
    FreeKrimsourceStorage(1);
  }
  // Without this, Collect would stay installed after the fixture's tests and go on filling the
  // list.
  void TearDown() override { SetFontWarningHandler(nullptr); }
};

// A resource database naming FontOutline files.
std::string Upr(const std::string& entries) {
  // The closing "." must stand on a line of its own and is appended directly, so the entries
  // passed in must end with a newline. The first FontOutline announces the section in the list
  // that the first "." closes; the second opens the section itself.
  return "PS-Resources-1.0\nFontOutline\n.\nFontOutline\n" + entries + ".\n";
}

}  // namespace

// Each of the 35 names resolves to the face of the design it is
// metric-compatible with, and that face opens under the expected name.
TEST_F(FontLookup, StandardNamesResolveToTheirStandIns) {
  struct Case {
    const char* name;
    const char* face;
    // Symbol and ZapfDingbats both resolve to DejaVuSans, so the face alone can't tell them apart.
    // The mapping carries the difference in how character codes reach glyphs.
    CharMapping mapping;
  };
  constexpr CharMapping E = CharMapping::kEncoding;
  const Case cases[] = {
      {"Times-Roman", "TeXGyreTermes-Regular", E},
      {"Times-Bold", "TeXGyreTermes-Bold", E},
      {"Times-Italic", "TeXGyreTermes-Italic", E},
      {"Times-BoldItalic", "TeXGyreTermes-BoldItalic", E},
      {"Helvetica", "TeXGyreHeros-Regular", E},
      {"Helvetica-Bold", "TeXGyreHeros-Bold", E},
      {"Helvetica-Oblique", "TeXGyreHeros-Italic", E},
      {"Helvetica-BoldOblique", "TeXGyreHeros-BoldItalic", E},
      {"Helvetica-Narrow", "TeXGyreHerosCondensed-Regular", E},
      {"Helvetica-Narrow-Bold", "TeXGyreHerosCondensed-Bold", E},
      {"Helvetica-Narrow-Oblique", "TeXGyreHerosCondensed-Italic", E},
      {"Helvetica-Narrow-BoldOblique", "TeXGyreHerosCondensed-BoldItalic", E},
      {"Courier", "TeXGyreCursor-Regular", E},
      {"Courier-Bold", "TeXGyreCursor-Bold", E},
      {"Courier-Oblique", "TeXGyreCursor-Italic", E},
      {"Courier-BoldOblique", "TeXGyreCursor-BoldItalic", E},
      {"Palatino-Roman", "TeXGyrePagella-Regular", E},
      {"Palatino-Bold", "TeXGyrePagella-Bold", E},
      {"Palatino-Italic", "TeXGyrePagella-Italic", E},
      {"Palatino-BoldItalic", "TeXGyrePagella-BoldItalic", E},
      {"Bookman-Light", "TeXGyreBonum-Regular", E},
      {"Bookman-Demi", "TeXGyreBonum-Bold", E},
      {"Bookman-LightItalic", "TeXGyreBonum-Italic", E},
      {"Bookman-DemiItalic", "TeXGyreBonum-BoldItalic", E},
      {"NewCenturySchlbk-Roman", "TeXGyreSchola-Regular", E},
      {"NewCenturySchlbk-Bold", "TeXGyreSchola-Bold", E},
      {"NewCenturySchlbk-Italic", "TeXGyreSchola-Italic", E},
      {"NewCenturySchlbk-BoldItalic", "TeXGyreSchola-BoldItalic", E},
      {"AvantGarde-Book", "TeXGyreAdventor-Regular", E},
      {"AvantGarde-Demi", "TeXGyreAdventor-Bold", E},
      {"AvantGarde-BookOblique", "TeXGyreAdventor-Italic", E},
      {"AvantGarde-DemiOblique", "TeXGyreAdventor-BoldItalic", E},
      {"ZapfChancery-MediumItalic", "TeXGyreChorus-MediumItalic", E},
      {"Symbol", "DejaVuSans", CharMapping::kSymbol},
      {"ZapfDingbats", "DejaVuSans", CharMapping::kDingbats},
      // Names programs ask for instead.
      {"Arial", "TeXGyreHeros-Regular", E},
      {"Arial-BoldMT", "TeXGyreHeros-Bold", E},
      {"TimesNewRomanPS-ItalicMT", "TeXGyreTermes-Italic", E},
      {"Times New Roman", "TeXGyreTermes-Regular", E},
      {"CourierNewPSMT", "TeXGyreCursor-Regular", E},
      {"NimbusSans-Regular", "TeXGyreHeros-Regular", E},
  };
  for (const Case& c : cases) {
    // Several rows expect the same face, so a failure has to carry the requested name to show
    // which row it came from.
    SCOPED_TRACE(c.name);
    FontLocation loc;
    ASSERT_TRUE(FindFont(c.name, &loc));
    EXPECT_STREQ(loc.resource, c.face);
    EXPECT_EQ(loc.mapping, c.mapping);
    EXPECT_TRUE(loc.substituted);
    EXPECT_FALSE(loc.fallback);
    // Opening the file shows that the path in the database leads to a face of that name. Comparing
    // the resource string alone would not notice an entry pointing at the wrong file.
    Face* face = Face::OpenFile(loc.file);
    ASSERT_NE(face, nullptr);
    // This is an EXPECT and not an ASSERT, so a mismatch still goes on to the Delete below and the
    // face is not leaked.
    EXPECT_STREQ(face->postscript_name(), c.face);
    Delete(face);
  }
  EXPECT_TRUE(warnings.empty());
  int count;
  const FontSubstitute* table = FontSubstitutes(&count);
  // Strictly more than 35, because the table also holds the other names that programs ask for. It
  // also makes index 34, the 35th entry, valid to read.
  ASSERT_GT(count, 35);
  EXPECT_STREQ(table[34].name, "ZapfDingbats");  // the standard 35 come first
}

TEST_F(FontLookup, TheDatabasesFaceNamesResolveAsThemselves) {
  FontLocation loc;
  ASSERT_TRUE(FindFont("TeXGyrePagella-Italic", &loc));
  // A name that is itself a resource in the databases is a direct match, so it doesn't count as a
  // substitution.
  EXPECT_FALSE(loc.substituted);
  EXPECT_STREQ(loc.resource, "TeXGyrePagella-Italic");
  EXPECT_NE(std::strstr(loc.file, "qplri.pfb"), nullptr);
  ASSERT_TRUE(FindFont("DejaVuSerif-Bold", &loc));
  EXPECT_STREQ(loc.file, "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
}

TEST_F(FontLookup, UnknownNamesFallBackToCourierWithAWarning) {
  FontLocation loc;
  // The lookup succeeds even for an unknown name. A caller that cares must look at the fallback
  // flag, since the return value doesn't tell the two cases apart.
  ASSERT_TRUE(FindFont("NoSuchFont-Bold", &loc));
  EXPECT_STREQ(loc.resource, "TeXGyreCursor-Regular");
  EXPECT_TRUE(loc.fallback);
  EXPECT_TRUE(loc.substituted);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "font NoSuchFont-Bold not found, using Courier");

  // A path with no fonts at all and no default: not even the fallback.
  zx::test::TempDir empty;
  // This path has no "::", so the default databases are not brought in and even a standard name
  // fails.
  EXPECT_FALSE(FindFont("Courier", &loc, empty.path().c_str()));
  // loc still held the result of the earlier successful lookup, so the null shows that a failed
  // one clears it.
  EXPECT_EQ(loc.file, nullptr);
}

// A font of the caller's own, and one named like a standard font, found
// along the path before the default databases that "::" brings in.
TEST_F(FontLookup, KrimsourcePathComesBeforeTheDefaults) {
  zx::test::TempDir dir;
  // One entry has an absolute path and one a bare file name. The expected output shows that the
  // first is kept as it is and the second is joined to the directory of the database.
  ASSERT_TRUE(zx::test::WriteFile(dir / "Krims.upr",
                                  Upr("MyFont=/fonts/my.pfb\nHelvetica=helvetica.pfa\n")));
  std::string path = dir.path() + "::";
  int status = -1;
  // The lambda changes the environment and a global of the library, so it reports back only
  // through its printed text and its return value.
  std::string out = zx::test::CaptureChild(
      [&] {
        krims::Free(krims::globals.environmentPath);
        // The pointer is reset after the free so that it doesn't dangle, and the lookups below
        // then follow the variable set on the next line.
        krims::globals.environmentPath = nullptr;
        setenv("KRIMSOURCEPATH", path.c_str(), 1);
        FontLocation a, b, c;
        if (!FindFont("MyFont", &a) || !FindFont("Helvetica", &b) || !FindFont("Times-Roman", &c)) return 1;
        std::printf("%s|%s %d|%s|%s", a.file, b.file, b.substituted, c.resource, strrchr(c.file, '/'));
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "/fonts/my.pfb|" + dir.path() + "/helvetica.pfa 0|TeXGyreTermes-Regular|/qtmr.pfb");

  // The same through an explicit path; a database changed since it was
  // read is read again.
  FontLocation loc;
  ASSERT_TRUE(FindFont("MyFont", &loc, path.c_str()));
  EXPECT_STREQ(loc.file, "/fonts/my.pfb");
  // The change is a second file beside Krims.upr, which itself stays the same. Checking only the
  // databases already read would therefore miss it; the directory has to be looked at again.
  ASSERT_TRUE(zx::test::WriteFile(dir / "More.upr", Upr("Other=/fonts/other.pfb\n")));
  ASSERT_TRUE(FindFont("Other", &loc, path.c_str()));
  EXPECT_STREQ(loc.file, "/fonts/other.pfb");
  EXPECT_TRUE(warnings.empty());
}
