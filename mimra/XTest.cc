// The XTEST client: version query, cursor comparison, fake input for the
// core devices and X Input devices, grab control, and the small utilities
// test programs use.
//
// Each display gets a record from the extension utility library the first
// time it is used; besides the extension's codes the record keeps the first
// event code of the X Input extension, asked once, because the device calls
// send X Input event codes.  Fake input is fire-and-forget: one FakeInput
// request, with device valuator events appended for the device calls, and
// no reply.
#include "XTest.hh"

#include <cstdint>

namespace mimra {
namespace {

constexpr char kXTestName[] = "XTEST";
constexpr char kXInputName[] = "XInputExtension";

// Minor opcodes.
constexpr uint8_t kXTestGetVersion = 0;
constexpr uint8_t kXTestCompareCursor = 1;
constexpr uint8_t kXTestFakeInput = 2;
constexpr uint8_t kXTestGrabControl = 3;

// FakeInput details of a motion event.
constexpr uint8_t kMotionAbsolute = 0;
constexpr uint8_t kMotionRelative = 1;

// X Input event codes, counted from the extension's first event, for a
// press (or proximity in) and a release (or proximity out).
struct XTestDeviceCodes {
  uint8_t on;
  uint8_t off;
};
constexpr uint8_t kDeviceValuator = 0;
constexpr XTestDeviceCodes kDeviceKey = {1, 2};
constexpr XTestDeviceCodes kDeviceButton = {3, 4};
constexpr uint8_t kDeviceMotion = 5;
constexpr XTestDeviceCodes kDeviceProximity = {8, 9};

constexpr uint8_t kMoreEvents = 0x80;  // in the device byte: valuators follow
constexpr int kAxesPerEvent = 6;
constexpr int kAxisLimit = 256;  // axis numbers and counts travel in one byte

struct XTestGetVersionReq {
  uint8_t reqType;
  uint8_t xtReqType;
  uint16_t length;
  uint8_t majorVersion;
  uint8_t pad;
  uint16_t minorVersion;
};
static_assert(sizeof(XTestGetVersionReq) == 8);

struct XTestGetVersionReply {
  uint8_t type;
  uint8_t majorVersion;
  uint16_t sequenceNumber;
  uint32_t length;
  uint16_t minorVersion;
  uint16_t pad0;
  uint32_t pad1[5];
};
static_assert(sizeof(XTestGetVersionReply) == 32);

struct XTestCompareCursorReq {
  uint8_t reqType;
  uint8_t xtReqType;
  uint16_t length;
  uint32_t window;
  uint32_t cursor;
};
static_assert(sizeof(XTestCompareCursorReq) == 12);

struct XTestCompareCursorReply {
  uint8_t type;
  uint8_t same;
  uint16_t sequenceNumber;
  uint32_t length;
  uint32_t pad[6];
};
static_assert(sizeof(XTestCompareCursorReply) == 32);

struct XTestFakeInputReq {
  uint8_t reqType;
  uint8_t xtReqType;
  uint16_t length;
  uint8_t type;
  uint8_t detail;
  uint16_t pad0;
  uint32_t time;
  uint32_t root;
  uint32_t pad1[2];
  int16_t rootX;
  int16_t rootY;
  uint8_t pad2[7];
  uint8_t deviceid;
};
static_assert(sizeof(XTestFakeInputReq) == 36);
static_assert(offsetof(XTestFakeInputReq, time) == 8 && offsetof(XTestFakeInputReq, root) == 12);
static_assert(offsetof(XTestFakeInputReq, rootX) == 24 && offsetof(XTestFakeInputReq, deviceid) == 35);

struct XTestGrabControlReq {
  uint8_t reqType;
  uint8_t xtReqType;
  uint16_t length;
  uint8_t impervious;
  uint8_t pad[3];
};
static_assert(sizeof(XTestGrabControlReq) == 8);

// The X Input protocol's device valuator event, as appended to FakeInput.
struct XTestDeviceValuator {
  uint8_t type;
  uint8_t deviceid;
  uint16_t sequenceNumber;
  uint16_t deviceState;
  uint8_t numValuators;
  uint8_t firstValuator;
  int32_t valuators[kAxesPerEvent];
};
static_assert(sizeof(XTestDeviceValuator) == 32);

// Stands in for the last request after XTestDiscard, so that no later
// request is merged into one that was thrown away (opcode 0 is no request).
xReq xtest_dummy_request = {0, 0, 0};

int xtest_close_display(Display* dpy, XExtCodes*) {
  return XextRemoveDisplay(g_mimra.xtestInfo, dpy);
}

XExtensionHooks xtest_hooks = {
    nullptr,              // create_gc
    nullptr,              // copy_gc
    nullptr,              // flush_gc
    nullptr,              // free_gc
    nullptr,              // create_font
    nullptr,              // free_font
    xtest_close_display,  // close_display
    nullptr,              // wire_to_event
    nullptr,              // event_to_wire
    nullptr,              // error
    nullptr,              // error_string
};

// The X Input event base lives in the record's data pointer as a number.
XPointer xtest_base_to_data(int base) {
  return reinterpret_cast<XPointer>(static_cast<intptr_t>(base));
}

// The display's record when the server has XTEST; otherwise null, after
// Xlib's "extension missing" message.
XExtDisplayInfo* xtest_checked_display(Display* dpy) {
  XExtDisplayInfo* info = mimra_recent_display(g_mimra.xtestInfo, dpy);
  if (info && info->codes) return info;
  info = xtest_find_display(dpy);
  if (!XextHasExtension(info)) {
    XMissingExtension(dpy, kXTestName);
    return nullptr;
  }
  return info;
}

// Fake input is the one hot path of the library, so the FakeInput request
// is filled in place in the output buffer rather than staged and copied;
// its length (at most 9 + 8 * 43 units with valuators) always fits the
// 16-bit field.  Call with the display lock held; null only when Xlib
// cannot make room.
XTestFakeInputReq* xtest_fake_request(Display* dpy, XExtDisplayInfo* info, uint8_t type,
                                      uint8_t detail, unsigned long delay, int groups) {
  auto* req = static_cast<XTestFakeInputReq*>(_XGetRequest(
      dpy, static_cast<CARD8>(info->codes->major_opcode), sizeof(XTestFakeInputReq)));
  if (!req) return nullptr;
  std::memset(reinterpret_cast<unsigned char*>(req) + 4, 0, sizeof *req - 4);
  req->xtReqType = kXTestFakeInput;
  req->length = static_cast<uint16_t>(sizeof *req / 4 + 8 * groups);
  req->type = type;
  req->detail = detail;
  req->time = static_cast<uint32_t>(delay);
  return req;
}

// A core key, button or motion event.
int xtest_fake_core(Display* dpy, XExtDisplayInfo* info, uint8_t type, uint8_t detail,
                    unsigned long delay, Window root, int x, int y) {
  {
    MimraDisplayLock lock(dpy);
    XTestFakeInputReq* req = xtest_fake_request(dpy, info, type, detail, delay, 0);
    if (!req) return 0;
    req->root = static_cast<uint32_t>(root);
    req->rootX = static_cast<int16_t>(x);
    req->rootY = static_cast<int16_t>(y);
  }
  mimra_sync(dpy);
  return 1;
}

// An X Input device event: the device byte and, when `valuators`, the axis
// values in device valuator events of six.
struct XTestAxes {
  bool valuators;
  const int* values;
  int first;
  int count;
};

int xtest_fake_device(Display* dpy, XExtDisplayInfo* info, uint8_t code, uint8_t detail,
                      unsigned long delay, const XDevice* device, const XTestAxes& axes) {
  const int base = xtest_xinput_base(info);
  const auto id = static_cast<uint8_t>(device->device_id);
  const int groups = axes.valuators ? (axes.count + kAxesPerEvent - 1) / kAxesPerEvent : 0;
  {
    MimraDisplayLock lock(dpy);
    XTestFakeInputReq* req =
        xtest_fake_request(dpy, info, static_cast<uint8_t>(base + code), detail, delay, groups);
    if (!req) return 0;
    req->deviceid = axes.valuators ? static_cast<uint8_t>(id | kMoreEvents) : id;
    for (int g = 0; g < groups; ++g) {
      XTestDeviceValuator ev = {};
      ev.type = static_cast<uint8_t>(base + kDeviceValuator);
      ev.deviceid = id;
      ev.numValuators = static_cast<uint8_t>(axes.count);
      ev.firstValuator = static_cast<uint8_t>(axes.first + g * kAxesPerEvent);
      const int from = g * kAxesPerEvent;
      const int n = axes.count - from < kAxesPerEvent ? axes.count - from : kAxesPerEvent;
      for (int i = 0; i < n; ++i) ev.valuators[i] = axes.values[from + i];
      Data(dpy, reinterpret_cast<const char*>(&ev), static_cast<long>(sizeof ev));
    }
  }
  mimra_sync(dpy);
  return 1;
}

// The common part of the device calls: the record with XTEST and X Input
// present and a usable device and axis list, or null (a message only when
// XTEST itself is missing).
XExtDisplayInfo* xtest_device_display(Display* dpy, const XDevice* device, const int* axes,
                                      int first_axis, int n_axes) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info || xtest_xinput_base(info) == 0 || !device) return nullptr;
  if (first_axis < 0 || first_axis >= kAxisLimit) return nullptr;
  if (n_axes > 0 && (!axes || n_axes > kAxisLimit - 1 || first_axis + n_axes > kAxisLimit))
    return nullptr;
  return info;
}

