// The core route against a private Xvfb without Render: the blenders'
// arithmetic on small images of each layout, the field helpers, one image
// read and one write per call, the 20-call pixmap fallback after a failed
// direct read, glyph 0 in place of bad indices, and rectangles.
#include "vyn_testing.hh"

using namespace vyn_test;

namespace {

using zx::test::kDejaVuSans;

// A one-pixel glyph record of the given image.
struct OnePixelGlyph {
  VynGlyph glyph{};
  uint32_t data = 0;
  explicit OnePixelGlyph(uint32_t v) {
    data = v;
    glyph.metrics.width = 1;
    glyph.metrics.height = 1;
    // Points into this object, so a copy of it would still refer to the first one's data. The
    // offsets in the metrics stay zero, which puts the pixel exactly at the position given to a
    // blender.
    glyph.bitmap = &data;
  }
};

// A client-side image of one pixel of depth and masks.
struct OnePixelImage {
  uint32_t data = 0;
  XImage image{};
  OnePixelImage(int bpp, unsigned long r, unsigned long g, unsigned long b, uint32_t pixel) {
    data = pixel;
    image.width = image.height = 1;
    image.format = ZPixmap;
    // The pixel lives in this object and not in malloc's memory, so the image must not go to
    // XDestroyImage, which frees its data.
    image.data = reinterpret_cast<char*>(&data);
    image.byte_order = VynNativeByteOrder();
    image.bitmap_unit = 32;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 32;
    // A 32-bit pixel has depth 24, so XGetPixel leaves out its top byte. The 555 images get depth
    // 16 like the 565 ones and differ from them only in their masks.
    image.depth = bpp == 32 ? 24 : bpp == 16 ? 16 : bpp;
    image.bytes_per_line = 4;
    image.bits_per_pixel = bpp;
    image.red_mask = r;
    image.green_mask = g;
    image.blue_mask = b;
    // Sets the image's access functions from the fields above, so it comes after them; XGetPixel
    // calls through one of these.
    XInitImage(&image);
  }
  unsigned long pixel() { return XGetPixel(&image, 0, 0); }
};

TEST(VynCoreBlend, LayoutsStoreTheBlendInTheirOwnFields) {
  const VynColor white{0, {0xffff, 0xffff, 0xffff, 0xffff}};
  const VynColor red{0, {0xffff, 0, 0, 0xffff}};
  struct Case {
    const char* name;
    VynSmoothGlyph blend;
    int bpp;
    unsigned long r, g, b;
    const VynColor* color;
    uint32_t coverage, dest, want;
  };
  // Half white over black in 565: each channel becomes 0x80, whose top bits give 16, 32 and 16 in
  // the fields, or 0x8000 + 0x400 + 0x10 = 0x8410. Half red over blue in 555: red is 0x80 >> 3 =
  // 16, and the blue of 255 keeps 127/255, so 127 >> 3 = 15, together 0x400F. The generic routine
  // must agree with the 565 one on the same input.
  const Case cases[] = {
      {"565 half white over black", _VynSmoothGlyphGray565, 16, 0xF800, 0x7E0, 0x1F, &white, 0x80, 0, 0x8410},
      {"RGB 555 red", _VynSmoothGlyphGray555, 16, 0x7C00, 0x3E0, 0x1F, &red, 0xff, 0x1234, 0x7C00},
      {"BGR 555 red", _VynSmoothGlyphGray555, 16, 0x1F, 0x3E0, 0x7C00, &red, 0xff, 0x1234, 0x001F},
      {"555 half red over blue", _VynSmoothGlyphGray555, 16, 0x7C00, 0x3E0, 0x1F, &red, 0x80, 0x001F, 0x400F},
      {"8888 half white over 0x204080", _VynSmoothGlyphGray8888, 32, 0xFF0000, 0xFF00, 0xFF, &white, 0x80, 0x204080,
       (0x80 + Mul255(0x20, 127)) << 16 | (0x80 + Mul255(0x40, 127)) << 8 | (0x80 + Mul255(0x80, 127))},
      {"generic 565 half white over black", _VynSmoothGlyphGray, 16, 0xF800, 0x7E0, 0x1F, &white, 0x80, 0, 0x8410},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OnePixelImage im(k.bpp, k.r, k.g, k.b, k.dest);
    OnePixelGlyph g(k.coverage);
    k.blend(&im.image, &g.glyph, 0, 0, k.color);
    EXPECT_EQ(im.pixel(), k.want);
  }
}

TEST(VynCoreBlend, SubPixelAndMonoRoutines) {
  const VynColor white{0, {0xffff, 0xffff, 0xffff, 0xffff}};
  // Component alpha: red full, green half, blue none over black.
  OnePixelImage im(32, 0xFF0000, 0xFF00, 0xFF, 0);
  // From the top byte down: alpha, then red, green and blue coverage. Over black the last three
  // come out as the pixel itself.
  OnePixelGlyph g(0x80ff8000u);
  _VynSmoothGlyphRgba(&im.image, &g.glyph, 0, 0, &white);
  EXPECT_EQ(im.pixel(), 0xff8000u);
  // Mono writes the colour's pixel without blending, whatever its alpha.
  const VynColor faint{0, {0x1200, 0x3400, 0x5600, 0x1000}};
  // Starts at 0xffff, so blending at the low alpha of 0x1000 would leave it almost white; the
  // plain colour is 2, 13 and 10 in the fields, or 0x11AA.
  OnePixelImage m(16, 0xF800, 0x7E0, 0x1F, 0xffff);
  OnePixelGlyph bit(0x80);
  _VynSmoothGlyphMono(&m.image, &bit.glyph, 0, 0, &faint);
  EXPECT_EQ(m.pixel(), static_cast<unsigned long>((0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3)));
  // Pixels outside the image are not touched (and nothing breaks).
  OnePixelImage edge(32, 0xFF0000, 0xFF00, 0xFF, 0x010203);
  _VynSmoothGlyphGray8888(&edge.image, &g.glyph, 5, 5, &white);
  EXPECT_EQ(edge.pixel(), 0x010203u);
}

TEST(VynCoreBlend, FieldHelpersWidenAndPlaceChannels) {
  int shift, len;
  _VynExamineBitfield(0x7E0, &shift, &len);
  EXPECT_EQ(shift, 5);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(_VynGetField(0x7E0, 5, 6), 0xffu);
  EXPECT_EQ(_VynGetField(0x400, 5, 6), 0x82u);  // 100000 -> 10000010
  EXPECT_EQ(_VynGetField(0x10, 4, 1), 0xffu);
  EXPECT_EQ(_VynPutField(0xff, 11, 5), 0xF800u);
  EXPECT_EQ(_VynPutField(0x84, 0, 5), 0x10u);
  EXPECT_EQ(_VynPutField(0xab, 16, 8), 0xab0000u);
  // The eight bits go to the top of the field: 0xab << 2 fills ten bits, and the shift of 2 then
  // makes it 0xab0.
  EXPECT_EQ(_VynPutField(0xab, 2, 10), 0xab0u);  // wider fields keep every bit
  EXPECT_EQ(VyncoreIntMult(255, 255), 255u);
  EXPECT_EQ(VyncoreIntMult(128, 255), 128u);
  // The product is divided by 255, so that 255 acts as one: 128 * 128 / 255 is 64.25, which gives
  // 64.
  EXPECT_EQ(VyncoreIntMult(128, 128), 64u);
  EXPECT_EQ(Vyncore32To565(Vyncore565To32(0x8410)), 0x8410u);
  for (uint32_t s = 0; s < 0x8000; s += 37) EXPECT_EQ(Vyncore32To555(Vyncore555To32(s)), s);
}

// ---- Against the server ---------------------------------------------------------

VynColor Color(Display* dpy, const XRenderColor& rc) {
  VynColor c{};
  VynColorAllocValue(dpy, DefaultVisual(dpy, 0), DefaultColormap(dpy, 0), &rc, &c);
  return c;
}

TEST(VynCoreServer, OneReadAndOneWritePerCallHoweverManyGlyphs) {
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_FALSE(VynDefaultHasRender(c));
  OpenFont font(c, FilePattern(kDejaVuSans, 14));
  ASSERT_TRUE(font.get());
  const Pixmap pm = XCreatePixmap(c, DefaultRootWindow(c.get()), 400, 30, 24);
  VynDraw* d = VynDrawCreate(c, pm, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0));
  const VynColor white = Color(c, {0xffff, 0xffff, 0xffff, 0xffff});
  std::vector<unsigned> many;
  for (unsigned g = 36; g < 76; g++) many.push_back(g);
  LoadGlyphs(c, font, many);
  VynDrawGlyphs(d, &white, font, 2, 20, many.data(), 2);  // the GC exists and has its colour
  XSync(c, False);
  for (int n : {2, 40}) {
    SCOPED_TRACE(n);
    // This is the serial number the next request will get, so the difference counts the requests
    // made in between without asking the server.
    const unsigned long before = XNextRequest(c);
    VynDrawGlyphs(d, &white, font, 2, 20, many.data(), n);
    EXPECT_EQ(XNextRequest(c) - before, 2u);  // GetImage and PutImage
  }
  VynDrawDestroy(d);
  XFreePixmap(c, pm);
}

