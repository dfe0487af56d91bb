// The shipped configuration (zenolib/fonts.conf) over the fonts installed
// here: which face common requests get.  The answers depend on the aliases
// and the weights the query reads from the font files, so they are checked
// through the real file and the real font trees, as a program sees them.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <string>

using zt::test::ConfigPtr;
using zt::test::PatternPtr;

namespace {

// The shipped file loaded and its fonts built, once per test program.
ZtConfig* Shipped() {
  static ConfigPtr config = [] {
    ConfigPtr c(ZtConfigCreate());
    EXPECT_TRUE(ZtConfigParseAndLoad(c.get(), ZT_SHIPPED_CONFIG, ZtTrue));
    EXPECT_TRUE(ZtConfigBuildFonts(c.get()));
    return c;
  }();
  return config.get();
}

// "family style" of the face a program asking for name gets.
std::string Match(const char* name) {
  ZtConfig* config = Shipped();
  PatternPtr request(ZtNameParse(name));
  if (!request || !ZtConfigSubstitute(config, request.get(), ZtMatchPattern)) return "(no request)";
  ZtDefaultSubstitute(request.get());
  ZtResult result;
  PatternPtr font(ZtFontMatch(config, request.get(), &result));
  const char *family = "", *style = "";
  if (!font) return "(no match)";
  ZtPatternGetString(font.get(), "family", 0, &family);
  ZtPatternGetString(font.get(), "style", 0, &style);
  return std::string(family) + " " + style;
}

struct Case {
  const char* request;
  const char* face;
};

void ExpectMatches(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Match(c.request), c.face) << c.request;
}

// With the extra DejaVu faces installed, ExtraLight and Condensed sit
// beside Book in the same family; the weight each file states keeps a
// plain request on Book.
TEST(ShippedConfiguration, WeightsChooseTheFace) {
  ExpectMatches({
      {"Sans-12", "DejaVu Sans Book"},
      {"Sans", "DejaVu Sans Book"},
      {"Sans:weight=0", "DejaVu Sans ExtraLight"},
      {"Sans:light", "DejaVu Sans ExtraLight"},
      {"Sans:bold", "DejaVu Sans Bold"},
      {"Serif-10", "DejaVu Serif Book"},
      {"Serif:bold:italic", "DejaVu Serif Bold Italic"},
      {"Mono:bold", "DejaVu Sans Mono Bold"},
  });
}

// A family list is tried in the order written, whatever the generic
// families the configuration appends or expands.
TEST(ShippedConfiguration, FamilyListOrderIsKept) {
  ExpectMatches({
      {"Sans,Serif", "DejaVu Sans Book"},
      {"sans,serif", "DejaVu Sans Book"},
      {"Serif,Sans", "DejaVu Serif Book"},
      {"sans-serif,serif", "DejaVu Sans Book"},
      {"Mono,Sans", "DejaVu Sans Mono Book"},
      {"monospace,serif", "DejaVu Sans Mono Book"},
      {"Sans,Mono", "DejaVu Sans Book"},
      {"Helvetica,Times", "TeXGyreHeros Regular"},
      {"Times,Helvetica", "TeXGyreTermes Regular"},
      {"Times New Roman,Helvetica", "TeXGyreTermes Regular"},
      {"Arial,Courier", "TeXGyreHeros Regular"},
      {"Courier New,Serif", "TeXGyreCursor Regular"},
      {"No Such Family", "DejaVu Sans Book"},
      {"No Such Family,Serif", "DejaVu Serif Book"},
  });
}

}  // namespace
