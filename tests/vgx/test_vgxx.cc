// The X side against a private server: contexts on a display, their ids,
// and the default colour maps (TrueColor from the visual's masks on the
// 24-bit server, allocated cells on the 8-bit one).
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "harness.hh"
#include "vgx_test.hh"

namespace {

class VgxX : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* dpy_ = nullptr;
};

TEST_F(VgxX, DefaultColorMapsFollowTheVisual) {
  XStandardColormap cube{}, gray{};
  XVGXGetDefaultColorMaps(dpy_, nullptr, None, &cube, &gray);
  Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
  if (v->c_class == TrueColor) {
    EXPECT_EQ(cube.red_max * cube.red_mult, v->red_mask);
    EXPECT_EQ(cube.green_max * cube.green_mult, v->green_mask);
    EXPECT_EQ(cube.blue_max * cube.blue_mult, v->blue_mask);
    EXPECT_EQ(cube.base_pixel, 0u);
    EXPECT_EQ(gray.red_max, cube.red_max);
    EXPECT_EQ(gray.red_mult, cube.red_mult + cube.green_mult + cube.blue_mult);
  } else {
    // Whatever was allocated, black and white are the ends of the ramp.
    ASSERT_GT(gray.red_max, 0u);
    XColor lo{}, hi{};
    lo.pixel = gray.base_pixel;
    hi.pixel = gray.base_pixel + gray.red_max * gray.red_mult;
    XQueryColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &lo);
    XQueryColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &hi);
    EXPECT_LT(lo.red, 1000);
    EXPECT_GT(hi.red, 64000);
  }
  EXPECT_EQ(cube.colormap, DefaultColormap(dpy_, DefaultScreen(dpy_)));
  // Asking again allocates nothing more: the same maps come back.
  XStandardColormap cube2{}, gray2{};
  XVGXGetDefaultColorMaps(dpy_, nullptr, None, &cube2, &gray2);
  EXPECT_EQ(cube2.base_pixel, cube.base_pixel);
  EXPECT_EQ(gray2.base_pixel, gray.base_pixel);
  EXPECT_EQ(gray2.red_max, gray.red_max);
  XVGXGetDefaultColorMaps(dpy_, nullptr, None, nullptr, nullptr);  // both skipped
}

TEST_F(VgxX, ContextsOnADisplayHaveDistinctIdsAndTheirColorinfo) {
  GC gc = XCreateGC(dpy_, DefaultRootWindow(dpy_), 0, nullptr);
  VGXContext a = XVGXCreateSimpleContext(dpy_, DefaultRootWindow(dpy_), gc, 0, 100,
                                         vgxtest::Text, vgxtest::Errors, nullptr);
  VGXContext b = XVGXCreateSimpleContext(dpy_, 0, nullptr, 0, 0, vgxtest::Text, vgxtest::Errors,
                                         a->space);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->space, b->space);
  Display* d = nullptr;
  unsigned long ia = XVGXXIDFromContext(&d, a), ib = XVGXXIDFromContext(&d, b);
  EXPECT_EQ(d, dpy_);
  EXPECT_NE(ia, 0u);
  EXPECT_NE(ia, ib);
  EXPECT_GE(XVGXLInit(dpy_, nullptr, nullptr), 0);
  const char* prog = "currentXgcdrawablecolor length = = pop pop pop\n";
  VGXWritePostScript(a, prog, static_cast<unsigned>(strlen(prog)));
  VGXFlushContext(a);
  EXPECT_EQ(vgxtest::All()[a].text, "12\n100\n");
  vgxtest::All().clear();
  VGXDestroySpace(a->space);
  XFreeGC(dpy_, gc);
}

}  // namespace