TEST(VynCoreServer, AFailedDirectReadUsesThePixmapForTwentyDraws) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 14));
  ASSERT_TRUE(font.get());
  // A window partly off the screen cannot be read directly there.
  const Window w = XCreateSimpleWindow(c, DefaultRootWindow(c.get()), -40, 0, 100, 30, 0, 0, 0);
  // GetImage on a window needs it mapped and the area inside the screen. The window is mapped, and
  // the glyph at x = 2 starts near -38 on the screen, so the read fails for its position alone.
  XMapWindow(c, w);
  XSync(c, False);
  VynDraw* d = VynDrawCreate(c, w, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0));
  const VynColor white = Color(c, {0xffff, 0xffff, 0xffff, 0xffff});
  const unsigned glyph = 36;
  VynDrawGlyphs(d, &white, font, 2, 20, &glyph, 1);
  EXPECT_EQ(d->imageFallback, 20);
  for (int i = 19; i >= 0; i--) {
    VynDrawGlyphs(d, &white, font, 2, 20, &glyph, 1);
    EXPECT_EQ(d->imageFallback, i);
  }
  // The 21st tries directly again (and fails again).
  VynDrawGlyphs(d, &white, font, 2, 20, &glyph, 1);
  EXPECT_EQ(d->imageFallback, 20);
  VynDrawDestroy(d);
  XDestroyWindow(c, w);
}

