// Matching and sorting: the five comparisons, element and font scores,
// winners over a set of real Debian fonts (checked against a brute-force
// minimum of full scores, so the early drop of hopeless fonts can never
// change a winner), ties, type mismatches, the prepared pattern, sorting
// with and without trimming, the debug output, and exhausted memory.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::DumpPattern;
using zt::test::DumpValue;
using zt::test::PatternPtr;
using zt::test::SweepAllocationFailures;
using zt::test::ConfigPtr;
using zt::test::FontSetPtr;

namespace {

// Length of each score vector in these tests. ScoresOfOneFont writes its expected scores out as
// twelve entries, and vectors of different length compare unequal, so a change in the number or
// order of matchers means updating those lists, the entry numbers in the value list table and the
// debug strings.
constexpr int kN = zt::kMatcherCount;
using Score = std::vector<double>;

// A sort result refers to fonts that its source sets still hold, so it has its own release call
// and its own pointer type. unique_ptr skips the deleter for null, so a failed sort can be stored
// in it as well.
struct SortedSetDeleter {
  void operator()(ZtFontSet* fs) const { ZtFontSetSortDestroy(fs); }
};
using SortedSetPtr = std::unique_ptr<ZtFontSet, SortedSetDeleter>;

// Short names for the value builders keep the tables below readable. C takes a raw pointer from a
// CharSetPtr, so that owner has to stay alive as long as the table that uses the value.
constexpr auto& I = zt::test::IntValue;
constexpr auto& D = zt::test::DoubleValue;
constexpr auto& S = zt::test::StringValue;
constexpr auto& B = zt::test::BoolValue;
constexpr auto& C = zt::test::CharSetValue;

// A value list over borrowed values, linked in place.
struct List {
  std::vector<ZtValueList> nodes;
  explicit List(std::vector<ZtValue> values) {
    // All nodes are pushed before any is linked, because a growing vector moves its elements and
    // would leave earlier next pointers dangling. For the same reason a List must not be copied:
    // the copy's links would still point into the original's nodes. The tables build each List in
    // place.
    for (const ZtValue& v : values) nodes.push_back(ZtValueList{nullptr, v});
    // Writing i + 1 < size() rather than i < size() - 1 matters for an empty list, where the
    // unsigned subtraction would wrap around. The last node keeps the null next it was created
    // with.
    for (size_t i = 0; i + 1 < nodes.size(); i++) nodes[i].next = &nodes[i + 1];
  }
  const ZtValueList* head() const { return nodes.empty() ? nullptr : &nodes[0]; }
};

// A pattern of (object, value) pairs, values appended in order.
PatternPtr Pat(std::vector<std::pair<const char*, ZtValue>> elements) {
  PatternPtr p(ZtPatternCreate());
  // A repeated object yields one element with several values, so the pairs family Foo, family Bar
  // make a request that prefers Foo to Bar. A failed add is reported with the object's name, and
  // the loop goes on.
  for (const auto& [object, value] : elements) EXPECT_TRUE(ZtPatternAdd(p.get(), object, value, ZtTrue)) << object;
  return p;
}

std::string FileOf(const ZtPattern* p) {
  const char* file = nullptr;
  // The null check lets callers pass a failed match straight in: the test then reports "(none)"
  // against the expected name instead of crashing.
  if (!p || ZtPatternGetString(p, "file", 0, &file) != ZtResultMatch) return "(none)";
  const std::string f = file;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned. With
  // one, "/usr/share/fonts/x.ttf" becomes "x.ttf".
  return f.substr(f.rfind('/') + 1);
}

// Every element and value of p, without pointers, for comparing results.
std::string Describe(const ZtPattern* p) {
  std::string out;
  // Elements come out in the order the pattern stores them, and the expected strings in the tests
  // rely on it. A family with two values followed by a file reads: family: s"A" s"B" file: s"/f".
  for (int i = 0; i < p->count; i++) {
    out += out.empty() ? "" : " ";
    out += std::string(p->elements[i].object) + ":";
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next) out += " " + DumpValue(l->value);
  }
  return out;
}

Score FullScore(const ZtPattern* request, const ZtPattern* font) {
  // Starting from -1 shows that ZtCompare sets the entries itself rather than adding to what it
  // finds: an entry that was not reset would come out one too low, such as 99 for 100.
  Score s(kN, -1);
  ZtResult r = ZtResultMatch;
  EXPECT_TRUE(ZtCompare(request, font, s.data(), &r));
  return s;
}

// The font that matching must choose: the first font with the smallest full
// score, compared entry by entry.
const ZtPattern* BruteForceBest(ZtFontSet* set, const ZtPattern* request) {
  const ZtPattern* best = nullptr;
  Score best_score;
  for (int i = 0; i < set->nfont; i++) {
    Score s = FullScore(request, set->fonts[i]);
    // Vectors compare lexicographically, so the first differing entry decides and later ones
    // cannot make up for it: 0 0 100 is less than 0 1 0. The strict < leaves an equal later font
    // behind the earlier one, and an empty set yields null.
    if (!best || s < best_score) {
      best = set->fonts[i];
      best_score = s;
    }
  }
  return best;
}

// Runs fn in a fresh child with ZT_DEBUG set; what it printed.
template <typename Fn>
std::string PrintedWithDebug(const char* bits, Fn fn) {
  // The start value is not a successful exit status, so the check below fails unless the child's
  // status was really stored.
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [&] {
        // The state is reset and the variable set before fn makes its library calls, so the debug
        // setting is in force from the first of them. Both happen in the child, which keeps the
        // setting away from the other tests.
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", bits, 1);
        fn();
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  return out;
}

// ---- Comparisons --------------------------------------------------------

TEST(ZtMatchCompare, DistancesAndTypeMismatches) {
  // The charset distance counts characters that the request has and the font lacks. lacks3 is
  // without h, i and 0x416, which makes 3; wide has all ten and one more, and the surplus costs
  // nothing, so its distance is 0.
  CharSetPtr ten = CharSetOf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x416});
  CharSetPtr lacks3 = CharSetOf({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  CharSetPtr wide = CharSetOf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x416, 0x4E00});
  using Fn = double (*)(const char*, ZtValue, ZtValue);
  struct Case {
    const char* what;
    Fn fn;
    ZtValue request, font;
    double distance;
  };
  // A distance of -1 marks values that cannot be compared. INT_MIN to INT_MAX is 4294967295, too
  // large for int, so the difference has to be taken in double. ZtCompareSize mixes int and
  // double, unlike ZtCompareInteger, and takes a font size of 0 as fitting any request; the types
  // are still checked first, so the string "12" against 0 gives -1.
  const Case cases[] = {
      {"int", ZtCompareInteger, I(3), I(10), 7},
      {"int reversed", ZtCompareInteger, I(10), I(3), 7},
      {"int extremes", ZtCompareInteger, I(INT_MIN), I(INT_MAX), 4294967295.0},
      {"int vs double", ZtCompareInteger, I(200), D(200), -1},
      {"double vs int", ZtCompareInteger, D(200), I(200), -1},
      {"string ignores case", ZtCompareString, S("DejaVu Sans"), S("dejavu SANS"), 0},
      {"string differs", ZtCompareString, S("Sans"), S("Serif"), 1},
      {"string vs int", ZtCompareString, S("1"), I(1), -1},
      {"bool same", ZtCompareBool, B(ZtTrue), B(ZtTrue), 0},
      {"bool differs", ZtCompareBool, B(ZtTrue), B(ZtFalse), 1},
      {"bool vs int", ZtCompareBool, B(ZtTrue), I(1), -1},
      {"charset lacking 3", ZtCompareCharSet, C(ten.get()), C(lacks3.get()), 3},
      {"charset superset", ZtCompareCharSet, C(ten.get()), C(wide.get()), 0},
      {"charset vs string", ZtCompareCharSet, C(ten.get()), S("x"), -1},
      {"size scalable int 0", ZtCompareSize, D(17), I(0), 0},
      {"size scalable double 0", ZtCompareSize, I(17), D(0), 0},
      {"size int vs double", ZtCompareSize, I(17), D(15), 2},
      {"size fraction", ZtCompareSize, D(12.5), I(13), 0.5},
      {"size vs string", ZtCompareSize, D(12), S("12"), -1},
      {"size string vs 0", ZtCompareSize, S("12"), D(0), -1},
      {"size vs bool", ZtCompareSize, B(ZtTrue), D(1), -1},
  };
  // Exact equality is right for these doubles, since each expected distance, including 0.5 and
  // 4294967295, can be represented exactly.
  for (const Case& c : cases) EXPECT_EQ(c.fn("x", c.request, c.font), c.distance) << c.what;
}

