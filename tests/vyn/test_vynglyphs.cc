// Glyph loading and glyph memory against a private Xvfb with Render: the
// images uploaded into the fonts' glyph sets, composited back out of the
// server and compared pixel by pixel with FreeType's own rendering; the
// font and display budgets; servers that cannot free single glyphs; the
// character map; measuring without images; allocation failure.
#include "vyn_testing.hh"

#include FT_LCD_FILTER_H

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;
using zx::test::kDejaVuSansMono;

// The glyph drawn by the server: composited alone from the font's glyph
// set, white through the glyph as mask, added onto a cleared picture of
// the glyph's own depth (8 bits for mono and grey glyphs, 32 for sub-pixel
// ones, which Render applies per component).  Adding white onto nothing
// gives back the glyph's values exactly.
Canvas ServerGlyph(Display* dpy, const VynFontRec* rec, unsigned gid, int w, int h, int ox, int oy) {
  const bool argb = rec->glyphFormat->depth == 32;
  XRenderPictFormat* fmt = XRenderFindStandardFormat(dpy, argb ? PictStandardARGB32 : PictStandardA8);
  const Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  static_cast<unsigned>(fmt->depth));
  const Picture dst = XRenderCreatePicture(dpy, pm, fmt, 0, nullptr);
  const XRenderColor clear{0, 0, 0, 0}, white{0xffff, 0xffff, 0xffff, 0xffff};
  XRenderFillRectangle(dpy, PictOpSrc, dst, &clear, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  const Picture src = XRenderCreateSolidFill(dpy, &white);
  const unsigned g = gid;
  XRenderCompositeString32(dpy, PictOpAdd, src, dst, nullptr, rec->glyphSet, 0, 0, ox, oy, &g, 1);
  XImage* im = XGetImage(dpy, pm, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  Canvas c(w, h);
  for (int y = 0; im && y < h; y++)
    for (int x = 0; x < w; x++) c.at(x, y) = static_cast<uint32_t>(XGetPixel(im, x, y));
  if (im) XDestroyImage(im);
  XRenderFreePicture(dpy, src);
  XRenderFreePicture(dpy, dst);
  XFreePixmap(dpy, pm);
  return c;
}

std::vector<unsigned> GlyphIndices(FT_Face face, const char* chars) {
  std::vector<unsigned> out;
  for (const char* p = chars; *p; p++) out.push_back(FT_Get_Char_Index(face, static_cast<unsigned char>(*p)));
  return out;
}

// Compares every glyph of the characters on the server with FreeType's.
void CompareUploaded(Display* dpy, VynFont* font, const PixelCase& k, FT_Face face, const std::vector<unsigned>& gids) {
  const VynFontRec* rec = Rec(font);
  ASSERT_NE(rec->glyphSet, 0u);
  const int w = 3 * k.size + 16, h = 3 * k.size + 16, ox = k.size / 2 + 4, oy = 2 * k.size + 4;
  for (unsigned gid : gids) {
    SCOPED_TRACE("glyph " + std::to_string(gid));
    ASSERT_TRUE(rec->glyphs[gid]);
    EXPECT_EQ(rec->glyphs[gid]->bytes, ChargedBytes(k.kind, rec->glyphs[gid]->metrics));
    const Canvas want = ExpectedGlyph(face, k.size, k.slanted ? &kSlant : nullptr, k.kind, gid, w, h, ox, oy);
    const Canvas got = ServerGlyph(dpy, rec, gid, w, h, ox, oy);
    std::string report;
    EXPECT_EQ(CountDifferences(got, want, &report), 0) << report;
    // The comparison would pass on two empty canvases: make sure ink is there.
    EXPECT_TRUE(std::any_of(want.px.begin(), want.px.end(), [](uint32_t v) { return v != 0; }));
  }
}

// FreeType's own sub-pixel rendering with one of its filters, placed on a
// canvas as the library lays sub-pixel glyphs out (green << 24 | red << 16
// | green << 8 | blue); the legacy filter, which FreeType no longer applies
// itself, folds the unfiltered samples with its documented weights.
Canvas FreeTypeLcdGlyph(FT_Face face, int pixelsize, int filter, unsigned gid, int w, int h, int ox, int oy) {
  Canvas c(w, h);
  FT_Library lib = face->glyph->library;
  const bool legacy = filter == FT_LCD_FILTER_LEGACY1;
  if (FT_Library_SetLcdFilter(lib, legacy ? FT_LCD_FILTER_NONE : static_cast<FT_LcdFilter>(filter)) != 0) return c;
  FT_Set_Transform(face, nullptr, nullptr);
  FT_Set_Char_Size(face, pixelsize * 64, pixelsize * 64, 0, 0);
  if (FT_Load_Glyph(face, gid, FT_LOAD_NO_BITMAP) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LCD) != 0)
    return c;
  const FT_Bitmap& bm = face->glyph->bitmap;
  static constexpr unsigned kLegacy[3][3] = {{65538 * 9 / 13, 65538 * 3 / 13, 65538 * 1 / 13},
                                             {65538 * 1 / 6, 65538 * 4 / 6, 65538 * 1 / 6},
                                             {65538 * 1 / 13, 65538 * 3 / 13, 65538 * 9 / 13}};
  for (unsigned v = 0; v < bm.rows; v++)
    for (unsigned u = 0; u * 3 < bm.width; u++) {
      const int x = ox + face->glyph->bitmap_left + static_cast<int>(u), y = oy - face->glyph->bitmap_top + static_cast<int>(v);
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      const unsigned char* s = bm.buffer + static_cast<std::ptrdiff_t>(v) * bm.pitch + u * 3;
      uint32_t ch[3] = {s[0], s[1], s[2]};
      if (legacy)
        for (int k = 0; k < 3; k++) ch[k] = (kLegacy[k][0] * s[0] + kLegacy[k][1] * s[1] + kLegacy[k][2] * s[2]) >> 16;
      c.at(x, y) = ch[1] << 24 | ch[0] << 16 | ch[1] << 8 | ch[2];
    }
  FT_Library_SetLcdFilter(lib, FT_LCD_FILTER_NONE);
  return c;
}

