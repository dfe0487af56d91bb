// On a server where no client ever interned WM_STATE, no window can carry
// it: the search answers its argument at once, and does not create the atom
// while looking it up.  This program has a server to itself for that.
#include "harness.hh"

#include <gtest/gtest.h>

#include "jivx.hh"
#include <jivu/jivu.h>

namespace {

TEST(JivClientWindowFresh, WithoutTheAtomAnswersItsArgument) {
  jivx::Connection conn;
  ASSERT_NE(conn.dpy, nullptr);
  Display* dpy = conn.dpy;
  ASSERT_EQ(XInternAtom(dpy, "WM_STATE", True), static_cast<Atom>(None))
      << "another client interned WM_STATE on this server";
  Window frame = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
  XCreateSimpleWindow(dpy, frame, 0, 0, 5, 5, 0, 0, 0);
  EXPECT_EQ(JivClientWindow(dpy, frame), frame);
  EXPECT_EQ(XInternAtom(dpy, "WM_STATE", True), static_cast<Atom>(None));
  XDestroyWindow(dpy, frame);
}

}  // namespace
