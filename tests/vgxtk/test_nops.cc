// The toolkit over the real libvgx.so.1 when the display has no PostScript
// (VGX_DISABLE, set before the first call of the process): no shared
// context, and the filled area instead of an image.
#include <gtest/gtest.h>

#include <vgxtk/vgxtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness.hh"
#include "vgxtk_files.hh"

using vgxtk_test::Pixel;

namespace {

TEST(NoPostScript, PixmapIsMadeAndFilledInstead) {
  setenv("VGX_DISABLE", "1", 1);
  ASSERT_TRUE(zx::test::HaveDisplay());
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  Screen* s = DefaultScreenOfDisplay(dpy);
  EXPECT_FALSE(XVGXExtensionPresent(dpy));
  EXPECT_EQ(XVGXGetSharedContext(dpy), nullptr);

  const char eps[] = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\n0 0 4 4 rectfill\n";
  FILE* f = std::tmpfile();
  std::fwrite(eps, 1, std::strlen(eps), f);
  for (int depth : {DefaultDepthOfScreen(s), 1}) {
    SCOPED_TRACE(depth);
    Pixmap p = None;
    XRectangle size{}, box{};
    ASSERT_EQ(XVGXCreatePixmapForEPSF(nullptr, s, f, depth, 1.0, &p, &size, &box),
              VGXStatusNoExtension);
    ASSERT_NE(p, None);
    EXPECT_EQ(XVGXImageFileIntoDrawable(nullptr, s, p, f, size.height, depth, &box, 0, 0, 1.0,
                                        True, depth == 1, True, nullptr),
              VGXStatusNoExtension);
    if (depth == 1) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(Pixel(dpy, p, k, 3 - k), 1u);
    } else {
      EXPECT_EQ(Pixel(dpy, p, 0, 0), BlackPixelOfScreen(s));
      EXPECT_EQ(Pixel(dpy, p, 1, 0), WhitePixelOfScreen(s));
      EXPECT_EQ(Pixel(dpy, p, 1, 1), BlackPixelOfScreen(s));
    }
    XFreePixmap(dpy, p);
  }
  std::fclose(f);
  XVGXFreeDisplayInfo(dpy);
  XCloseDisplay(dpy);
}

}  // namespace
