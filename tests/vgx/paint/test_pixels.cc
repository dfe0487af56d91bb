// Pixels painted by PostScript programs into a pixmap of a private server
// (run at depths 24, 16 and 8), read back and compared with the pixels the
// painting rule gives, worked out here as rectangles on pixel boundaries.
#include "harness.hh"

// GoogleTest comes before Xlib, whose macros clash with it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "font/fontmem.hh"
#include "paint_testing.hh"

namespace {

using vgx::test::Colors;
using vgx::test::Session;

// Device-pixel rectangle [x0, x1) x [y0, y1), device y upwards.
struct Box {
  int x0, y0, x1, y1;
};

class Pixels : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;

  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    int scr = DefaultScreen(dpy);
    colors = std::make_unique<Colors>(DefaultVisual(dpy, scr));
    truecolor = DefaultVisual(dpy, scr)->c_class == TrueColor;
    pixmap = MakePixmap(DefaultDepth(dpy, scr));
    gc = XCreateGC(dpy, pixmap, 0, nullptr);
    run = std::make_unique<Session>(dpy, pixmap, gc, kH);
    ASSERT_NE(run->ctxt(), nullptr);
    Target(pixmap, *colors);
  }
  void TearDown() override {
    run.reset();
    for (Pixmap p : pixmaps) XFreePixmap(dpy, p);
    if (gc) XFreeGC(dpy, gc);
    if (dpy) XCloseDisplay(dpy);
  }
  Pixmap MakePixmap(int depth) {
    Pixmap p = XCreatePixmap(dpy, DefaultRootWindow(dpy), kW, kH, static_cast<unsigned>(depth));
    pixmaps.push_back(p);
    return p;
  }
  // Points the context at a drawable with a colorinfo, and clears it to
  // the colorinfo's white.
  void Target(Drawable d, const Colors& c) {
    (*run)(std::to_string(XGContextFromGC(gc)) + " " + std::to_string(d) + " 0 " + std::to_string(kH) +
           " " + c.Array() + " setXgcdrawablecolor erasepage");
    ASSERT_EQ(run->TakeErrors(), "");
  }
  // The pixels, row by row in device order (device row 0 first).
  std::vector<unsigned long> Grab(Drawable d) {
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, d, 0, 0, kW, kH, AllPlanes, ZPixmap);
    std::vector<unsigned long> v;
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) v.push_back(XGetPixel(img, i, kH - 1 - j));
    XDestroyImage(img);
    return v;
  }
  // A picture of the boxes: '#' inside one, '.' elsewhere, top row first.
  static std::string Picture(const std::vector<bool>& on) {
    std::string s;
    for (int j = kH - 1; j >= 0; --j) {
      for (int i = 0; i < kW; ++i) s += on[static_cast<size_t>(j * kW + i)] ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  static std::vector<bool> Expected(const std::vector<Box>& boxes) {
    std::vector<bool> on(kW * kH, false);
    for (const Box& b : boxes)
      for (int j = std::max(b.y0, 0); j < std::min(b.y1, kH); ++j)
        for (int i = std::max(b.x0, 0); i < std::min(b.x1, kW); ++i) on[static_cast<size_t>(j * kW + i)] = true;
    return on;
  }
  std::vector<bool> Painted(Drawable d, unsigned long pixel) {
    std::vector<unsigned long> px = Grab(d);
    std::vector<bool> on;
    for (unsigned long p : px) on.push_back(p == pixel);
    return on;
  }
  // Runs the program on a white page in black and compares the black
  // pixels with the boxes.
  void ExpectBlack(const std::string& setup, const char* program, const std::vector<Box>& black) {
    SCOPED_TRACE(program);
    (*run)("erasepage initgraphics 0 setgray " + setup + program);
    EXPECT_EQ(run->TakeErrors(), "");
    EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected(black)));
  }
  size_t Count(const std::vector<bool>& on) { return static_cast<size_t>(std::count(on.begin(), on.end(), true)); }

  Display* dpy = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  bool truecolor = false;
  std::unique_ptr<Colors> colors;
  std::unique_ptr<Session> run;
  std::vector<Pixmap> pixmaps;
};

struct ShapeCase {
  const char* program;
  std::vector<Box> painted;  // in black, the rest white
};

