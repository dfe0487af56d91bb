// Font lookup front ends against a private Xvfb with Render and a font
// configuration of the DejaVu fonts (ZENOTYPE_FILE): start-up, matching and
// opening by triples, font name and XLFD, listing, the XLFD parser, names
// and text extents.
#include "vyn_testing.hh"

#include <cmath>

using namespace vyn_test;

namespace {

// zenolib reads the test configuration of the DejaVu fonts (the harness
// clears the variable before the tests run, so it is set here).
class ConfigEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ZENOTYPE_FILE", VYN_TEST_CONFIG, 1); }
};
// Registered while static objects are set up, so it is in place before the tests run. The
// framework owns and deletes the object; the variable is there to make the call happen.
const ::testing::Environment* const kConfig = ::testing::AddGlobalTestEnvironment(new ConfigEnvironment);

// Gives the first string value, or a marker when the element is absent or has another type. The
// text is copied, so the result stays valid after the pattern is destroyed.
std::string Str(const ZtPattern* p, const char* object) {
  const char* s = nullptr;
  return ZtPatternGetString(p, object, 0, &s) == ZtResultMatch ? s : "<none>";
}

// Numbers in font names come from users and configuration files: sizes,
// aspects and matrices that are not finite, not positive, or that make
// glyphs larger than the library draws are refused, before any conversion
// to fixed point; the values at the limits still open.
TEST(VynFontNumbers, SizesAndMatricesOutOfRangeAreRefused) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Some of these are infinite or not a number, some too large, zero or negative. A pixel size of
  // 0.001 is less than one 64th of a pixel. In the last one the size and the matrix each pass
  // alone, but 20 × 1000 = 20000 is above the limit of 16384.
  const char* const refused[] = {
      "DejaVu Sans:size=1e308",          "DejaVu Sans:pixelsize=1e12",     "DejaVu Sans:size=nan",
      "DejaVu Sans:pixelsize=inf",       "DejaVu Sans:pixelsize=-12",      "DejaVu Sans:pixelsize=0.001",
      "DejaVu Sans:aspect=1e300",        "DejaVu Sans:aspect=0",           "DejaVu Sans:aspect=nan",
      "DejaVu Sans:matrix=1e300 0 0 1",  "DejaVu Sans:matrix=1 nan 0 1",   "DejaVu Sans:matrix=1 0 0 -1e300",
      "DejaVu Sans:pixelsize=20:matrix=1000 0 0 1",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    ZtPattern* request = VynNameParse(name);
    ASSERT_NE(request, nullptr);
    ZtResult r = ZtResultMatch;
    // Parsing and matching still succeed with these values; the refusal comes when the font
    // information is filled in.
    ZtPattern* match = VynFontMatch(c, DefaultScreen(c.get()), request, &r);
    ZtPatternDestroy(request);
    ASSERT_NE(match, nullptr);
    VynFontInfo fi;
    EXPECT_FALSE(VynFontInfoFill(c, match, &fi));
    // A refused fill leaves no file behind, so there is nothing to empty, unlike after the
    // successful fills below.
    EXPECT_EQ(fi.file, nullptr);
    ZtPatternDestroy(match);
    EXPECT_EQ(VynFontOpenName(c, DefaultScreen(c.get()), name), nullptr);
  }
  // Sizes are expected in 64ths of a pixel and matrix entries in 65536ths, so 0x10000 stands for
  // 1.
  struct Limit {
    const char* name;
    int32_t ySize, xx;
  };
  // The limits themselves: 16384 pixels, then 0.015625 = 1/64, the smallest size that is not zero
  // in 64ths, then 16 × 1024 = 16384 reached through a matrix. The negative entry shows that the
  // magnitude counts and not the sign.
  const Limit accepted[] = {
      {"DejaVu Sans:pixelsize=16384", 16384 * 64, 0x10000},
      {"DejaVu Sans:pixelsize=0.015625", 1, 0x10000},
      {"DejaVu Sans:pixelsize=16:matrix=-1024 0 0 1", 16 * 64, -1024 * 0x10000},
  };
  for (const Limit& k : accepted) {
    SCOPED_TRACE(k.name);
    ZtPattern* request = VynNameParse(k.name);
    ZtResult r = ZtResultMatch;
    ZtPattern* match = VynFontMatch(c, DefaultScreen(c.get()), request, &r);
    ZtPatternDestroy(request);
    ASSERT_NE(match, nullptr);
    VynFontInfo fi;
    ASSERT_TRUE(VynFontInfoFill(c, match, &fi));
    EXPECT_EQ(fi.ySize, k.ySize);
    EXPECT_EQ(fi.xx, k.xx);
    // A successful fill has to be emptied again to give up what it holds.
    VynFontInfoEmpty(c, &fi);
    ZtPatternDestroy(match);
  }
  // A mirrored font opens, with the advance the mirror gives.
  VynFont* mirrored = VynFontOpenName(c, DefaultScreen(c.get()), "DejaVu Sans:pixelsize=16:matrix=-1 0 0 1");
  ASSERT_NE(mirrored, nullptr);
  VynFontClose(c, mirrored);
}

