// The toolkit over the real libvgx.so.1 on a private Xvfb, checked by
// pixels: EPS files imaged into their pixmaps at 1 and 1.5 pixels per
// point, masks, a file with a PostScript error and the imaging after it,
// asynchronous imaging, two embedded files, user paths filled, stroked and
// hit-tested in every number size, and graphics states and context
// parameters changed and brought back.
#include <gtest/gtest.h>

#include <vgxtk/vgxtk.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.hh"
#include "vgxtk_files.hh"

using vgxtk_test::EmbeddedGets;
using vgxtk_test::EmbeddedRewind;
using vgxtk_test::TextFile;

namespace {

// A box at (10, 20), 20 by 10 points, whose lower left quarter is painted.
const char kQuarter[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 30 30\n%%EndComments\n"
    "10 20 10 5 rectfill\nshowpage\n";

class Pixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx::test::HaveDisplay());
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    screen = DefaultScreenOfDisplay(dpy);
    ctxt = XVGXGetSharedContext(dpy);
    ASSERT_NE(ctxt, nullptr);
    black = BlackPixelOfScreen(screen);
    white = WhitePixelOfScreen(screen);
  }
  void TearDown() override {
    if (!dpy) return;
    XVGXSetFileFunctions(XVGXFileRewindFunc, nullptr, XVGXFileGetsFunc, nullptr);
    for (Pixmap p : pixmaps) XFreePixmap(dpy, p);
    if (ctxt) XVGXDestroySharedContext(ctxt);
    XVGXFreeDisplayInfo(dpy);
    XCloseDisplay(dpy);
  }
  Pixmap Blank(int w, int h, int depth, unsigned long fill) {
    Pixmap p = XCreatePixmap(dpy, RootWindowOfScreen(screen), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), static_cast<unsigned>(depth));
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    XSetForeground(dpy, gc, fill);
    XFillRectangle(dpy, p, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(dpy, gc);
    pixmaps.push_back(p);
    return p;
  }
  unsigned long Pixel(Drawable d, int x, int y) {
    VGXWaitContext(ctxt);
    return vgxtk_test::Pixel(dpy, d, x, y);
  }
  // Makes the file's pixmap at ppp and images the file into it.
  int Preview(FILE* f, double ppp, int depth, Bool mask, Pixmap* p, XRectangle* size,
              Bool wait = True, Bool* done = nullptr) {
    XRectangle box{};
    int status = XVGXCreatePixmapForEPSF(ctxt, screen, f, depth, ppp, p, size, &box);
    if (status != 0) return status;
    pixmaps.push_back(*p);
    return XVGXImageFileIntoDrawable(ctxt, screen, *p, f, size->height, depth, &box, -box.x,
                                     -box.y, ppp, True, mask, wait, done);
  }
  // The quarter file's pixels: painted below and left of the middle.
  void ExpectQuarter(Pixmap p, const XRectangle& size, unsigned long on, unsigned long off) {
    int w = size.width, h = size.height;
    EXPECT_EQ(Pixel(p, w / 4, h * 3 / 4), on);
    EXPECT_EQ(Pixel(p, w * 3 / 4, h * 3 / 4), off);
    EXPECT_EQ(Pixel(p, w / 4, h / 4), off);
    EXPECT_EQ(Pixel(p, w * 3 / 4, h / 4), off);
  }

  Display* dpy = nullptr;
  Screen* screen = nullptr;
  VGXContext ctxt = nullptr;
  unsigned long black = 0, white = 0;
  std::vector<Pixmap> pixmaps;
};