TEST(VynCoreServer, BadIndicesDrawGlyphZeroAndRectanglesNeedHalfAlpha) {
  Connection c;
  ASSERT_TRUE(c.get());
  OpenFont font(c, FilePattern(kDejaVuSans, 20));
  ASSERT_TRUE(font.get());
  const Pixmap pm = XCreatePixmap(c, DefaultRootWindow(c.get()), 30, 30, 24);
  VynDraw* d = VynDrawCreate(c, pm, DefaultVisual(c.get(), 0), DefaultColormap(c.get(), 0));
  const VynColor white = Color(c, {0xffff, 0xffff, 0xffff, 0xffff});
  const VynColor black = Color(c, {0, 0, 0, 0xffff});
  for (bool sharp : {true, false}) {
    SCOPED_TRACE(sharp ? "sharp" : "smooth");
    ZtPattern* p = FilePattern(kDejaVuSans, 20);
    if (sharp) ZtPatternAddBool(p, "antialias", ZtFalse);
    OpenFont f(c, p);
    // The contents of a new pixmap are undefined and smooth glyphs mix with what is under them, so
    // both drawings start from black.
    VynDrawRect(d, &black, 0, 0, 30, 30);
    // A TrueType font has at most 65535 glyphs, so 999999 is beyond any of them.
    const unsigned zero = 0, beyond = 999999;
    VynDrawGlyphs(d, &white, f, 5, 25, &zero, 1);
    const std::vector<unsigned long> want = ReadPixels(c, pm, 30, 30);
    // Two blank pictures would compare equal, so the first has to show something.
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](unsigned long v) { return v != 0; }));
    VynDrawRect(d, &black, 0, 0, 30, 30);
    VynDrawGlyphs(d, &white, f, 5, 25, &beyond, 1);
    EXPECT_EQ(ReadPixels(c, pm, 30, 30), want);
  }
  VynDrawRect(d, &black, 0, 0, 30, 30);
  // Just under half, 0x8000: the rectangle is left out altogether instead of being mixed in, and
  // the black stays.
  const VynColor faint = Color(c, {0xffff, 0xffff, 0xffff, 0x7fff});
  VynDrawRect(d, &faint, 0, 0, 30, 30);
  EXPECT_EQ(ReadPixels(c, pm, 30, 30)[0], 0u);
  VynDrawDestroy(d);
  XFreePixmap(c, pm);
}

}  // namespace
