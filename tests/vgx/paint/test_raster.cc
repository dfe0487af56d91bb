// Raster contexts over the public interface: the same programs painted
// into a pixmap of a private server (depth 24) and into an RGB page in
// memory give the same pixels with anti-aliasing off; with it on, edges
// carry their coverage; the page's description, reset, the RGBA page's
// transparency and the switches from C and from PostScript.
#include "harness.hh"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "paint_testing.hh"

namespace {

using vgx::test::Session;

constexpr int kW = 72, kH = 56;

// Programs that reach every painting path: fills by both rules, strokes
// with joins, caps and dashes, hairlines, clips, text, images and masks,
// patterns and shadings, rotated and scaled.
const char* const kPrograms[] = {
    "0 setgray 3.3 4.6 40.2 30.1 rectfill",
    "1 0 0 setrgbcolor 10 10 moveto 60 20 lineto 30 50 lineto closepath fill",
    "0 0 1 setrgbcolor 36 28 20 0 360 arc 36 28 10 0 360 arc eofill",
    "0 0.5 0 setrgbcolor 6 setlinewidth 1 setlinejoin 10 10 moveto 60 40 lineto 20 50 lineto stroke",
    "0.2 setgray 3 setlinewidth 2 setlinecap [6 3] 1 setdash 5 5 moveto 66 50 lineto stroke",
    "0 setlinewidth 4 4 moveto 70 33 lineto 12 52 lineto closepath stroke",
    "true setstrokeadjust 1.3 setlinewidth 10.2 10.7 moveto 60.4 10.7 lineto 60.4 40.1 lineto stroke",
    "20 20 30 25 rectclip 0.4 0.1 0.7 setrgbcolor 36 28 25 0 360 arc fill",
    "30 rotate 0.8 0 0.2 setrgbcolor 20 -10 30 20 rectfill",
    "/Helvetica findfont 22 scalefont setfont 4 20 moveto (Rag) show",
    "/Times-Roman findfont 14 scalefont setfont 4 8 moveto 15 rotate (vgx 23) show",
    "gsave 10 5 translate 40 30 scale 4 3 8 [4 0 0 3 0 0] <00ff3377aa5511ee99cc2244> image grestore",
    "gsave 12 9 translate 30 36 scale 0 0 1 setrgbcolor 8 6 true [8 0 0 6 0 0] <ff81a5a581ff> imagemask grestore",
    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
    "/PaintProc { pop 1 0 0 setrgbcolor 0 0 4 4 rectfill } >> matrix makepattern setpattern 5 5 60 45 rectfill",
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 72 0] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill",
};

class RasterContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 24);
    pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), kW, kH, 24);
    gc = XCreateGC(dpy, pixmap, 0, nullptr);
  }
  void TearDown() override {
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
    XCloseDisplay(dpy);
  }
  Display* dpy = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
};

// An RGB page's pixel as 0xRRGGBB, device row y (row 0 at the bottom).
unsigned long RasterPixel(const VGXRasterRec& r, int x, int y) {
  const unsigned char* p = r.data + r.bytesPerLine * static_cast<unsigned long>(r.height - 1 - y) + 3 * x;
  return static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST_F(RasterContext, PaintsWhatTheXDevicePaints) {
  Session x(dpy, pixmap, gc, kH);
  Session mem(VGX_RASTER_RGB, kW, kH);
  ASSERT_TRUE(x.ctxt() && mem.ctxt());
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string run = std::string("erasepage initgraphics ") + program;
    x(run);
    mem(run);
    ASSERT_EQ(x.TakeErrors(), "");
    ASSERT_EQ(mem.TakeErrors(), "");
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, pixmap, 0, 0, kW, kH, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    VGXRasterRec r;
    ASSERT_EQ(VGXGetRaster(mem.ctxt(), &r), 0);
    int differ = 0, ink = 0;
    for (int j = 0; j < kH; ++j)
      for (int i = 0; i < kW; ++i) {
        const unsigned long want = XGetPixel(img, i, kH - 1 - j) & 0xFFFFFF, got = RasterPixel(r, i, j);
        if (want != 0xFFFFFF) ++ink;
        if (want != got && differ++ < 3) ADD_FAILURE() << "pixel " << i << "," << j << ": X " << std::hex << want << ", raster " << got;
      }
    XDestroyImage(img);
    EXPECT_GT(ink, 20);  // the program painted something
  }
}

