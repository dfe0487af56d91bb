// Per-display state and defaults against a private Xvfb with Render: the
// record list, defaults installed by the application, typed lookups per
// screen, the defaults a font request gets, the display-wide glyph budget
// and the close-display hook.
#include "vyn_testing.hh"

#include <cmath>

using namespace vyn_test;

namespace {

TEST(VynDisplay, RecordsAreKeptMostRecentlyUsedFirst) {
  Connection a, b;
  ASSERT_TRUE(a.get() && b.get());
  VynDisplayInfo* ra = _VynDisplayInfoGet(a);
  VynDisplayInfo* rb = _VynDisplayInfoGet(b);
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(globals.displays, rb);
  EXPECT_EQ(_VynDisplayInfoGet(a), ra);
  EXPECT_EQ(globals.displays, ra);
  EXPECT_EQ(ra->next, rb);
  EXPECT_EQ(_VynDisplayInfoGet(b), rb);
  EXPECT_EQ(globals.displays, rb);
  EXPECT_EQ(rb->next, ra);

  EXPECT_TRUE(ra->hasRender);
  EXPECT_TRUE(ra->freeGlyphsOk);  // Xvfb's Render is well past 0.2
  ASSERT_NE(ra->argbFormat, nullptr);
  EXPECT_EQ(ra->argbFormat->depth, 32);
  EXPECT_EQ(ra->argbFormat->direct.alphaMask, 0xff);
  EXPECT_EQ(ra->maxGlyphBytes, 4194304u);
  EXPECT_EQ(ra->maxUnrefFonts, 16);
  for (const VynSource& s : ra->sources) {
    EXPECT_EQ(s.screen, -1);
    EXPECT_EQ(s.picture, 0u);
  }
}

TEST(VynDisplay, OldRenderServersCannotFreeSingleGlyphs) {
  // Render 0.2 and before have no working FreeGlyphs, and a failed version
  // query counts as a negative major version; such servers get their
  // fonts' glyph sets dropped whole (see the glyph tests).
  struct Case {
    int major, minor;
    bool frees;
  };
  const Case cases[] = {{-1, 0, false}, {0, 0, false}, {0, 2, false}, {0, 3, true}, {0, 11, true}, {1, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(_VynRenderFreesGlyphs(c.major, c.minor) != 0, c.frees) << c.major << "." << c.minor;
}

TEST(VynDisplay, CreationIsReportedUnderFlag4And128) {
  DebugFlags flags(4 | 128);
  Connection c;
  ASSERT_TRUE(c.get());
  const std::string out = Capture([&] { _VynDisplayInfoGet(c); });
  char visual[64];
  std::snprintf(visual, sizeof visual, "VynDisplayInfoGet Default visual 0x%x format ",
                static_cast<int>(DefaultVisual(c.get(), DefaultScreen(c.get()))->visualid));
  EXPECT_EQ(out.rfind(visual, 0), 0u) << out;
  EXPECT_NE(out.find("format 0,16,8,0\n"), std::string::npos) << out;  // no alpha in a 24-bit visual
  EXPECT_NE(out.find("VynDisplayInfoGet initialized, hasRender set to \"True\"\n"), std::string::npos);
  EXPECT_NE(out.find("global max cache memory 4194304\nglobal max unref fonts 16\n"), std::string::npos);
}

TEST(VynDisplay, FailureToMakeTheRecordIsReportedAndRetried) {
  DebugFlags flags(4);
  Connection c;
  ASSERT_TRUE(c.get());
  TestFailAllocation(1);
  const std::string out = Capture([&] { EXPECT_EQ(_VynDisplayInfoGet(c), nullptr); });
  EXPECT_EQ(out, "VynDisplayInfoGet failed to initialize, Vyn unhappy\n");
  // Callers see "nothing to do" and the next call tries again.
  EXPECT_EQ(VynDefaultHasRender(c), True);
}

// ---- Defaults ------------------------------------------------------------------

TEST(VynDefaults, ParseBoolReadsTheFirstOneOrTwoLetters) {
  struct Case {
    const char* text;
    int want;
  };
  const Case cases[] = {
      {"yes", 1}, {"True", 1}, {"1x", 1},  {"on", 1},    {"ON", 1},  {"t", 1},     {"Off", 0},  {"false", 0},
      {"No", 0},  {"0", 0},    {"of", 0},  {"maybe", -1}, {"o", -1}, {"ok", -1},   {"", -1},    {"2", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(VynDefaultParseBool(c.text), c.want) << c.text;
}

TEST(VynDefaults, InstalledPatternAnswersPerScreenAndByExactType) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddDouble(p, "dpi", 96.0);
  ZtPatternAddDouble(p, "dpi", 120.0);
  ZtPatternAddInteger(p, "scale", 2);  // an integer where a double is read
  ZtPatternAddBool(p, "antialias", ZtFalse);
  ZtPatternAddInteger(p, "rgba", 3);
  ASSERT_TRUE(VynDefaultSet(c, p));

  EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 0, 1.0), 96.0);
  EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 1, 1.0), 120.0);
  EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 2, 1.0), 96.0);  // beyond the list: value 0
  EXPECT_EQ(VynDefaultGetDouble(c, "scale", 0, 1.5), 1.5);
  EXPECT_EQ(VynDefaultGetInteger(c, "dpi", 0, 7), 7);
  EXPECT_EQ(VynDefaultGetBool(c, "antialias", 1, True), False);
  EXPECT_EQ(VynDefaultGetInteger(c, "rgba", 0, 0), 3);
  EXPECT_EQ(VynDefaultGetInteger(c, "missing", 0, 42), 42);

  // Replacing the pattern destroys the old one (the sanitizer sees a leak
  // otherwise); null rebuilds from the X resources, which give nothing.
  ZtPattern* q = ZtPatternCreate();
  ZtPatternAddDouble(q, "dpi", 72.0);
  ASSERT_TRUE(VynDefaultSet(c, q));
  EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 1, 1.0), 72.0);
  ASSERT_TRUE(VynDefaultSet(c, nullptr));
  EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 0, 1.0), 1.0);
  EXPECT_NE(DisplayRecord(c)->defaults, nullptr);
}