// The "lcdfilter" element picks FreeType's filters for sub-pixel text: the
// images are FreeType's own, where an absent element keeps the library's
// filter (the other tests).
TEST(VynGlyphPixels, LcdFiltersGiveFreeTypesSubpixelImages) {
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  ASSERT_TRUE(face.get());
  const std::vector<unsigned> gids = GlyphIndices(face.get(), kPixelChars);
  const int size = 15, w = 3 * size + 16, h = 3 * size + 16, ox = size / 2 + 4, oy = 2 * size + 4;
  // The element's values are FreeType's numbers, legacy as LEGACY1.
  for (int filter : {FT_LCD_FILTER_NONE, FT_LCD_FILTER_DEFAULT, FT_LCD_FILTER_LIGHT, FT_LCD_FILTER_LEGACY1}) {
    SCOPED_TRACE("filter " + std::to_string(filter));
    ZtPattern* p = GlyphPattern(Kind::kRgb, size, false);
    ZtPatternAddInteger(p, "lcdfilter", filter);
    ZtPatternDel(p, "render");
    ZtPatternAddBool(p, "render", ZtFalse);
    OpenFont font(c, p);
    ASSERT_TRUE(font.get());
    EXPECT_EQ(font.rec()->info.lcdFilter, filter);
    LoadGlyphs(c, font, gids);
    for (unsigned gid : gids) {
      SCOPED_TRACE("glyph " + std::to_string(gid));
      const Canvas want = FreeTypeLcdGlyph(face.get(), size, filter, gid, w, h, ox, oy);
      const Canvas got = PlacedBitmap(font.rec(), gid, w, h, ox, oy);
      std::string report;
      EXPECT_EQ(CountDifferences(got, want, &report), 0) << report;
      EXPECT_TRUE(std::any_of(want.px.begin(), want.px.end(), [](uint32_t v) { return v != 0; }));
    }
  }
}

TEST(VynGlyphPixels, UploadedImagesAreWhatFreeTypeRenders) {
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  ASSERT_TRUE(face.get());
  const std::vector<unsigned> gids = GlyphIndices(face.get(), kPixelChars);
  for (const PixelCase& k : kPixelCases) {
    SCOPED_TRACE(std::string(KindName(k.kind)) + " " + std::to_string(k.size) + (k.slanted ? " slanted" : ""));
    OpenFont font(c, GlyphPattern(k.kind, k.size, k.slanted));
    ASSERT_TRUE(font.get());
    LoadGlyphs(c, font, gids);
    CompareUploaded(c, font, k, face.get(), gids);
  }
}