TEST_F(Pixels, EpsFileAtOneAndOneAndAHalfPixelsPerPoint) {
  TextFile f(kQuarter);
  Pixmap p = None;
  XRectangle size{};
  ASSERT_EQ(Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  EXPECT_EQ(size.width, 20);
  EXPECT_EQ(size.height, 10);
  ExpectQuarter(p, size, black, white);
  EXPECT_EQ(Pixel(p, 8, 8), black);  // near the painted corner, one pixel in or out
  EXPECT_EQ(Pixel(p, 11, 8), white);
  EXPECT_EQ(Pixel(p, 8, 3), white);

  ASSERT_EQ(Preview(f, 1.5, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  EXPECT_EQ(size.width, 30);
  EXPECT_EQ(size.height, 15);
  ExpectQuarter(p, size, black, white);
  EXPECT_EQ(Pixel(p, 13, 13), black);  // the corner is at (15, 7.5)
  EXPECT_EQ(Pixel(p, 17, 13), white);
  EXPECT_EQ(Pixel(p, 13, 5), white);
}

TEST_F(Pixels, MaskPaintsOnes) {
  TextFile f(kQuarter);
  Pixmap p = None;
  XRectangle size{};
  ASSERT_EQ(Preview(f, 1.0, 1, True, &p, &size), 0);
  ExpectQuarter(p, size, 1, 0);
}

TEST_F(Pixels, ErrorInTheFileThenTheNextImagingWorks) {
  TextFile bad(
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
      "0 0 5 5 rectfill\nnosuchoperator\n0 0 20 10 rectfill\n");
  TextFile good(kQuarter);
  Pixmap p = None;
  XRectangle size{};
  EXPECT_EQ(Preview(bad, 1.0, DefaultDepthOfScreen(screen), False, &p, &size),
            VGXStatusPostScriptError);
  // The lines after the error were dropped.
  EXPECT_EQ(Pixel(p, 15, 2), white);
  ASSERT_EQ(Preview(good, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  ExpectQuarter(p, size, black, white);
}

// After an error the rest of the file is read and dropped line by line; a
// line longer than the reading buffer is taken in pieces, so the imaging
// ends (it used to read it again and again).
TEST_F(Pixels, ErrorBeforeLongLinesEnds) {
  TextFile bad("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\nnosuchoperator\n" +
               std::string(700, 'x') + "\n" + std::string(256, 'y') + "\n0 0 20 10 rectfill\n");
  TextFile good(kQuarter);
  Pixmap p = None;
  XRectangle size{};
  EXPECT_EQ(Preview(bad, 1.0, DefaultDepthOfScreen(screen), False, &p, &size),
            VGXStatusPostScriptError);
  EXPECT_EQ(Pixel(p, 15, 2), white);
  ASSERT_EQ(Preview(good, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  ExpectQuarter(p, size, black, white);
}

// A file that ends inside a token or binary object sequence is reported
// as such with what it painted kept, and the context, which would
// otherwise wait inside that token, images the next file.  A file whose
// last line merely lacks its newline is whole.
TEST_F(Pixels, FileEndingInsideATokenThenTheNextImagingWorks) {
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n0 0 5 5 rectfill\n";
  struct Case {
    const char* what;
    std::string tail;
    int status;
  } cases[] = {
      {"a string", "(open\n", VGXStatusUnexpectedEOF},
      {"a procedure", "{ 0 0 20 10 rectfill", VGXStatusUnexpectedEOF},
      {"a binary object sequence", std::string("\x81\x01\x10\x00\x01", 5),
       VGXStatusUnexpectedEOF},
      {"no newline at the end", "15 0 5 5 rectfill", VGXStatusSuccess},
  };
  TextFile good(kQuarter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile f(head + c.tail);
    Pixmap p = None;
    XRectangle size{};
    EXPECT_EQ(Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), c.status);
    EXPECT_EQ(Pixel(p, 2, 8), black);
    EXPECT_EQ(Pixel(p, 17, 8), c.status == VGXStatusSuccess ? black : white);
    ASSERT_EQ(Preview(good, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
    ExpectQuarter(p, size, black, white);
  }
}

// A DOS EPS file is imaged from its PostScript section alone: the preview
// after it, which holds text that would paint everything, is not sent.
TEST_F(Pixels, DosEpsFileImagesItsPostScriptSection) {
  TextFile f(vgxtk_test::DosEps(kQuarter, vgxtk_test::TiffWithText()));
  Pixmap p = None;
  XRectangle size{};
  ASSERT_EQ(Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  EXPECT_EQ(size.width, 20);
  EXPECT_EQ(size.height, 10);
  ExpectQuarter(p, size, black, white);
}

TEST_F(Pixels, AsynchronousImaging) {
  TextFile f(kQuarter);
  Pixmap p = None;
  XRectangle size{};
  Bool done = False;
  int status = Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size, False, &done);
  if (status == VGXStatusImagingIncomplete) {
    XSync(dpy, False);
    status = XVGXCheckImagingResults(ctxt, screen);
  }
  ASSERT_EQ(status, 0);
  ExpectQuarter(p, size, black, white);
}

TEST_F(Pixels, TwoEmbeddedFilesOneAfterTheOther) {
  const std::string upper =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
      "10 5 10 5 rectfill\n";
  const std::string outer = std::string("%!PS\n%%BeginDocument: a.eps\n") + kQuarter +
                            "%%EndDocument\n%%BeginDocument: b.eps\n" + upper +
                            "%%EndDocument\n";
  TextFile f(outer);
  EmbeddedFileState state{static_cast<long>(outer.find("%%BeginDocument")), 0, 0, 0};
  XVGXSetFileFunctions(EmbeddedRewind, &state, EmbeddedGets, &state);
  Pixmap p = None;
  XRectangle size{};
  ASSERT_EQ(Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  ExpectQuarter(p, size, black, white);
  ASSERT_EQ(Preview(f, 1.0, DefaultDepthOfScreen(screen), False, &p, &size), 0);
  EXPECT_EQ(Pixel(p, 15, 2), black);  // upper right
  EXPECT_EQ(Pixel(p, 5, 7), white);
}

// ---- User paths --------------------------------------------------------------

// The square (10, 10) to (20, 20) as a user path in one number size.
struct Square {
  int numType;
  std::vector<unsigned char> coords, bbox;
};

Square MakeSquare(int numType) {
  const double coords[8] = {10, 10, 20, 10, 20, 20, 10, 20};
  const double box[4] = {10, 10, 20, 20};
  auto put = [numType](std::vector<unsigned char>& out, double v) {
    unsigned char b[4];
    int size = 4;
    if (numType == 176) {
      float f = static_cast<float>(v);
      std::memcpy(b, &f, 4);
    } else if (numType >= 160) {
      auto i = static_cast<int16_t>(v * (1 << (numType - 160)));
      std::memcpy(b, &i, 2);
      size = 2;
    } else {
      auto i = static_cast<int32_t>(v * (1 << (numType - 128)));
      std::memcpy(b, &i, 4);
    }
    out.insert(out.end(), b, b + size);
  };
  Square s{numType, {}, {}};
  for (double v : coords) put(s.coords, v);
  for (double v : box) put(s.bbox, v);
  return s;
}

const char kSquareOps[5] = {1, 3, 3, 3, 10};  // moveto, lineto x3, closepath
constexpr int kUFill = 179, kUStroke = 183, kUAppend = 176;
constexpr int kInFill = 90, kInUFill = 93, kInUStroke = 312;

TEST_F(Pixels, UserPathsFilledStrokedAndHitInEveryNumberSize) {
  for (int numType : {128, 136, 160, 168, 176}) {
    SCOPED_TRACE(numType);
    Square sq = MakeSquare(numType);
    Pixmap p = Blank(40, 40, DefaultDepthOfScreen(screen), white);
    ASSERT_EQ(XVGXSetContextParameters(ctxt, screen, DefaultDepthOfScreen(screen), p, 40, nullptr,
                                       nullptr, ContextParamDepth | ContextParamDrawable),
              0);
    VGXDoUserPath(ctxt, sq.coords.data(), 8, numType, kSquareOps, 5, sq.bbox.data(), kUFill);
    EXPECT_EQ(Pixel(p, 15, 25), black);  // PostScript y 15 is X row 24
    EXPECT_EQ(Pixel(p, 25, 25), white);
    EXPECT_EQ(Pixel(p, 15, 15), white);

    auto hit = [&](double x, double y, double r, int action) {
      return VGXHitUserPath(ctxt, x, y, r, sq.coords.data(), 8, numType, kSquareOps, 5,
                            sq.bbox.data(), action) != False;
    };
    EXPECT_TRUE(hit(15, 15, 0, kInUFill));
    EXPECT_FALSE(hit(30, 30, 0, kInUFill));
    EXPECT_TRUE(hit(10, 15, 0, kInUFill));  // on the boundary
    EXPECT_FALSE(hit(25, 15, 2, kInUFill));
    EXPECT_TRUE(hit(25, 15, 6, kInUFill));
    EXPECT_TRUE(hit(20, 15, 0, kInUStroke));
    EXPECT_FALSE(hit(15, 15, 0, kInUStroke));

    // Against the current path: the square appended to it.
    VGXDoUserPath(ctxt, sq.coords.data(), 8, numType, kSquareOps, 5, sq.bbox.data(), kUAppend);
    EXPECT_TRUE(hit(15, 15, 0, kInFill));
    EXPECT_FALSE(hit(30, 30, 0, kInFill));
    EXPECT_TRUE(hit(27, 15, 8, kInFill));
    VGXWritePostScript(ctxt, "newpath\n", 8);

    // The outline alone, in a drawable of its own.
    Pixmap outline = Blank(40, 40, DefaultDepthOfScreen(screen), white);
    ASSERT_EQ(XVGXSetContextDrawable(ctxt, outline, 40), 0);
    VGXDoUserPath(ctxt, sq.coords.data(), 8, numType, kSquareOps, 5, sq.bbox.data(), kUStroke);
    EXPECT_EQ(Pixel(outline, 15, 25), white);  // inside, away from the edges
    EXPECT_EQ(Pixel(outline, 25, 15), white);
    // The upper edge, PostScript y 20 with width 1: X row 19 or 20.
    EXPECT_TRUE(Pixel(outline, 15, 19) == black || Pixel(outline, 15, 20) == black);
    EXPECT_TRUE(Pixel(outline, 10, 25) == black || Pixel(outline, 9, 25) == black);
  }
}

TEST_F(Pixels, GraphicsStatesAndParametersComeBack) {
  int depth = DefaultDepthOfScreen(screen);
  Square sq = MakeSquare(176);
  Pixmap a = Blank(40, 40, depth, white), b = Blank(40, 40, depth, white);
  ASSERT_EQ(XVGXSetContextParameters(ctxt, screen, depth, a, 40, nullptr, nullptr,
                                     ContextParamDepth | ContextParamDrawable),
            0);
  VGXGState gs = 0;
  ASSERT_EQ(XVGXCaptureContextGState(ctxt, &gs), 0);
  ASSERT_EQ(XVGXSetContextDrawable(ctxt, b, 40), 0);
  auto fill = [&] {
    VGXDoUserPath(ctxt, sq.coords.data(), 8, 176, kSquareOps, 5, sq.bbox.data(), kUFill);
  };
  fill();
  EXPECT_EQ(Pixel(b, 15, 25), black);
  EXPECT_EQ(Pixel(a, 15, 25), white);

  // Back to the captured state: drawable a.
  ASSERT_EQ(XVGXSetContextGState(ctxt, gs), 0);
  fill();
  EXPECT_EQ(Pixel(a, 15, 25), black);

  // Pushed parameters last until the pop.
  Pixmap c = Blank(40, 40, depth, white), d = Blank(40, 40, depth, white);
  ASSERT_EQ(XVGXSetContextDrawable(ctxt, d, 40), 0);
  VGXPointer cookie = nullptr;
  ASSERT_EQ(XVGXPushContextParameters(ctxt, screen, depth, c, 40, nullptr, nullptr,
                                      ContextParamDepth | ContextParamDrawable, &cookie),
            0);
  fill();
  EXPECT_EQ(Pixel(c, 15, 25), black);
  EXPECT_EQ(Pixel(d, 15, 25), white);
  ASSERT_EQ(XVGXPopContextParameters(cookie), 0);
  fill();
  EXPECT_EQ(Pixel(d, 15, 25), black);

  // The kept state refreshed from the current one, then pushed and popped.
  Pixmap e = Blank(40, 40, depth, white), g = Blank(40, 40, depth, white);
  ASSERT_EQ(XVGXSetContextDrawable(ctxt, e, 40), 0);
  ASSERT_EQ(XVGXUpdateContextGState(ctxt, gs), 0);
  ASSERT_EQ(XVGXSetContextDrawable(ctxt, g, 40), 0);
  ASSERT_EQ(XVGXPushContextGState(ctxt, gs, &cookie), 0);
  fill();
  EXPECT_EQ(Pixel(e, 15, 25), black);
  EXPECT_EQ(Pixel(g, 15, 25), white);
  ASSERT_EQ(XVGXPopContextGState(cookie), 0);
  fill();
  EXPECT_EQ(Pixel(g, 15, 25), black);
  EXPECT_EQ(XVGXFreeContextGState(ctxt, gs), 0);
}

}  // namespace
