// The XTEST client against a private Xvfb: the version query, the requests
// as they sit in Xlib's output buffer, fake input arriving at a window of
// another connection, cursor comparison, grab control and XTestDiscard.
#include "mimra_testing.hh"

#include <X11/Xutil.h>

#include <unistd.h>

#include "XTest.hh"

using namespace mimra_test;

namespace {

// Gives the first event code of X Input, or 0 when the server lacks it; extension events start at
// 64, so 0 can't be a real base. The query is a round trip and flushes the output buffer, so call
// it before queuing anything that is to be inspected.
int XInputBase(Display* dpy) {
  int opcode, event, error;
  return XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ? event : 0;
}

// Gives the major opcode, which is the first byte of an XTEST request. Extension opcodes start at
// 128, which leaves 0 free to mean absent.
int XTestOpcode(Display* dpy) {
  int opcode, event, error;
  return XQueryExtension(dpy, "XTEST", &opcode, &event, &error) ? opcode : 0;
}

TEST(XTestServer, QueryExtensionGivesVersionAndCodes) {
  Connection c;
  ASSERT_TRUE(c.get());
  int opcode, event, error;
  ASSERT_TRUE(XQueryExtension(c, "XTEST", &opcode, &event, &error));
  // Starting at -1 makes an output that the call leaves unwritten fail the comparisons below.
  int ev = -1, err = -1, major = -1, minor = -1;
  ASSERT_TRUE(XTestQueryExtension(c, &ev, &err, &major, &minor));
  EXPECT_EQ(ev, event);
  EXPECT_EQ(err, error);
  EXPECT_EQ(major, 2);
  EXPECT_GE(minor, 2);
}

// ---- Requests as queued ----------------------------------------------------

struct FakeCase {
  const char* name;
  std::function<int(Display*, XDevice*)> call;
  int type;  // event type; device calls add the X Input base when xinput
  bool xinput;
  // Keycode or button number; for motion, 1 marks relative and 0 absolute coordinates.
  int detail;
  uint32_t delay;
  int root;  // 0: none, 1: root of screen 0
  int16_t x, y;
  // The device id, with bit 0x80 added when the call announces valuators; 0 for core events.
  int device;  // byte 35
  int length;  // in 4-byte units
};

// Each call is made on an emptied buffer, its bytes are compared with the table row, and the
// request is then discarded before the next round trip could send it.
TEST(XTestWire, FakeInputRequestsAreQueuedAsTabled) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Filled in by hand with id 7 and no input classes. No such device has to be opened, because the
  // requests naming it are dropped before they are sent.
  XDevice device = {7, 0, nullptr};
  const FakeCase cases[] = {
      {"key press", [](Display* d, XDevice*) { return XTestFakeKeyEvent(d, 38, True, 7); },
       KeyPress, false, 38, 7, 0, 0, 0, 0, 9},
      {"key release", [](Display* d, XDevice*) { return XTestFakeKeyEvent(d, 38, False, 0); },
       KeyRelease, false, 38, 0, 0, 0, 0, 0, 9},
      {"button press", [](Display* d, XDevice*) { return XTestFakeButtonEvent(d, 3, True, 5); },
       ButtonPress, false, 3, 5, 0, 0, 0, 0, 9},
      {"button release",
       [](Display* d, XDevice*) { return XTestFakeButtonEvent(d, 3, False, 0); }, ButtonRelease,
       false, 3, 0, 0, 0, 0, 0, 9},
      {"motion on screen 0",
       [](Display* d, XDevice*) { return XTestFakeMotionEvent(d, 0, 100, -5, 1); },
       MotionNotify, false, 0, 1, 1, 100, -5, 0, 9},
      {"motion on the pointer's screen",
       [](Display* d, XDevice*) { return XTestFakeMotionEvent(d, -1, 3, 4, 0); }, MotionNotify,
       false, 0, 0, 0, 3, 4, 0, 9},
      {"relative motion",
       [](Display* d, XDevice*) { return XTestFakeRelativeMotionEvent(d, -3, 4, 0); },
       MotionNotify, false, 1, 0, 0, -3, 4, 0, 9},
      {"device key without axes",
       [](Display* d, XDevice* dev) {
         // With no axes the device byte stays a plain 7 and the request keeps its bare length of 9
         // units.
         return XTestFakeDeviceKeyEvent(d, dev, 40, True, nullptr, 0, 2);
       },
       1, true, 40, 2, 0, 0, 0, 7, 9},
      {"device key release",
       [](Display* d, XDevice* dev) {
         return XTestFakeDeviceKeyEvent(d, dev, 40, False, nullptr, 0, 0);
       },
       2, true, 40, 0, 0, 0, 0, 7, 9},
      {"device button press",
       [](Display* d, XDevice* dev) {
         return XTestFakeDeviceButtonEvent(d, dev, 2, True, nullptr, 0, 0);
       },
       3, true, 2, 0, 0, 0, 0, 7, 9},
      {"device button release",
       [](Display* d, XDevice* dev) {
         return XTestFakeDeviceButtonEvent(d, dev, 2, False, nullptr, 0, 0);
       },
       4, true, 2, 0, 0, 0, 0, 7, 9},
      {"proximity in",
       [](Display* d, XDevice* dev) { return XTestFakeProximityEvent(d, dev, True, nullptr, 0, 0); },
       8, true, 0, 0, 0, 0, 0, 7, 9},
      {"proximity out",
       [](Display* d, XDevice* dev) {
         return XTestFakeProximityEvent(d, dev, False, nullptr, 0, 0);
       },
       9, true, 0, 0, 0, 0, 0, 7, 9},
      {"device motion without axes still announces valuators",
       [](Display* d, XDevice* dev) {
         // Here the device byte becomes 7 | 0x80 = 0x87 although no valuator event follows, so the
         // length is still 9.
         return XTestFakeDeviceMotionEvent(d, dev, False, 0, nullptr, 0, 0);
       },
       5, true, 0, 0, 0, 0, 0, 0x87, 9},
  };
  // Round trips flush the output buffer: everything that needs one is done
  // before the loop, so nothing of the cases reaches the server.
  const int base = XInputBase(c);
  const int opcode = XTestOpcode(c);
  // A base of 0 would make device event types look like core ones, so the table can't be checked
  // without X Input.
  ASSERT_NE(base, 0);
  ASSERT_TRUE(XTestQueryExtension(c, nullptr, nullptr, nullptr, nullptr));
  const Window root0 = RootWindow(c.get(), 0);
  for (const FakeCase& k : cases) {
    SCOPED_TRACE(k.name);
    XSync(c, False);
    // Taken after XSync, since the sync uses up a sequence number of its own.
    const unsigned long before = NextRequest(c.get());
    ASSERT_EQ(k.call(c, &device), 1);
    const std::vector<unsigned char> q = QueuedBytes(c);
    // Stops the test on a short buffer, because the checks below index up to byte 35, the last one
    // of a 9-unit request (36 bytes).
    ASSERT_EQ(q.size(), 4u * k.length);
    EXPECT_EQ(q[0], opcode);
    EXPECT_EQ(q[1], 2);  // FakeInput
    EXPECT_EQ(Get16(&q[2]), k.length);
    // Device types are offsets from the base: with a base of 66, device motion (5) would be sent
    // as 71. Offset 0 is the valuator event.
    EXPECT_EQ(q[4], k.xinput ? base + k.type : k.type);
    EXPECT_EQ(q[5], k.detail);
    EXPECT_EQ(Get32(&q[8]), k.delay);
    EXPECT_EQ(Get32(&q[12]), k.root ? root0 : 0u);
    // The cast restores the sign: -5 is queued as 0xFFFB, which would otherwise read as 65531.
    EXPECT_EQ(static_cast<int16_t>(Get16(&q[24])), k.x);
    EXPECT_EQ(static_cast<int16_t>(Get16(&q[26])), k.y);
    EXPECT_EQ(q[35], k.device);
    EXPECT_EQ(NextRequest(c.get()), before + 1);
    EXPECT_TRUE(XTestDiscard(c));
  }
}