TEST(VynGlyphPixels, LoadsAreBatchedAndCheckedGlyphsAreNotReloaded) {
  DebugFlags flags(256);
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 10));
  ASSERT_TRUE(font.get());
  unsigned missing[kMaxMissing];
  int n = 0;
  std::string out = Capture([&] {
    for (unsigned g = 1; g <= 300; g++) EXPECT_TRUE(VynFontCheckGlyph(c, font, True, g, missing, &n));
  });
  // The 256th check loaded the first batch; the rest wait for the caller.
  EXPECT_EQ(n, 300 - 256);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 256);
  EXPECT_EQ(out.rfind("Caching glyph 0x1 size ", 0), 0u);
  VynFontLoadGlyphs(c, font, True, missing, n);
  EXPECT_TRUE(font.rec()->glyphs[300]->bytes > 0);
  n = 0;
  EXPECT_FALSE(VynFontCheckGlyph(c, font, True, 5, missing, &n));
  EXPECT_FALSE(VynFontCheckGlyph(c, font, True, static_cast<unsigned>(font.rec()->glyphCount), missing, &n));
  EXPECT_EQ(n, 0);
}

TEST(VynGlyphPixels, RasterisationIsReportedUnderFlags32And64) {
  DebugFlags flags(32 | 64);
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  const unsigned l = FT_Get_Char_Index(face.get(), 'l');
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "grey");
    ZtPattern* p = FilePattern(kDejaVuSans, 10);
    if (mono) ZtPatternAddBool(p, "antialias", ZtFalse);
    OpenFont font(c, p);
    ASSERT_TRUE(font.get());
    const std::string out = Capture([&] { LoadGlyphs(c, font, {l}); });
    const XGlyphInfo& m = font.rec()->glyphs[l]->metrics;
    const std::string head = "glyph " + std::to_string(l) + ":\n xywh (";
    EXPECT_NE(out.find(head), std::string::npos) << out;
    char wh[32];
    std::snprintf(wh, sizeof wh, " wh (%d %d)\n", m.width, m.height);
    EXPECT_NE(out.find(wh), std::string::npos) << out;
    // One art row per image row, each as wide as the image, then a blank
    // line; the stem of an l leaves ink in every row.
    const std::string art = out.substr(out.find(wh) + std::strlen(wh));
    ASSERT_GT(m.height, 5);
    std::size_t at = 0;
    for (int row = 0; row < m.height; row++) {
      const std::size_t bar = art.find("|\n", at);
      ASSERT_NE(bar, std::string::npos) << art;
      const std::string line = art.substr(at, bar - at);
      EXPECT_EQ(line.size(), m.width) << art;
      EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << art;
      at = bar + 2;
    }
    EXPECT_EQ(art.substr(at), "\n");
  }
}

// ---- Budgets --------------------------------------------------------------------

TEST(VynGlyphMemory, FontAndDisplayBudgetsHoldAndTheCountsAgree) {
  DebugFlags flags(128);
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* d = ZtPatternCreate();
  ZtPatternAddInteger(d, "maxglyphmemory", 30000);
  ASSERT_TRUE(VynDefaultSet(c, d));
  std::vector<std::unique_ptr<OpenFont>> fonts;
  for (int size : {18, 24, 30}) {
    ZtPattern* p = FilePattern(kDejaVuSans, size);
    ZtPatternAddInteger(p, "maxglyphmemory", 15000);
    fonts.push_back(std::make_unique<OpenFont>(c, p));
    ASSERT_TRUE(fonts.back()->get());
  }
  VynDisplayInfo* info = DisplayRecord(c);
  SeedRandom(99);
  std::string out;
  for (unsigned start = 1; start < 400; start += 50) {
    std::vector<unsigned> batch;
    for (unsigned g = start; g < start + 50; g++) batch.push_back(g);
    for (auto& f : fonts) {
      out += Capture([&] { LoadGlyphs(c, *f, batch); });
      EXPECT_LE(f->rec()->glyphBytes, 15000u);
      EXPECT_LE(info->glyphBytes, 30000u);
    }
  }
  EXPECT_NE(out.find("Reduce memory for font 0x"), std::string::npos);
  EXPECT_NE(out.find("Reduce global memory from "), std::string::npos);
  EXPECT_EQ(out.find("incorrect"), std::string::npos) << out.substr(0, 2000);
  unsigned long sum = 0;
  for (auto& f : fonts) {
    unsigned long bytes = 0;
    for (int i = 0; i < f->rec()->glyphCount; i++)
      if (f->rec()->glyphs[i]) bytes += f->rec()->glyphs[i]->bytes;
    EXPECT_EQ(bytes, f->rec()->glyphBytes);
    sum += bytes;
  }
  EXPECT_EQ(sum, info->glyphBytes);
  EXPECT_GT(sum, 0u);
}

