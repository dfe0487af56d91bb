// Images on a canvas in memory: every bit depth with Decode arrays, pixel
// coverage at fractional placement and under rotation, imagemask, data
// that arrive in pieces; and the Flate, predictor and DCT decoders over
// streams that run dry anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "gfx/image.hh"
#include "stream/filter.hh"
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

// An input that runs dry: `bytes` now, more through Append; `ended` for
// one that has all its bytes already.
std::shared_ptr<InputStream> Input(const std::string& bytes = "", bool ended = false) {
  auto s = std::make_shared<InputStream>();
  s->Append(bytes);
  if (ended) s->End();
  return s;
}

// Reads a stream to its end, at most 7 bytes at a time, feeding `more`
// pieces into `up` whenever it runs dry; `unused` gets the pieces never fed.
std::string Drain(Stream& f, InputStream& up, std::vector<std::string> more, int* last,
                  std::string* unused = nullptr) {
  std::string out;
  size_t next = 0;
  for (int guard = 0; guard < 1000000; ++guard) {
    const int st = f.Fill();
    if (st == Stream::kData) {
      const size_t k = std::min<size_t>(7, f.avail());
      out.append(reinterpret_cast<const char*>(f.data()), k);
      f.Skip(k);
      continue;
    }
    if (st == Stream::kBlock && next < more.size()) {
      up.Append(more[next++]);
      if (next == more.size()) up.End();
      continue;
    }
    *last = st;
    break;
  }
  if (unused)
    for (size_t k = next; k < more.size(); ++k) *unused += more[k];
  return out;
}

std::vector<std::string> Pieces(const std::string& s, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); i += n) out.push_back(s.substr(i, n));
  return out;
}

TEST(GfxFilters, FlateDecodeInPieces) {
  std::string plain;
  for (int i = 0; i < 5000; ++i) plain += static_cast<char>((i * 7) % 251);
  uLongf len = compressBound(static_cast<uLong>(plain.size()));
  std::string packed(len, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), 9),
            Z_OK);
  packed.resize(len);
  for (size_t piece : {size_t{1}, size_t{13}, packed.size()}) {
    auto up = Input();
    auto f = MakeFlateDecode(up);
    ASSERT_TRUE(f);
    int last = 0;
    std::string unused;
    EXPECT_EQ(Drain(*f, *up, Pieces(packed + "AFTER", piece), &last, &unused), plain) << piece;
    EXPECT_EQ(last, Stream::kEOF);
    // What follows the stream is left for the program.
    EXPECT_EQ(up->Rest() + unused, "AFTER") << piece;
  }
  std::string bad = packed;
  bad[5] = static_cast<char>(bad[5] ^ 0x55);
  bad[6] = static_cast<char>(bad[6] ^ 0x55);
  auto up = Input(bad, true);
  auto f = MakeFlateDecode(up);
  int last = 0;
  Drain(*f, *up, {}, &last);
  EXPECT_EQ(last, Stream::kIOError);
}

// PNG rows encoded with each filter type in turn (3 bytes a pixel), as an
// encoder would write them.
std::string PngEncode(const std::vector<std::string>& rows, size_t bpp) {
  std::string out, above(rows[0].size(), '\0');
  int type = 0;
  for (const std::string& r : rows) {
    out += static_cast<char>(type);
    for (size_t i = 0; i < r.size(); ++i) {
      const int x = static_cast<uint8_t>(r[i]);
      const int a = i >= bpp ? static_cast<uint8_t>(r[i - bpp]) : 0, b = static_cast<uint8_t>(above[i]);
      const int c = i >= bpp ? static_cast<uint8_t>(above[i - bpp]) : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int paeth = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
      const int pred[5] = {0, a, b, (a + b) / 2, paeth};
      out += static_cast<char>(x - pred[type]);
    }
    above = r;
    type = (type + 1) % 5;
  }
  return out;
}