TEST_F(RasterContext, DescribesResetsAndKeepsTransparency) {
  Session mem(VGX_RASTER_RGBA, 30, 20, 144);
  ASSERT_TRUE(mem.ctxt());
  VGXRasterRec r;
  ASSERT_EQ(VGXGetRaster(mem.ctxt(), &r), 0);
  EXPECT_EQ(r.format, VGX_RASTER_RGBA);
  EXPECT_EQ(r.width, 30);
  EXPECT_EQ(r.height, 20);
  EXPECT_EQ(r.bitsPerPixel, 32);
  EXPECT_EQ(r.bytesPerLine, 120u);
  EXPECT_EQ(r.xResolution, 144);
  // 144 dpi: a unit square at (1, 1) is pixels 2..3 by 2..3; the page
  // device knows its size in points.
  EXPECT_EQ(mem("1 0 0 setrgbcolor 1 1 1 1 rectfill currentpagedevice /PageSize get == "
                "currentpagedevice /HWResolution get =="),
            "[15 10]\n[144 144]\n");
  auto px = [&](int x, int y) { return r.data + r.bytesPerLine * static_cast<unsigned long>(19 - y) + 4 * x; };
  EXPECT_EQ(px(2, 2)[0], 255);
  EXPECT_EQ(px(2, 2)[3], 255);
  EXPECT_EQ(px(3, 3)[3], 255);
  EXPECT_EQ(px(4, 3)[3], 0);  // transparent around it
  EXPECT_EQ(px(1, 2)[3], 0);
  // erasepage and a reset page are transparent again.
  mem("erasepage");
  EXPECT_EQ(px(2, 2)[3], 0);
  mem("1 1 1 1 rectfill");
  VGXResetRasterPage(mem.ctxt());
  EXPECT_EQ(px(2, 2)[3], 0);
  // Not a raster context: nothing described.
  Session x(dpy, pixmap, gc, kH);
  EXPECT_EQ(VGXGetRaster(x.ctxt(), &r), -1);
  EXPECT_EQ(VGXGetRaster(nullptr, &r), -1);
  EXPECT_EQ(VGXCreateRasterContext(VGX_RASTER_GRAY, 0, 10, 72, 72, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(VGXCreateRasterContext(7, 10, 10, 72, 72, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(VGXCreateRasterContext(VGX_RASTER_GRAY, 10, 10, 0, 72, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(RasterContext, AntialiasingFromCAndFromPostScript) {
  Session mem(VGX_RASTER_GRAY, 20, 10);
  ASSERT_TRUE(mem.ctxt());
  VGXRasterRec r;
  ASSERT_EQ(VGXGetRaster(mem.ctxt(), &r), 0);
  auto level = [&](int x, int y) { return static_cast<int>(r.data[r.bytesPerLine * static_cast<unsigned long>(9 - y) + x]); };
  // Off by default: the pixel rule paints the half-covered column whole.
  EXPECT_EQ(VGXGetAntialias(mem.ctxt()), 0);
  mem("0 setgray 2.5 2 5 4 rectfill");
  EXPECT_EQ(level(2, 3), 0);
  VGXSetAntialias(mem.ctxt(), 1);
  EXPECT_EQ(VGXGetAntialias(mem.ctxt()), 1);
  mem("erasepage 0 setgray 2.5 2 5 4 rectfill 10 2.25 moveto 18 2.25 lineto 2 setlinewidth stroke");
  EXPECT_EQ(level(2, 3), 127);  // half covered, linear in the levels
  EXPECT_EQ(level(3, 3), 0);
  EXPECT_EQ(level(7, 3), 127);
  EXPECT_EQ(level(12, 1), 64);  // the line covers 3/4 of row 1, 1/4 of row 3
  EXPECT_EQ(level(12, 2), 0);
  EXPECT_EQ(level(12, 3), 191);
  // Images and masks: their parallelogram's edges by coverage, the
  // samples within as they are.
  for (const char* image : {"gsave 2.5 2 translate 4 4 scale 2 1 8 [2 0 0 1 0 0] <0000> image grestore",
                            "gsave 2.5 2 translate 4 4 scale 0 setgray 2 1 true [2 0 0 1 0 0] <ff> imagemask grestore"}) {
    SCOPED_TRACE(image);
    mem(std::string("erasepage ") + image);
    EXPECT_EQ(mem.TakeErrors(), "");
    EXPECT_EQ(level(2, 3), 127);
    EXPECT_EQ(level(4, 3), 0);
    EXPECT_EQ(level(6, 3), 127);
    EXPECT_EQ(level(7, 3), 255);
  }
  // /Interpolate true smooths an image between its samples' centres
  // (columns 2 and 7 here: 0 to 255 over 5 pixels); a key that is not a
  // boolean is a typecheck.
  const char* smooth = "erasepage gsave 0 2 translate 10 4 scale << /ImageType 1 /Width 2 /Height 1 "
                       "/BitsPerComponent 8 /Decode [0 1] /ImageMatrix [2 0 0 1 0 0] /DataSource <00ff> "
                       "/Interpolate %s >> image grestore";
  char program[512];
  std::snprintf(program, sizeof program, smooth, "true");
  mem(program);
  EXPECT_EQ(mem.TakeErrors(), "");
  EXPECT_EQ(level(2, 3), 0);
  EXPECT_NEAR(level(4, 3), 102, 1);  // (4.5 - 2.5) / 5 of the way
  EXPECT_EQ(level(8, 3), 255);
  std::snprintf(program, sizeof program, smooth, "1");
  mem(program);
  EXPECT_EQ(mem.TakeErrors(), "typecheck --image--\n");
  // Text: its outlines' coverage, so less ink than the pixel rule gives
  // (which paints every pixel a glyph touches) and levels between.
  auto ink = [&](int* partial) {
    long sum = 0;
    *partial = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        sum += 255 - level(x, y);
        if (level(x, y) != 0 && level(x, y) != 255) ++*partial;
      }
    return sum;
  };
  const char* text = "erasepage /Helvetica findfont 9 scalefont setfont 1.3 2.2 moveto (Rag) show";
  int partial_smooth, partial_sharp;
  mem(text);
  const long smooth_ink = ink(&partial_smooth);
  VGXSetAntialias(mem.ctxt(), 0);
  mem(text);
  const long sharp_ink = ink(&partial_sharp);
  VGXSetAntialias(mem.ctxt(), 1);
  EXPECT_EQ(partial_sharp, 0);
  EXPECT_GT(partial_smooth, 10);
  EXPECT_LT(smooth_ink, sharp_ink);
  EXPECT_GT(smooth_ink, sharp_ink / 3);
  // The page device key turns it off again, and says so.
  EXPECT_EQ(mem("<< /AntiAlias false >> setpagedevice currentpagedevice /AntiAlias get =="), "false\n");
  EXPECT_EQ(VGXGetAntialias(mem.ctxt()), 0);
  mem("erasepage 0 setgray 2.5 2 5 4 rectfill");
  EXPECT_EQ(level(2, 3), 0);
  mem("<< /AntiAlias 1 >> setpagedevice");
  EXPECT_EQ(mem.TakeErrors(), "typecheck --setpagedevice--\n");
}

}  // namespace