TEST(VynDefaults, SetReReadsTheDisplayLimits) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddInteger(p, "maxglyphmemory", 5000);
  ZtPatternAddInteger(p, "maxunreffonts", 2);
  ASSERT_TRUE(VynDefaultSet(c, p));
  VynDisplayInfo* info = DisplayRecord(c);
  EXPECT_EQ(info->maxGlyphBytes, 5000u);
  EXPECT_EQ(info->maxUnrefFonts, 2);
  // A pattern without them keeps the current limits.
  ASSERT_TRUE(VynDefaultSet(c, ZtPatternCreate()));
  EXPECT_EQ(info->maxGlyphBytes, 5000u);
  EXPECT_EQ(info->maxUnrefFonts, 2);
  // A limit of 0 that is not asked for again falls back to the default.
  info->maxGlyphBytes = 0;
  info->maxUnrefFonts = 0;
  ASSERT_TRUE(VynDefaultSet(c, ZtPatternCreate()));
  EXPECT_EQ(info->maxGlyphBytes, 4194304u);
  EXPECT_EQ(info->maxUnrefFonts, 16);
}

TEST(VynDefaults, SubstituteFillsOnlyAbsentElements) {
  Connection c;
  ASSERT_TRUE(c.get());
  ZtPattern* d = ZtPatternCreate();
  ZtPatternAddInteger(d, "rgba", 2);
  ZtPatternAddDouble(d, "scale", 1.25);
  ASSERT_TRUE(VynDefaultSet(c, d));

  ZtPattern* p = ZtPatternCreate();
  ZtPatternAddString(p, "antialias", "not a bool");  // present with another type: left alone
  ZtPatternAddBool(p, "minspace", ZtTrue);
  VynDefaultSubstitute(c, 0, p);

  ZtBool b;
  EXPECT_EQ(ZtPatternGetBool(p, "render", 0, &b), ZtResultMatch);
  EXPECT_TRUE(b);
  const char* s;
  EXPECT_EQ(ZtPatternGetString(p, "antialias", 0, &s), ZtResultMatch);
  EXPECT_EQ(ZtPatternGetBool(p, "antialias", 0, &b), ZtResultTypeMismatch);
  ZtValue v;
  EXPECT_EQ(ZtPatternGet(p, "antialias", 1, &v), ZtResultNoId);
  int i;
  EXPECT_EQ(ZtPatternGetInteger(p, "rgba", 0, &i), ZtResultMatch);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(ZtPatternGetBool(p, "minspace", 0, &b), ZtResultMatch);
  EXPECT_TRUE(b);
  EXPECT_EQ(ZtPatternGet(p, "minspace", 1, &v), ZtResultNoId);
  double dpi, scale;
  EXPECT_EQ(ZtPatternGetDouble(p, "dpi", 0, &dpi), ZtResultMatch);
  EXPECT_DOUBLE_EQ(dpi, 25.4 * DisplayHeight(c.get(), 0) / DisplayHeightMM(c.get(), 0));
  EXPECT_EQ(ZtPatternGetDouble(p, "scale", 0, &scale), ZtResultMatch);
  EXPECT_EQ(scale, 1.25);
  EXPECT_EQ(ZtPatternGetInteger(p, "maxglyphmemory", 0, &i), ZtResultMatch);
  EXPECT_EQ(i, 1048576);
  // zenolib's own defaults follow.
  EXPECT_EQ(ZtPatternGet(p, "weight", 0, &v), ZtResultMatch);
  ZtPatternDestroy(p);
}