TEST(GfxFilters, Predictors) {
  std::mt19937 rng(3);
  std::vector<std::string> rows;
  std::string plain;
  for (int r = 0; r < 12; ++r) {
    std::string row;
    for (int i = 0; i < 5 * 3; ++i) row += static_cast<char>(rng());
    rows.push_back(row);
    plain += row;
  }
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1000}}) {
    auto up = Input();
    auto f = MakePredictorDecode(up, {15, 3, 8, 5});
    ASSERT_TRUE(f);
    int last = 0;
    EXPECT_EQ(Drain(*f, *up, Pieces(PngEncode(rows, 3), piece), &last), plain) << piece;
    EXPECT_EQ(last, Stream::kEOF);
  }
  // TIFF differencing: each sample adds the one a pixel to its left, within
  // the row, at every depth.
  struct TiffCase {
    PredictorParams p;
    std::string in, out;
  };
  const TiffCase tiff[] = {
    {{2, 2, 8, 3}, std::string("\x10\x20\x01\x02\xFF\x01", 6), std::string("\x10\x20\x11\x22\x10\x23", 6)},
    {{2, 1, 16, 3}, std::string("\x01\x02\x00\x01\xFF\xFF", 6), std::string("\x01\x02\x01\x03\x01\x02", 6)},
    {{2, 2, 4, 2}, std::string("\x12\x11\x12\x11", 4), std::string("\x12\x23\x12\x23", 4)},
    {{2, 1, 1, 8}, std::string("\x80\x80", 2), std::string("\xFF\xFF", 2)},
  };
  int last = 0;
  for (const TiffCase& c : tiff) {
    auto src = Input(c.in, true);
    auto t = MakePredictorDecode(src, c.p);
    ASSERT_TRUE(t);
    EXPECT_EQ(Drain(*t, *src, {}, &last), c.out) << c.p.bits;
  }
  // A bad filter type byte after a good row: the row, then the fault.
  auto bad = Input(std::string("\x00\x01\x02\x03\x07\x01\x02\x03", 8), true);
  auto b = MakePredictorDecode(bad, {10, 1, 8, 3});
  EXPECT_EQ(Drain(*b, *bad, {}, &last), "\x01\x02\x03");
  EXPECT_EQ(last, Stream::kIOError);
  // Parameters out of range, and predictor 1, which is no filter at all.
  for (PredictorParams p : {PredictorParams{3, 1, 8, 3}, PredictorParams{2, 1, 3, 3}, PredictorParams{12, 0, 8, 3},
                            PredictorParams{12, 32, 16, 1 << 24}})
    EXPECT_FALSE(MakePredictorDecode(bad, p)) << p.predictor << " " << p.bits;
  EXPECT_EQ(MakePredictorDecode(bad, {}), bad);
}

std::string MakeJpeg(int w, int h, int comps, const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * static_cast<size_t>(w * comps));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

TEST(GfxFilters, DCTDecodeInPieces) {
  const int w = 24, h = 16;
  for (int comps : {1, 3}) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < comps; ++k) px.push_back(static_cast<uint8_t>(x * 4 + y * 3 + k * 30));
    const std::string jpeg = MakeJpeg(w, h, comps, px);
    for (size_t piece : {size_t{1}, size_t{100}, jpeg.size()}) {
      auto up = Input();
      auto f = MakeDCTDecode(up);
      ASSERT_TRUE(f);
      int last = 0;
      std::string unused;
      const std::string out = Drain(*f, *up, Pieces(jpeg + "%after", piece), &last, &unused);
      EXPECT_EQ(last, Stream::kEOF);
      ASSERT_EQ(out.size(), px.size()) << comps << " " << piece;
      int worst = 0;
      for (size_t i = 0; i < px.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(static_cast<uint8_t>(out[i])) - px[i]));
      EXPECT_LE(worst, 4);
      EXPECT_EQ(up->Rest() + unused, "%after") << piece;
    }
  }
  // Not a JPEG, and one cut short.
  auto junk = Input(std::string(64, 'x'), true);
  auto f = MakeDCTDecode(junk);
  int last = 0;
  Drain(*f, *junk, {}, &last);
  EXPECT_EQ(last, Stream::kIOError);
  std::vector<uint8_t> px(64 * 64, 128);
  auto cut = Input(MakeJpeg(64, 64, 1, px).substr(0, 300), true);
  auto g = MakeDCTDecode(cut);
  Drain(*g, *cut, {}, &last);
  EXPECT_EQ(last, Stream::kIOError);
}

}  // namespace
}  // namespace vgx::gfx

namespace vgx::gfx {
namespace {

// Damaged and random input: the decoders end with kEOF or kIOError, never a
// crash or a read out of bounds (which the sanitizer build would catch),
// however the bytes are cut.
TEST(GfxFilters, DamagedInputEndsCleanly) {
  std::mt19937 rng(7);
  std::vector<uint8_t> px(32 * 32 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13);
  const std::string jpeg = MakeJpeg(32, 32, 3, px);
  std::string plain(3000, 'a');
  uLongf len = compressBound(3000);
  std::string packed(len, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(plain.data()), 3000, 6);
  packed.resize(len);
  for (int n = 0; n < 300; ++n) {
    const bool dct = n % 2;
    std::string bytes = dct ? jpeg : packed;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    if (n % 3 == 0) bytes.resize(1 + rng() % bytes.size());
    auto up = Input();
    auto f = dct ? MakeDCTDecode(up) : MakeFlateDecode(up);
    ASSERT_TRUE(f);
    int last = 0;
    Drain(*f, *up, Pieces(bytes, 1 + rng() % 50), &last);
    EXPECT_TRUE(last == Stream::kEOF || last == Stream::kIOError) << n;
  }
}

}  // namespace
}  // namespace vgx::gfx