const ShapeCase kShapes[] = {
  {"10 10 20 5 rectfill", {{10, 10, 30, 15}}},
  {"5 6 translate 2 2 scale 0 0 3 4 rectfill", {{5, 6, 11, 14}}},
  {"90 rotate 0 -20 10 20 rectfill", {{0, 0, 20, 10}}},
  {"[2 0 0 1 0 0] concat 1 1 4 4 rectfill", {{2, 1, 10, 5}}},
  {"10.25 10.25 4.5 0.5 rectfill", {{10, 10, 15, 11}}},  // any part of a pixel paints it
  {"10 10 20 20 rectclip 0 0 64 48 rectfill", {{10, 10, 30, 30}}},
  {"gsave 0 0 5 5 rectclip grestore 20 20 4 4 rectfill", {{20, 20, 24, 24}}},
  {"0 0 10 10 rectclip initclip 20 20 4 4 rectfill", {{20, 20, 24, 24}}},
  {"newpath 2 2 moveto 12 2 lineto 12 12 lineto 2 12 lineto closepath clip newpath "
   "0 0 40 40 rectfill", {{2, 2, 12, 12}}},
  {"0 0 moveto 20 0 lineto 20 20 lineto 0 20 lineto closepath "
   "5 5 moveto 15 5 lineto 15 15 lineto 5 15 lineto closepath eofill",
   {{0, 0, 20, 5}, {0, 15, 20, 20}, {0, 5, 5, 15}, {15, 5, 20, 15}}},
  {"0 0 moveto 20 0 lineto 20 20 lineto 0 20 lineto closepath "
   "5 5 moveto 15 5 lineto 15 15 lineto 5 15 lineto closepath fill", {{0, 0, 20, 20}}},
  {"2 setlinewidth 0 10 moveto 30 10 lineto stroke", {{0, 9, 30, 11}}},
  {"2 setlinewidth 2 setlinecap 2 10 moveto 30 10 lineto stroke", {{1, 9, 31, 11}}},
  {"2 setlinewidth [4 2] 0 setdash 0 10 moveto 18 10 lineto stroke",
   {{0, 9, 4, 11}, {6, 9, 10, 11}, {12, 9, 16, 11}}},
  {"4 setlinewidth 0 setlinejoin 10 2 moveto 10 20 lineto 30 20 lineto stroke",
   {{8, 2, 12, 22}, {12, 18, 30, 22}}},
  {"0 setlinewidth 0.5 10.5 moveto 20.5 10.5 lineto stroke", {{0, 10, 21, 11}}},
  {"2 2 10 10 rectstroke", {{1, 1, 13, 3}, {1, 11, 13, 13}, {1, 3, 3, 11}, {11, 3, 13, 11}}},
  {"[0 0 4 4 10 10 2 2] rectfill", {{0, 0, 4, 4}, {10, 10, 12, 12}}},
  {"{0 0 10 10 setbbox 0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath} ufill",
   {{0, 0, 10, 10}}},
  {"10 10 20 20 rectfill erasepage", {}},
  {"gsave 0 0 moveto 10 0 rlineto 0 10 rlineto closepath clippath fill grestore",
   {{0, 0, 64, 48}}},
};

TEST_F(Pixels, ShapesByThePaintingRule) {
  for (const ShapeCase& c : kShapes) ExpectBlack("", c.program, c.painted);
}

struct ColorCase {
  const char* program;
  double r, g, b;
  bool color;  // needs a colour visual
};

const ColorCase kColors[] = {
  {"0 setgray", 0, 0, 0, false},
  {"1 setgray", 1, 1, 1, false},
  {"0.6 setgray", 0.6, 0.6, 0.6, false},
  {"1 0 0 setrgbcolor", 1, 0, 0, true},
  {"0 0.5 1 setrgbcolor", 0, 0.5, 1, true},
  {"0 1 1 0 setcmykcolor", 1, 0, 0, true},
  {"0 0 0 0.25 setcmykcolor", 0.75, 0.75, 0.75, false},
  {"0.5 1 1 sethsbcolor", 0, 1, 1, true},
  {"[/Indexed /DeviceRGB 1 <0000ff ffff00>] setcolorspace 1 setcolor", 1, 1, 0, true},
  {"[/Separation /Ink /DeviceGray {1 exch sub}] setcolorspace 1 setcolor", 0, 0, 0, false},
  {"{1 exch sub} settransfer 0 setgray", 1, 1, 1, false},
  {"{pop 0} settransfer 1 setgray", 0, 0, 0, false},
};