TEST(ZtMatchCompare, ValueListsWeighRequestPositionsAndPickTheBestFontValue) {
  CharSetPtr ten = CharSetOf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
  CharSetPtr lacks3 = CharSetOf({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  // entry is the index in the score vector that the object's matcher adds to, added is the amount,
  // and best is the dump of the font value that must be picked.
  struct Case {
    const char* object;
    List request, font;
    int entry;  // -1: adds nothing
    double added;
    std::string best;
  };
  // Each pair of values is worth its distance times 100 plus the position of the request value,
  // and the smallest pair counts. For pixelsize 17, 15 against 15 the pairs give 2 * 100 + 0 = 200
  // and 0 * 100 + 1 = 1, so 1 is added. Object names ignore case. file and size have no matcher:
  // nothing is added, the first font value is taken, and even an integer against a string is no
  // mismatch.
  const Case cases[] = {
      {"family", List({S("Alpha"), S("Beta")}), List({S("Beta")}), 4, 1, "s\"Beta\""},
      {"family", List({S("Alpha"), S("Beta")}), List({S("Gamma")}), 4, 100, "s\"Gamma\""},
      {"family", List({S("Alpha"), S("Beta")}), List({S("Gamma"), S("Beta"), S("Alpha")}), 4, 0, "s\"Alpha\""},
      // Equal scores keep the earliest request value, then font value.
      {"family", List({S("Alpha"), S("Beta")}), List({S("Beta"), S("alpha")}), 4, 0, "s\"alpha\""},
      {"family", List({S("X"), S("Y")}), List({S("P"), S("Q")}), 4, 100, "s\"P\""},
      {"FaMiLy", List({S("Alpha")}), List({S("Beta")}), 4, 100, "s\"Beta\""},
      {"foundry", List({S("bitstream")}), List({S("adobe")}), 0, 100, "s\"adobe\""},
      {"charset", List({C(ten.get())}), List({C(lacks3.get())}), 1, 300, "cs{" + zt::test::DumpCharSet(lacks3.get()) + "}"},
      {"antialias", List({B(ZtTrue)}), List({B(ZtFalse)}), 2, 100, "false"},
      {"lang", List({S("ru"), S("en")}), List({S("en")}), 3, 1, "s\"en\""},
      {"spacing", List({I(100)}), List({I(0)}), 5, 10000, "i0"},
      {"pixelsize", List({D(17), I(15)}), List({D(15)}), 6, 1, "d15"},
      {"pixelsize", List({D(17)}), List({D(15)}), 6, 200, "d15"},
      {"pixelsize", List({D(17)}), List({I(0)}), 6, 0, "i0"},
      {"style", List({S("Bold")}), List({S("Book"), S("bold")}), 7, 0, "s\"bold\""},
      {"slant", List({I(100)}), List({I(0), I(110)}), 8, 1000, "i110"},
      {"weight", List({I(200)}), List({I(100), I(200)}), 9, 0, "i200"},
      {"rasterizer", List({S("FreeType")}), List({S("Type 1")}), 10, 100, "s\"Type 1\""},
      {"outline", List({B(ZtTrue)}), List({B(ZtTrue)}), 11, 0, "true"},
      {"file", List({S("/a")}), List({S("/b"), S("/c")}), -1, 0, "s\"/b\""},
      {"size", List({I(1)}), List({S("huge")}), -1, 0, "s\"huge\""},
  };
  for (const Case& c : cases) {
    // Starting at 0.5 tells adding from overwriting: with 1 added the entry must read 1.5, and the
    // entries of the other matchers must still read 0.5.
    Score score(kN, 0.5);
    ZtValue best{ZtTypeVoid, {}};
    ZtResult r = ZtResultMatch;
    ASSERT_TRUE(ZtCompareValueList(c.object, c.request.head(), c.font.head(), &best, score.data(), &r)) << c.object;
    Score expected(kN, 0.5);
    if (c.entry >= 0) expected[c.entry] += c.added;
    EXPECT_EQ(score, expected) << c.object << " " << c.best;
    EXPECT_EQ(DumpValue(best), c.best) << c.object;
    EXPECT_EQ(r, ZtResultMatch);
  }
}

TEST(ZtMatchCompare, AnyPairOfUncomparableValuesFails) {
  struct Case {
    const char* object;
    List request, font;
  };
  // One bad pair is enough, even beside a perfect one. In the third case "A" equals "A" at
  // distance 0, yet the integer 3 further down the font's list makes the whole comparison fail.
  const Case cases[] = {
      {"weight", List({D(200)}), List({I(200)})},
      {"weight", List({I(200), D(200)}), List({I(100)})},
      {"family", List({S("A")}), List({S("A"), I(3)})},
      {"antialias", List({I(1)}), List({B(ZtTrue)})},
  };
  for (const Case& c : cases) {
    // The zeros must survive the call: a failed comparison adds nothing to the score, even when
    // pairs before the bad one could be compared. The picked value is not wanted here, so null is
    // passed for it.
    Score score(kN, 0);
    ZtResult r = ZtResultMatch;
    EXPECT_FALSE(ZtCompareValueList(c.object, c.request.head(), c.font.head(), nullptr, score.data(), &r));
    EXPECT_EQ(r, ZtResultTypeMismatch) << c.object;
    EXPECT_EQ(score, Score(kN, 0)) << c.object;
  }
}

// ---- Real fonts ---------------------------------------------------------

// Patterns of real fonts: a family of TrueType faces, bitmap faces of the
// X misc fonts (family Fixed at pixel sizes 13, 15 and 20) and Type 1 faces.
class ZtMatchFonts : public ::testing::Test {
 protected:
  // The font files are read once and the set is shared by all tests of this suite, so a test must
  // not change it. The order of the files matters, because ties go to the earlier font: 6x13 has
  // to stand before 9x15 for the pixelsize=14 case, and DejaVuSans.ttf has to stay first for the
  // requests that name no known family.
  static void SetUpTestSuite() {
    static const char* const files[] = {
        "truetype/dejavu/DejaVuSans.ttf",        "truetype/dejavu/DejaVuSans-Bold.ttf",
        "truetype/dejavu/DejaVuSans-Oblique.ttf", "truetype/dejavu/DejaVuSans-BoldOblique.ttf",
        "truetype/dejavu/DejaVuSansMono.ttf",    "truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "truetype/dejavu/DejaVuSerif.ttf",       "truetype/dejavu/DejaVuSerif-Bold.ttf",
        "truetype/dejavu/DejaVuSerif-Italic.ttf", "X11/misc/6x13-ISO8859-1.pcf.gz",
        "X11/misc/6x13B-ISO8859-1.pcf.gz",       "X11/misc/9x15-ISO8859-1.pcf.gz",
        "X11/misc/10x20-ISO8859-1.pcf.gz",
    };
    static const char* const type1[] = {"qhvr.pfb", "qhvb.pfb", "qcrr.pfb"};
    set_ = ZtFontSetCreate();
    for (const char* f : files) Add(std::string("/usr/share/fonts/") + f);
    for (const char* f : type1) Add(std::string(zx::test::kTexGyreType1Dir) + "/" + f);
  }
  static void TearDownTestSuite() {
    ZtFontSetDestroy(set_);
    set_ = nullptr;
  }
  static void Add(const std::string& file) {
    // ASSERT leaves only this function, so after a missing file the set-up goes on with the next
    // one and each missing font is reported by name. Once added, the pattern belongs to the set,
    // which releases it in TearDownTestSuite.
    ZtPattern* p = ZtFreeTypeQuery(file.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << file;
    ASSERT_TRUE(ZtFontSetAdd(set_, p));
  }
  // A request as an application makes it: a font name with the defaults.
  static PatternPtr Request(const char* name) {
    // Filling in the defaults adds wishes the name does not state, so scores of such a request can
    // differ from those of the bare name. ScoresOfOneFont therefore parses its names without this
    // step.
    PatternPtr p(ZtNameParse(name));
    ZtDefaultSubstitute(p.get());
    return p;
  }
  static const ZtPattern* Font(const char* basename) {
    for (int i = 0; i < set_->nfont; i++)
      if (FileOf(set_->fonts[i]) == basename) return set_->fonts[i];
    // An unknown name is recorded as a failure here, and the caller gets null.
    ADD_FAILURE() << basename;
    return nullptr;
  }
  // Static, because gtest creates a new fixture object for each test, and only static data lasts
  // from one to the next.
  static ZtFontSet* set_;
};
ZtFontSet* ZtMatchFonts::set_ = nullptr;

TEST_F(ZtMatchFonts, ScoresOfOneFont) {
  struct Case {
    const char* request;
    const char* font;
    Score score;
  };
  // Traced for 9x15 against the first request: no family matches, 100 in entry 4; pixel size 15 is
  // 2 away from 17, 200 in entry 6; the weight is 100 away from bold, 10000 in entry 9. The last
  // case shows that families compare as whole strings, since "Sans" does not match DejaVu Sans
  // Mono and entry 4 gets 100.
  const Case cases[] = {
      // Scalable faces state no pixel size, so only family and weight count.
      {"DejaVu Sans:bold:pixelsize=17", "DejaVuSans.ttf", {0, 0, 0, 0, 0, 0, 0, 0, 0, 10000, 0, 0}},
      {"DejaVu Sans:bold:pixelsize=17", "DejaVuSans-Bold.ttf", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"DejaVu Sans:bold:pixelsize=17", "9x15-ISO8859-1.pcf.gz", {0, 0, 0, 0, 100, 0, 200, 0, 0, 10000, 0, 0}},
      {"Fixed,Sans:mono:style=Bold:antialias=true:outline=true", "9x15B-ISO8859-1.pcf.gz",
       {0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
      {"Fixed,Sans:mono:style=Bold:antialias=true:outline=true", "DejaVuSansMono.ttf",
       {0, 0, 0, 0, 100, 0, 0, 100, 0, 0, 0, 0}},
  };
  // This face is not in the shared set, where it would compete in the other tests, so it is loaded
  // here. The owner below releases it at the end of the test, while the raw pointer serves the
  // table lookup.
  ZtPattern* bold15 = ZtFreeTypeQuery("/usr/share/fonts/X11/misc/9x15B-ISO8859-1.pcf.gz", 0, nullptr, nullptr);
  ASSERT_NE(bold15, nullptr);
  PatternPtr owner(bold15);
  for (const Case& c : cases) {
    PatternPtr request(ZtNameParse(c.request));
    const ZtPattern* font = std::string(c.font) == "9x15B-ISO8859-1.pcf.gz" ? bold15 : Font(c.font);
    EXPECT_EQ(FullScore(request.get(), font), c.score) << c.request << " / " << c.font;
  }
}

TEST_F(ZtMatchFonts, Winners) {
  // The ISO8859-1 faces have neither 0x416 nor 0x44F, so they get at least 2 * 100 in entry 1.
  // DejaVu Sans has all four characters and wins there, before its wrong family in entry 4 is
  // looked at.
  CharSetPtr cyrillic = CharSetOf({'A', 'b', 0x416, 0x44F});
  struct Case {
    const char* request;
    ZtCharSet* charset;
    const char* winner;
  };
  // Pixel sizes traced: a wish of 13.54 is 0.54 away from 13 and 1.46 from 15, so 6x13 scores
  // about 54 against 146. A wish of 18 is 2 away from 20 and 3 from 15, so 10x20 wins with 200
  // against 300. In the family lists a hit on the second name adds just 1, while no hit adds 100.
  const Case cases[] = {
      {"DejaVu Sans", nullptr, "DejaVuSans.ttf"},
      {"DejaVu Sans:bold", nullptr, "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans:bold:italic", nullptr, "DejaVuSans-BoldOblique.ttf"},
      {"dejavu serif:style=Italic", nullptr, "DejaVuSerif-Italic.ttf"},
      // Family (entry 4) outweighs spacing (entry 5).
      {"DejaVu Serif:mono", nullptr, "DejaVuSerif.ttf"},
      // Only monospaced faces state a spacing; the others are not scored on it.
      {":mono", nullptr, "DejaVuSans.ttf"},
      {"Sans,DejaVu Sans Mono:bold", nullptr, "DejaVuSansMono-Bold.ttf"},
      // Bitmap faces by pixel size: 13.54 from size 13, then the nearest.
      {"Fixed-13", nullptr, "6x13-ISO8859-1.pcf.gz"},
      {"Fixed-13:bold", nullptr, "6x13B-ISO8859-1.pcf.gz"},
      {"Fixed:pixelsize=18", nullptr, "10x20-ISO8859-1.pcf.gz"},
      // 13 and 15 are equally far from 14: the face seen first wins.
      {"Fixed:pixelsize=14", nullptr, "6x13-ISO8859-1.pcf.gz"},
      // Antialiasing (entry 2) outweighs family: the bitmap faces say false.
      {"Fixed-13:antialias=true", nullptr, "DejaVuSans.ttf"},
      // Coverage (entry 1) outweighs family: Fixed lacks the Cyrillic letters.
      {"Fixed-13", cyrillic.get(), "DejaVuSans.ttf"},
      {"NoSuchFamily,TeXGyreHeros:bold", nullptr, "qhvb.pfb"},
      {"TeXGyreCursor,DejaVu Sans Mono", nullptr, "qcrr.pfb"},
      {"NoSuchFamily", nullptr, "DejaVuSans.ttf"},
  };
  // This configuration gets no rules and no fonts of its own, so the winners depend on the sets
  // array and the request alone.
  ConfigPtr config(ZtConfigCreate());
  ASSERT_NE(config, nullptr);
  ZtFontSet* sets[] = {set_};
  for (const Case& c : cases) {
    PatternPtr request = Request(c.request);
    if (c.charset) {
      ASSERT_TRUE(ZtPatternAddCharSet(request.get(), "charset", c.charset));
    }
    ZtResult r = ZtResultMatch;
    PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
    ASSERT_NE(match, nullptr) << c.request;
    EXPECT_EQ(r, ZtResultMatch);
    EXPECT_EQ(FileOf(match.get()), c.winner) << c.request;
    // The table is checked against the full scores too. If just the check above fails, the matcher
    // is at fault; if both fail, the expected winner in the table probably no longer fits the
    // fonts.
    EXPECT_EQ(FileOf(BruteForceBest(set_, request.get())), c.winner) << c.request;
  }
}

// Every request of a grid over the set: the match is the brute-force
// minimum, whatever the early drop skipped.
TEST_F(ZtMatchFonts, EarlyDropNeverChangesTheWinner) {
  // Five families times seven property strings make 35 requests. The empty family and "Nothing"
  // are there so that family cannot separate the fonts and the other entries have to decide, while
  // the two-name family brings in the small position weights.
  const char* families[] = {"", "DejaVu Sans", "Fixed", "TeXGyreHeros,DejaVu Serif", "Nothing"};
  const char* props[] = {"", ":bold", ":italic", ":mono", ":pixelsize=20", ":bold:pixelsize=15:antialias=false",
                         ":style=Oblique"};
  ZtFontSet* sets[] = {set_};
  ConfigPtr config(ZtConfigCreate());
  for (const char* family : families) {
    for (const char* prop : props) {
      const std::string name = std::string(family) + prop;
      PatternPtr request = Request(name.c_str());
      ZtResult r = ZtResultMatch;
      PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
      ASSERT_NE(match, nullptr) << name;
      // The match is a newly prepared pattern and not one of the set's own, so the two are
      // compared by file name instead of by pointer.
      EXPECT_EQ(FileOf(match.get()), FileOf(BruteForceBest(set_, request.get()))) << name;
    }
  }
}

TEST_F(ZtMatchFonts, PreparedPatternHoldsTheFontsFactsAndTheRequestsWishes) {
  PatternPtr request = Request("DejaVu Sans,Fixed:pixelsize=17:antialias=true:rgba=rgb");
  ZtFontSet* sets[] = {set_};
  ConfigPtr config(ZtConfigCreate());
  ZtResult r = ZtResultMatch;
  PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
  ASSERT_NE(match, nullptr);
  const ZtPattern* font = Font("DejaVuSans.ttf");
  // One value per element: the font's where it has the element, the
  // request's first value elsewhere.
  for (int i = 0; i < match->count; i++) {
    ASSERT_NE(match->elements[i].values, nullptr);
    EXPECT_EQ(match->elements[i].values->next, nullptr) << match->elements[i].object;
    const char* object = match->elements[i].object;
    const ZtPatternElt* from = ZtPatternFindElt(font, object);
    if (!from) from = ZtPatternFindElt(request.get(), object);
    ASSERT_NE(from, nullptr) << object;
    EXPECT_TRUE(ZtValueEqual(match->elements[i].values->value, from->values->value)) << object;
  }
  // The loop above shows that each element of the result comes from one of the two patterns; this
  // one shows the reverse, that no object of either was lost. Together they make the result's
  // objects exactly the union.
  for (const ZtPattern* p : {font, static_cast<const ZtPattern*>(request.get())})
    for (int i = 0; i < p->count; i++) EXPECT_NE(ZtPatternFindElt(match.get(), p->elements[i].object), nullptr);
  const char* family = nullptr;
  double pixelsize = 0;
  int rgba = 0;
  ZtCharSet* cs = nullptr;
  EXPECT_EQ(ZtPatternGetString(match.get(), "family", 0, &family), ZtResultMatch);
  EXPECT_STREQ(family, "DejaVu Sans");
  EXPECT_EQ(ZtPatternGetDouble(match.get(), "pixelsize", 0, &pixelsize), ZtResultMatch);
  // The scalable face states no pixel size, so the request's 17 has to come through, and so does
  // rgba, where the name rgb was parsed to 1.
  EXPECT_EQ(pixelsize, 17);
  EXPECT_EQ(ZtPatternGetInteger(match.get(), "rgba", 0, &rgba), ZtResultMatch);
  EXPECT_EQ(rgba, 1);
  ASSERT_EQ(ZtPatternGetCharSet(match.get(), "charset", 0, &cs), ZtResultMatch);
  ZtCharSet* font_cs = nullptr;
  ASSERT_EQ(ZtPatternGetCharSet(font, "charset", 0, &font_cs), ZtResultMatch);
  EXPECT_EQ(cs, font_cs);  // shared by reference, not copied
}

// Sorted without trim, every font comes back, best first, with equal scores
// in set order; with trim, the same order less the fonts that add nothing,
// and the same coverage.
TEST_F(ZtMatchFonts, SortOrderAndTrimming) {
  const char* requests[] = {"DejaVu Sans:bold", "Fixed:pixelsize=14", ":mono:italic", "TeXGyreHeros"};
  ZtFontSet* sets[] = {set_};
  // Comparing pointers works because a sort result refers to the set's own patterns and does not
  // copy them. The index gives the set order that ties must follow.
  auto index_of = [&](const ZtPattern* p) {
    for (int i = 0; i < set_->nfont; i++)
      if (set_->fonts[i] == p) return i;
    return -1;
  };
  for (const char* name : requests) {
    PatternPtr request = Request(name);
    ZtCharSet* all = nullptr;
    ZtCharSet* trimmed_cov = nullptr;
    ZtResult r = ZtResultMatch;
    // Sorting takes a null configuration, unlike the matching calls in these tests, which pass
    // one. With trimming off and on, the same request gives the two lists compared below.
    SortedSetPtr sorted(ZtFontSetSort(nullptr, sets, 1, request.get(), ZtFalse, &all, &r));
    SortedSetPtr trimmed(ZtFontSetSort(nullptr, sets, 1, request.get(), ZtTrue, &trimmed_cov, &r));
    // The caller owns the coverage sets that sorting hands back. They get owners before the first
    // ASSERT, so an early return releases them too.
    CharSetPtr all_owner(all), trimmed_owner(trimmed_cov);
    ASSERT_NE(sorted, nullptr);
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(r, ZtResultMatch);
    ASSERT_EQ(sorted->nfont, set_->nfont) << name;
    EXPECT_EQ(FileOf(sorted->fonts[0]), FileOf(BruteForceBest(set_, request.get()))) << name;
    for (int i = 1; i < sorted->nfont; i++) {
      const Score prev = FullScore(request.get(), sorted->fonts[i - 1]);
      const Score cur = FullScore(request.get(), sorted->fonts[i]);
      EXPECT_LE(prev, cur) << name << " at " << i;
      // Equal scores must keep the set order, so the sort has to be stable; checking neighbours is
      // enough to prove the order of the whole list.
      if (prev == cur) {
        EXPECT_LT(index_of(sorted->fonts[i - 1]), index_of(sorted->fonts[i])) << name;
      }
    }
    // The trimmed list is a subsequence in which every font adds coverage.
    CharSetPtr seen(ZtCharSetCreate());
    // j only moves forward, from one trimmed font to the next, so a font that stands earlier in
    // the sorted list than its predecessor is not found and j runs off the end. A font listed
    // twice would be found again at the same j, but then fails the coverage check, as it adds 0
    // characters.
    int j = 0;
    for (int i = 0; i < trimmed->nfont; i++) {
      while (j < sorted->nfont && sorted->fonts[j] != trimmed->fonts[i]) j++;
      ASSERT_LT(j, sorted->nfont) << name << ": not in sort order";
      ZtCharSet* cs = nullptr;
      ASSERT_EQ(ZtPatternGetCharSet(trimmed->fonts[i], "charset", 0, &cs), ZtResultMatch);
      EXPECT_GT(ZtCharSetSubtractCount(cs, seen.get()), 0) << name << " " << FileOf(trimmed->fonts[i]);
      // The union is built before reset releases the old set, so reading seen as an argument here
      // is fine.
      seen.reset(ZtCharSetUnion(seen.get(), cs));
    }
    // The set has several faces with overlapping characters, so trimming has to drop at least one
    // font. The checks after it show that no character is lost by that.
    EXPECT_LT(trimmed->nfont, sorted->nfont) << name;
    EXPECT_TRUE(ZtCharSetEqual(seen.get(), all)) << name;
    EXPECT_TRUE(ZtCharSetEqual(trimmed_cov, all)) << name;
  }
}

// ---- Hand-built sets ----------------------------------------------------

TEST(ZtMatch, TiesGoToTheFontSeenFirst) {
  PatternPtr request = Pat({{"family", S("Alpha")}, {"weight", I(200)}});
  // Same scores (weight 100 and 300 are both 100 away); only the file differs.
  auto make = [](const char* file, int weight) {
    return Pat({{"family", S("Alpha")}, {"weight", I(weight)}, {"file", S(file)}}).release();
  };
  ConfigPtr config(ZtConfigCreate());
  // Both orders are tried so that neither the weight nor the file name can be what decides: 100
  // wins when it comes first, and 300 wins when that does.
  for (bool swapped : {false, true}) {
    FontSetPtr set(ZtFontSetCreate());
    ZtFontSetAdd(set.get(), make(swapped ? "/second" : "/first", swapped ? 300 : 100));
    ZtFontSetAdd(set.get(), make(swapped ? "/first" : "/second", swapped ? 100 : 300));
    ZtFontSet* sets[] = {set.get()};
    ZtResult r = ZtResultMatch;
    PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(FileOf(match.get()), swapped ? "second" : "first");
  }
  // Across the configuration's sets, the system fonts come first.
  FontSetPtr system(ZtFontSetCreate()), app(ZtFontSetCreate());
  // The application fonts are installed before the system fonts, so the result shows that the
  // search order is fixed and does not follow the order of the calls.
  ZtFontSetAdd(app.get(), make("/app", 100));
  ZtFontSetAdd(system.get(), make("/system", 100));
  ZtConfigSetFonts(config.get(), app.release(), ZtSetApplication);
  ZtConfigSetFonts(config.get(), system.release(), ZtSetSystem);
  ZtResult r = ZtResultMatch;
  PatternPtr match(ZtFontMatch(config.get(), request.get(), &r));
  EXPECT_EQ(FileOf(match.get()), "system");
  ZtCharSet* cov = nullptr;
  // Fonts without a charset take no part in sorting.
  SortedSetPtr sorted(ZtFontSort(config.get(), request.get(), ZtFalse, &cov, &r));
  ASSERT_NE(sorted, nullptr);
  // Fonts that all lack a charset give an empty set, which is a result and not a failure. That
  // differs from having no fonts at all, where sorting returns null.
  EXPECT_EQ(sorted->nfont, 0);
  EXPECT_EQ(cov, nullptr);
}

TEST(ZtMatch, ConfigurationSetsAreSearchedAndMissingOnesSkipped) {
  PatternPtr request = Pat({{"family", S("Beta")}});
  ConfigPtr config(ZtConfigCreate());
  ZtResult r = ZtResultMatch;
  // A new configuration has no font sets, so this first search must end in NoMatch. The later one
  // has application fonts only, and the missing system set must not stop it.
  EXPECT_EQ(ZtFontMatch(config.get(), request.get(), &r), nullptr);
  EXPECT_EQ(r, ZtResultNoMatch);
  FontSetPtr app(ZtFontSetCreate());
  // The font that does not fit stands first, so it would win if the family were not compared.
  ZtFontSetAdd(app.get(), Pat({{"family", S("Alpha")}, {"file", S("/a")}}).release());
  ZtFontSetAdd(app.get(), Pat({{"family", S("Beta")}, {"file", S("/b")}}).release());
  ZtConfigSetFonts(config.get(), app.release(), ZtSetApplication);
  r = ZtResultMatch;
  PatternPtr match(ZtFontMatch(config.get(), request.get(), &r));
  EXPECT_EQ(FileOf(match.get()), "b");
  EXPECT_EQ(r, ZtResultMatch);
}

TEST(ZtMatch, NoFontsMeansNoMatch) {
  PatternPtr request = Pat({{"family", S("Beta")}});
  ConfigPtr config(ZtConfigCreate());
  FontSetPtr empty(ZtFontSetCreate());
  // A null entry and an empty set both count as no fonts. The loop also covers a count of 0 with a
  // real array, and a null array.
  ZtFontSet* with_empty[] = {nullptr, empty.get()};
  struct Case {
    ZtFontSet** sets;
    int nsets;
  };
  for (const Case& c : {Case{with_empty, 2}, Case{with_empty, 0}, Case{nullptr, 0}}) {
    ZtResult r = ZtResultMatch;
    EXPECT_EQ(ZtFontSetMatch(config.get(), c.sets, c.nsets, request.get(), &r), nullptr);
    EXPECT_EQ(r, ZtResultNoMatch);
    // Set back because the match above left NoMatch in it. Only then can the last check show that
    // sorting does not touch the result when there is nothing to sort.
    r = ZtResultMatch;
    EXPECT_EQ(ZtFontSetSort(nullptr, c.sets, c.nsets, request.get(), ZtFalse, nullptr, &r), nullptr);
    EXPECT_EQ(r, ZtResultMatch);  // sorting leaves it alone
  }
}

// A weight given as a double compares with no integer weight, so no font
// that states a weight can be scored, not even one that the early drop has
// already given up on.
TEST(ZtMatch, TypeMismatchFailsMatchAndSortWhereverItShows) {
  PatternPtr request = Pat({{"family", S("Alpha")}, {"weight", D(200)}});
  CharSetPtr cs = CharSetOf({'a'});
  FontSetPtr set(ZtFontSetCreate());
  // The first font is perfect (no weight), the second hopeless from its
  // family on, and only the second states a weight.
  ZtFontSetAdd(set.get(), Pat({{"family", S("Alpha")}, {"charset", C(cs.get())}}).release());
  // Family is entry 4 and weight entry 9. The first font has 0 in entry 4 and this one 100, so it
  // has lost before its weight is reached, but the weight must be compared all the same for the
  // mismatch to show.
  ZtFontSetAdd(set.get(), Pat({{"family", S("Omega")}, {"weight", I(200)}, {"charset", C(cs.get())}}).release());
  ZtFontSet* sets[] = {set.get()};
  ConfigPtr config(ZtConfigCreate());
  ZtResult r = ZtResultMatch;
  EXPECT_EQ(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r), nullptr);
  EXPECT_EQ(r, ZtResultTypeMismatch);
  r = ZtResultMatch;
  // A non-null start value makes any write visible, even one that sets null. The charset still
  // belongs to cs, so a failed sort must not release it either.
  ZtCharSet* cov = cs.get();  // must stay untouched
  EXPECT_EQ(ZtFontSetSort(nullptr, sets, 1, request.get(), ZtTrue, &cov, &r), nullptr);
  EXPECT_EQ(r, ZtResultTypeMismatch);
  EXPECT_EQ(cov, cs.get());
  // Without the second font the request matches.
  FontSetPtr first_only(ZtFontSetCreate());
  // The first set still owns its font, so the second set gets a duplicate to release instead of
  // the same pointer.
  ZtFontSetAdd(first_only.get(), ZtPatternDuplicate(set->fonts[0]));
  sets[0] = first_only.get();
  r = ZtResultMatch;
  PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
  EXPECT_NE(match, nullptr);
  EXPECT_EQ(r, ZtResultMatch);
}

TEST(ZtMatch, RenderPrepare) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, ZtValue>> request, font;
    const char* prepared;  // null: fails
  };
  // In the second case the wish for 16 is 3 away from 13 and 1 away from 15, so the second value
  // d15 is taken; style is not requested, so its first value Bold is used. In the third, the
  // requested file and size have no say, because those objects have no matcher and the font's
  // values win.
  const Case cases[] = {
      {"families and a pixel size",
       {{"family", S("Foo")}, {"family", S("Bar")}, {"pixelsize", D(14)}},
       {{"family", S("Bar")}, {"file", S("/f.ttf")}},
       "family: s\"Bar\" file: s\"/f.ttf\" pixelsize: d14"},
      {"the font value that fits best, else the first",
       {{"family", S("Baz")}, {"pixelsize", D(16)}},
       {{"family", S("Bar")}, {"family", S("Baz")}, {"style", S("Bold")}, {"style", S("Fett")},
        {"pixelsize", D(13)}, {"pixelsize", D(15)}},
       "family: s\"Baz\" pixelsize: d15 style: s\"Bold\""},
      {"objects without a matcher take the font's first value",
       {{"file", S("/wanted")}, {"size", D(10)}},
       {{"file", S("/real")}, {"file", S("/other")}, {"size", D(12)}},
       "file: s\"/real\" size: d12"},
      {"uncomparable values", {{"weight", D(200)}}, {{"weight", I(200)}}, nullptr},
  };
  ConfigPtr config(ZtConfigCreate());
  for (const Case& c : cases) {
    PatternPtr request = Pat(c.request), font = Pat(c.font);
    // Dumps taken before and after the call show that preparing works on a new pattern and leaves
    // both inputs as they were, also when it fails.
    const std::string before = DumpPattern(request.get()) + DumpPattern(font.get());
    PatternPtr prepared(ZtFontRenderPrepare(config.get(), request.get(), font.get()));
    if (!c.prepared) {
      EXPECT_EQ(prepared, nullptr) << c.what;
    } else {
      ASSERT_NE(prepared, nullptr) << c.what;
      EXPECT_EQ(Describe(prepared.get()), c.prepared) << c.what;
    }
    EXPECT_EQ(DumpPattern(request.get()) + DumpPattern(font.get()), before) << c.what;
  }
  // Elements left empty (as rules can leave them) count as absent.
  PatternPtr request = Pat({{"family", S("Foo")}});
  PatternPtr font = Pat({{"file", S("/f")}});
  // The font's family element has no values, so the request's Foo is used; the request's empty
  // style has no counterpart in the font, so it disappears from the result. Neither counts in the
  // score, which stays all zeros.
  ASSERT_NE(ZtPatternInsertElt(font.get(), "family"), nullptr);
  ASSERT_NE(ZtPatternInsertElt(request.get(), "style"), nullptr);
  PatternPtr prepared(ZtFontRenderPrepare(config.get(), request.get(), font.get()));
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(Describe(prepared.get()), "family: s\"Foo\" file: s\"/f\"");
  Score score(kN, 0);
  ZtResult r = ZtResultMatch;
  EXPECT_TRUE(ZtCompare(request.get(), font.get(), score.data(), &r));
  EXPECT_EQ(score, Score(kN, 0));
}

// The prepared pattern goes through the configuration's font rules, which
// see the request's wishes beside the font's facts; request rules stay out.
TEST(ZtMatch, RenderPrepareAppliesTheFontRules) {
  ConfigPtr config(ZtConfigCreate());
  auto rule = [&](const char* field, ZtOp op, ZtExpr* value, const char* edit_field, ZtExpr* edit_value,
                  ZtMatchKind kind) {
    ZtTest* test = ZtTestCreate(ZtQualAny, field, op, value);
    ZtEdit* edit = ZtEditCreate(ZtConfigSaveField(edit_field), ZtOpAssign, edit_value);
    // ASSERT returns from the lambda only, so a rule that could not be added is reported and the
    // test goes on. After a successful add the configuration owns the test and the edit.
    ASSERT_TRUE(test && edit && ZtConfigAddEdit(config.get(), test, edit, kind));
  };
  rule("family", ZtOpEqual, ZtExprCreateString("Bar"), "antialias", ZtExprCreateBool(ZtFalse), ZtMatchFont);
  // The font states no pixel size, so this rule can fire only if the request's 14 is already in
  // the prepared pattern. The first rule in turn has to override the request's antialias wish, so
  // the rules must run after the merge.
  rule("pixelsize", ZtOpLess, ZtExprCreateInteger(16), "hinting", ZtExprCreateBool(ZtFalse), ZtMatchFont);
  // This rule is meant for requests. If it were applied as well, the expected string below would
  // contain an rgba element.
  rule("family", ZtOpEqual, ZtExprCreateString("Bar"), "rgba", ZtExprCreateInteger(3), ZtMatchPattern);
  PatternPtr request = Pat({{"family", S("Foo")}, {"family", S("Bar")}, {"pixelsize", D(14)},
                            {"antialias", B(ZtTrue)}, {"hinting", B(ZtTrue)}});
  FontSetPtr set(ZtFontSetCreate());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Bar")}, {"file", S("/f.ttf")}}).release());
  ZtFontSet* sets[] = {set.get()};
  ZtResult r = ZtResultMatch;
  PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(Describe(match.get()), "antialias: false family: s\"Bar\" file: s\"/f.ttf\" hinting: false pixelsize: d14");
}

// Score order is family Alpha, Beta, Gamma, Delta; charsets {A}, {A,B}, {B}
// and none.
TEST(ZtMatchSort, TrimKeepsOnlyFontsThatAddCoverage) {
  PatternPtr request = Pat({{"family", S("Alpha")}, {"family", S("Beta")}, {"family", S("Gamma")},
                            {"family", S("Delta")}});
  CharSetPtr a = CharSetOf({'A'}), ab = CharSetOf({'A', 'B'}), b = CharSetOf({'B'});
  FontSetPtr set(ZtFontSetCreate());
  // Added out of score order, so the sort has work to do.
  ZtFontSetAdd(set.get(), Pat({{"family", S("Delta")}}).release());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Gamma")}, {"charset", C(b.get())}}).release());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Alpha")}, {"charset", C(a.get())}}).release());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Beta")}, {"charset", C(ab.get())}}).release());
  ZtFontSet* sets[] = {set.get()};
  struct Case {
    ZtBool trim;
    std::vector<int> fonts;  // indices into set
  };
  // Set indices are Delta 0, Gamma 1, Alpha 2, Beta 3. In score order Alpha adds A and Beta adds
  // B, so Gamma brings nothing new and goes when trimming. Delta has no charset and is left out
  // either way. The coverage is {A, B} in both cases, because it is the union over all fonts.
  for (const Case& c : {Case{ZtTrue, {2, 3}}, Case{ZtFalse, {2, 3, 1}}}) {
    ZtCharSet* cov = nullptr;
    ZtResult r = ZtResultMatch;
    SortedSetPtr sorted(ZtFontSetSort(nullptr, sets, 1, request.get(), c.trim, &cov, &r));
    CharSetPtr owner(cov);
    ASSERT_NE(sorted, nullptr);
    std::vector<int> got;
    for (int i = 0; i < sorted->nfont; i++)
      for (int k = 0; k < set->nfont; k++)
        if (sorted->fonts[i] == set->fonts[k]) got.push_back(k);
    EXPECT_EQ(got, c.fonts) << "trim " << c.trim;
    ASSERT_NE(cov, nullptr);
    EXPECT_TRUE(ZtCharSetEqual(cov, ab.get()));
    // Without a coverage pointer the union is released (leak-checked).
    SortedSetPtr again(ZtFontSetSort(nullptr, sets, 1, request.get(), c.trim, nullptr, &r));
    EXPECT_EQ(again->nfont, static_cast<int>(c.fonts.size()));
  }
  // The sorted sets referred to the fonts; they are all still here.
  EXPECT_EQ(set->nfont, 4);
  // One reference is held by a and one by the Alpha font. A higher count would mean that a sort or
  // its release left a reference behind.
  EXPECT_EQ(a->ref, 2);
}

