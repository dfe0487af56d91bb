// A private Xvfb without Render: the display record says so, requests get
// "render" false, fonts keep their glyph images in client memory for core
// drawing, and those images are what FreeType renders.
#include "vyn_testing.hh"

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;

TEST(VynNoRender, DisplayHasNoRenderAndRequestsSayNotToUseIt) {
  DebugFlags flags(4);
  Connection c;
  ASSERT_TRUE(c.get());
  // The messages have to come out during this call, so it is the first one made on the connection:
  // an earlier call that set up the display's record would print them outside the capture.
  const std::string out = Capture([&] { EXPECT_EQ(VynDefaultHasRender(c), False); });
  EXPECT_NE(out.find("No Render format for default visual\n"), std::string::npos) << out;
  EXPECT_NE(out.find("hasRender set to \"False\"\n"), std::string::npos) << out;
  ZtPattern* p = ZtPatternCreate();
  VynDefaultSubstitute(c, 0, p);
  // Starts true, so that a lookup which leaves it alone fails the check below.
  ZtBool render = ZtTrue;
  EXPECT_EQ(ZtPatternGetBool(p, "render", 0, &render), ZtResultMatch);
  EXPECT_FALSE(render);
  ZtPatternDestroy(p);
}

TEST(VynNoRender, CoreFontsKeepWhatFreeTypeRenders) {
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  std::vector<unsigned> gids;
  // Glyph indices belong to the face and not to a size, so one list serves every case. The cast
  // keeps characters above 127 from becoming negative codes.
  for (const char* p = kPixelChars; *p; p++) gids.push_back(FT_Get_Char_Index(face.get(), static_cast<unsigned char>(*p)));
  for (const PixelCase& k : kPixelCases) {
    SCOPED_TRACE(std::string(KindName(k.kind)) + " " + std::to_string(k.size) + (k.slanted ? " slanted" : ""));
    ZtPattern* p = GlyphPattern(k.kind, k.size, k.slanted);
    ZtPatternAddBool(p, "render", ZtTrue);  // asked for, but the display has none
    OpenFont font(c, p);
    ASSERT_TRUE(font.get());
    EXPECT_FALSE(font.rec()->info.render);
    EXPECT_EQ(font.rec()->glyphFormat, nullptr);
    LoadGlyphs(c, font, gids);
    EXPECT_EQ(font.rec()->glyphSet, 0u);
    // At size 12 this is a 52 by 52 canvas with the origin at (10, 28). Both images are placed
    // with the same numbers, so a wrong offset in the metrics shows as differing pixels too.
    const int w = 3 * k.size + 16, h = 3 * k.size + 16, ox = k.size / 2 + 4, oy = 2 * k.size + 4;
    for (unsigned gid : gids) {
      SCOPED_TRACE("glyph " + std::to_string(gid));
      ASSERT_TRUE(font.rec()->glyphs[gid]);
      EXPECT_EQ(font.rec()->glyphs[gid]->bytes, ChargedBytes(k.kind, font.rec()->glyphs[gid]->metrics));
      const Canvas want = ExpectedGlyph(face.get(), k.size, k.slanted ? &kSlant : nullptr, k.kind, gid, w, h, ox, oy);
      const Canvas got = PlacedBitmap(font.rec(), gid, w, h, ox, oy);
      std::string report;
      EXPECT_EQ(CountDifferences(got, want, &report), 0) << report;
    }
  }
}

TEST(VynNoRender, AFailedImageCopyIsStillChargedAndUnloadFrees) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 12));
  ASSERT_TRUE(font.get());
  TestFace face(kDejaVuSans);
  const unsigned a = FT_Get_Char_Index(face.get(), 'a'), b = FT_Get_Char_Index(face.get(), 'b');
  unsigned missing[kMaxMissing];
  int n = 0;
  VynFontCheckGlyph(c, font, True, a, missing, &n);
  VynFontCheckGlyph(c, font, True, b, missing, &n);
  // Set once both glyphs are collected, a first, so that the failure lands in the load below; the
  // order of the two checks decides which glyph loses its image.
  TestFailAllocation(1);  // the copy of a's image
  VynFontLoadGlyphs(c, font, True, missing, n);
  TestFailAllocation(0);
  const VynGlyph* ga = font.rec()->glyphs[a];
  EXPECT_EQ(ga->bitmap, nullptr);
  // The charge follows the metrics, so unloading can take off the same amount whether or not the
  // copy was made.
  EXPECT_EQ(ga->bytes, ChargedBytes(Kind::kGrey, ga->metrics));
  EXPECT_NE(font.rec()->glyphs[b]->bitmap, nullptr);
  VynDisplayInfo* info = DisplayRecord(c);
  EXPECT_EQ(info->glyphBytes, font.rec()->glyphBytes);
  const unsigned both[] = {a, b};
  VynFontUnloadGlyphs(c, font, both, 2);
  EXPECT_EQ(font.rec()->glyphBytes, 0u);
  EXPECT_EQ(info->glyphBytes, 0u);
  // Looks in the table again, since ga must not be followed once the glyph is unloaded.
  EXPECT_EQ(font.rec()->glyphs[a], nullptr);
}

}  // namespace