TEST_F(Pixels, ColoursThroughTheColorinfo) {
  for (const ColorCase& c : kColors) {
    if (c.color && !truecolor) continue;
    SCOPED_TRACE(c.program);
    (*run)("erasepage initgraphics " + std::string(c.program) + " 4 4 8 8 rectfill");
    EXPECT_EQ(run->TakeErrors(), "");
    std::vector<unsigned long> px = Grab(pixmap);
    EXPECT_EQ(px[6 * kW + 6], colors->Pixel(c.r, c.g, c.b));
  }
}

// The toolkit's mask: a depth-1 pixmap where black is 1 and white 0, by a
// negative multiplier.
TEST_F(Pixels, MaskColorinfoWithANegativeMultiplier) {
  Pixmap mask = MakePixmap(1);
  GC gc1 = XCreateGC(dpy, mask, 0, nullptr);  // a GC of the mask's depth
  XSetForeground(dpy, gc1, 0);
  XFillRectangle(dpy, mask, gc1, 0, 0, kW, kH);
  Colors ci(DefaultVisual(dpy, DefaultScreen(dpy)));
  std::fill(ci.ci, ci.ci + 12, 0);
  ci.ci[0] = 1;
  ci.ci[1] = -1;
  ci.ci[2] = 1;
  (*run)(std::to_string(XGContextFromGC(gc1)) + " " + std::to_string(mask) + " 0 " + std::to_string(kH) +
         " " + ci.Array() + " setXgcdrawablecolor 0 setgray 2 2 4 4 rectfill 1 setgray 3 3 1 1 rectfill");
  EXPECT_EQ(run->TakeErrors(), "");
  std::vector<bool> on = Painted(mask, 1);
  std::vector<bool> want = Expected({{2, 2, 6, 6}});
  want[3 * kW + 3] = false;
  EXPECT_EQ(Picture(on), Picture(want));
  run.reset();  // before the GC it paints through goes
  XFreeGC(dpy, gc1);
}

// setXgcdrawable moves painting to another drawable, with the whole of it
// as the clip, and grestore brings the first one back.
TEST_F(Pixels, DrawablesAreStateAndTheClipFollows) {
  Pixmap other = MakePixmap(DefaultDepth(dpy, DefaultScreen(dpy)));
  (*run)("0 setgray 0 0 4 4 rectclip gsave " + std::to_string(XGContextFromGC(gc)) + " " +
         std::to_string(other) + " 0 " + std::to_string(kH) + " setXgcdrawable erasepage "
         "10 10 5 5 rectfill grestore 0 0 20 20 rectfill");
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_EQ(Picture(Painted(other, colors->Gray(0))), Picture(Expected({{10, 10, 15, 15}})));
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{0, 0, 4, 4}})));
}

struct ImageCase {
  const char* program;
  std::vector<Box> black;
};

// Images of 2 by 2 samples over a 20 by 20 square (the image's row 0 at
// the top), so that each sample is a 10 by 10 block.
const ImageCase kImages[] = {
  {"2 2 8 [2 0 0 -2 0 2] <00ff ff00> image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"2 2 1 [2 0 0 -2 0 2] <40 80> image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"2 2 4 [2 0 0 -2 0 2] <0f f0> image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"2 2 2 [2 0 0 -2 0 2] {<30 c0>} image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"<< /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 12 /ImageMatrix [2 0 0 -2 0 2] "
   "/Decode [0 1] /DataSource <000fff fff000> >> image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"<< /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 8 /ImageMatrix [2 0 0 -2 0 2] "
   "/Decode [1 0] /DataSource <ff00 00ff> >> image", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"2 2 true [2 0 0 -2 0 2] <80 40> imagemask", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"2 2 false [2 0 0 -2 0 2] <40 80> imagemask", {{0, 10, 10, 20}, {10, 0, 20, 10}}},
  {"1 0 translate 90 rotate 2 2 8 [2 0 0 -2 0 2] <00ff ffff> image", {{0, 0, 10, 10}}},
  {"2 2 8 [2 0 0 -2 0 2] <00 ff> <00 ff> <00 ff> true 3 colorimage", {{0, 0, 10, 20}}},
  {"2 2 8 [2 0 0 -2 0 2] <000000 ffffff ffffff 000000> false 3 colorimage",
   {{0, 10, 10, 20}, {10, 0, 20, 10}}},
};