// A sort result holds references: each documented way of releasing it
// leaves the configuration's fonts whole for the next match, and a result
// outlives the configuration it was taken from.
TEST(ZtMatchSort, EveryWayOfReleasingAResultLeavesTheFontsWhole) {
  PatternPtr request = Pat({{"family", S("Beta")}});
  CharSetPtr a = CharSetOf({'A'}), b = CharSetOf({'B'});
  ConfigPtr config(ZtConfigCreate());
  FontSetPtr app(ZtFontSetCreate());
  ZtFontSetAdd(app.get(), Pat({{"family", S("Alpha")}, {"file", S("/a")}, {"charset", C(a.get())}}).release());
  ZtFontSetAdd(app.get(), Pat({{"family", S("Beta")}, {"file", S("/b")}, {"charset", C(b.get())}}).release());
  ZtConfigSetFonts(config.get(), app.release(), ZtSetApplication);
  // The configuration owns the set after release() above, so this pointer is good for looking at
  // the reference counts until config is reset.
  const ZtFontSet* fonts = ZtConfigGetFonts(config.get(), ZtSetApplication);
  using Release = void (*)(ZtFontSet*);
  // The third way hides the fonts by setting nfont to 0 before the set is destroyed. The counts
  // must still fall back to 1, so releasing the references cannot depend on nfont alone.
  const Release ways[] = {
      [](ZtFontSet* fs) { ZtFontSetSortDestroy(fs); },
      [](ZtFontSet* fs) { ZtFontSetDestroy(fs); },
      [](ZtFontSet* fs) {
        fs->nfont = 0;
        ZtFontSetDestroy(fs);
      },
  };
  for (int way = 0; way < 3; way++) {
    // The second round sorts and matches with the same fonts after a release, which would go wrong
    // if the first round had dropped one reference too many.
    for (int round = 0; round < 2; round++) {
      ZtResult r = ZtResultMatch;
      ZtFontSet* sorted = ZtFontSort(config.get(), request.get(), ZtFalse, nullptr, &r);
      ASSERT_NE(sorted, nullptr);
      ASSERT_EQ(sorted->nfont, 2);
      EXPECT_EQ(FileOf(sorted->fonts[0]), "b");
      // One reference belongs to the configuration's set and one to the sort result; releasing the
      // result must take back exactly its own.
      EXPECT_EQ(fonts->fonts[0]->ref, 2) << "way " << way;
      ways[way](sorted);
      EXPECT_EQ(fonts->fonts[0]->ref, 1) << "way " << way;
      EXPECT_EQ(fonts->fonts[1]->ref, 1) << "way " << way;
      PatternPtr match(ZtFontMatch(config.get(), request.get(), &r));
      EXPECT_EQ(FileOf(match.get()), "b") << "way " << way;
    }
  }
  ZtResult r = ZtResultMatch;
  ZtFontSet* sorted = ZtFontSort(config.get(), request.get(), ZtTrue, nullptr, &r);
  ASSERT_NE(sorted, nullptr);
  // The configuration goes first on purpose. The result's reference is then the only one left, so
  // the count is 1, and the file name must still be readable until the result itself is released.
  config.reset();
  EXPECT_EQ(FileOf(sorted->fonts[0]), "b");
  EXPECT_EQ(sorted->fonts[0]->ref, 1);
  ZtFontSetSortDestroy(sorted);
}

