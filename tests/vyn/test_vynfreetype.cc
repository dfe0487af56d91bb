// OpenFont files, faces and font objects against a private Xvfb with Render:
// the process-wide file table and its idle-face limit, font infos, sharing
// per display, the idle-font budget, and allocation failure on the way.
#include "vyn_testing.hh"

#include <set>

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;
using zx::test::kDejaVuSansMono;
using zx::test::kDejaVuSerif;

// Returns the first record on the process-wide list with this path, whatever its face index, so a
// null answer means no index of that file is still held. Records on the list need a path here,
// since strcmp reads it unchecked; a record for a caller's own face has none.
VynFtFile* FindFile(const char* path) {
  for (VynFtFile* f = globals.ft_files; f; f = f->next)
    if (std::strcmp(f->path, path) == 0) return f;
  return nullptr;
}

// ---- OpenFont files and faces -------------------------------------------------------

TEST(VynFiles, PathAndIndexAreSharedAndReleasedWithTheLastReference) {
  DebugFlags flags(16);
  std::string out = Capture([] {
    VynFtFile* a = _VynGetFile(kDejaVuSerif, 0);
    VynFtFile* b = _VynGetFile(kDejaVuSerif, 0);
    VynFtFile* other = _VynGetFile(kDejaVuSerif, 1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->refCount, 2);
    // Getting a record does not open the font; the first lock does. That is why both "Loading
    // file" lines come after the three "matches" lines in the expected log.
    EXPECT_TRUE(_VynLockFile(a));
    _VynUnlockFile(a);
    // A failed lock leaves the count at 0, so the caller must not unlock after it, but still owes
    // the release below.
    EXPECT_EQ(_VynLockFile(other), nullptr);  // DejaVu Serif has one face
    EXPECT_EQ(other->lockCount, 0);
    _VynReleaseFile(other);
    // a and b are one record with two references, so it takes both releases to remove it.
    _VynReleaseFile(a);
    _VynReleaseFile(b);
  });
  const std::string serif = kDejaVuSerif;
  EXPECT_EQ(out, "FontFile " + serif + "/0 matches new\n" + "FontFile " + serif + "/0 matches existing (2)\n" +
                     "FontFile " + serif + "/1 matches new\n" + "Loading file " + serif + "/0\n" +
                     "Loading file " + serif + "/1\n");
  EXPECT_EQ(FindFile(kDejaVuSerif), nullptr);
}

TEST(VynFiles, LockMisuseIsReportedOnStandardError) {
  VynFtFile* f = _VynGetFile(kDejaVuSerif, 0);
  ASSERT_TRUE(f);
  // Nothing has locked this file, so a single unlock is already one too many. The 2 selects
  // standard error for the capture.
  EXPECT_EQ(Capture([&] { _VynUnlockFile(f); }, 2), "Vyn: locking error too many file unlocks\n");
  // Set by hand, overriding whatever the surplus unlock left, so that the release meets a record
  // counted as locked.
  f->lockCount = 1;
  EXPECT_EQ(Capture([&] { _VynReleaseFile(f); }, 2), "Vyn: locking error Attempt to close locked file\n");
}

TEST(VynFiles, SetFaceCallsFreeTypeOnlyForChanges) {
  DebugFlags flags(32);
  VynFtFile* f = _VynGetFile(kDejaVuSans, 0);
  ASSERT_TRUE(_VynLockFile(f));
  // FreeType matrices are 16.16 fixed point in the order xx, xy, yx, yy: 0x10000 is 1 and 0x4000
  // is 0.25, as the log prints them.
  const FT_Matrix id{0x10000, 0, 0, 0x10000};
  const FT_Matrix slant{0x10000, 0x4000, 0, 0x10000};
  std::string out = Capture([&] {
    EXPECT_TRUE(_VynSetFace(f, 12 * 64, 13 * 64, &id));
    // Same size and matrix as the call before, so it must log nothing; the next call changes the
    // matrix alone and logs one line. Sizes are in 64ths of a pixel: 12 * 64 = 768.
    EXPECT_TRUE(_VynSetFace(f, 12 * 64, 13 * 64, &id));
    EXPECT_TRUE(_VynSetFace(f, 12 * 64, 13 * 64, &slant));
  });
  EXPECT_EQ(out, "Set face size to 12x13 (768x832)\nSet face matrix to (1,0,0,1)\nSet face matrix to (1,0.25,0,1)\n");
  // Read from the face itself, to show that the size reached FreeType and not just the log.
  EXPECT_EQ(f->face->size->metrics.x_ppem, 12);
  _VynUnlockFile(f);
  _VynReleaseFile(f);
}