TEST_F(Pixels, ImagesSampledByPixelCentres) {
  for (const ImageCase& c : kImages) ExpectBlack("20 20 scale ", c.program, c.black);
}

// Base-85 text of bytes, as the ASCII85Encode filter writes it.
std::string Ascii85(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    size_t n = std::min<size_t>(4, in.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(in[i + k]) : 0);
    if (v == 0 && n == 4) {
      out += 'z';
      continue;
    }
    char c[5];
    for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
    out.append(c, n + 1);
  }
  return out + "~>";
}

// An image read from the program text through ASCII85Decode and
// FlateDecode, written in pieces as a client writes it.
TEST_F(Pixels, ImageDataThroughFiltersOverCurrentfileInPieces) {
  std::string samples(20 * 20, '\xff');
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) samples[static_cast<size_t>(y * 20 + x)] = 0;  // top left block
  uLongf len = compressBound(samples.size());
  std::string z(len, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &len,
                      reinterpret_cast<const Bytef*>(samples.data()), samples.size(), 9), Z_OK);
  z.resize(len);
  std::string program =
      "erasepage initgraphics 20 20 scale << /ImageType 1 /Width 20 /Height 20 /BitsPerComponent 8 "
      "/ImageMatrix [20 0 0 -20 0 20] /Decode [0 1] /DataSource currentfile /ASCII85Decode filter "
      "/FlateDecode filter >> image\n" + Ascii85(z) + "\ninitmatrix 0 0 1 1 rectfill\n";
  for (size_t i = 0; i < program.size(); i += 7)
    VGXWritePostScript(run->ctxt(), program.data() + i, static_cast<unsigned>(std::min<size_t>(7, program.size() - i)));
  (*run)("");
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{0, 10, 10, 20}, {0, 0, 1, 1}})));
}

// A gray JPEG of 16 by 16 samples, black on the left 8 columns (whole
// blocks, so the flat blocks decode exactly).
std::string GrayJpeg() {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  unsigned char row[16];
  for (int x = 0; x < 16; ++x) row[x] = x < 8 ? 0 : 255;
  while (c.next_scanline < 16) {
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string s(reinterpret_cast<char*>(out), size);
  free(out);
  return s;
}

// DCTDecode over hexadecimal text in the program; the text after the data
// runs as usual.
TEST_F(Pixels, JpegDataThroughDCTDecode) {
  std::string hex;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char b : GrayJpeg()) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
    if (hex.size() % 80 == 78) hex += '\n';
  }
  std::string program =
      "erasepage initgraphics 16 16 scale << /ImageType 1 /Width 16 /Height 16 /BitsPerComponent 8 "
      "/ImageMatrix [16 0 0 -16 0 16] /Decode [0 1] /DataSource currentfile /ASCIIHexDecode filter "
      "/DCTDecode filter >> image\n" + hex + ">\ninitmatrix 20 0 1 1 rectfill\n";
  for (size_t i = 0; i < program.size(); i += 100)
    VGXWritePostScript(run->ctxt(), program.data() + i, static_cast<unsigned>(std::min<size_t>(100, program.size() - i)));
  (*run)("");
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{0, 0, 8, 16}, {20, 0, 21, 1}})));
  EXPECT_EQ(Count(Painted(pixmap, colors->Gray(1))), static_cast<size_t>(kW * kH - 8 * 16 - 1));  // the rest white
}

// Glyphs of font files are placed with their origin rounded to the
// nearest quarter of a device pixel (halves up); the advance stays exact.
// This fills each glyph's outline so, from the current point.
constexpr char kRoundedFill[] =
    "/RoundedFill { { 1 string dup 0 4 -1 roll put currentpoint 2 copy transform "
    "4 mul 0.5 add floor 4 div exch 4 mul 0.5 add floor 4 div exch itransform "
    "newpath moveto 2 index false charpath fill moveto stringwidth rmoveto } forall } def ";