// Key, button and proximity events of a device: valuators only with axes.
int xtest_device_event(Display* dpy, XDevice* device, uint8_t code, uint8_t detail,
                       int* axes, int n_axes, unsigned long delay) {
  XExtDisplayInfo* info = xtest_device_display(dpy, device, axes, 0, n_axes);
  if (!info) return 0;
  const XTestAxes a = {n_axes > 0, axes, 0, n_axes > 0 ? n_axes : 0};
  return xtest_fake_device(dpy, info, code, detail, delay, device, a);
}

}  // namespace

XExtDisplayInfo* xtest_find_display(Display* dpy) {
  MimraGlobals& g = g_mimra;
  if (!g.xtestInfo && !(g.xtestInfo = XextCreateExtension())) return nullptr;
  XExtDisplayInfo* info = XextFindDisplay(g.xtestInfo, dpy);
  if (info) return info;
  info = XextAddDisplay(g.xtestInfo, dpy, kXTestName, &xtest_hooks, 0, nullptr);
  if (info && info->codes) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(dpy, kXInputName, &opcode, &event, &error))
      info->data = xtest_base_to_data(event);
  }
  return info;
}

int xtest_xinput_base(XExtDisplayInfo* info) {
  return static_cast<int>(reinterpret_cast<intptr_t>(info->data));
}