// A device request with axes is followed by 32-byte valuator events holding up to six axes each.
// The cases cover a partly filled last event, a single event and a nonzero first axis.
TEST(XTestWire, AxesTravelSixPerValuatorEvent) {
  Connection c;
  ASSERT_TRUE(c.get());
  const int base = XInputBase(c);
  ASSERT_TRUE(XTestQueryExtension(c, nullptr, nullptr, nullptr, nullptr));
  XDevice device = {5, 0, nullptr};
  struct Case {
    const char* name;
    // Numbers the axes on the device; it is no index into the array, whose first value belongs to
    // this axis.
    int first_axis;
    int n_axes;
    bool motion;
  } cases[] = {
      {"button with 8 axes", 0, 8, false},
      {"relative motion of axes 2..4", 2, 3, true},
      {"motion of 13 axes from 1", 1, 13, true},
  };
  int axes[16];
  // Gives distinct values from -1000 to 665, so swapped slots and lost signs both show.
  for (int i = 0; i < 16; ++i) axes[i] = -1000 + 111 * i;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XSync(c, False);
    // The button call takes no first axis, which is why its case has 0 there.
    const int r = k.motion ? XTestFakeDeviceMotionEvent(c, &device, True, k.first_axis, axes,
                                                        k.n_axes, 0)
                           : XTestFakeDeviceButtonEvent(c, &device, 1, True, axes, k.n_axes, 0);
    ASSERT_EQ(r, 1);
    const std::vector<unsigned char> q = QueuedBytes(c);
    // Rounds up: 3 axes need 1 event, 8 need 2 and 13 need 3.
    const int groups = (k.n_axes + 5) / 6;
    // For 13 axes this is 36 + 96 = 132 bytes, matching the 9 + 24 = 33 units in the length field.
    ASSERT_EQ(q.size(), 36u + 32u * groups);
    EXPECT_EQ(Get16(&q[2]), 9 + 8 * groups);
    EXPECT_EQ(q[4], base + (k.motion ? 5 : 3));
    if (k.motion) {
      EXPECT_EQ(q[5], 1);  // relative
    }
    EXPECT_EQ(q[35], 0x80 | 5);
    for (int g = 0; g < groups; ++g) {
      const unsigned char* ev = &q[36 + 32 * g];
      EXPECT_EQ(ev[0], base);  // device valuator event
      // The valuator event carries the bare id; the 0x80 flag belongs to the leading request.
      EXPECT_EQ(ev[1], 5);
      // This is the total of the whole call, repeated in each event: 13 even in the third one,
      // which holds a single axis.
      EXPECT_EQ(ev[6], k.n_axes);
      // With a first axis of 1, the three events start at 1, 7 and 13.
      EXPECT_EQ(ev[7], k.first_axis + 6 * g);
      for (int slot = 0; slot < 6; ++slot) {
        const int axis = 6 * g + slot;
        // Slots past the last axis must be zero. For 13 axes the third event holds axes[12] and
        // five zeros.
        const int32_t want = axis < k.n_axes ? axes[axis] : 0;
        EXPECT_EQ(static_cast<int32_t>(Get32(ev + 8 + 4 * slot)), want) << "slot " << slot;
      }
    }
    EXPECT_TRUE(XTestDiscard(c));
  }
}

