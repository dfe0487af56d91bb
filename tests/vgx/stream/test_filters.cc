// The decode filters of the stream layer over streams that run dry
// anywhere: each gives what the whole input gives, leaves the bytes after
// its end-of-data mark in its source, and ends bad data with kIOError.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "harness.hh"
#include "stream/filter.hh"

namespace vgx {
namespace {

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

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// The eexec cipher from its starting key, as an encoder writes it.
std::string EexecEncrypt(const std::string& plain) {
  std::string out;
  uint16_t r = 55665;
  for (char ch : plain) {
    const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (r >> 8));
    out += static_cast<char>(c);
    r = static_cast<uint16_t>((c + r) * 52845 + 22719);
  }
  return out;
}

std::string Hex(const std::string& s) {
  std::string out;
  for (char c : s) out += "0123456789abcdef"[static_cast<uint8_t>(c) >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

// Every decoder fed a byte at a time: the whole output, and what follows
// its end-of-data mark (or the end of what it decodes) still in the source.
TEST(StreamFilters, EachDecoderStopsAtItsMarkAndGoesOnByteByByte) {
  struct Case {
    const char* name;
    StreamPtr (*make)(StreamPtr);
    std::string in, out, rest;
  };
  const std::string cipher = EexecEncrypt("abcd/Private 8 dict");
  const Case cases[] = {
    {"hex", MakeASCIIHexDecode, "48 65 6c\n6C 6f>", "Hello", "REST"},
    {"hex odd", MakeASCIIHexDecode, "4865 6>", std::string("He`"), "REST"},
    {"a85", MakeASCII85Decode, "87cURD]i,\"Ebo80~>", "Hello World!", "REST"},
    {"a85 z", MakeASCII85Decode, "z!!*'\"~>", Bytes({0, 0, 0, 0, 0, 1, 0, 0}), "REST"},
    {"runlength", MakeRunLengthDecode, Bytes({2, 'a', 'b', 'c', 0xfd, 'x', 0x80}), "abcxxxx", "REST"},
    {"lzw", [](StreamPtr s) { return MakeLZWDecode(std::move(s), 1); },
     Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), "-----A---B", "REST"},
    {"flate", [](StreamPtr s) { return MakeFlateDecode(std::move(s)); },
     Bytes({0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x28, 0xcf, 0x2f, 0xca, 0x49, 0x01, 0x00, 0x1a, 0x0b, 0x04,
            0x5d}),
     "hello world", "REST"},
    {"flate png", [](StreamPtr s) { return MakeFlateDecode(std::move(s), {12, 1, 8, 3}); },
     Bytes({0x78, 0x9c, 0x63, 0x4a, 0x4c, 0x32, 0x64, 0x62, 0x62, 0x62, 0x04, 0x61, 0x00, 0x0a, 0x1e, 0x01, 0x05}),
     "ab1cd2ef3", "REST"},
    {"subfile string", [](StreamPtr s) { return MakeSubFileDecode(std::move(s), 2, "END"); },
     "one END two ENEND three", "one END two EN", " threeREST"},
    {"subfile count", [](StreamPtr s) { return MakeSubFileDecode(std::move(s), 4, ""); }, "0123456789", "0123",
     "456789REST"},
    {"eexec binary", MakeEexecDecode, "\r\n" + cipher, "/Private 8 dict", ""},
    {"eexec hex", MakeEexecDecode, "\n" + Hex(cipher).insert(10, "\n"), "/Private 8 dict", "REST"},
  };
  for (const Case& c : cases) {
    auto up = Input();
    StreamPtr f = c.make(up);
    ASSERT_TRUE(f) << c.name;
    int last = 0;
    std::string unused;
    // A binary eexec part has no end: it runs to the end of its source.
    const std::string in = c.in + (c.rest.empty() ? "" : "REST");
    EXPECT_EQ(Drain(*f, *up, Pieces(in, 1), &last, &unused), c.out) << c.name;
    EXPECT_EQ(last, Stream::kEOF) << c.name;
    EXPECT_EQ(up->Rest() + unused, c.rest) << c.name;
  }
}

TEST(StreamFilters, FlateDecodeInPieces) {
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

TEST(StreamFilters, Predictors) {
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

std::string MakeJpeg(int w, int h, int comps, const std::vector<uint8_t>& pixels, bool progressive = false) {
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
  if (progressive) jpeg_simple_progression(&c);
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

TEST(StreamFilters, DCTDecodeInPieces) {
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


// A small JPEG whose frame header says 20000 x 20000: refused as soon as
// the header is read, not waiting for scan data that would make the decoder
// hold memory for that size; in a child bounded in memory and time.  Three
// components would be 1.2 GB of samples, past the image limit; one
// component in a progressive file keeps 800 MB of coefficients, past
// libjpeg's memory limit.
TEST(StreamFilters, DCTDecodeRefusesHugeFrames) {
  for (bool progressive : {false, true}) {
    const int comps = progressive ? 1 : 3;
    std::string jpeg = MakeJpeg(16, 16, comps, std::vector<uint8_t>(16 * 16 * comps, 90), progressive);
    // The frame header (SOF0 or SOF2): length, precision, height, width.
    const size_t sof = jpeg.find(progressive ? "\xff\xc2" : "\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t at : {sof + 5, sof + 7}) {
      jpeg[at] = static_cast<char>(20000 >> 8);
      jpeg[at + 1] = static_cast<char>(20000 & 0xff);
    }
    zx::test::Bounded b = zx::test::RunBounded([&] {
      auto in = Input(jpeg);
      auto f = MakeDCTDecode(in);
      int last = 0;
      const std::string out = Drain(*f, *in, {}, &last);
      return out.empty() && last == Stream::kIOError ? 0 : 1;
    }, 1024, 20);
    EXPECT_TRUE(b.ok()) << (progressive ? "progressive: " : "baseline: ") << zx::test::Describe(b);
  }
}

// Damaged and random input: the decoders end with kEOF or kIOError, never a
// crash or a read out of bounds (which the sanitizer build would catch),
// however the bytes are cut.
TEST(StreamFilters, DamagedInputEndsCleanly) {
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
}  // namespace vgx