// ---- Debug output -------------------------------------------------------

// A request for the families Gamma then Beta, and fonts of the given
// families with the files /a, /b.
struct DebugFixture {
  PatternPtr request = Pat({{"family", S("Gamma")}, {"family", S("Beta")}});
  FontSetPtr set{ZtFontSetCreate()};
  DebugFixture(const char* first, const char* second) {
    ZtFontSetAdd(set.get(), Pat({{"family", S(first)}, {"file", S("/a")}}).release());
    ZtFontSetAdd(set.get(), Pat({{"family", S(second)}, {"file", S("/b")}}).release());
  }
  // Meant to run inside PrintedWithDebug. The winner is printed after the debug output, so one
  // string comparison covers both the trace and the result, with "(none)" for a failed match.
  void Match() {
    ConfigPtr config(ZtConfigCreate());
    ZtFontSet* sets[] = {set.get()};
    ZtResult r = ZtResultMatch;
    PatternPtr match(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
    std::printf("=> %s\n", FileOf(match.get()).c_str());
  }
  void Sort() {
    ZtFontSet* sets[] = {set.get()};
    ZtResult r = ZtResultMatch;
    // The result is released at once, since only the debug output matters here.
    ZtFontSetSortDestroy(ZtFontSetSort(nullptr, sets, 1, request.get(), ZtFalse, nullptr, &r));
  }
};

TEST(ZtMatchDebug, Bit1ShowsTheRequestAndTheBest) {
  // Alpha scores 100 in entry 4 and Beta 1, as the second family of the request, so Beta is shown
  // as the best. The expected text has no line break between the score and the pattern that
  // follows it.
  DebugFixture f("Alpha", "Beta");
  EXPECT_EQ(PrintedWithDebug("1", [&] { f.Match(); }),
            "ZT_DEBUG=1\n"
            "Match Pattern 1 of 16\n\tfamily: \"Gamma\" \"Beta\"\n\n"
            "Best score 0 0 0 0 1 0 0 0 0 0 0 0"
            "Pattern 2 of 16\n\tfamily: \"Beta\"\n\tfile: \"/b\"\n\n"
            "=> b\n");
}

TEST(ZtMatchDebug, Bit2ShowsEveryFontAndComparison) {
  const std::string font_b = "Font 1 Pattern 2 of 16\n\tfamily: \"Beta\"\n\tfile: \"/b\"\n\n";
  // v is the distance and j the position of the request value. Gamma gives 1 * 100 + 0 = 100 and
  // Beta 0 * 100 + 1 = 1, and the smaller one, 1, is printed after the object's name.
  const std::string compare_b = " v 1 j 0  v 0 j 1  family: 1  \"Gamma\" \"Beta\",  \"Beta\"\n";
  const std::string score_b = "Score 0 0 0 0 1 0 0 0 0 0 0 0\n";
  DebugFixture f("Alpha", "Beta");
  // Matching shows the comparison again while it prepares the result.
  EXPECT_EQ(PrintedWithDebug("2", [&] { f.Match(); }),
            "ZT_DEBUG=2\n"
            "Font 0 Pattern 2 of 16\n\tfamily: \"Alpha\"\n\tfile: \"/a\"\n\n"
            " v 1 j 0  v 1 j 1  family: 100  \"Gamma\" \"Beta\",  \"Alpha\"\n"
            "Score 0 0 0 0 100 0 0 0 0 0 0 0\n" +
                font_b + compare_b + score_b + compare_b + "=> b\n");
  // Sorting shows the same; a font as good as the first is scored in full.
  DebugFixture g("Beta", "Beta");
  EXPECT_EQ(PrintedWithDebug("2", [&] { g.Sort(); }),
            "ZT_DEBUG=2\n"
            "Font 0 Pattern 2 of 16\n\tfamily: \"Beta\"\n\tfile: \"/a\"\n\n" +
                compare_b + score_b + font_b + compare_b + score_b);
}

// ---- Exhausted memory ---------------------------------------------------

TEST(ZtMatch, ExhaustedMemoryReleasesEverythingAndChangesNothing) {
  PatternPtr request = Pat({{"family", S("Beta")}, {"pixelsize", D(14)}, {"antialias", B(ZtTrue)}});
  CharSetPtr a = CharSetOf({'A'}), b = CharSetOf({'B', 0x416});
  FontSetPtr set(ZtFontSetCreate());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Alpha")}, {"file", S("/a")}, {"charset", C(a.get())}}).release());
  ZtFontSetAdd(set.get(), Pat({{"family", S("Beta")}, {"file", S("/b")}, {"charset", C(b.get())}}).release());
  ZtFontSet* sets[] = {set.get()};
  ConfigPtr config(ZtConfigCreate());
  // Covers the request and each font, since both are inputs that a call which runs out of memory
  // halfway could leave changed. The sweep gets the comparison with the first dump as its second
  // callback.
  auto dump = [&] {
    std::string out = DumpPattern(request.get());
    for (int i = 0; i < set->nfont; i++) out += "|" + DumpPattern(set->fonts[i]);
    return out;
  };
  const std::string before = dump();
  auto unchanged = [&] { EXPECT_EQ(dump(), before); };
  // The result must be above 0, so a body in which no allocation ever failed cannot pass
  // unnoticed.
  EXPECT_GT(SweepAllocationFailures(
                [&] {
                  ZtResult r = ZtResultMatch;
                  PatternPtr m(ZtFontSetMatch(config.get(), sets, 1, request.get(), &r));
                  // Checked when memory runs out as well: the call then returns null but must not
                  // report a missing font or a type mismatch.
                  EXPECT_EQ(r, ZtResultMatch);
                  // The null test comes first, so Describe sees only a finished pattern. Family,
                  // file and charset come from the Beta font, antialias and pixelsize from the
                  // request.
                  return m && Describe(m.get()) == "antialias: true charset: cs{" +
                                                       zt::test::DumpCharSet(b.get()) +
                                                       "} family: s\"Beta\" file: s\"/b\" pixelsize: d14";
                },
                unchanged),
            0);
  for (ZtBool trim : {ZtFalse, ZtTrue}) {
    EXPECT_GT(SweepAllocationFailures(
                  [&] {
                    ZtCharSet* cov = nullptr;
                    ZtResult r = ZtResultMatch;
                    SortedSetPtr s(ZtFontSetSort(nullptr, sets, 1, request.get(), trim, &cov, &r));
                    CharSetPtr owner(cov);
                    // The charsets {A} and {B, 0x416} do not overlap, so trimming keeps both fonts
                    // and the union has 1 + 2 = 3 characters whether trim is on or off.
                    return s && s->nfont == 2 && cov && ZtCharSetCount(cov) == 3;
                  },
                  unchanged),
              0);
  }
}

}  // namespace