void xtest_set_xinput_base(XExtDisplayInfo* info, int base) { info->data = xtest_base_to_data(base); }

uint64_t xtest_count_requests(const unsigned char* begin, const unsigned char* end) {
  uint64_t count = 0;
  const unsigned char* p = begin;
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p);
    uint64_t bytes = left >= 4 ? 4ull * mimra_get16(p + 2) : 0;
    if (bytes == 0 && left >= 8) bytes = 4ull * mimra_get32(p + 4);
    ++count;
    if (bytes == 0 || bytes > left) break;
    p += bytes;
  }
  return count;
}

}  // namespace mimra

using namespace mimra;

extern "C" {

Bool XTestQueryExtension(Display* dpy, int* event_base, int* error_base, int* major_version,
                         int* minor_version) {
  XExtDisplayInfo* info = xtest_find_display(dpy);
  if (!XextHasExtension(info)) return False;
  XTestGetVersionReq req = {};
  req.reqType = static_cast<uint8_t>(info->codes->major_opcode);
  req.xtReqType = kXTestGetVersion;
  req.majorVersion = XTestMajorVersion;
  req.minorVersion = XTestMinorVersion;
  XTestGetVersionReply rep = {};
  Status ok = 0;
  {
    MimraDisplayLock lock(dpy);
    if (mimra_queue_request(dpy, &req, sizeof req, 0))
      ok = _XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, True);
  }
  mimra_sync(dpy);
  if (!ok) return False;
  if (event_base) *event_base = info->codes->first_event;
  if (error_base) *error_base = info->codes->first_error;
  if (major_version) *major_version = rep.majorVersion;
  if (minor_version) *minor_version = rep.minorVersion;
  return True;
}

Bool XTestCompareCursorWithWindow(Display* dpy, Window window, Cursor cursor) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return False;
  XTestCompareCursorReq req = {};
  req.reqType = static_cast<uint8_t>(info->codes->major_opcode);
  req.xtReqType = kXTestCompareCursor;
  req.window = static_cast<uint32_t>(window);
  req.cursor = static_cast<uint32_t>(cursor);
  XTestCompareCursorReply rep = {};
  Status ok = 0;
  {
    MimraDisplayLock lock(dpy);
    if (mimra_queue_request(dpy, &req, sizeof req, 0))
      ok = _XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, True);
  }
  mimra_sync(dpy);
  return ok && rep.same ? True : False;
}

Bool XTestCompareCurrentCursorWithWindow(Display* dpy, Window window) {
  return XTestCompareCursorWithWindow(dpy, window, XTestCurrentCursor);
}

