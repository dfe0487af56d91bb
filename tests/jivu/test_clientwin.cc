// Finding the client window under a frame, on real window trees of the
// private server.  Each case is a small tree: windows are created in the
// order listed, which is the order the server returns children in.
#include "harness.hh"

#include <gtest/gtest.h>

#include "jivx.hh"
#include <X11/Xutil.h>
#include <jivu/jivu.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Builds small window trees on the X server, marks some windows with WM_STATE, and checks which
// window JivClientWindow answers for a given start. Each row of the case table lists nodes by
// name; the fixture turns them into real windows and a map from name to id, so the answer can be
// compared by name. A last test asks about a destroyed window and reads the error that the search
// provokes.
struct Node {
  const char* name;
  const char* parent;  // nullptr: child of the root
  bool has_state;
};

struct TreeCase {
  const char* what;
  std::vector<Node> nodes;
  const char* start;
  const char* answer;
};

// In the row answering "a1x", the match lies three levels below the frame and "b1" only two. It
// still wins, because everything under "a" is searched before anything under "b".
const TreeCase kTreeCases[] = {
    {"a window carrying WM_STATE is its own client",
     {{"frame", nullptr, true}, {"inner", "frame", true}}, "frame", "frame"},
    {"the client is found after a decoration sibling",
     {{"frame", nullptr, false}, {"decor", "frame", false}, {"client", "frame", true}},
     "frame", "client"},
    {"a child wins over a grandchild under an earlier child",
     {{"frame", nullptr, false}, {"decor", "frame", false}, {"deep", "decor", true},
      {"client", "frame", true}},
     "frame", "client"},
    {"a grandchild is found when no child has the property",
     {{"frame", nullptr, false}, {"decor", "frame", false}, {"deep", "decor", true},
      {"other", "frame", false}},
     "frame", "deep"},
    {"each child's subtree is searched in turn, first child first",
     {{"frame", nullptr, false}, {"a", "frame", false}, {"a1", "a", false},
      {"a1x", "a1", true}, {"b", "frame", false}, {"b1", "b", true}},
     "frame", "a1x"},
    {"no WM_STATE anywhere answers the start",
     {{"frame", nullptr, false}, {"a", "frame", false}, {"a1", "a", false}}, "frame", "frame"},
    {"a childless window answers itself",
     {{"leaf", nullptr, false}}, "leaf", "leaf"},
};

class JivClientWin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(conn_.dpy, nullptr);
    wm_state_ = XInternAtom(conn_.dpy, "WM_STATE", False);
  }

  // A node's parent must be listed before it, since at() throws for a name not yet created. Names
  // must be unique within a case, as they key the map.
  std::map<std::string, Window> Build(const std::vector<Node>& nodes) {
    Display* dpy = conn_.dpy;
    std::map<std::string, Window> w;
    for (const Node& n : nodes) {
      Window parent = n.parent ? w.at(n.parent) : DefaultRootWindow(dpy);
      w[n.name] = XCreateSimpleWindow(dpy, parent, 0, 0, 10, 10, 0, 0, 0);
      if (n.has_state) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits.
        long state[2] = {NormalState, None};
        XChangeProperty(dpy, w[n.name], wm_state_, wm_state_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
      }
      if (!n.parent) tops_.push_back(w[n.name]);
    }
    XSync(dpy, False);
    return w;
  }

  void TearDown() override {
    // Destroying a top window also destroys its subwindows, so only children of the root are
    // recorded.
    for (Window t : tops_) XDestroyWindow(conn_.dpy, t);
    XSync(conn_.dpy, False);
  }

  jivx::Connection conn_;
  Atom wm_state_ = None;
  std::vector<Window> tops_;
};

TEST_F(JivClientWin, SearchesChildrenBeforeGrandchildren) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.what);
    auto w = Build(c.nodes);
    // Stays "?" if the answer is no window of this tree.
    std::string got = "?";
    Window answer = JivClientWindow(conn_.dpy, w.at(c.start));
    for (const auto& [name, id] : w)
      if (id == answer) got = name;
    EXPECT_EQ(got, c.answer);
  }
}

TEST_F(JivClientWin, WindowThatIsGoneAnswersItself) {
  // Without this handler Xlib's default one would end the process on the BadWindow error.
  jivx::KeepErrors keep;
  Window gone = jivx::GoneWindow(conn_.dpy);
  EXPECT_EQ(JivClientWindow(conn_.dpy, gone), gone);
  XSync(conn_.dpy, False);
  EXPECT_EQ(jivx::Errors::last.error_code, BadWindow);
}

}  // namespace
