// The mimra calls on a server without XTEST and RECORD: Xlib's "extension
// missing" message and a 0 result from every request function, nothing
// queued, and a quiet False from XTestQueryExtension.
#include "mimra_testing.hh"

#include <string>

using namespace mimra_test;

namespace {

// One call to try. The result is widened to long so that Bool, Status and context ids can share
// one signature and be compared with 0.
struct MissingCase {
  const char* name;
  std::function<long(Display*)> call;
  const char* extension;  // named in the message, or null for no message
};

// Runs each call on the same connection and checks its result, its message and Xlib's output
// buffer.
TEST(MissingExtensions, RequestFunctionsReportAndReturnZero) {
  Connection c;
  ASSERT_TRUE(c.get());
  // Filled in by hand with id 2 and no input classes, so no device has to be opened. The "device
  // key" entry captures it by reference, so it must outlive the table.
  XDevice device = {2, 0, nullptr};
  const MissingCase cases[] = {
      {"query", [](Display* d) { int a, b, e, f; return (long)XTestQueryExtension(d, &a, &b, &e, &f); },
       nullptr},
      {"key", [](Display* d) { return (long)XTestFakeKeyEvent(d, 38, True, 0); }, "XTEST"},
      {"motion", [](Display* d) { return (long)XTestFakeMotionEvent(d, 0, 1, 1, 0); }, "XTEST"},
      {"device key",
       [&](Display* d) { return (long)XTestFakeDeviceKeyEvent(d, &device, 38, True, nullptr, 0, 0); },
       "XTEST"},
      {"cursor",
       [](Display* d) { return (long)XTestCompareCursorWithWindow(d, DefaultRootWindow(d), None); },
       "XTEST"},
      {"grab control", [](Display* d) { return (long)XTestGrabControl(d, True); }, "XTEST"},
      {"record version", [](Display* d) { int a, b; return (long)XRecordQueryVersion(d, &a, &b); },
       "RECORD"},
      {"create context",
       [](Display* d) {
         XRecordClientSpec all = XRecordAllClients;
         XRecordRange r = {};
         XRecordRange* rp = &r;
         return (long)XRecordCreateContext(d, 0, &all, 1, &rp, 1);
       },
       "RECORD"},
      {"enable async",
       [](Display* d) { return (long)XRecordEnableContextAsync(d, 1, nullptr, nullptr); }, "RECORD"},
      {"get context",
       [](Display* d) { XRecordState* s = nullptr; return (long)XRecordGetContext(d, 1, &s); },
       "RECORD"},
      {"disable", [](Display* d) { return (long)XRecordDisableContext(d, 1); }, "RECORD"},
  };
  for (const MissingCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Empties the output buffer first, so that bytes found there after the call can only come from
    // the call itself. Without it, requests left from earlier would look like a failure of this
    // case.
    XSync(c, False);
    testing::internal::CaptureStderr();
    EXPECT_EQ(k.call(c), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // XTestQueryExtension is the one entry with a null extension: a program asks it whether XTEST
    // is there, so absence is an ordinary answer and standard error must stay empty.
    if (k.extension)
      EXPECT_NE(err.find(std::string("extension \"") + k.extension + "\" missing"), std::string::npos)
          << err;
    else
      EXPECT_EQ(err, "");
    EXPECT_TRUE(QueuedBytes(c).empty());
  }
}

}  // namespace