int XTestFakeKeyEvent(Display* dpy, unsigned int keycode, Bool is_press, unsigned long delay) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return 0;
  return xtest_fake_core(dpy, info, is_press ? KeyPress : KeyRelease,
                         static_cast<uint8_t>(keycode), delay, 0, 0, 0);
}

int XTestFakeButtonEvent(Display* dpy, unsigned int button, Bool is_press, unsigned long delay) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return 0;
  return xtest_fake_core(dpy, info, is_press ? ButtonPress : ButtonRelease,
                         static_cast<uint8_t>(button), delay, 0, 0, 0);
}

int XTestFakeMotionEvent(Display* dpy, int screen, int x, int y, unsigned long delay) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return 0;
  // RootWindow() indexes the display's screen array, so a screen number the
  // display does not have is refused here instead of read out of bounds.
  if (screen < -1 || screen >= ScreenCount(dpy)) return 0;
  const Window root = screen == -1 ? 0 : RootWindow(dpy, screen);
  return xtest_fake_core(dpy, info, MotionNotify, kMotionAbsolute, delay, root, x, y);
}

int XTestFakeRelativeMotionEvent(Display* dpy, int dx, int dy, unsigned long delay) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return 0;
  return xtest_fake_core(dpy, info, MotionNotify, kMotionRelative, delay, 0, dx, dy);
}

int XTestFakeDeviceKeyEvent(Display* dpy, XDevice* device, unsigned int keycode, Bool is_press,
                            int* axes, int n_axes, unsigned long delay) {
  return xtest_device_event(dpy, device, is_press ? kDeviceKey.on : kDeviceKey.off,
                            static_cast<uint8_t>(keycode), axes, n_axes, delay);
}

int XTestFakeDeviceButtonEvent(Display* dpy, XDevice* device, unsigned int button,
                               Bool is_press, int* axes, int n_axes, unsigned long delay) {
  return xtest_device_event(dpy, device, is_press ? kDeviceButton.on : kDeviceButton.off,
                            static_cast<uint8_t>(button), axes, n_axes, delay);
}

int XTestFakeProximityEvent(Display* dpy, XDevice* device, Bool in_prox, int* axes, int n_axes,
                            unsigned long delay) {
  return xtest_device_event(dpy, device, in_prox ? kDeviceProximity.on : kDeviceProximity.off,
                            0, axes, n_axes, delay);
}

int XTestFakeDeviceMotionEvent(Display* dpy, XDevice* device, Bool is_relative, int first_axis,
                               int* axes, int n_axes, unsigned long delay) {
  if (n_axes < 0) {
    // Still looked up, so that a missing XTEST is reported as everywhere.
    xtest_checked_display(dpy);
    return 0;
  }
  XExtDisplayInfo* info = xtest_device_display(dpy, device, axes, first_axis, n_axes);
  if (!info) return 0;
  // Motion always announces valuators, even when there are none to send.
  const XTestAxes a = {true, axes, first_axis, n_axes};
  return xtest_fake_device(dpy, info, kDeviceMotion,
                           is_relative ? kMotionRelative : kMotionAbsolute, delay, device, a);
}

int XTestGrabControl(Display* dpy, Bool impervious) {
  XExtDisplayInfo* info = xtest_checked_display(dpy);
  if (!info) return 0;
  XTestGrabControlReq req = {};
  req.reqType = static_cast<uint8_t>(info->codes->major_opcode);
  req.xtReqType = kXTestGrabControl;
  req.impervious = impervious ? 1 : 0;
  {
    MimraDisplayLock lock(dpy);
    if (!mimra_queue_request(dpy, &req, sizeof req, 0)) return 0;
  }
  mimra_sync(dpy);
  return 1;
}

void XTestSetGContextOfGC(GC gc, GContext gid) { gc->gid = gid; }

void XTestSetVisualIDOfVisual(Visual* visual, VisualID visualid) { visual->visualid = visualid; }

Bool XTestDiscard(Display* dpy) {
  MimraDisplayLock lock(dpy);
  auto* begin = reinterpret_cast<const unsigned char*>(dpy->buffer);
  auto* end = reinterpret_cast<const unsigned char*>(dpy->bufptr);
  if (begin >= end) return False;
  for (uint64_t n = xtest_count_requests(begin, end); n > 0; --n) X_DPY_REQUEST_DECREMENT(dpy);
  dpy->bufptr = dpy->buffer;
  dpy->last_req = reinterpret_cast<char*>(&xtest_dummy_request);
  return True;
}

}  // extern "C"
