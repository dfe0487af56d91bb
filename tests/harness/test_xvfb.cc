// The private X servers: each fixture variant serves the depth it promises,
// with or without RENDER, and the caller's own display is never reached.
#include "harness.hh"

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

TEST(Xvfb, ServesTheVariant) {
  ASSERT_TRUE(zx::test::HaveDisplay());
  const char* name = std::getenv("DISPLAY");
  ASSERT_NE(name, nullptr);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "cannot open " << name;
  EXPECT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), ZX_EXPECT_DEPTH);
  int opcode, event, error;
  EXPECT_EQ(XQueryExtension(dpy, "RENDER", &opcode, &event, &error) != 0,
            ZX_EXPECT_RENDER != 0);
  EXPECT_TRUE(XQueryExtension(dpy, "XTEST", &opcode, &event, &error));
  EXPECT_TRUE(XQueryExtension(dpy, "RECORD", &opcode, &event, &error));
  XCloseDisplay(dpy);
}

TEST(Xvfb, HomeIsFreshAndEmpty) {
  std::string home = std::getenv("HOME");
  EXPECT_EQ(home, zx::test::HomeDir());
  EXPECT_EQ(zx::test::ReadFile(home + "/.fonts.cache"), "");
}
