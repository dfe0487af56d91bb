// Default substitution: which defaults a request receives, which of its own
// elements are kept, and the pixel size computed from size, scale and dpi.
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zt::test::DumpValue;
using zt::test::PatternPtr;

namespace {

// References to the value helpers keep the request tables below short enough to read as data.
constexpr auto& I = zt::test::IntValue;
constexpr auto& D = zt::test::DoubleValue;
constexpr auto& S = zt::test::StringValue;
constexpr auto& B = zt::test::BoolValue;

// Every element and value, without pointers.
std::string Describe(const ZtPattern* p) {
  // A separator goes in only once something has been written, so the text has no leading space,
  // and an empty pattern gives an empty string. An element holding 24 and then 8 reads "size: i24
  // i8".
  std::string out;
  for (int i = 0; i < p->count; i++) {
    out += out.empty() ? "" : " ";
    out += std::string(p->elements[i].object) + ":";
    for (const ZtValueList* l = p->elements[i].values; l; l = l->next) out += " " + DumpValue(l->value);
  }
  return out;
}

// Goes through the same DumpValue as Describe, so a computed size is spelled the way the pattern's
// own value is. The comparison is on text, so the order of operations in an expected expression
// can matter.
std::string D17(double d) { return DumpValue(D(d)); }

TEST(ZtDefaultSubstitute, FillsWhatIsMissingAndKeepsTheRest) {
  struct Case {
    const char* what;
    // A list of pairs rather than a map, because a request may repeat an element and the order of
    // its values counts.
    std::vector<std::pair<const char*, ZtValue>> request;
    std::string expected;  // elements in their byte order
  };
  // With integers, size 24 at scale 2 is 48, and 96 / 72 * 48 gives 64 pixels; the second size, 8,
  // stays in the list but plays no part. An unusable first value costs the element its whole list:
  // dpi "high", 300 ends as 75 alone, not 300.
  const Case cases[] = {
      {"empty request",
       {},
       "autohint: false dpi: d75 globaladvance: true hinting: true pixelsize: " + D17(75.0 / 72 * 12) +
           " scale: d1 size: d12 slant: i0 verticallayout: false weight: i100"},
      {"a style stands for weight and slant",
       {{"style", S("Bold")}, {"size", D(10)}},
       "autohint: false dpi: d75 globaladvance: true hinting: true pixelsize: " + D17(75.0 / 72 * 10) +
           " scale: d1 size: d10 style: s\"Bold\" verticallayout: false"},
      {"a pixel size leaves size, scale and dpi alone",
       {{"weight", I(200)}, {"pixelsize", D(20)}, {"size", D(30)}},
       "autohint: false globaladvance: true hinting: true pixelsize: d20 size: d30 slant: i0"
       " verticallayout: false weight: i200"},
      {"integers are used as they are; only the first value counts",
       {{"size", I(24)}, {"size", I(8)}, {"scale", D(2)}, {"dpi", I(96)}},
       "autohint: false dpi: i96 globaladvance: true hinting: true pixelsize: " + D17(96.0 / 72 * (24 * 2.0)) +
           " scale: d2 size: i24 i8 slant: i0 verticallayout: false weight: i100"},
      {"unusable values are replaced by the default alone",
       {{"size", S("big")}, {"scale", B(ZtTrue)}, {"dpi", S("high")}, {"dpi", D(300)}},
       "autohint: false dpi: d75 globaladvance: true hinting: true pixelsize: " + D17(75.0 / 72 * 12) +
           " scale: d1 size: d12 slant: i0 verticallayout: false weight: i100"},
      {"switches the request sets stay",
       {{"hinting", B(ZtFalse)}, {"autohint", B(ZtTrue)}, {"verticallayout", B(ZtTrue)},
        {"globaladvance", B(ZtFalse)}, {"slant", I(100)}, {"pixelsize", I(9)}},
       "autohint: true globaladvance: false hinting: false pixelsize: i9 slant: i100"
       " verticallayout: true weight: i100"},
  };
  for (const Case& c : cases) {
    PatternPtr p(ZtPatternCreate());
    // Values are added in table order, which the cases with two sizes or two dpi values depend on.
    for (const auto& [object, value] : c.request) ASSERT_TRUE(ZtPatternAdd(p.get(), object, value, ZtTrue));
    ZtDefaultSubstitute(p.get());
    EXPECT_EQ(Describe(p.get()), c.expected) << c.what;
  }
}

// The pixel size an application gets for the common font names.
TEST(ZtDefaultSubstitute, PixelSizeOfNamedSizes) {
  struct Case {
    const char* name;
    double pixelsize;
  };
  // Plain "Sans" gets size 12, scale 1 and dpi 75, so 75 / 72 * 12 = 12.5. A scale of 0.5 halves
  // size 10 to 5, while a pixel size in the name wins over the size beside it.
  const Case cases[] = {
      {"Sans", 12.5},
      {"Sans-10", 75.0 / 72 * 10},
      {"Sans-72", 75},
      {"Sans-10:scale=0.5", 75.0 / 72 * 5},
      {"Sans-9:pixelsize=11", 11},
  };
  for (const Case& c : cases) {
    PatternPtr p(ZtNameParse(c.name));
    ZtDefaultSubstitute(p.get());
    double pixelsize = 0;
    ASSERT_EQ(ZtPatternGetDouble(p.get(), "pixelsize", 0, &pixelsize), ZtResultMatch) << c.name;
    // Allows a few units of rounding, so the literal 12.5 can stand for the computed product.
    EXPECT_DOUBLE_EQ(pixelsize, c.pixelsize) << c.name;
  }
}

}  // namespace
