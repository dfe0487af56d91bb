// Images on a canvas in memory: every bit depth with Decode arrays, pixel
// coverage at fractional placement and under rotation, imagemask, data
// that arrive in pieces or from a stream that runs dry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/image.hh"
#include "gfx_test_util.hh"

namespace vgx::gfx {
namespace {

using test::RasterCanvas;

// A gray ramp: pixel = round(g * 255).
GState GrayState(const Matrix& ctm) {
  GState gs;
  gs.ctm = ctm;
  gs.target.colorinfo = ColorInfo::FromArray({255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return gs;
}

ImageParams GrayImage(int w, int h, int bits, const Matrix& m) {
  ImageParams p;
  p.width = w;
  p.height = h;
  p.bits = bits;
  p.matrix = m;
  p.space = ColorSpace::Device(SpaceFamily::kGray);
  return p;
}

TEST(GfxImage, EveryBitDepthAndDecode) {
  struct Case {
    int bits;
    std::string data;  // one row of four samples
    std::vector<double> decode;
    std::vector<double> want;
  };
  const Case cases[] = {
      {1, "\xA0", {}, {1, 0, 1, 0}},
      {1, "\xA0", {1, 0}, {0, 1, 0, 1}},
      {2, "\x1B", {}, {0, 1.0 / 3, 2.0 / 3, 1}},
      {4, std::string("\x0F\x58", 2), {}, {0, 1, 5.0 / 15, 8.0 / 15}},
      {8, std::string("\x00\x80\xFF\x40", 4), {}, {0, 128.0 / 255, 1, 64.0 / 255}},
      {8, std::string("\x00\x80\xFF\x40", 4), {0.5, 0.25}, {0.5, 0.5 - 0.25 * 128 / 255, 0.25, 0.5 - 0.25 * 64 / 255}},
      {12, std::string("\x00\x0F\xFF\x80\x00\x01", 6), {}, {0, 1, 0x800 / 4095.0, 1 / 4095.0}},
  };
  for (const Case& c : cases) {
    ImageParams p = GrayImage(4, 1, c.bits, Matrix{4, 0, 0, 1, 0, 0});
    p.decode = c.decode;
    ASSERT_EQ(CheckImage(p), Result::kOk);
    Image img(p);
    EXPECT_EQ(img.Feed(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size() + 5), c.data.size());
    ASSERT_TRUE(img.Complete());
    RasterCanvas canvas(4, 1);
    ASSERT_EQ(img.Paint(canvas, GrayState(Matrix::Scale(4, 1))), Result::kOk);
    for (int x = 0; x < 4; ++x) {
      double v;
      img.Sample(x, 0, &v);
      EXPECT_NEAR(v, c.want[static_cast<size_t>(x)], 1e-12) << c.bits << " #" << x;
      EXPECT_EQ(canvas.Get(x, 0), static_cast<unsigned long>(std::lround(c.want[static_cast<size_t>(x)] * 255)))
          << c.bits << " #" << x;
    }
  }
  struct Bad { int w, h, bits, comps; size_t decode; bool rgb; Result r; };
  const Bad bad[] = {{-1, 1, 8, 1, 0, false, Result::kRangeCheck},
                     {1, 1, 3, 1, 0, false, Result::kRangeCheck},
                     {1, 1, 8, 1, 4, false, Result::kRangeCheck},
                     {1, 1, 8, 3, 0, false, Result::kRangeCheck},  // three components of a gray space
                     {1 << 20, 1 << 20, 8, 3, 0, true, Result::kLimitCheck}};
  for (const Bad& b : bad) {
    ImageParams p = GrayImage(b.w, b.h, b.bits, Matrix{});
    if (b.rgb) p.space = ColorSpace::Device(SpaceFamily::kRGB);
    p.components = b.comps;
    p.decode.assign(b.decode, 0);
    EXPECT_EQ(CheckImage(p), b.r);
  }
}

TEST(GfxImage, CoverageAndOrientation) {
  // A 2x2 image, top row first as PostScript images run ([w 0 0 -h 0 h]),
  // scaled to 8x8 device pixels.
  const std::string data("\x00\x40\x80\xFF", 4);
  ImageParams p = GrayImage(2, 2, 8, Matrix{2, 0, 0, -2, 0, 2});
  Image img(p);
  img.Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  RasterCanvas canvas(8, 8);
  ASSERT_EQ(img.Paint(canvas, GrayState(Matrix::Scale(8, 8))), Result::kOk);
  EXPECT_EQ(canvas.Get(0, 7), 0x00u);  // top left
  EXPECT_EQ(canvas.Get(7, 7), 0x40u);  // top right
  EXPECT_EQ(canvas.Get(0, 0), 0x80u);  // bottom left
  EXPECT_EQ(canvas.Get(7, 0), 0xFFu);
  EXPECT_EQ(canvas.Get(3, 4), 0x00u);
  EXPECT_EQ(canvas.Get(4, 3), 0xFFu);

  // Rotated a quarter turn: "8 0 translate 90 rotate" maps user x to device
  // y; the top row of the image then runs up the left... its first sample
  // lands at the device's lower left.
  RasterCanvas rot(8, 8);
  const Matrix ctm = Concat(Matrix::Scale(8, 8), Concat(Matrix::Rotate(90), Matrix::Translate(8, 0)));
  ASSERT_EQ(img.Paint(rot, GrayState(ctm)), Result::kOk);
  // User (u, v) -> device (8 - 8v, 8u): image sample (i, j) covers user
  // u in [i/2, (i+1)/2], v in [1 - (j+1)/2, 1 - j/2].
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      const double u = (y + 0.5) / 8, v = (8 - (x + 0.5)) / 8;
      const int i = static_cast<int>(u * 2), j = static_cast<int>((1 - v) * 2);
      EXPECT_EQ(rot.Get(x, y), static_cast<uint8_t>(data[static_cast<size_t>(j * 2 + i)])) << x << "," << y;
    }

  // At fractional placement every pixel the image touches is painted, its
  // edge pixels with the nearest sample.
  RasterCanvas frac(8, 4, 0xABCDEF);
  ImageParams q = GrayImage(2, 1, 8, Matrix{2, 0, 0, 1, 0, 0});
  Image one(q);
  one.Feed(reinterpret_cast<const uint8_t*>("\x10\x20"), 2);
  ASSERT_EQ(one.Paint(frac, GrayState(Matrix{5, 0, 0, 2, 0.5, 0.5})), Result::kOk);
  EXPECT_EQ(frac.Get(0, 0), 0x10u);  // only half covered
  EXPECT_EQ(frac.Get(5, 2), 0x20u);  // the top edge at 2.5
  EXPECT_EQ(frac.Get(6, 0), 0xABCDEFu);
  EXPECT_EQ(frac.Get(0, 3), 0xABCDEFu);
  EXPECT_EQ(one.Paint(frac, GrayState(Matrix::Scale(0, 1))), Result::kUndefinedResult);
}

TEST(GfxImage, MaskAndPartialData) {
  // imagemask [1 0] (polarity true) paints the 1 samples in the colour.
  ImageParams p;
  p.width = 4;
  p.height = 2;
  p.bits = 1;
  p.mask = true;
  p.decode = {1, 0};
  p.matrix = Matrix{4, 0, 0, -2, 0, 2};
  Image mask(p);
  mask.Feed(reinterpret_cast<const uint8_t*>("\x90\x60"), 2);  // 1001 / 0110
  GState gs = GrayState(Matrix::Scale(4, 2));
  gs.device_color = Gray(0.5);
  RasterCanvas canvas(4, 2, 7);
  ASSERT_EQ(mask.Paint(canvas, gs), Result::kOk);
  const unsigned long h = 128;
  EXPECT_EQ(canvas.Get(0, 1), h);
  EXPECT_EQ(canvas.Get(1, 1), 7u);
  EXPECT_EQ(canvas.Get(3, 1), h);
  EXPECT_EQ(canvas.Get(0, 0), 7u);
  EXPECT_EQ(canvas.Get(1, 0), h);

  // Rows arriving through a source that runs dry: only whole rows paint.
  ImageParams g = GrayImage(2, 3, 8, Matrix{2, 0, 0, -3, 0, 3});
  Image img(g);
  InputStream src;
  src.Append(std::string("\x11\x22\x33", 3));
  EXPECT_EQ(img.ReadFrom(src), Stream::kBlock);
  EXPECT_EQ(img.Rows(), 1);
  RasterCanvas part(2, 3, 9);
  img.Paint(part, GrayState(Matrix::Scale(2, 3)));
  EXPECT_EQ(part.Get(0, 2), 0x11u);
  EXPECT_EQ(part.Get(0, 1), 9u);
  src.Append(std::string("\x44\x55\x66\x77", 4));
  src.End();
  EXPECT_EQ(img.ReadFrom(src), Stream::kEOF);
  EXPECT_TRUE(img.Complete());
  EXPECT_EQ(src.Rest(), "\x77");  // the image takes only its own bytes
}

TEST(GfxImage, IndexedAndRGB) {
  auto indexed = std::make_shared<ColorSpace>();
  indexed->family = SpaceFamily::kIndexed;
  indexed->base = ColorSpace::Device(SpaceFamily::kRGB);
  indexed->hival = 3;
  indexed->lookup = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ImageParams p = GrayImage(4, 1, 2, Matrix{4, 0, 0, 1, 0, 0});
  p.space = indexed;
  Image img(p);
  img.Feed(reinterpret_cast<const uint8_t*>("\x1B"), 1);  // 0 1 2 3
  GState gs = GrayState(Matrix::Scale(4, 1));
  gs.target.colorinfo = ColorInfo::FromArray({255, 65793, 0, 255, 65536, 255, 256, 255, 1, 0, 0, 0});
  RasterCanvas canvas(4, 1);
  img.Paint(canvas, gs);
  EXPECT_EQ(canvas.Get(0, 0), 0xFF0000u);
  EXPECT_EQ(canvas.Get(1, 0), 0x00FF00u);
  EXPECT_EQ(canvas.Get(2, 0), 0x0000FFu);
  EXPECT_EQ(canvas.Get(3, 0), 0xFFFFFFu);
  ImageParams rgb = GrayImage(1, 1, 8, Matrix{});
  rgb.components = 3;
  rgb.space = ColorSpace::Device(SpaceFamily::kRGB);
  Image one(rgb);
  one.Feed(reinterpret_cast<const uint8_t*>("\x12\x34\x56"), 3);
  RasterCanvas px(1, 1);
  one.Paint(px, gs);
  EXPECT_EQ(px.Get(0, 0), 0x123456u);
  // Transfer functions apply to image samples as to any colour.
  GState inverted = gs;
  inverted.transfer.red.fn = [](double v) { return 1 - v; };
  inverted.transfer.gray.fn = [](double v) { return 1 - v; };
  one.Paint(px, inverted);
  EXPECT_EQ(px.Get(0, 0), 0xED3456u);
  ImageParams g1 = GrayImage(1, 1, 8, Matrix{});
  Image gray(g1);
  gray.Feed(reinterpret_cast<const uint8_t*>("\x40"), 1);
  gray.Paint(px, inverted);
  EXPECT_EQ(px.Get(0, 0), 0xBFBFBFu);
  // The same colours with a source per component (colorimage with multi):
  // only rows every plane has reached paint.
  ImageParams planar = rgb;
  planar.width = 2;
  planar.planar = true;
  planar.matrix = Matrix{2, 0, 0, 1, 0, 0};
  Image pl(planar);
  EXPECT_EQ(pl.FeedPlane(0, reinterpret_cast<const uint8_t*>("\x12\xAA\x99"), 3), 2u);
  pl.FeedPlane(2, reinterpret_cast<const uint8_t*>("\x56\xCC"), 2);
  EXPECT_EQ(pl.Rows(), 0);
  BytesStream green(std::string("\x34\xBB", 2));
  EXPECT_EQ(pl.ReadPlaneFrom(1, green), Stream::kEOF);
  EXPECT_TRUE(pl.Complete());
  RasterCanvas two(2, 1);
  gs.ctm = Matrix::Scale(2, 1);
  pl.Paint(two, gs);
  EXPECT_EQ(two.Get(0, 0), 0x123456u);
  EXPECT_EQ(two.Get(1, 0), 0xAABBCCu);
}

}  // namespace
}  // namespace vgx::gfx
