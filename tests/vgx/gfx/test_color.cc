// Colour: device conversions, HSB, the derived spaces through their
// alternates, transfer functions and colorinfo pixels (TrueColor 888 and
// 565, an 8-bit cube, the gray ramp, the toolkit's negative-multiplier
// mask).
#include <gtest/gtest.h>

#include "gfx/color.hh"

namespace vgx::gfx {
namespace {

TEST(GfxColor, DeviceConversionsAndHSB) {
  EXPECT_EQ(ToRGB(CMYKColor(1, 0, 0, 0)), (RGB{0, 1, 1}));
  EXPECT_EQ(ToRGB(CMYKColor(0.5, 0, 0, 0.75)), (RGB{0, 0.25, 0.25}));
  EXPECT_DOUBLE_EQ(ToGray(RGBColor(1, 0, 0)), 0.3);
  EXPECT_DOUBLE_EQ(ToGray(CMYKColor(0, 0, 0, 0.25)), 0.75);
  EXPECT_EQ(ToCMYK(RGBColor(1, 0.5, 0)), CMYKColor(0, 0.5, 1, 0));
  EXPECT_EQ(ToCMYK(Gray(0.25)), CMYKColor(0, 0, 0, 0.75));
  EXPECT_EQ(Gray(2), Gray(1));  // operands are clamped to [0, 1]
  struct Case { double h, s, b; RGB rgb; };
  const Case cases[] = {{0, 1, 1, {1, 0, 0}},        {1.0 / 3, 1, 1, {0, 1, 0}}, {2.0 / 3, 1, 0.5, {0, 0, 0.5}},
                        {0.5, 0.5, 1, {0.5, 1, 1}}, {0.25, 0, 0.3, {0.3, 0.3, 0.3}}};
  for (const Case& c : cases) {
    const RGB got = HSBToRGB(c.h, c.s, c.b);
    EXPECT_NEAR(got.r, c.rgb.r, 1e-12);
    EXPECT_NEAR(got.g, c.rgb.g, 1e-12);
    EXPECT_NEAR(got.b, c.rgb.b, 1e-12);
    if (c.s == 0) continue;  // hue is lost on grays
    double h, s, b;
    RGBToHSB(got, &h, &s, &b);
    EXPECT_NEAR(h, c.h, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(b, c.b, 1e-12);
  }
}

TEST(GfxColor, DerivedSpacesGoThroughTheirBase) {
  auto indexed = std::make_shared<ColorSpace>();
  indexed->family = SpaceFamily::kIndexed;
  indexed->base = ColorSpace::Device(SpaceFamily::kRGB);
  indexed->hival = 1;
  indexed->lookup = {255, 0, 0, 0, 0, 255};
  DeviceColor dc;
  double idx = 1;
  ASSERT_TRUE(ToDevice(*indexed, &idx, 1, &dc));
  EXPECT_EQ(dc, RGBColor(0, 0, 1));
  idx = 7;  // clamped to hival
  ASSERT_TRUE(ToDevice(*indexed, &idx, 1, &dc));
  EXPECT_EQ(dc, RGBColor(0, 0, 1));
  indexed->lookup.resize(4);  // a table too short for hival
  EXPECT_FALSE(ToDevice(*indexed, &idx, 1, &dc));

  // Separation through a tint transform to CMYK; /None paints nothing.
  auto sep = std::make_shared<ColorSpace>();
  sep->family = SpaceFamily::kSeparation;
  sep->base = ColorSpace::Device(SpaceFamily::kCMYK);
  sep->proc = [](const double* in, int, double* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = k == 1 ? in[0] : 0;
    return true;
  };
  double tint = 0.5;
  ASSERT_TRUE(ToDevice(*sep, &tint, 1, &dc));
  EXPECT_EQ(dc, CMYKColor(0, 0.5, 0, 0));
  // An Indexed space over the Separation.
  auto over = std::make_shared<ColorSpace>();
  over->family = SpaceFamily::kIndexed;
  over->base = sep;
  over->hival = 255;
  over->proc = [](const double* in, int, double* out, int) {
    out[0] = in[0] / 255;
    return true;
  };
  idx = 51;
  ASSERT_TRUE(ToDevice(*over, &idx, 1, &dc));
  EXPECT_EQ(dc, CMYKColor(0, 0.2, 0, 0));
  sep->none = true;
  EXPECT_FALSE(ToDevice(*sep, &tint, 1, &dc));
  // A failing procedure fails the conversion.
  auto failing = std::make_shared<ColorSpace>(*sep);
  failing->none = false;
  failing->proc = [](const double*, int, double*, int) { return false; };
  EXPECT_FALSE(ToDevice(*failing, &tint, 1, &dc));
  EXPECT_EQ(ColorSpace::Device(SpaceFamily::kCMYK)->InitialColor(), (std::vector<double>{0, 0, 0, 1}));
}

TEST(GfxColor, TransferFunctions) {
  Transfer id;
  EXPECT_TRUE(id.Identity());
  EXPECT_EQ(id(0.3), 0.3);
  Transfer inv;
  inv.fn = [](double v) { return 1 - v; };
  EXPECT_DOUBLE_EQ(inv(0.25), 0.75);
  const Transfer sampled = Transfer::Sampled(inv.fn, 5);
  EXPECT_DOUBLE_EQ(sampled(0.125), 0.875);  // between samples: interpolated
  EXPECT_DOUBLE_EQ(sampled(1), 0);
  Transfer wild;
  wild.fn = [](double v) { return v * 10; };  // results are clamped
  EXPECT_EQ(wild(0.5), 1);
}

TEST(GfxColor, ColorInfoPixels) {
  const TransferSet none;
  const ColorInfo tc888 = ColorInfo::FromArray({255, 65793, 0, 255, 65536, 255, 256, 255, 1, 0, 33, 0});
  EXPECT_EQ(tc888.Pixel(RGBColor(1, 0, 0), none), 0xFF0000u);
  EXPECT_EQ(tc888.Pixel(RGBColor(0, 0.5, 1), none), 0x0080FFu);
  EXPECT_EQ(tc888.Pixel(Gray(1), none), 0xFFFFFFu);
  EXPECT_EQ(tc888.Pixel(CMYKColor(0, 0, 0, 1), none), 0u);
  EXPECT_EQ(tc888.ToArray()[10], 33);
  EXPECT_EQ(ColorInfo::FromMasks(0xFF0000, 0xFF00, 0xFF, 33).ToArray(), tc888.ToArray());
  // 565: red 31 x 2048, green 63 x 32, blue 31; grays go through the cube
  // since the maxima differ (gray max 0).
  const ColorInfo tc565 = ColorInfo::FromArray({0, 0, 0, 31, 2048, 63, 32, 31, 1, 0, 0, 0});
  EXPECT_EQ(ColorInfo::FromMasks(0xF800, 0x7E0, 0x1F, 0).ToArray(), tc565.ToArray());
  EXPECT_EQ(tc565.Pixel(RGBColor(1, 1, 1), none), 0xFFFFu);
  EXPECT_EQ(tc565.Pixel(Gray(0.5), none), (16u << 11) | (32u << 5) | 16u);
  // An 8-bit 6x6x6 cube from pixel 16, with a 16-level gray ramp from 232.
  const ColorInfo cube = ColorInfo::FromArray({15, 1, 232, 5, 36, 5, 6, 5, 1, 16, 0, 0});
  EXPECT_EQ(cube.Pixel(RGBColor(1, 0, 0), none), 16u + 5 * 36);
  EXPECT_EQ(cube.Pixel(Gray(0.5), none), 232u + 8);
  // No colour cube: colours go to the ramp by luminance.
  const ColorInfo ramp = ColorInfo::FromArray({255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ramp.Pixel(RGBColor(1, 0, 0), none), 77u);
  // The toolkit's mask: black paints 1, white 0.
  const ColorInfo mask = ColorInfo::FromArray({1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(mask.Pixel(Gray(0), none), 1u);
  EXPECT_EQ(mask.Pixel(Gray(1), none), 0u);
  // Transfer runs before the mapping: an inverting gray transfer swaps.
  TransferSet inv;
  inv.gray.fn = [](double v) { return 1 - v; };
  EXPECT_EQ(mask.Pixel(Gray(0), inv), 0u);
  TransferSet red_off;
  red_off.red.fn = [](double) { return 0.0; };
  EXPECT_EQ(tc888.Pixel(RGBColor(1, 1, 1), red_off), 0x00FFFFu);
}

}  // namespace
}  // namespace vgx::gfx