TEST(XTestWire, RefusedCallsQueueNothing) {
  Connection c;
  ASSERT_TRUE(c.get());
  XDevice device = {5, 0, nullptr};
  // Larger than any count passed below, so the pointer and count stay consistent even for the
  // oversized call.
  int axes[300] = {};
  ASSERT_TRUE(XTestQueryExtension(c, nullptr, nullptr, nullptr, nullptr));
  XSync(c, False);
  // Screens are numbered from 0, so the count itself is the first invalid number. Below, -1 would
  // mean the pointer's screen, and -2 is the first refused value.
  EXPECT_EQ(XTestFakeMotionEvent(c, ScreenCount(c.get()), 1, 1, 0), 0);
  EXPECT_EQ(XTestFakeMotionEvent(c, -2, 1, 1, 0), 0);
  // The axis count travels in one byte, which 256 doesn't fit.
  EXPECT_EQ(XTestFakeDeviceButtonEvent(c, &device, 1, True, axes, 256, 0), 0);
  // Axes 250 to 256 would be needed, and the second valuator event would have to start at 256,
  // which is also too big for its byte.
  EXPECT_EQ(XTestFakeDeviceMotionEvent(c, &device, False, 250, axes, 7, 0), 0);
  EXPECT_EQ(XTestFakeDeviceMotionEvent(c, &device, False, -1, axes, 1, 0), 0);
  EXPECT_EQ(XTestFakeDeviceKeyEvent(c, nullptr, 1, True, nullptr, 0, 0), 0);
  // One check covers all the refused calls, since anything they queued would still be in the
  // buffer.
  EXPECT_TRUE(QueuedBytes(c).empty());

  // A server without X Input: the device calls give 0 and send nothing.
  XExtDisplayInfo* info = mimra::xtest_find_display(c);
  ASSERT_TRUE(info && info->codes);
  const int base = mimra::xtest_xinput_base(info);
  mimra::xtest_set_xinput_base(info, 0);
  // The refusal must also be silent, so standard error is captured around both calls.
  testing::internal::CaptureStderr();
  EXPECT_EQ(XTestFakeDeviceKeyEvent(c, &device, 10, True, nullptr, 0, 0), 0);
  EXPECT_EQ(XTestFakeProximityEvent(c, &device, True, nullptr, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(QueuedBytes(c).empty());
  mimra::xtest_set_xinput_base(info, base);
  // The same call succeeds once the base is back, which shows that the missing base caused the
  // refusal and not the arguments.
  EXPECT_EQ(XTestFakeDeviceKeyEvent(c, &device, 10, True, nullptr, 0, 0), 1);
  XTestDiscard(c);
}

TEST(XTestWire, GrabControlAndUtilities) {
  Connection c;
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(XTestQueryExtension(c, nullptr, nullptr, nullptr, nullptr));
  XSync(c, False);
  ASSERT_EQ(XTestGrabControl(c, 17), 1);  // any true value travels as 1
  std::vector<unsigned char> q = QueuedBytes(c);
  // A 4-byte header, the flag byte and three bytes of padding.
  ASSERT_EQ(q.size(), 8u);
  EXPECT_EQ(q[1], 3);
  EXPECT_EQ(Get16(&q[2]), 2);
  EXPECT_EQ(q[4], 1);
  XTestDiscard(c);

  GC gc = XCreateGC(c, RootWindow(c.get(), 0), 0, nullptr);
  // Kept because XFreeGC sends the id stored in the GC; it has to be put back before the GC is
  // freed, or the server would be asked to free 0x1234.
  const GContext real = XGContextFromGC(gc);
  XTestSetGContextOfGC(gc, 0x1234);
  EXPECT_EQ(XGContextFromGC(gc), 0x1234u);
  XTestSetGContextOfGC(gc, real);
  XFreeGC(c, gc);
  // Works on a copy, so the display's own visual keeps its id.
  Visual v = *DefaultVisual(c.get(), 0);
  XTestSetVisualIDOfVisual(&v, 0x42);
  EXPECT_EQ(XVisualIDFromVisual(&v), 0x42u);
}

// ---- XTestDiscard ----------------------------------------------------------

struct WalkCase {
  const char* name;
  std::vector<unsigned char> bytes;
  uint64_t requests;
};

// Builds a request with a dummy opcode. A length of 0 selects the extended form, with a 32-bit
// length after the header: Request(0, 4) is 16 bytes long.
std::vector<unsigned char> Request(uint16_t units, uint32_t big_units = 0) {
  std::vector<unsigned char> r = {127, 0};
  Put16(r, units);
  size_t total = 4u * units;
  if (units == 0) {
    Put32(r, big_units);
    total = 4u * big_units;
  }
  // Keeps the header whole when the stated length is smaller, so Request(0, 0) still has 8 bytes.
  if (total < r.size()) total = r.size();
  r.resize(total, 0);
  return r;
}

std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A damaged request counts as one and ends the walk. With a zero extended length in the middle,
// the request before it and the damaged one give 2, and the one behind is not reached.
TEST(XTestDiscardWalk, StepsOverEveryRequestAndAlwaysEnds) {
  std::vector<unsigned char> past_end = Request(3);
  past_end.resize(8);  // claims 12 bytes, holds 8
  std::vector<unsigned char> zero_big = Request(0, 0);
  const WalkCase cases[] = {
      {"empty", {}, 0},
      {"two plain requests", Join({Request(1), Request(5)}), 2},
      {"extended length", Join({Request(0, 4), Request(2)}), 2},
      {"zero extended length ends the walk", Join({Request(2), zero_big, Request(2)}), 2},
      {"length past the end", Join({Request(1), past_end}), 2},
      {"fragment shorter than a header", {1, 2}, 1},
  };
  for (const WalkCase& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(mimra::xtest_count_requests(k.bytes.data(), k.bytes.data() + k.bytes.size()),
              k.requests);
  }
}

TEST(XTestServer, DiscardLowersTheCountAndSendsNothing) {
  Connection c;
  ASSERT_TRUE(c.get());
  const Window w = XCreateSimpleWindow(c, RootWindow(c.get(), 0), 0, 0, 10, 10, 0, 0, 0);
  GC gc = XCreateGC(c, w, 0, nullptr);
  // Sends the creation requests now, so the discards below can't drop them and the window and GC
  // exist on the server.
  XSync(c, False);
  EXPECT_FALSE(XTestDiscard(c));  // nothing queued

  const unsigned long next = NextRequest(c.get());
  XMapWindow(c, w);
  XNoOp(c);
  XDrawPoint(c, w, gc, 1, 1);
  EXPECT_EQ(NextRequest(c.get()), next + 3);
  EXPECT_TRUE(XTestDiscard(c));
  // The count must fall back with the bytes: Xlib matches replies and errors to requests by
  // sequence number, and the server never sees the discarded ones.
  EXPECT_EQ(NextRequest(c.get()), next);
  EXPECT_TRUE(QueuedBytes(c).empty());

  // Xlib adds a point to the last request when that is a PolyPoint on the
  // same drawable: a later point must start a request of its own instead
  // of growing the discarded one whose bytes still sit in the buffer.
  XDrawPoint(c, w, gc, 2, 2);
  ASSERT_TRUE(XTestDiscard(c));
  XDrawPoint(c, w, gc, 3, 3);
  std::vector<unsigned char> q = QueuedBytes(c);
  // A 12-byte PolyPoint header plus one 4-byte point; a second point in the same request would
  // make it 20.
  ASSERT_EQ(q.size(), 16u);
  EXPECT_EQ(q[0], 64);  // PolyPoint
  EXPECT_EQ(Get16(&q[2]), 4);

  ErrorTrap trap;
  // Sends the surviving point and waits, so that an error it caused would arrive while the trap is
  // in place.
  XSync(c, False);
  EXPECT_TRUE(ErrorTrap::codes().empty());
  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(c, w, &wa));
  // The window was never mapped on the server, because its map request was among those discarded.
  EXPECT_EQ(wa.map_state, IsUnmapped);
  XFreeGC(c, gc);
  XDestroyWindow(c, w);
  XSync(c, False);
}

// ---- Against the server --------------------------------------------------

TEST(XTestServer, CursorComparison) {
  Connection c;
  ASSERT_TRUE(c.get());
  const Window w = XCreateSimpleWindow(c, RootWindow(c.get(), 0), 0, 0, 10, 10, 0, 0, 0);
  const Cursor cursor = XCreateFontCursor(c, 68);  // left_ptr
  EXPECT_TRUE(XTestCompareCursorWithWindow(c, w, None));
  EXPECT_FALSE(XTestCompareCursorWithWindow(c, w, cursor));
  XDefineCursor(c, w, cursor);
  EXPECT_TRUE(XTestCompareCursorWithWindow(c, w, cursor));
  EXPECT_FALSE(XTestCompareCursorWithWindow(c, w, None));
  // Frees just the id; the server keeps the cursor itself for as long as the window uses it.
  XFreeCursor(c, cursor);
  XDestroyWindow(c, w);
  XSync(c, False);
}

// One test for everything that moves the pointer or presses keys, so that
// nothing else in this program competes for them.
TEST(XTestServer, FakeInputReachesAWindowOfAnotherConnection) {
  Connection driver, app;
  ASSERT_TRUE(driver.get() && app.get());
  const Window root = RootWindow(app.get(), 0);
  XSetWindowAttributes attrs = {};
  attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | StructureNotifyMask;
  const Window w = XCreateWindow(app, root, 100, 100, 200, 200, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask, &attrs);
  const Cursor cursor = XCreateFontCursor(app, 52);  // fleur
  XDefineCursor(app, w, cursor);
  XMapWindow(app, w);
  XEvent ev;
  // Setting the focus to a window that isn't viewable is a BadMatch error, so the mapping has to
  // be complete first. StructureNotifyMask above is what delivers this event.
  ASSERT_TRUE(WaitForEvent(app, &ev, [&](const XEvent& e) { return e.type == MapNotify; }));
  XSetInputFocus(app, w, RevertToPointerRoot, CurrentTime);
  XSync(app, False);

  // Waits for motion to exactly this root position and leaves the matching event in ev, where the
  // checks after a call read it.
  auto motion_at = [&](int x, int y) {
    return WaitForEvent(app, &ev, [&](const XEvent& e) {
      return e.type == MotionNotify && e.xmotion.x_root == x && e.xmotion.y_root == y;
    });
  };
  ASSERT_EQ(XTestFakeMotionEvent(driver, 0, 150, 160, 0), 1);
  // Makes the server process the driver's request before the wait on the other connection begins.
  XSync(driver, False);
  EXPECT_TRUE(motion_at(150, 160));
  EXPECT_EQ(ev.xmotion.window, w);
  // The window sits at 100 with no border, so root x 150 is 50 inside it.
  EXPECT_EQ(ev.xmotion.x, 50);
  ASSERT_EQ(XTestFakeMotionEvent(driver, -1, 170, 180, 0), 1);
  XSync(driver, False);
  EXPECT_TRUE(motion_at(170, 180));
  ASSERT_EQ(XTestFakeRelativeMotionEvent(driver, 5, -7, 0), 1);
  XSync(driver, False);
  // The relative step starts from the last position: 170 + 5 and 180 - 7.
  EXPECT_TRUE(motion_at(175, 173));

  // The pointer is over w, so w's cursor is the one shown.
  EXPECT_TRUE(XTestCompareCurrentCursorWithWindow(driver, w));

  const KeyCode key = XKeysymToKeycode(driver, XStringToKeysym("a"));
  ASSERT_NE(key, 0);
  ASSERT_EQ(XTestFakeKeyEvent(driver, key, True, 0), 1);
  // Released at once, so the key isn't left held down on the server.
  ASSERT_EQ(XTestFakeKeyEvent(driver, key, False, 0), 1);
  XSync(driver, False);
  EXPECT_TRUE(WaitForEvent(app, &ev, [&](const XEvent& e) {
    return e.type == KeyPress && e.xkey.keycode == key;
  }));
  EXPECT_TRUE(WaitForEvent(app, &ev, [&](const XEvent& e) {
    return e.type == KeyRelease && e.xkey.keycode == key;
  }));

  ASSERT_EQ(XTestFakeButtonEvent(driver, 1, True, 0), 1);
  ASSERT_EQ(XTestFakeButtonEvent(driver, 1, False, 0), 1);
  XSync(driver, False);
  EXPECT_TRUE(WaitForEvent(app, &ev, [&](const XEvent& e) {
    return e.type == ButtonPress && e.xbutton.button == 1;
  }));
  // The pointer still rests at root (175, 173), which is (75, 73) within the window.
  EXPECT_EQ(ev.xbutton.x, 75);
  EXPECT_EQ(ev.xbutton.y, 73);
  EXPECT_TRUE(WaitForEvent(app, &ev, [&](const XEvent& e) {
    return e.type == ButtonRelease && e.xbutton.button == 1;
  }));

  // Over the root window, the root's cursor is shown instead.
  ASSERT_EQ(XTestFakeMotionEvent(driver, 0, 5, 5, 0), 1);
  XSync(driver, False);
  EXPECT_FALSE(XTestCompareCurrentCursorWithWindow(driver, w));

  XFreeCursor(app, cursor);
  XDestroyWindow(app, w);
  XSync(app, False);
}

TEST(XTestServer, ImperviousConnectionWorksWhileAnotherGrabs) {
  Connection impervious, grabber;
  ASSERT_TRUE(impervious.get() && grabber.get());
  ASSERT_EQ(XTestGrabControl(impervious, True), 1);
  // The two connections have no order between them, so the server must have handled this request
  // before the other client's grab.
  XSync(impervious, False);
  XGrabServer(grabber);
  XSync(grabber, False);
  // Were the grab to hold this connection, the round trip below would wait
  // for ever; the alarm turns that into a failed test.
  alarm(60);
  Window focus;
  int revert;
  XGetInputFocus(impervious, &focus, &revert);
  XSync(impervious, False);
  // Cancels the pending alarm, which would otherwise end the whole test program during a later
  // test.
  alarm(0);
  XUngrabServer(grabber);
  XSync(grabber, False);
  EXPECT_EQ(XTestGrabControl(impervious, False), 1);
  XSync(impervious, False);
}

}  // namespace