TEST(VynFiles, AtMostFiveIdleFacesStayOpenAndALockedFaceIsNeverClosed) {
  const char* names[] = {"DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",  "DejaVuSans-Oblique.ttf",
                         "DejaVuSansMono.ttf",      "DejaVuSerif.ttf",      "DejaVuSerif-Bold.ttf",
                         "DejaVuSansCondensed.ttf", "DejaVuSerif-Italic.ttf"};
  std::vector<VynFtFile*> files;
  for (const char* n : names) {
    files.push_back(_VynGetFile((std::string(zx::test::kDejaVuDir) + "/" + n).c_str(), 0));
    ASSERT_TRUE(files.back());
  }
  // The face to close is picked at random. The seed makes a run repeatable, and the checks count
  // open faces without naming the victim.
  SeedRandom(12345);
  // Six idle faces may be open between locks: five plus the one just
  // locked, which the check does not count.
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(_VynLockFile(files[i]));
    _VynUnlockFile(files[i]);
  }
  EXPECT_EQ(_VynNumFiles(), 6);
  // The seventh: one of the six others is closed, never the new one.
  ASSERT_TRUE(_VynLockFile(files[6]));
  // The count covers open faces that are not locked. Six were idle, one was closed to get back to
  // the limit of five, and files[6] is locked and so left out.
  EXPECT_EQ(_VynNumFiles(), 5);
  EXPECT_TRUE(files[6]->face);
  int open = 0;
  for (int i = 0; i < 6; i++) open += files[i]->face != nullptr;
  EXPECT_EQ(open, 5);
  // A locked face is never chosen, however small the limit.
  globals.max_free_type_files = 0;
  // files[6] is still locked from above, so with a limit of 0 the five idle faces close while both
  // locked ones stay open.
  ASSERT_TRUE(_VynLockFile(files[7]));
  EXPECT_EQ(_VynNumFiles(), 0);
  EXPECT_TRUE(files[6]->face && files[7]->face);
  // The limit is shared by the whole process, so it has to be put back for later tests. The
  // unlocks come before the releases because releasing a locked file is reported as an error.
  globals.max_free_type_files = 5;
  _VynUnlockFile(files[6]);
  _VynUnlockFile(files[7]);
  for (VynFtFile* f : files) _VynReleaseFile(f);
}

// ---- OpenFont infos ----------------------------------------------------------------