TEST(VynGlyphMemory, ServersThatCannotFreeSingleGlyphsLoseTheWholeSet) {
  // The display record decides by the server's Render version (before 0.3
  // FreeGlyphs does not work); this server is newer, so the record is told
  // otherwise, as the version check would have done for an old one.
  DebugFlags flags(256);
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(_VynDisplayInfoGet(c));
  DisplayRecord(c)->freeGlyphsOk = False;
  ZtPattern* p = FilePattern(kDejaVuSans, 20);
  ZtPatternAddInteger(p, "maxglyphmemory", 2000);
  OpenFont font(c, p);
  ASSERT_TRUE(font.get());
  EXPECT_FALSE(font.rec()->freeGlyphsOk);
  TestFace face(kDejaVuSans);
  const std::vector<unsigned> gids = GlyphIndices(face.get(), "abcdefghijklmnop");
  unsigned missing[kMaxMissing];
  int n = 0;
  for (unsigned g : gids) VynFontCheckGlyph(c, font, True, g, missing, &n);
  VynFontLoadGlyphs(c, font, True, missing, n);
  ASSERT_GT(font.rec()->glyphBytes, 2000u);
  const std::string out = Capture([&] { _VynFontManageMemory(c, font); });
  EXPECT_EQ(font.rec()->glyphBytes, 0u);
  EXPECT_EQ(font.rec()->glyphSet, 0u);
  EXPECT_EQ(DisplayRecord(c)->glyphBytes, 0u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), gids.size());
  for (unsigned g : gids) EXPECT_EQ(font.rec()->glyphs[g], nullptr);
  // The next upload makes a new set, and its images are right.
  const std::vector<unsigned> again = GlyphIndices(face.get(), "Ag");
  LoadGlyphs(c, font, again);
  EXPECT_NE(font.rec()->glyphSet, 0u);
  CompareUploaded(c, font, PixelCase{Kind::kGrey, 20, false}, face.get(), again);
}

TEST(VynGlyphMemory, MeasuringSkipsImagesAboveOnePercentOfTheDisplayBudget) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 300));
  ASSERT_TRUE(font.get());
  TestFace face(kDejaVuSans);
  const unsigned big = FT_Get_Char_Index(face.get(), 'W');
  const unsigned small = FT_Get_Char_Index(face.get(), '.');
  LoadGlyphs(c, font, {big, small}, false);
  const VynGlyph* gb = font.rec()->glyphs[big];
  EXPECT_GT(gb->metrics.width, 200);
  EXPECT_GT(gb->metrics.xOff, 200);
  EXPECT_EQ(gb->bytes, 0u);  // (4 MiB / 100 = 41943) < its image
  EXPECT_GT(font.rec()->glyphs[small]->bytes, 0u);  // small enough to render
  // Drawing needs the image: now it is made.
  LoadGlyphs(c, font, {big});
  EXPECT_GT(gb->bytes, 41943u);
  EXPECT_EQ(font.rec()->glyphBytes, gb->bytes + font.rec()->glyphs[small]->bytes);
}

TEST(VynGlyphMemory, FixedWidthCellsClipWideGlyphs) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* p = FilePattern(kDejaVuSansMono, 20);
  ZtPatternAddInteger(p, "charwidth", 6);  // narrower than the font's 12-pixel cells
  OpenFont font(c, p);
  ASSERT_TRUE(font.get());
  TestFace face(kDejaVuSansMono);
  const std::vector<unsigned> gids = GlyphIndices(face.get(), "W.i");
  LoadGlyphs(c, font, gids);
  const XGlyphInfo& w = font.rec()->glyphs[gids[0]]->metrics;
  EXPECT_EQ(w.width, 6);
  EXPECT_LE(w.x, 0);  // moved back, but never past its origin
  for (unsigned g : gids) EXPECT_EQ(font.rec()->glyphs[g]->metrics.xOff, 6);
  EXPECT_EQ(font.rec()->glyphs[gids[1]]->metrics.yOff, 0);
}

