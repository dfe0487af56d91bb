// Font listing: which fonts a request selects, how projections fold, the
// hashes behind the folding and the order they give, the current
// configuration's fonts, real DejaVu faces, and listings that run out of
// memory.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using zt::test::DumpPattern;
using zt::test::PatternPtr;
using zt::test::SweepAllocationFailures;
using zt::test::ConfigPtr;
using zt::test::FontSetPtr;
using zt::test::ObjectSetPtr;

namespace {

// A font with the given family and style (either may be null) and a file
// name that tells it apart.
ZtPattern* Font(const char* family, const char* style, const char* file) {
  ZtPattern* p = ZtPatternCreate();
  if (family) ZtPatternAddString(p, "family", family);
  if (style) ZtPatternAddString(p, "style", style);
  ZtPatternAddString(p, "file", file);
  return p;
}

ZtFontSet* SetOf(std::initializer_list<ZtPattern*> fonts) {
  ZtFontSet* fs = ZtFontSetCreate();
  for (ZtPattern* p : fonts) EXPECT_TRUE(ZtFontSetAdd(fs, p));
  return fs;
}

// Each listed pattern as "elt=v1,v2;elt=v" in element order.
std::vector<std::string> Lines(const ZtFontSet* fs) {
  std::vector<std::string> out;
  if (!fs) return out;
  for (int i = 0; i < fs->nfont; i++) {
    std::string line;
    const ZtPattern* p = fs->fonts[i];
    for (int e = 0; e < p->count; e++) {
      if (e) line += ";";
      line += std::string(p->elements[e].object) + "=";
      for (const ZtValueList* v = p->elements[e].values; v; v = v->next) {
        if (v != p->elements[e].values) line += ",";
        line += zt::test::DumpValue(v->value);
      }
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A configuration for the listings of explicit sets, which only need one
// that is not null (null would start the library).
ZtConfig* AnyConfig() {
  static ZtConfig* config = ZtConfigCreate();
  return config;
}

ZtFontSet* List(ZtFontSet* fs, const ZtPattern* request, const ZtObjectSet* os) {
  return ZtFontSetList(AnyConfig(), &fs, 1, request, os);
}

// Drops whatever configuration a test made current, without starting one.
struct CurrentReset {
  ~CurrentReset() { ZtConfigDestroy(zt::globals.config); }
};

}  // namespace

// ---- Hashes ---------------------------------------------------------------

TEST(ZtListHash, StringsFoldAsciiCaseAndShiftLogically) {
  struct Case {
    const char* s;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 870},
      {"DejaVu Sans", 654111943},
      {"dejavu sans", 654111943},
      {"Liberation Sans Narrow Bold Italic", 4129791468u},  // high bit set: the shift right is logical
      {"\xc3\xa9t\xc3\xa9", 883775},                         // bytes above 127 are taken as they are
  };
  for (const Case& c : cases) EXPECT_EQ(ZtListStringHash(c.s), c.hash) << c.s;
}

TEST(ZtListHash, ValuesByType) {
  ZtMatrix m{1, 0.5, -0.25, 2.009};
  zt::test::CharSetPtr cs = zt::test::CharSetOf({'a', 'b', 0x4e00});
  struct Case {
    ZtValue v;
    uint32_t hash;
  };
  auto value = [](ZtType t) {
    ZtValue v{};
    v.type = t;
    return v;
  };
  std::vector<Case> cases;
  ZtValue v = value(ZtTypeInteger);
  v.u.intValue = -7;
  cases.push_back({v, static_cast<uint32_t>(-7)});
  v = value(ZtTypeBool);
  v.u.boolValue = ZtTrue;
  cases.push_back({v, 1});
  for (auto [d, h] : std::vector<std::pair<double, uint32_t>>{
           {3.99, 3}, {-3.99, static_cast<uint32_t>(-3)}, {12.0, 12},
           // No integer part in range: 0 rather than an undefined conversion.
           {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 0}, {-INFINITY, 0}}) {
    v = value(ZtTypeDouble);
    v.u.doubleValue = d;
    cases.push_back({v, h});
  }
  v = value(ZtTypeString);
  v.u.string = "AB";
  cases.push_back({v, 870});
  v = value(ZtTypeMatrix);
  v.u.matrix = &m;
  cases.push_back({v, 100u ^ 50u ^ static_cast<uint32_t>(-25) ^ 200u});
  v = value(ZtTypeCharSet);
  v.u.charset = cs.get();
  cases.push_back({v, 3});
  cases.push_back({value(ZtTypeVoid), 0});
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(ZtListValueHash(cases[i].v), cases[i].hash) << i << " " << zt::test::DumpValue(cases[i].v);
}

// Lists hash without regard to order, and patterns without their names, so
// that projections equal as sets meet in one bucket.
TEST(ZtListHash, ListsIgnoreOrderAndPatternsIgnoreNames) {
  PatternPtr xy(ZtPatternBuild(nullptr, "family", ZtTypeString, "X", "family", ZtTypeString, "Yy", nullptr));
  PatternPtr yx(ZtPatternBuild(nullptr, "family", ZtTypeString, "yY", "family", ZtTypeString, "x", nullptr));
  PatternPtr styled(ZtPatternBuild(nullptr, "style", ZtTypeString, "x", "style", ZtTypeString, "YY",
                                   "size", ZtTypeInteger, 12, nullptr));
  ObjectSetPtr family(ZtObjectSetBuild("family", nullptr));
  ObjectSetPtr style(ZtObjectSetBuild("style", nullptr));
  ObjectSetPtr both(ZtObjectSetBuild("family", "size", nullptr));
  const uint32_t h = ZtListStringHash("x") ^ ZtListStringHash("yy");
  EXPECT_EQ(ZtListValueListHash(ZtPatternFindElt(xy.get(), "family")->values), h);
  EXPECT_EQ(ZtListPatternHash(xy.get(), family.get()), h);
  EXPECT_EQ(ZtListPatternHash(yx.get(), family.get()), h);
  EXPECT_EQ(ZtListPatternHash(styled.get(), style.get()), h);
  EXPECT_EQ(ZtListPatternHash(styled.get(), family.get()), 0u);  // names it lacks add nothing
  EXPECT_EQ(ZtListPatternHash(styled.get(), both.get()), 12u);
}

// ---- Selection and folding ------------------------------------------------

TEST(ZtListEqual, ValueListsCompareAsSets) {
  auto list = [](std::initializer_list<const char*> families) {
    ZtPattern* p = ZtPatternCreate();
    for (const char* f : families) ZtPatternAddString(p, "family", f);
    return PatternPtr(p);
  };
  struct Case {
    std::initializer_list<const char*> a, b;
    bool equal;
  };
  const Case cases[] = {
      {{"A", "B"}, {"b", "a"}, true},
      {{"A"}, {"A", "A"}, true},
      {{"A"}, {"A", "B"}, false},
      {{"A", "B"}, {"A"}, false},
      {{"A"}, {}, false},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    PatternPtr a = list(c.a), b = list(c.b);
    const ZtPatternElt* ea = ZtPatternFindElt(a.get(), "family");
    const ZtPatternElt* eb = ZtPatternFindElt(b.get(), "family");
    EXPECT_EQ(ZtListValueListEqual(ea ? ea->values : nullptr, eb ? eb->values : nullptr), c.equal)
        << c.a.size() << " " << c.b.size();
  }
  // Integers and doubles of one value are equal; an element only one side
  // has makes the patterns differ, one that neither has does not.
  PatternPtr i(ZtPatternBuild(nullptr, "size", ZtTypeInteger, 12, nullptr));
  PatternPtr d(ZtPatternBuild(nullptr, "size", ZtTypeDouble, 12.0, nullptr));
  PatternPtr styled(ZtPatternBuild(nullptr, "size", ZtTypeDouble, 12.0, "style", ZtTypeString, "Bold", nullptr));
  ObjectSetPtr size_foundry(ZtObjectSetBuild("size", "foundry", nullptr));
  ObjectSetPtr size_style(ZtObjectSetBuild("size", "style", nullptr));
  EXPECT_TRUE(ZtListPatternEqual(i.get(), d.get(), size_foundry.get()));
  EXPECT_TRUE(ZtListPatternEqual(i.get(), styled.get(), size_foundry.get()));
  EXPECT_FALSE(ZtListPatternEqual(i.get(), styled.get(), size_style.get()));
}

TEST(ZtFontSetList, RequestSelectsByContains) {
  zt::test::CharSetPtr latin = zt::test::CharSetOf({'a', 'b', 'c'});
  zt::test::CharSetPtr ab = zt::test::CharSetOf({'a', 'b'});
  zt::test::CharSetPtr az = zt::test::CharSetOf({'a', 'z'});
  ZtPattern* covered = Font("Sans", "Book", "/f/1");
  ZtPatternAddCharSet(covered, "charset", latin.get());
  FontSetPtr fonts(SetOf({covered, Font("sans", "Bold", "/f/2"), Font("Sans Mono", "Book", "/f/3"),
                          Font(nullptr, "Book", "/f/4")}));
  ObjectSetPtr file(ZtObjectSetBuild("file", nullptr));
  struct Case {
    PatternPtr request;
    std::vector<std::string> files;
  };
  Case cases[] = {
      // An empty request lists every font, also one without a family.
      {PatternPtr(ZtPatternCreate()), {"file=s\"/f/1\"", "file=s\"/f/2\"", "file=s\"/f/3\"", "file=s\"/f/4\""}},
      // Strings are equal ignoring case; a longer family is another family.
      {PatternPtr(ZtPatternBuild(nullptr, "family", ZtTypeString, "SANS", nullptr)),
       {"file=s\"/f/1\"", "file=s\"/f/2\""}},
      // Any request value against any font value.
      {PatternPtr(ZtPatternBuild(nullptr, "family", ZtTypeString, "Serif", "family", ZtTypeString, "sans mono",
                                 nullptr)),
       {"file=s\"/f/3\""}},
      // Every element must match; a font without the element never does.
      {PatternPtr(ZtPatternBuild(nullptr, "family", ZtTypeString, "Sans", "style", ZtTypeString, "bold", nullptr)),
       {"file=s\"/f/2\""}},
      {PatternPtr(ZtPatternBuild(nullptr, "charset", ZtTypeCharSet, ab.get(), nullptr)), {"file=s\"/f/1\""}},
      {PatternPtr(ZtPatternBuild(nullptr, "charset", ZtTypeCharSet, az.get(), nullptr)), {}},
      {PatternPtr(ZtPatternBuild(nullptr, "foundry", ZtTypeString, "misc", nullptr)), {}},
  };
  for (const Case& c : cases) {
    FontSetPtr listed(List(fonts.get(), c.request.get(), file.get()));
    ASSERT_TRUE(listed);
    EXPECT_EQ(Sorted(Lines(listed.get())), c.files) << DumpPattern(c.request.get());
  }
}

TEST(ZtFontSetList, ProjectionsFoldAndKeepTheObjectSetsNames) {
  FontSetPtr fonts(SetOf({Font("Sans", "Book", "/f/1"), Font("sans", "Bold", "/f/2"),
                          Font("Serif", "Book", "/f/3"), Font("Sans", "Book", "/f/4")}));
  PatternPtr all(ZtPatternCreate());
  // The set's own name pointers, at other addresses than the fonts' names.
  std::string family = "family", foundry = "foundry", style = "style";
  ObjectSetPtr families(ZtObjectSetBuild(family.c_str(), nullptr));
  FontSetPtr listed(List(fonts.get(), all.get(), families.get()));
  ASSERT_TRUE(listed);
  // One entry per family, spelled as the first font met spells it.
  EXPECT_EQ(Sorted(Lines(listed.get())), (std::vector<std::string>{"family=s\"Sans\"", "family=s\"Serif\""}));
  for (int i = 0; i < listed->nfont; i++) {
    ASSERT_EQ(listed->fonts[i]->count, 1);
    EXPECT_EQ(listed->fonts[i]->elements[0].object, family.c_str());
  }

  // An object the fonts lack keeps no one apart and is simply absent.
  ObjectSetPtr fss(ZtObjectSetBuild(family.c_str(), foundry.c_str(), style.c_str(), nullptr));
  listed.reset(List(fonts.get(), all.get(), fss.get()));
  ASSERT_TRUE(listed);
  EXPECT_EQ(Sorted(Lines(listed.get())),
            (std::vector<std::string>{"family=s\"Sans\";style=s\"Book\"", "family=s\"Serif\";style=s\"Book\"",
                                      "family=s\"sans\";style=s\"Bold\""}));
}

// The result runs bucket by bucket and, within a bucket, in the order the
// fonts were met: "Family 35" and "Family 1440" share bucket 624, and
// "Family 1" is in bucket 2257.
TEST(ZtFontSetList, ResultIsInHashOrder) {
  ASSERT_EQ(ZtListStringHash("Family 35") % zt::kListBuckets, 624u);
  ASSERT_EQ(ZtListStringHash("Family 1440") % zt::kListBuckets, 624u);
  ASSERT_NE(ZtListStringHash("Family 35"), ZtListStringHash("Family 1440"));
  FontSetPtr fonts(SetOf({Font("Family 1", nullptr, "/a"), Font("Family 1440", nullptr, "/b"),
                          Font("Family 35", nullptr, "/c"), Font("family 1440", nullptr, "/d")}));
  PatternPtr all(ZtPatternCreate());
  ObjectSetPtr families(ZtObjectSetBuild("family", nullptr));
  FontSetPtr listed(List(fonts.get(), all.get(), families.get()));
  ASSERT_TRUE(listed);
  EXPECT_EQ(Lines(listed.get()), (std::vector<std::string>{"family=s\"Family 1440\"", "family=s\"Family 35\"",
                                                           "family=s\"Family 1\""}));
}

TEST(ZtFontSetList, SetsInOrderNullSetsSkippedZeroSetsEmpty) {
  FontSetPtr a(SetOf({Font("A", nullptr, "/a")}));
  FontSetPtr b(SetOf({Font("a", nullptr, "/b"), Font("B", nullptr, "/c")}));
  ZtFontSet* sets[] = {a.get(), nullptr, b.get()};
  PatternPtr all(ZtPatternCreate());
  ObjectSetPtr families(ZtObjectSetBuild("family", nullptr));
  FontSetPtr listed(ZtFontSetList(AnyConfig(), sets, 3, all.get(), families.get()));
  ASSERT_TRUE(listed);
  EXPECT_EQ(Lines(listed.get()), (std::vector<std::string>{"family=s\"A\"", "family=s\"B\""}));
  FontSetPtr none(ZtFontSetList(AnyConfig(), sets, 0, all.get(), families.get()));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->nfont, 0);
}

// ---- Configurations -------------------------------------------------------

TEST(ZtFontList, SystemThenApplicationFontsOfTheCurrentConfiguration) {
  CurrentReset reset;
  ZtConfig* config = ZtConfigCreate();
  ASSERT_TRUE(config);
  ZtConfigSetFonts(config, SetOf({Font("Sys", "Book", "/s")}), ZtSetSystem);
  ZtConfigSetFonts(config, SetOf({Font("App", "Book", "/a"), Font("sys", "Bold", "/s2")}), ZtSetApplication);
  ASSERT_TRUE(ZtConfigSetCurrent(config));
  PatternPtr all(ZtPatternCreate());
  ObjectSetPtr families(ZtObjectSetBuild("family", nullptr));
  const std::vector<std::string> expected = {"family=s\"App\"", "family=s\"Sys\""};
  FontSetPtr listed(ZtFontList(config, all.get(), families.get()));
  EXPECT_EQ(Sorted(Lines(listed.get())), expected);
  // A null configuration is the current one, which is up to date (it was
  // made a moment ago) and so is not reloaded.
  listed.reset(ZtFontList(nullptr, all.get(), families.get()));
  EXPECT_EQ(Sorted(Lines(listed.get())), expected);
  EXPECT_EQ(zt::globals.config, config);
  ZtFontSet* sets[] = {ZtConfigGetFonts(config, ZtSetApplication)};
  listed.reset(ZtFontSetList(nullptr, sets, 1, all.get(), families.get()));
  EXPECT_EQ(Sorted(Lines(listed.get())), (std::vector<std::string>{"family=s\"App\"", "family=s\"sys\""}));
  // A configuration without font sets lists nothing.
  ConfigPtr empty(ZtConfigCreate());
  listed.reset(ZtFontList(empty.get(), all.get(), families.get()));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->nfont, 0);
}