// ---- Display-wide glyph memory -----------------------------------------------------

TEST(VynDisplayMemory, ConsistencyCheckReportsAndNoLimitReturnsAtOnce) {
  DebugFlags flags(128);
  Connection c;
  ASSERT_TRUE(c.get());
  VynDisplayInfo* info = _VynDisplayInfoGet(c);
  info->glyphBytes = 99;  // no font holds anything
  EXPECT_EQ(Capture([&] { _VynDisplayValidateMemory(info); }),
            "Display glyph cache incorrect has 99 bytes, should have 0\n");
  info->maxGlyphBytes = 0;
  EXPECT_EQ(Capture([&] { _VynDisplayManageMemory(c); }), "");
  info->glyphBytes = 0;
}

// ---- Closing the display ----------------------------------------------------------

TEST(VynDisplay, ClosingTheDisplayClosesIdleFontsAndFreesTheRecord) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_TRUE(dpy);
  VynFont* idle = VynFontOpenPattern(dpy, FilePattern(zx::test::kDejaVuSans, 12));
  VynFont* idle2 = VynFontOpenPattern(dpy, FilePattern(zx::test::kDejaVuSans, 14));
  ASSERT_TRUE(idle && idle2);
  LoadGlyphs(dpy, idle, {36, 37, 38});  // a glyph set on the server, glyph records
  VynFontClose(dpy, idle);
  VynFontClose(dpy, idle2);
  VynDisplayInfo* info = DisplayRecord(dpy);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->unrefFontCount, 2);
  VynFtFile* file = Rec(idle)->info.file;
  EXPECT_EQ(file->refCount, 2);
  XCloseDisplay(dpy);
  for (VynDisplayInfo* i = globals.displays; i; i = i->next) EXPECT_NE(i, info);
  // The fonts gave their file references back: the record is gone too.
  for (VynFtFile* f = globals.ft_files; f; f = f->next) EXPECT_STRNE(f->path, zx::test::kDejaVuSans);

  // A new connection gets a new record.
  Connection again;
  ASSERT_TRUE(again.get());
  VynDisplayInfo* fresh = _VynDisplayInfoGet(again);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->display, again.get());
  EXPECT_EQ(fresh->fonts, nullptr);
}

}  // namespace
