// A private Xvfb with two screens of different depths: surfaces find the
// screen of their drawable, source pictures are made per screen, and the
// default resolution of a request is that of its screen.
#include "vyn_testing.hh"

using namespace vyn_test;

namespace {

TEST(VynScreens, SurfacesAndSourcesFollowTheDrawablesScreen) {
  Connection c;
  ASSERT_TRUE(c.get());
  Display* dpy = c.get();
  ASSERT_EQ(ScreenCount(dpy), 2);
  const Window w0 = XCreateSimpleWindow(dpy, RootWindow(dpy, 0), 0, 0, 10, 10, 0, 0, 0);
  const Window w1 = XCreateSimpleWindow(dpy, RootWindow(dpy, 1), 0, 0, 10, 10, 0, 0, 0);
  // By the visual, and without one by the drawable's root.
  EXPECT_EQ(_VynDrawScreen(dpy, w1, DefaultVisual(dpy, 1)), 1);
  EXPECT_EQ(_VynDrawScreen(dpy, w1, nullptr), 1);
  EXPECT_EQ(_VynDrawScreen(dpy, w0, nullptr), 0);
  const Pixmap bm = XCreatePixmap(dpy, RootWindow(dpy, 1), 8, 8, 1);
  VynDraw* onbitmap = VynDrawCreateBitmap(dpy, bm);
  EXPECT_EQ(onbitmap->screen, 1);
  VynDrawDestroy(onbitmap);
  XFreePixmap(dpy, bm);

  VynDraw* d0 = VynDrawCreate(dpy, w0, DefaultVisual(dpy, 0), DefaultColormap(dpy, 0));
  VynDraw* d1 = VynDrawCreate(dpy, w1, DefaultVisual(dpy, 1), DefaultColormap(dpy, 1));
  ASSERT_EQ(d1->screen, 1);
  const VynColor red{0, {0xffff, 0, 0, 0xffff}};
  const Picture p0 = VynDrawSrcPicture(d0, &red);
  const Picture p1 = VynDrawSrcPicture(d1, &red);
  ASSERT_TRUE(p0 && p1);
  EXPECT_NE(p0, p1);  // the same colour, one picture per screen
  VynDisplayInfo* info = DisplayRecord(dpy);
  int per_screen[2] = {0, 0};
  for (const VynSource& s : info->sources)
    if (s.picture) per_screen[s.screen]++;
  EXPECT_EQ(per_screen[1], 1);  // (screen 0's may have been the entry replaced)
  EXPECT_EQ(VynDrawSrcPicture(d1, &red), p1);

  // Each screen's request gets its own vertical resolution.
  for (int screen : {0, 1}) {
    ZtPattern* p = ZtPatternCreate();
    VynDefaultSubstitute(dpy, screen, p);
    double dpi = 0;
    EXPECT_EQ(ZtPatternGetDouble(p, "dpi", 0, &dpi), ZtResultMatch);
    EXPECT_DOUBLE_EQ(dpi, 25.4 * DisplayHeight(dpy, screen) / DisplayHeightMM(dpy, screen));
    ZtPatternDestroy(p);
  }
  VynDrawDestroy(d0);
  VynDrawDestroy(d1);
  XDestroyWindow(dpy, w0);
  XDestroyWindow(dpy, w1);
}

}  // namespace