// Without HOME no configuration can be made, so a listing of the current
// one has nothing to list.
TEST(ZtFontList, NoConfigurationListsNothing) {
  ASSERT_EQ(zt::globals.config, nullptr);
  const char* home = std::getenv("HOME");
  std::string saved = home ? home : "";
  unsetenv("HOME");
  PatternPtr all(ZtPatternCreate());
  ObjectSetPtr families(ZtObjectSetBuild("family", nullptr));
  FontSetPtr empty(ZtFontSetCreate());
  ZtFontSet* sets[] = {empty.get()};
  EXPECT_EQ(ZtFontList(nullptr, all.get(), families.get()), nullptr);
  EXPECT_EQ(ZtFontSetList(nullptr, sets, 1, all.get(), families.get()), nullptr);
  setenv("HOME", saved.c_str(), 1);
}

// Real faces of the DejaVu core package, scanned as application fonts.
TEST(ZtFontList, DejaVuFamiliesAndStyles) {
  ConfigPtr config(ZtConfigCreate());
  ASSERT_TRUE(config);
  const std::string dir = zx::test::kDejaVuDir;
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf"})
    ASSERT_TRUE(ZtConfigAppFontAddFile(config.get(), (dir + "/" + f).c_str())) << f;
  PatternPtr all(ZtPatternCreate());
  ObjectSetPtr families(ZtObjectSetBuild("family", nullptr));
  FontSetPtr listed(ZtFontList(config.get(), all.get(), families.get()));
  EXPECT_EQ(Sorted(Lines(listed.get())),
            (std::vector<std::string>{"family=s\"DejaVu Sans Mono\"", "family=s\"DejaVu Sans\"",
                                      "family=s\"DejaVu Serif\""}));
  PatternPtr sans(ZtNameParse("dejavu sans"));
  ObjectSetPtr styles(ZtObjectSetBuild("style", "file", nullptr));
  listed.reset(ZtFontList(config.get(), sans.get(), styles.get()));
  EXPECT_EQ(Sorted(Lines(listed.get())),
            (std::vector<std::string>{"file=s\"" + dir + "/DejaVuSans-Bold.ttf\";style=s\"Bold\"",
                                      "file=s\"" + dir + "/DejaVuSans.ttf\";style=s\"Book\""}));
}