// Text: show paints what its outline filled at the rounded origins paints;
// a Type 3 glyph is its procedure's painting at the size of the font.
TEST_F(Pixels, TextIsItsOutlineFilled) {
  for (const char* font : {"/Helvetica", "/Times-Bold", "/Courier", "/Symbol"}) {
    SCOPED_TRACE(font);
    (*run)(std::string("erasepage initgraphics 0 setgray ") + font + " findfont 24 scalefont setfont 3 10 moveto (Rag) show");
    std::vector<bool> shown = Painted(pixmap, colors->Gray(0));
    (*run)(std::string("erasepage ") + kRoundedFill + "newpath 3 10 moveto (Rag) RoundedFill");
    std::vector<bool> filled = Painted(pixmap, colors->Gray(0));
    EXPECT_EQ(run->TakeErrors(), "");
    EXPECT_GT(Count(shown), 60u);
    EXPECT_EQ(Picture(shown), Picture(filled));
    // A filled font's outlines are the same path for either charpath: fit
    // to fill, and to clip with.
    (*run)("erasepage newpath 3 10 moveto (Rag) false charpath fill");
    std::vector<bool> outline = Painted(pixmap, colors->Gray(0));
    for (const char* use : {"true charpath fill", "true charpath clip newpath 0 0 64 48 rectfill"}) {
      SCOPED_TRACE(use);
      (*run)(std::string("erasepage gsave newpath 3 10 moveto (Rag) ") + use + " grestore");
      EXPECT_EQ(run->TakeErrors(), "");
      EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(outline));
    }
  }
  (*run)("erasepage initgraphics /Boxes 8 dict dup begin /FontType 3 def /FontMatrix [0.125 0 0 0.125 0 0] def "
         "/FontBBox [0 0 100 100] def /Encoding 256 array def 0 1 255 {Encoding exch /box put} for "
         "/BuildGlyph {pop pop 96 0 setcharwidth 0 0 64 64 rectfill} def end definefont "
         "1 scalefont setfont 2 4 moveto (ab) show");
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{2, 4, 10, 12}, {14, 4, 22, 12}})));
}

// A composite font over two file fonts paints, scaled as a whole, what
// showing each base font at that size paints.
TEST_F(Pixels, CompositeFontPaintsItsBaseFonts) {
  (*run)("erasepage initgraphics 0 setgray /Pair << /FontType 0 /FontMatrix [1 0 0 1 0 0] /FMapType 2 "
         "/FDepVector [/Helvetica findfont /Times-Bold findfont] /Encoding [0 1] >> definefont pop "
         "/Pair findfont 24 scalefont setfont 3 10 moveto <0052 0161 0067> show");
  std::vector<bool> composite = Painted(pixmap, colors->Gray(0));
  (*run)("erasepage 3 10 moveto /Helvetica findfont 24 scalefont setfont (R) show "
         "/Times-Bold findfont 24 scalefont setfont (a) show /Helvetica findfont 24 scalefont setfont (g) show");
  std::vector<bool> direct = Painted(pixmap, colors->Gray(0));
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_GT(Count(direct), 60u);
  EXPECT_EQ(Picture(composite), Picture(direct));
}

// show keeps the pixels of each glyph for the place within a pixel its
// rounded origin falls on; whatever it reuses must still be the outline
// filled there, whole pixels apart, partly off the page, turned and
// clipped, and an origin less than an eighth of a pixel away paints the
// same pixels.
TEST_F(Pixels, ReusedGlyphPixelsAreTheOutlineFilled) {
  const char* cases[] = {
      "3.3 10.7 moveto (RagRag) SHOW 13.3 30.7 moveto (RagRag) SHOW 3.3 50.7 moveto (gaR) SHOW",
      "2.26 8.74 moveto (Rag) SHOW 2.31 48.8 moveto (Rag) SHOW",
      "-5.5 -3.25 moveto (Wag) SHOW 60.5 -3.25 moveto (Wag) SHOW",
      "30 rotate 1.1 0.6 scale 20.2 5.9 moveto (Okay) SHOW 20.2 25.9 moveto (Okay) SHOW",
      "newpath 0 0 moveto 40 0 lineto 0 40 lineto closepath clip newpath 2.5 8.5 moveto (Mmm) SHOW "
      "2.5 18.5 moveto (Mmm) SHOW",
  };
  auto with = [](std::string p, const std::string& op) {
    for (size_t at; (at = p.find("SHOW")) != std::string::npos;) p.replace(at, 4, op);
    return std::string("erasepage initgraphics 0 setgray /Times-Roman findfont 24 scalefont setfont ") +
           kRoundedFill + p;
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    for (int pass = 0; pass < 2; ++pass) (*run)(with(c, "show"));  // the second pass reuses every glyph
    std::vector<bool> shown = Painted(pixmap, colors->Gray(0));
    (*run)(with(c, "RoundedFill"));
    std::vector<bool> filled = Painted(pixmap, colors->Gray(0));
    EXPECT_EQ(run->TakeErrors(), "");
    EXPECT_GT(Count(shown), 40u);
    EXPECT_EQ(Picture(shown), Picture(filled));
  }
}

