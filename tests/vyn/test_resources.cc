// X resources reaching the defaults, against a private Xvfb of these tests
// alone: the test writes the root window's RESOURCE_MANAGER property, which
// every later connection reads when it opens.  The property is the
// server's, so the cases run one after another in a single test.
#include "vyn_testing.hh"

using namespace vyn_test;

namespace {

void SetResources(const std::string& text) {
  Connection w;
  ASSERT_TRUE(w.get());
  XChangeProperty(w, RootWindow(w.get(), 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(w, False);
}

TEST(VynResources, ResourcesReachTheDefaultsAndTheApplicationReplacesThem) {
  struct Case {
    const char* resources;
    // Expected lookups; "absent" values come back as the caller's default.
    int rgba;        // default -1
    int antialias;   // default -1
    double dpi;      // default -1
    double scale;    // default -1
    int render;      // default -1
    int minspace;    // default -1
    unsigned long maxGlyphBytes;
    int lcdfilter;  // what a request gets; -1 for none added
  };
  const Case cases[] = {
      {"Vyn.rgba: vbgr\nVyn.antialias: Off\nVyn.dpi: 96.5\nVyn.scale: 1.5x\nVyn.render: maybe\n"
       "Vyn.minspace: on\nVyn.maxglyphmemory: 0x1000\nVyn.maxunreffonts: 3\nVyn.lcdfilter: lcdlight\n",
       4, 0, 96.5, 1.5, -1, 1, 4096, 2},
      {"Vyn.rgba: 0x2\nVyn.antialias: on\nVyn.dpi: abc\nVyn.render: False\nVyn.maxglyphmemory: 010\n"
       "Vyn.lcdfilter: 0\n", 2, 1, -1, -1, 0, -1, 8, 0},
      {"Vyn.rgba: foo\nVyn.antialias: maybe\nVyn.maxglyphmemory: 0\nOther.rgba: rgb\nVyn.lcdfilter: sharp\n", -1, -1,
       -1, -1, -1, -1, 0, -1},
      {"", -1, -1, -1, -1, -1, -1, 4194304, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.resources);
    SetResources(k.resources);
    Connection c;
    ASSERT_TRUE(c.get());
    // Value 0 answers for every screen: resources give one value.
    for (int screen : {0, 3}) {
      EXPECT_EQ(VynDefaultGetInteger(c, "rgba", screen, -1), k.rgba);
      EXPECT_EQ(VynDefaultGetBool(c, "antialias", screen, -1), k.antialias);
      EXPECT_EQ(VynDefaultGetDouble(c, "dpi", screen, -1), k.dpi);
      EXPECT_EQ(VynDefaultGetDouble(c, "scale", screen, -1), k.scale);
      EXPECT_EQ(VynDefaultGetBool(c, "render", screen, -1), k.render);
      EXPECT_EQ(VynDefaultGetBool(c, "minspace", screen, -1), k.minspace);
    }
    VynDisplayInfo* info = DisplayRecord(c);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->maxGlyphBytes, k.maxGlyphBytes);
    EXPECT_EQ(info->maxUnrefFonts, 16);  // not read from X

    // A font request gets them.
    ZtPattern* p = ZtPatternCreate();
    VynDefaultSubstitute(c, 0, p);
    int rgba = -7;
    ZtPatternGetInteger(p, "rgba", 0, &rgba);
    EXPECT_EQ(rgba, k.rgba < 0 ? 0 : k.rgba);
    ZtBool aa = -7;
    ZtPatternGetBool(p, "antialias", 0, &aa);
    EXPECT_EQ(aa, k.antialias < 0 ? ZtTrue : k.antialias);
    int lcdfilter = -1;
    ZtPatternGetInteger(p, "lcdfilter", 0, &lcdfilter);
    EXPECT_EQ(lcdfilter, k.lcdfilter);
    ZtPatternDestroy(p);

    // The application's defaults replace them all.
    ZtPattern* d = ZtPatternCreate();
    ZtPatternAddInteger(d, "rgba", 1);
    ASSERT_TRUE(VynDefaultSet(c, d));
    EXPECT_EQ(VynDefaultGetInteger(c, "rgba", 0, -1), 1);
    EXPECT_EQ(VynDefaultGetBool(c, "antialias", 0, -1), -1);
    EXPECT_EQ(VynDefaultGetDouble(c, "dpi", 0, -1), -1);
    // Null goes back to the resources.
    ASSERT_TRUE(VynDefaultSet(c, nullptr));
    EXPECT_EQ(VynDefaultGetInteger(c, "rgba", 0, -1), k.rgba);
  }
  SetResources("");
}

}  // namespace