// ---- Memory ---------------------------------------------------------------

// Every shortage gives null and leaves the fonts as they were; the table's
// entries are returned whichever way the call ends.
TEST(ZtFontSetList, RunningOutOfMemoryReleasesEverything) {
  int status = -1;
  zx::test::CaptureChild(
      [] {
        if (!AnyConfig()) return 5;  // made before counting starts
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        std::vector<ZtPattern*> patterns;
        for (int i = 0; i < 40; i++) {
          std::string family = "Family " + std::to_string(i % 20);
          patterns.push_back(Font(family.c_str(), i % 2 ? "Bold" : "Book", ("/f/" + std::to_string(i)).c_str()));
        }
        FontSetPtr fonts(ZtFontSetCreate());
        for (ZtPattern* p : patterns) ZtFontSetAdd(fonts.get(), p);
        std::vector<std::string> before;
        for (ZtPattern* p : patterns) before.push_back(DumpPattern(p));
        PatternPtr all(ZtPatternCreate());
        ObjectSetPtr os(ZtObjectSetBuild("family", "style", nullptr));
        ZtFontSet* result = nullptr;
        int failures = SweepAllocationFailures(
            [&] { return (result = List(fonts.get(), all.get(), os.get())) != nullptr; },
            [&] {
              const zt::MemRow& buck = zt::globals.in_use[ZT_MEM_LISTBUCK];
              EXPECT_EQ(buck.alloc_count, buck.free_count);
              for (size_t i = 0; i < patterns.size(); i++) EXPECT_EQ(DumpPattern(patterns[i]), before[i]);
            });
        // 20 distinct projections: each family comes with both styles twice.
        if (failures < 20 || !result || result->nfont != 20) return 1;
        const zt::MemRow& buck = zt::globals.in_use[ZT_MEM_LISTBUCK];
        if (buck.alloc_count != buck.free_count || buck.alloc_count < 20) return 2;
        ZtFontSetDestroy(result);
        fonts.reset();
        all.reset();
        os.reset();
        for (const zt::MemRow& r : zt::globals.in_use)
          if (r.alloc_count != r.free_count || r.alloc_mem != r.free_mem) return 3;
        return ::testing::Test::HasFailure() ? 4 : 0;
      },
      &status);
  EXPECT_EQ(status, 0);
}