// After showpage the page stays as painted until painting starts on the
// next one, which starts erased; the page device's resolution scales it.
TEST_F(Pixels, PagesStartErasedAtTheResolution) {
  (*run)("erasepage initgraphics 0 setgray 2 2 4 4 rectfill showpage");
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{2, 2, 6, 6}})));
  (*run)("<< /HWResolution [144 144] >> setpagedevice initgraphics 10 10 4 4 rectfill showpage 1 2 3 1 rectfill");
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_EQ(Picture(Painted(pixmap, colors->Gray(0))), Picture(Expected({{2, 4, 8, 6}})));
  (*run)("<< /HWResolution [72 72] >> setpagedevice");
}

// Under stroke adjustment a line of 0.6 and one of 2.4 become one and two
// pixels wide on the pixel grid, whether painted in a colour, through a
// pattern or hit-tested (a point hits when its pixel is painted).
TEST_F(Pixels, StrokeAdjustmentPaintsAndHitsTheSamePixels) {
  const char* lines = "10.9 5.2 moveto 10.9 30.7 lineto 0.6 setlinewidth stroke "
                      "30.2 20.3 moveto 50.8 20.3 lineto 2.4 setlinewidth stroke";
  const std::vector<Box> adjusted{{10, 5, 11, 31}, {30, 19, 51, 21}};
  ExpectBlack("true setstrokeadjust ", lines, adjusted);
  ExpectBlack("true setstrokeadjust << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 "
              "/YStep 8 /PaintProc { pop 0 0 8 8 rectfill } >> matrix makepattern setpattern ",
              lines, adjusted);
  ExpectBlack("true setstrokeadjust ", "{0 0 64 64 setbbox 10.9 5.2 moveto 10.9 30.7 lineto} 0.6 setlinewidth ustroke", {{10, 5, 11, 31}});
  // Without it the thin line falls across two columns.
  ExpectBlack("", "10.9 5.2 moveto 10.9 30.7 lineto 0.6 setlinewidth stroke", {{10, 5, 12, 31}});

  const std::string probes = "newpath 10.9 5.2 moveto 10.9 30.7 lineto 0.6 setlinewidth "
                             "10.05 20 instroke = 11.1 20 instroke = newpath 30.2 20.3 moveto 50.8 20.3 lineto "
                             "2.4 setlinewidth 40 21.2 instroke = 40 19.1 instroke =";
  EXPECT_EQ((*run)("initgraphics true setstrokeadjust " + probes), "true\nfalse\nfalse\ntrue\n");
  EXPECT_EQ((*run)("initgraphics false setstrokeadjust " + probes), "true\ntrue\ntrue\ntrue\n");
  EXPECT_EQ(run->TakeErrors(), "");
}

// Without memory to keep a glyph's pixels show still paints them.
TEST_F(Pixels, GlyphsPaintWhenTheirPixelsCannotBeKept) {
  const std::string setup = "erasepage initgraphics 0 setgray /Times-Roman findfont 24 scalefont setfont ";
  (*run)(setup + "3.3 10.7 moveto (Rag) show");  // the outlines are kept
  vgx::font::TestFailAllocation(1);
  (*run)(setup + "7.45 30.15 moveto (Rag) show");
  const bool failed = !vgx::font::TestFailurePending();
  vgx::font::TestFailAllocation(0);
  std::vector<bool> shown = Painted(pixmap, colors->Gray(0));
  (*run)(setup + kRoundedFill + "7.45 30.15 moveto (Rag) RoundedFill");
  EXPECT_TRUE(failed);
  EXPECT_EQ(run->TakeErrors(), "");
  EXPECT_GT(Count(shown), 40u);
  EXPECT_EQ(Picture(shown), Picture(Painted(pixmap, colors->Gray(0))));
}

}  // namespace