TEST(VynFontInfo, FillReadsThePatternWithItsDefaults) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* p = FilePattern(kDejaVuSans, 12.5);
  ZtPatternAddDouble(p, "aspect", 2.0);
  ZtPatternAddBool(p, "hinting", ZtFalse);
  ZtPatternAddBool(p, "verticallayout", ZtTrue);
  ZtPatternAddBool(p, "autohint", ZtTrue);
  ZtPatternAddBool(p, "globaladvance", ZtFalse);
  ZtPatternAddInteger(p, "rgba", 1);
  VynFontInfo fi;
  ASSERT_TRUE(VynFontInfoFill(c, p, &fi));
  // Sizes are in 64ths of a pixel: 12.5 * 64 = 800. The aspect of 2 widens x alone, to 1600.
  EXPECT_EQ(fi.ySize, 800);
  EXPECT_EQ(fi.xSize, 1600);
  EXPECT_TRUE(fi.antialias);
  EXPECT_EQ(fi.rgba, 1);
  EXPECT_EQ(fi.xx, 0x10000);
  EXPECT_FALSE(fi.transformed);
  EXPECT_TRUE(fi.render);
  // Four of these flags each answer an element added above. NO_BITMAP has no element of its own:
  // it comes with antialiasing, and the mono case below ends with no flags.
  EXPECT_EQ(fi.loadFlags, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_VERTICAL_LAYOUT |
                              FT_LOAD_FORCE_AUTOHINT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH);
  EXPECT_EQ(fi.hash, VynFontInfoHash(&fi));
  VynFontInfoEmpty(c, &fi);
  ZtPatternDestroy(p);

  // Mono and untransformed: bitmaps allowed; a matrix makes it transformed.
  p = FilePattern(kDejaVuSans, 10);
  ZtPatternAddBool(p, "antialias", ZtFalse);
  ZtPatternAddInteger(p, "charwidth", 7);
  ASSERT_TRUE(VynFontInfoFill(c, p, &fi));
  EXPECT_EQ(fi.loadFlags, 0);
  EXPECT_EQ(fi.spacing, 100);
  EXPECT_EQ(fi.charWidth, 7);
  // Gives back the file reference taken by the fill; the struct is filled again below, which would
  // otherwise lose that reference.
  VynFontInfoEmpty(c, &fi);
  const ZtMatrix shear{1, 0.5, 0, 1};
  ZtPatternAddMatrix(p, "matrix", &shear);
  ASSERT_TRUE(VynFontInfoFill(c, p, &fi));
  // 0.5 in 16.16 fixed point is 0x8000. The transform alone brings NO_BITMAP back, as antialiasing
  // is still off in this pattern.
  EXPECT_EQ(fi.xy, 0x8000);
  EXPECT_TRUE(fi.transformed);
  EXPECT_EQ(fi.loadFlags, FT_LOAD_NO_BITMAP);
  VynFontInfoEmpty(c, &fi);
  ZtPatternDestroy(p);
}