// ---- XLFD -----------------------------------------------------------------------

TEST(VynXlfd, NamesGiveTheirFieldsAndMalformedOnesNothing) {
  struct Case {
    const char* name;
    bool parses;
    const char* foundry;  // "<none>" when absent
    const char* family;
    int weight, slant;
    double size, pixelsize;  // -1: absent
  };
  // A point size is in tenths: 140 gives 14.0, and without a pixel field the resolution turns it
  // into 14 × 75 / 72 pixels. With no resolution either, as in the black one, the pixel size stays
  // absent. A star or an empty field leaves foundry and family out, weight words ignore case, and
  // the unknown slant x counts as 0. The helvetica name has all 14 fields but is refused with its
  // sizes and resolutions all 0.
  const Case cases[] = {
      {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1", true, "misc", "fixed", 100, 0, 12.0, 13.0},
      {"-*-helvetica-bold-o-normal--0-0-0-0-p-0-iso8859-1", false, "", "", 0, 0, 0, 0},
      {"-*-times-*-i-normal--*-140-75-75-p-0-iso8859-1", true, "<none>", "times", 100, 100, 14.0, 14.0 * 75 / 72},
      {"-adobe-courier-BOLD-o-normal--12-*-*-*-m-70-iso8859-1", true, "adobe", "courier", 200, 110, -1, 12.0},
      {"-b&h-lucida-demibold-x-normal--10-*-*-*-p-*-iso10646-1", true, "b&h", "lucida", 180, 0, -1, 10.0},
      {"--*-black-r-normal--*-100-*-*-p-*-iso8859-1", true, "<none>", "<none>", 210, 0, 10.0, -1},
      {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859", false, "", "", 0, 0, 0, 0},     // 13 fields
      {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1-x", false, "", "", 0, 0, 0, 0}, // one too many
      {"-misc-fixed-medium-r-normal--13x-120-75-75-c-70-iso8859-1", false, "", "", 0, 0, 0, 0},
      {"misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1-", false, "", "", 0, 0, 0, 0},   // no leading hyphen
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZtPattern* p = VynXlfdParse(k.name, False, False);
    // Stops the test on a mismatch, so a refused name is not looked into any further.
    ASSERT_EQ(p != nullptr, k.parses);
    if (!p) continue;
    EXPECT_EQ(Str(p, "xlfd"), k.name);
    EXPECT_EQ(Str(p, "foundry"), k.foundry);
    EXPECT_EQ(Str(p, "family"), k.family);
    int i = -1;
    EXPECT_EQ(ZtPatternGetInteger(p, "weight", 0, &i), ZtResultMatch);
    EXPECT_EQ(i, k.weight);
    EXPECT_EQ(ZtPatternGetInteger(p, "slant", 0, &i), ZtResultMatch);
    EXPECT_EQ(i, k.slant);
    double d = -1;
    if (ZtPatternGetDouble(p, "size", 0, &d) != ZtResultMatch) d = -1;
    EXPECT_DOUBLE_EQ(d, k.size);
    // The variable still holds the point size, so a missing pixel size has to be set back to -1 or
    // the old value would be compared.
    if (ZtPatternGetDouble(p, "pixelsize", 0, &d) != ZtResultMatch) d = -1;
    EXPECT_DOUBLE_EQ(d, k.pixelsize);
    ZtPatternDestroy(p);
  }
}

TEST(VynNames, UnparseNeedsRoomForTheNulAndSymbolicWordsIgnoreCase) {
  ZtPattern* p = VynNameParse("DejaVu Sans-12");
  ASSERT_TRUE(p);
  char* text = ZtNameUnparse(p);
  ASSERT_TRUE(text);
  const int len = static_cast<int>(std::strlen(text));
  // Filled with x, so the closing NUL that the comparison relies on must come from the call.
  std::vector<char> buf(static_cast<std::size_t>(len) + 1, 'x');
  // Room for all the characters but not for the NUL is not enough: the size counts both.
  EXPECT_FALSE(VynNameUnparse(p, buf.data(), len));
  EXPECT_TRUE(VynNameUnparse(p, buf.data(), len + 1));
  EXPECT_STREQ(buf.data(), text);
  std::free(text);
  ZtPatternDestroy(p);

  // The library's own objects are known to the parser.
  p = VynNameParse("Sans:core=true:render=false:xlfd=x");
  ASSERT_TRUE(p);
  // Starts as the opposite of what is expected, and is true again before render is read, so both
  // lookups must really store a value.
  ZtBool b = ZtFalse;
  EXPECT_EQ(ZtPatternGetBool(p, "core", 0, &b), ZtResultMatch);
  EXPECT_TRUE(b);
  EXPECT_EQ(ZtPatternGetBool(p, "render", 0, &b), ZtResultMatch);
  EXPECT_FALSE(b);
  EXPECT_EQ(Str(p, "xlfd"), "x");
  ZtPatternDestroy(p);

  const VynSymbolic table[] = {{"alpha", 1}, {"Beta", 2}};
  // Case is ignored on either side. The last argument is the answer for a word that is not found.
  EXPECT_EQ(_VynMatchSymbolic(table, 2, "BETA", 9), 2);
  EXPECT_EQ(_VynMatchSymbolic(table, 2, "alpha", 9), 1);
  // With a count of 1 the second entry is out of reach, so the fallback 9 comes back.
  EXPECT_EQ(_VynMatchSymbolic(table, 1, "beta", 9), 9);
}

// ---- Opening ----------------------------------------------------------------------

TEST(VynFrontEnds, NamesXlfdsAndTriplesOpenTheMatchingFont) {
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(VynInit(nullptr));
  // The request is kept as a function because it is made twice, the second time to see that the
  // open font is shared.
  struct Case {
    const char* name;
    std::function<VynFont*()> open;
    const char* file;  // base name of the matched file
  };
  const Case cases[] = {
      {"name", [&] { return VynFontOpenName(c, 0, "DejaVu Sans-12:style=Book"); }, "DejaVuSans.ttf"},
      {"xlfd", [&] { return VynFontOpenXlfd(c, 0, "-*-dejavu sans mono-medium-r-normal--14-*-*-*-m-*-iso10646-1"); },
       "DejaVuSansMono.ttf"},
      {"triples",
       [&] {
         // The list is variadic, so nothing converts its values: the size has to be written as a
         // double, 20.0, and the end as a real pointer.
         return VynFontOpen(c, 0, "family", ZtTypeString, "DejaVu Serif", "style", ZtTypeString, "Bold", "pixelsize",
                            ZtTypeDouble, 20.0, static_cast<const char*>(nullptr));
       },
       "DejaVuSerif-Bold.ttf"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VynFont* f = k.open();
    ASSERT_TRUE(f);
    const std::string file = Str(f->pattern, "file");
    // Keeps what follows the last slash. Without a slash the position wraps round to 0 and the
    // whole name is compared.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), k.file);
    ASSERT_TRUE(f->charset);
    EXPECT_NE(VynCharIndex(c, f, 'A'), 0u);
    EXPECT_GT(f->height, 0);
    // The same request shares the font.
    VynFont* again = k.open();
    EXPECT_EQ(again, f);
    // Both opens gave the same font, but each needs its own close.
    VynFontClose(c, again);
    VynFontClose(c, f);
  }
  double px = 0;
  VynFont* f = VynFontOpenName(c, 0, "DejaVu Sans:pixelsize=17");
  ASSERT_TRUE(f);
  EXPECT_EQ(ZtPatternGetDouble(f->pattern, "pixelsize", 0, &px), ZtResultMatch);
  EXPECT_EQ(px, 17.0);
  VynFontClose(c, f);
}

TEST(VynFrontEnds, FailuresAreToldUnderFlag1AndStagesUnderFlag2) {
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(VynInit(nullptr));
  // Set after the start-up call, so that only the messages of the front ends are captured.
  DebugFlags flags(1 | 2);
  std::string out = Capture([&] { EXPECT_EQ(VynFontOpenXlfd(c, 0, "-no-such-xlfd"), nullptr); });
  EXPECT_EQ(out, "VynFontOpenXlfd \"-no-such-xlfd\": Invalid xlfd\n");
  out = Capture([&] {
    // The void type carries no value, so the list is refused while the pattern is being built, and
    // no matching is reported.
    EXPECT_EQ(VynFontOpen(c, 0, "family", ZtTypeVoid, 0, static_cast<const char*>(nullptr)), nullptr);
  });
  EXPECT_EQ(out, "VynFontOpen: Invalid pattern argument\n");
  out = Capture([&] {
    VynFont* f = VynFontOpenName(c, 0, "DejaVu Sans-9");
    EXPECT_TRUE(f);
    VynFontClose(c, f);
  });
  const char* stages[] = {"VynFontOpenName \"DejaVu Sans-9\": ", "VynFontMatch pattern ",
                          "VynFontMatch after ZtConfig substitutions ", "VynFontMatch after X resource substitutions ",
                          "VynFontMatch result ", "Match "};
  // Each search starts where the last stage was found, which checks the order as well as the
  // presence. After a miss the position stays, so the later stages are still looked for.
  std::size_t at = 0;
  for (const char* s : stages) {
    const std::size_t found = out.find(s, at);
    EXPECT_NE(found, std::string::npos) << s << "\n" << out;
    if (found != std::string::npos) at = found;
  }
}

TEST(VynFrontEnds, ListingGivesTheAskedObjectsOfTheMatchingFonts) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Two lists follow each other, each ended by its own null: first the triples that select fonts,
  // then the names of the objects to return.
  ZtFontSet* fs = VynListFonts(c, 0, "family", ZtTypeString, "DejaVu Sans Mono", static_cast<const char*>(nullptr),
                               "family", "style", static_cast<const char*>(nullptr));
  ASSERT_TRUE(fs);
  EXPECT_GE(fs->nfont, 4);  // Book, Bold, Oblique, Bold Oblique
  for (int i = 0; i < fs->nfont; i++) {
    EXPECT_EQ(Str(fs->fonts[i], "family"), "DejaVu Sans Mono");
    EXPECT_NE(Str(fs->fonts[i], "style"), "<none>");
    EXPECT_EQ(Str(fs->fonts[i], "file"), "<none>");  // not asked for
  }
  ZtFontSetDestroy(fs);
  // The bad triple gives null and not an empty set. The second null ends the list of objects,
  // which is empty here.
  EXPECT_EQ(VynListFonts(c, 0, "family", ZtTypeVoid, 0, static_cast<const char*>(nullptr),
                         static_cast<const char*>(nullptr)),
            nullptr);
}

// ---- Extents ------------------------------------------------------------------------

TEST(VynExtents, EncodingsAgreeAndCoverTheInk) {
  Connection c;
  ASSERT_TRUE(c.get());
  VynFont* f = VynFontOpenName(c, 0, "DejaVu Sans-20:style=Book");
  ASSERT_TRUE(f);
  XGlyphInfo e8, e16, e32, eu;
  const unsigned char ab[] = "Ab";
  const unsigned short ab16[] = {'A', 'b'};
  const unsigned int ab32[] = {'A', 'b'};
  VynTextExtents8(c, f, ab, 2, &e8);
  VynTextExtents16(c, f, ab16, 2, &e16);
  VynTextExtents32(c, f, ab32, 2, &e32);
  VynTextExtentsUtf8(c, f, ab, 2, &eu);
  // Comparing bytes works because the structure is made up of six 16-bit numbers without gaps.
  EXPECT_EQ(std::memcmp(&e8, &eu, sizeof e8), 0);
  EXPECT_EQ(std::memcmp(&e8, &e16, sizeof e8), 0);
  EXPECT_EQ(std::memcmp(&e8, &e32, sizeof e8), 0);
  // The box covers both glyphs, and the pen ends after both advances.
  const VynFontRec* rec = Rec(f);
  // The extents calls above have loaded these glyph records; the references are used before the
  // font is closed.
  const XGlyphInfo& a = rec->glyphs[VynCharIndex(c, f, 'A')]->metrics;
  const XGlyphInfo& b = rec->glyphs[VynCharIndex(c, f, 'b')]->metrics;
  EXPECT_EQ(e8.xOff, a.xOff + b.xOff);
  EXPECT_EQ(e8.yOff, 0);
  EXPECT_EQ(e8.x, a.x);
  // The x of a glyph is the distance from its left edge to the origin, so the box runs from -a.x
  // to a.xOff - b.x + b.width. With a.x 0, a.xOff 19, b.x -2 and b.width 14 that is 19 + 2 + 14 +
  // 0 = 35.
  EXPECT_EQ(e8.width, a.xOff - b.x + b.width + a.x);
  // The y is the height of the top edge above the baseline, so the taller glyph decides.
  EXPECT_EQ(e8.y, std::max(a.y, b.y));
  // Glyphs all beyond the face measure nothing.
  const unsigned beyond[] = {999999, 888888};
  XGlyphInfo z;
  // Filled with other bytes first, so the zeros must be written by the call and cannot be left
  // over.
  std::memset(&z, 0x55, sizeof z);
  VynGlyphExtents(c, f, beyond, 2, &z);
  const XGlyphInfo zero{};
  EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0);
  VynFontClose(c, f);
}

}  // namespace