// ---- Allocation failure -------------------------------------------------------------

TEST(VynGlyphMemory, AllocationFailureSkipsOnlyTheAffectedGlyph) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 100));
  ASSERT_TRUE(font.get());
  TestFace face(kDejaVuSans);
  const unsigned big = FT_Get_Char_Index(face.get(), 'W');
  const unsigned small = FT_Get_Char_Index(face.get(), '.');
  unsigned missing[kMaxMissing];
  int n = 0;
  TestFailAllocation(1);
  EXPECT_FALSE(VynFontCheckGlyph(c, font, True, big, missing, &n));
  EXPECT_EQ(font.rec()->glyphs[big], nullptr);
  EXPECT_TRUE(VynFontCheckGlyph(c, font, True, big, missing, &n));
  EXPECT_TRUE(VynFontCheckGlyph(c, font, True, small, missing, &n));
  // The big image needs a heap buffer, which fails; the small one fits the
  // local buffer and is loaded.
  TestFailAllocation(1);
  VynFontLoadGlyphs(c, font, True, missing, n);
  TestFailAllocation(0);
  EXPECT_EQ(font.rec()->glyphs[big]->bytes, 0u);
  EXPECT_GT(font.rec()->glyphs[big]->metrics.width, 0);
  EXPECT_GT(font.rec()->glyphs[small]->bytes, 0u);
  LoadGlyphs(c, font, {big});
  EXPECT_GT(font.rec()->glyphs[big]->bytes, 4096u);
  CompareUploaded(c, font, PixelCase{Kind::kGrey, 100, false}, face.get(), {big, small});
}

// ---- Character map ----------------------------------------------------------------------

TEST(VynCharMap, CoveredCodePointsAreLookedUpOnceAndOthersAnswerZero) {
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  ZtCharSet* cs = ZtCharSetCreate();
  for (uint32_t u = 0x20; u < 0x3000; u += 7) ZtCharSetAddChar(cs, u);
  ZtCharSetAddChar(cs, 0x10FFFD);  // covered by the set but not by the face
  ZtPattern* p = FilePattern(kDejaVuSans, 12);
  ZtPatternAddCharSet(p, "charset", cs);
  ZtCharSetDestroy(cs);
  OpenFont font(c, p);
  ASSERT_TRUE(font.get());
  ASSERT_TRUE(font.get()->charset);
  const VynFontRec* rec = font.rec();
  auto filled = [&] {
    unsigned n = 0;
    for (unsigned i = 0; i < rec->charMapSize; i++) n += rec->charMap[i].ucs4 != 0xFFFFFFFFu;
    return n;
  };
  EXPECT_EQ(VynCharIndex(c, font, 'A'), 0u);  // 'A' = 0x41 is not in the set
  EXPECT_FALSE(VynCharExists(c, font, 'A'));
  EXPECT_EQ(filled(), 0u);
  unsigned count = 0;
  for (uint32_t u = 0x20; u < 0x3000; u += 7) {
    ASSERT_EQ(VynCharIndex(c, font, u), FT_Get_Char_Index(face.get(), u)) << u;
    count++;
  }
  EXPECT_EQ(filled(), count);  // colliding code points found their own entries
  for (uint32_t u = 0x20; u < 0x3000; u += 7) ASSERT_EQ(VynCharIndex(c, font, u), FT_Get_Char_Index(face.get(), u));
  EXPECT_EQ(filled(), count);  // the second pass only probed
  EXPECT_EQ(VynCharIndex(c, font, 0x10FFFD), 0u);
  EXPECT_EQ(filled(), count + 1);
  EXPECT_EQ(font.rec()->info.file->lockCount, 0);
}

TEST(VynCharMap, FontsWithoutCoverageHaveNoMap) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 12));
  ASSERT_TRUE(font.get());
  EXPECT_EQ(VynCharIndex(c, font, 'A'), 0u);
  EXPECT_FALSE(VynCharExists(c, font, 'A'));
}

}  // namespace