TEST(VynFontInfo, MissingOrMistypedElementsFailAndGiveTheFileBack) {
  Connection c;
  ASSERT_TRUE(c.get());
  struct Case {
    const char* name;
    std::function<void(ZtPattern*)> edit;
  };
  const Case cases[] = {
      {"no pixelsize", [](ZtPattern* p) { ZtPatternDel(p, "pixelsize"); }},
      {"string pixelsize", [](ZtPattern* p) { ZtPatternDel(p, "pixelsize"); ZtPatternAddString(p, "pixelsize", "12"); }},
      {"no file", [](ZtPattern* p) { ZtPatternDel(p, "file"); }},
      {"string index", [](ZtPattern* p) { ZtPatternDel(p, "index"); ZtPatternAddString(p, "index", "0"); }},
      {"integer antialias", [](ZtPattern* p) { ZtPatternAddInteger(p, "antialias", 1); }},
      {"string matrix", [](ZtPattern* p) { ZtPatternAddString(p, "matrix", "1 0 0 1"); }},
      {"bool rgba", [](ZtPattern* p) { ZtPatternAddBool(p, "rgba", ZtTrue); }},
      {"string hinting", [](ZtPattern* p) { ZtPatternAddString(p, "hinting", "yes"); }},
      {"string spacing", [](ZtPattern* p) { ZtPatternAddString(p, "spacing", "mono"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh pattern for each case, so that one broken element cannot hide another.
    ZtPattern* p = FilePattern(kDejaVuSerif, 12);
    k.edit(p);
    VynFontInfo fi;
    EXPECT_FALSE(VynFontInfoFill(c, p, &fi));
    EXPECT_EQ(fi.file, nullptr);
    // A failed open leaves the pattern with the caller, hence the destroy below; a successful one
    // takes it over.
    EXPECT_EQ(VynFontOpenPattern(c, p), nullptr);  // the pattern stays ours
    // Neither the fill nor the open may leave a file record behind, even when the bad element is
    // read after the file was found.
    EXPECT_EQ(FindFile(kDejaVuSerif), nullptr);
    ZtPatternDestroy(p);
  }
  // A string aspect is not an error: it reads as 1.
  ZtPattern* p = FilePattern(kDejaVuSerif, 12);
  ZtPatternAddString(p, "aspect", "wide");
  VynFontInfo* fi = VynFontInfoCreate(c, p);
  ASSERT_NE(fi, nullptr);
  // xSize is ySize times the aspect, so equal sizes mean the aspect was taken as 1.
  EXPECT_EQ(fi->xSize, fi->ySize);
  VynFontInfoDestroy(c, fi);
  ZtPatternDestroy(p);
}

TEST(VynFontInfo, CallersFaceIsUsedAndNeverClosed) {
  Connection c;
  ASSERT_TRUE(c.get());
  TestFace face(kDejaVuSans);
  ASSERT_TRUE(face.get());
  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddFTFace(p, "ftface", face.get());
  ZtPatternAddDouble(p, "pixelsize", 16);
  {
    OpenFont f(c, p);
    ASSERT_TRUE(f.get());
    // The record stands for a face and not for a file on disk, so it has no path and points at the
    // caller's own FT_Face.
    EXPECT_EQ(f.rec()->info.file->path, nullptr);
    EXPECT_EQ(f.rec()->info.file->face, face.get());
    LoadGlyphs(c, f, {36});
    EXPECT_GT(f.rec()->glyphBytes, 0u);
  }
  // Closed by hand because locals are destroyed in reverse order: face would go before the
  // connection, whose idle font still refers to it. It also has to happen before the check that
  // the face survived.
  c.close();  // destroys the idle font and its file record
  EXPECT_EQ(face.get()->num_glyphs > 0, true);  // still a live face
}

// ---- Fonts ------------------------------------------------------------------------

TEST(VynFonts, EqualRequestsShareOneFontAndSizesShareOneFile) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Successful opens take their patterns over, so none is destroyed in this test.
  VynFont* a = VynFontOpenPattern(c, FilePattern(kDejaVuSans, 12));
  VynFont* b = VynFontOpenPattern(c, FilePattern(kDejaVuSans, 12));  // destroyed by the open
  VynFont* d = VynFontOpenPattern(c, FilePattern(kDejaVuSans, 20));
  ASSERT_TRUE(a && b && d);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Rec(a)->refCount, 2);
  EXPECT_NE(a, d);
  EXPECT_EQ(Rec(a)->info.file, Rec(d)->info.file);
  EXPECT_EQ(Rec(a)->info.file->refCount, 2);  // one per font; the infos gave theirs back
  EXPECT_EQ(Rec(a)->info.file->lockCount, 0);

  // Public metrics from the face's size.
  TestFace face(kDejaVuSans);
  // A separate face at the same size supplies the expected metrics, independent of the library's
  // own face.
  FT_Set_Char_Size(face.get(), 12 * 64, 12 * 64, 0, 0);
  const FT_Size_Metrics& sm = face.get()->size->metrics;
  EXPECT_EQ(a->ascent, sm.ascender >> 6);
  // The descender is negative, so the shift rounds it away from zero before the sign is turned:
  // -181 >> 6 is -3, a descent of 3, where negating first would give 2.
  EXPECT_EQ(a->descent, -(sm.descender >> 6));
  EXPECT_EQ(a->height, sm.height >> 6);
  EXPECT_EQ(a->maxAdvanceWidth, sm.max_advance >> 6);
  EXPECT_EQ(Rec(a)->glyphCount, face.get()->num_glyphs);
  EXPECT_EQ(Rec(a)->glyphFormat->depth, 8);
  // The pattern carries no charset, so the font has no coverage and its character map has no
  // entries.
  EXPECT_EQ(a->charset, nullptr);
  EXPECT_EQ(Rec(a)->charMapSize, 0u);
  EXPECT_EQ(Rec(a)->maxGlyphBytes, 1048576u);

  VynDisplayInfo* info = DisplayRecord(c);
  // a and b are the same font with two references. The first close just drops one; the second
  // makes the font idle, and it stays in memory.
  VynFontClose(c, a);
  EXPECT_EQ(info->unrefFontCount, 0);
  VynFontClose(c, b);
  EXPECT_EQ(info->unrefFontCount, 1);
  // An idle font comes back for an equal request.
  VynFont* again = VynFontOpenPattern(c, FilePattern(kDejaVuSans, 12));
  EXPECT_EQ(again, a);
  // Reopening takes the font off the idle count, so it is no longer a candidate for freeing.
  EXPECT_EQ(info->unrefFontCount, 0);
  VynFontClose(c, again);
  VynFontClose(c, d);
}

TEST(VynFonts, OptionsChooseMetricsAndGlyphFormat) {
  Connection c;
  ASSERT_TRUE(c.get());
  struct Case {
    const char* name;
    const char* file;
    std::function<void(ZtPattern*)> edit;
    int depth;  // of the glyph format
    int maxAdvance;  // -1: not checked
    bool antialias;  // effective
  };
  // An rgba of 4 is accepted and gives 32-bit glyphs, while 5 is outside the range and falls back
  // to 8-bit grey. The bitmap face is asked for antialiasing but still renders mono.
  const Case cases[] = {
      {"grey", kDejaVuSans, [](ZtPattern*) {}, 8, -1, true},
      {"mono", kDejaVuSans, [](ZtPattern* p) { ZtPatternAddBool(p, "antialias", ZtFalse); }, 1, -1, false},
      {"sub-pixel", kDejaVuSans, [](ZtPattern* p) { ZtPatternAddInteger(p, "rgba", 4); }, 32, -1, true},
      {"rgba out of range", kDejaVuSans, [](ZtPattern* p) { ZtPatternAddInteger(p, "rgba", 5); }, 8, -1, true},
      {"charwidth", kDejaVuSansMono, [](ZtPattern* p) { ZtPatternAddInteger(p, "charwidth", 7); }, 8, 7, true},
      {"bitmap face", zx::test::kPcf6x13, [](ZtPattern* p) { ZtPatternAddBool(p, "antialias", ZtTrue); }, 1, 6,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZtPattern* p = FilePattern(k.file, 13);
    k.edit(p);
    OpenFont f(c, p);
    ASSERT_TRUE(f.get());
    ASSERT_TRUE(f.rec()->glyphFormat);
    EXPECT_EQ(f.rec()->glyphFormat->depth, k.depth);
    if (k.maxAdvance >= 0) {
      EXPECT_EQ(f.get()->maxAdvanceWidth, k.maxAdvance);
    }
    EXPECT_EQ(f.rec()->info.antialias != 0, k.antialias);
  }
  // The stored info of the bitmap face says what it renders, so an equal
  // request does not find it: a second font is made.
  ZtPattern* p = FilePattern(zx::test::kPcf6x13, 13);
  // Each open consumes its pattern, so the copy has to be made while p is still ours.
  OpenFont one(c, ZtPatternDuplicate(p));
  OpenFont two(c, p);
  ASSERT_TRUE(one.get() && two.get());
  EXPECT_NE(one.get(), two.get());
}

TEST(VynFonts, TransformedMetricsGoThroughTheMatrix) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* p = FilePattern(kDejaVuSans, 20);
  const ZtMatrix twice{2, 0, 0, 2};
  ZtPatternAddMatrix(p, "matrix", &twice);
  OpenFont big(c, p);
  OpenFont plain(c, FilePattern(kDejaVuSans, 20));
  ASSERT_TRUE(big.get() && plain.get());
  TestFace face(kDejaVuSans);
  FT_Set_Char_Size(face.get(), 20 * 64, 20 * 64, 0, 0);
  const FT_Size_Metrics& sm = face.get()->size->metrics;
  // Doubled before the shift, so that fractions of a pixel count: an ascender of 1248 (19.5
  // pixels) gives 2496 >> 6 = 39, whereas doubling the shifted value would give 38.
  EXPECT_EQ(big.get()->ascent, (2 * sm.ascender) >> 6);
  EXPECT_EQ(big.get()->descent, -((2 * sm.descender) >> 6));
  EXPECT_EQ(big.get()->height, (2 * sm.height) >> 6);
  EXPECT_EQ(big.get()->maxAdvanceWidth, (2 * sm.max_advance) >> 6);
  ZtPattern* q = FilePattern(kDejaVuSans, 20);
  ZtPatternAddBool(q, "minspace", ZtTrue);
  OpenFont tight(c, q);
  ASSERT_TRUE(tight.get());
  // With minspace the line height is just ascent plus descent, in place of the face's own height.
  EXPECT_EQ(tight.get()->height, tight.get()->ascent + tight.get()->descent);
}

TEST(VynFonts, ClosingSeventeenFontsDestroysOneAtRandom) {
  DebugFlags flags(128);
  Connection c;
  ASSERT_TRUE(c.get());
  std::vector<VynFont*> fonts;
  // Sizes 8 to 24 make 17 different fonts, one more than the 16 that may stay idle.
  for (int size = 8; size < 25; size++) fonts.push_back(VynFontOpenPattern(c, FilePattern(kDejaVuSans, size)));
  VynDisplayInfo* info = DisplayRecord(c);
  std::string out = Capture([&] {
    // The first sixteen closes free nothing; the last goes over the budget and frees one font,
    // hence the single log line checked below.
    for (VynFont* f : fonts) VynFontClose(c, f);
  });
  EXPECT_EQ(info->unrefFontCount, 16);
  int listed = 0;
  // No font is in use any more, so the display's list must be exactly as long as the idle count.
  for (VynFont* f = info->fonts; f; f = Rec(f)->nextFont) listed++;
  EXPECT_EQ(listed, 16);
  // rfind with position 0 tests for a prefix. The text stops before the size because the freed
  // font is random.
  EXPECT_EQ(out.rfind("freeing unreferenced font " + std::string(kDejaVuSans) + "/0 size ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  // The buckets hold the same 16.
  int hashed = 0;
  // A freed font has to leave its hash chain as well as the list, or a later lookup would walk
  // into released memory.
  for (VynFont* b : info->fontBuckets)
    for (VynFont* f = b; f; f = Rec(f)->hashNext) hashed++;
  EXPECT_EQ(hashed, 16);
}

TEST(VynFonts, HashSizesArePrimesAboveTheCount) {
  struct Case {
    int n, size;
  };
  // The sizes fit n + n/4 + n/16, taken up to an odd prime: 1000 + 250 + 62 = 1312 gives 1319.
  // Small counts end at 3, so even an empty table has a valid size.
  const Case cases[] = {{0, 3}, {1, 3}, {2, 3}, {100, 131}, {1000, 1319}, {6000, 7877}};
  for (const Case& k : cases) EXPECT_EQ(_VynHashSize(k.n), k.size) << k.n;
  const std::set<int> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
  // Starts at 0 so that 0 and 1, which are not primes, are covered too.
  for (int i = 0; i < 50; i++) EXPECT_EQ(_VynIsPrime(i) != 0, primes.count(i) == 1) << i;
  EXPECT_EQ(_VynSqrt(100), 10);
  // The root is rounded up: 99 is not a square and gives 10, not 9.
  EXPECT_EQ(_VynSqrt(99), 10);
  // 46340 squared is exactly this number; 46341 squared no longer fits a 32-bit int, so a search
  // that tried it would overflow.
  EXPECT_EQ(_VynSqrt(2147395600), 46340);  // no overflow near the top of int
}

TEST(VynFonts, OpenSurvivesEveryAllocationFailure) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Creates the display record first, so that its allocations are not among those made to fail
  // below.
  ASSERT_TRUE(_VynDisplayInfoGet(c));
  ZtCharSet* cs = ZtCharSetCreate();
  // 0x20 to 0x7e, 95 code points; this gives the font a character map, one more allocation that
  // can fail.
  for (uint32_t u = 0x20; u < 0x7f; u++) ZtCharSetAddChar(cs, u);
  // Each round makes a later allocation fail, until n lies beyond the last one the open makes and
  // it succeeds. The bound of 50 keeps a font that never opens from looping for ever.
  for (long n = 1;; n++) {
    ASSERT_LT(n, 50);
    ZtPattern* p = FilePattern(kDejaVuSerif, 12);
    ZtPatternAddCharSet(p, "charset", cs);
    TestFailAllocation(n);
    VynFont* f = VynFontOpenPattern(c, p);
    // Disarmed before the checks: after a successful open the pending failure would otherwise hit
    // some later allocation.
    TestFailAllocation(0);
    if (f) {
      EXPECT_EQ(Rec(f)->charMapSize, 127u);  // 95 + 23 + 5 = 123 -> 127
      VynFontClose(c, f);
      break;
    }
    // Whatever step failed, the file reference must have been given back.
    EXPECT_EQ(FindFile(kDejaVuSerif), nullptr) << n;
    ZtPatternDestroy(p);
  }
  // Adding the set to the patterns did not hand over our own reference, so it is dropped here.
  ZtCharSetDestroy(cs);
}

}  // namespace
