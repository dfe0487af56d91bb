// X error reports and the simple error handler, against real protocol
// errors of the private server.  Expected lines are built from what Xlib's
// own error database gives on this machine; the layout and the choice of
// texts are also checked with stand-in databases, one that knows nothing
// (so every default shows) and one that names each key it is asked for.
#include "harness.hh"

#include <gtest/gtest.h>

#include "jivint.hh"
#include "jivx.hh"

#include <X11/Xlibint.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/extensions/Xrender.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using jivx::Errors;

std::string Capture(const std::function<void(FILE*)>& write) {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* fp = open_memstream(&data, &size);
  write(fp);
  std::fclose(fp);
  std::string out(data, size);
  std::free(data);
  return out;
}

std::string Report(Display* dpy, XErrorEvent* e, jiv::ErrorDbLookup lookup = nullptr,
                   int* rc = nullptr) {
  return Capture([&](FILE* fp) {
    int r = lookup ? jiv::ErrPrintReport(dpy, e, fp, lookup)
                   : JivPrintDefaultErrorMessage(dpy, e, fp);
    if (rc) *rc = r;
  });
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t at = 0, nl;
  while ((nl = s.find('\n', at)) != std::string::npos) {
    lines.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  if (at != s.size()) lines.push_back("<unterminated>" + s.substr(at));
  return lines;
}

// Xlib's error database on this machine.
std::string Db(Display* dpy, const char* name, const std::string& key, const char* def = "") {
  char buf[5120];
  XGetErrorDatabaseText(dpy, name, key.c_str(), def, buf, sizeof buf);
  return buf;
}
std::string Msg(Display* dpy, const std::string& key) { return Db(dpy, "XlibMessage", key); }

// A database format filled with one value; this machine's texts use %d for
// codes and %lx or %lu for ids and serials.
std::string Fill(const std::string& format, unsigned long v) {
  char buf[5120];
  if (format.find("%l") != std::string::npos)
    std::snprintf(buf, sizeof buf, format.c_str(), v);
  else
    std::snprintf(buf, sizeof buf, format.c_str(), static_cast<int>(v));
  return buf;
}

std::string ErrorText(Display* dpy, int code) {
  char buf[5120];
  XGetErrorText(dpy, code, buf, sizeof buf);
  return buf;
}

// An empty error database: every text is its default.
int DefaultsOnly(Display*, const char*, const char*, const char* def, char* buf, int len) {
  std::snprintf(buf, static_cast<std::size_t>(len), "%s", def);
  return 0;
}

// A database that answers each value key and each extension request with
// the key's own name, so the report shows which key it looked up.
int NamesKeys(Display*, const char* name, const char* key, const char* def, char* buf, int len) {
  const std::string n = name, k = key;
  const auto size = static_cast<std::size_t>(len);
  if (n == "XlibMessage" && (k == "Value" || k.rfind("FAKE", 0) == 0 || k[0] == '.'))
    std::snprintf(buf, size, "%s 0x%%lx", key);
  else if (n == "XRequest" && (k.rfind("FAKE", 0) == 0 || k[0] == '.'))
    std::snprintf(buf, size, "%s", key);
  else
    std::snprintf(buf, size, "%s", def);
  return 0;
}

// A database whose texts would read arguments that are not there.
int Hostile(Display*, const char* name, const char*, const char* def, char* buf, int len) {
  std::snprintf(buf, static_cast<std::size_t>(len), "%s",
                std::strcmp(name, "XlibMessage") == 0 ? "%s%s%n%s %d %d" : def);
  return 0;
}

class JivErrorReport : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(dpy_, nullptr); }

  // Runs request and returns the error the server raised for it.
  XErrorEvent Raise(const std::function<void()>& request) {
    jivx::KeepErrors keep;
    request();
    XSync(dpy_, False);
    EXPECT_EQ(Errors::count, 1);
    return Errors::last;
  }

  unsigned long LastRequest() { return XNextRequest(dpy_) - 1; }

  jivx::Connection conn_;
  Display* dpy_ = conn_.dpy;
};

TEST_F(JivErrorReport, CoreErrorsLineByLineFromTheErrorDatabase) {
  const Window gone = jivx::GoneWindow(dpy_);
  const Atom bogus_atom = 0x1ffffff0;
  struct Case {
    const char* request_name;
    int major, error;
    const char* value_key;
    std::function<void()> request;
  };
  const Case cases[] = {
      {"X_MapWindow", X_MapWindow, BadWindow, "ResourceID", [&] { XMapWindow(dpy_, gone); }},
      {"X_GetAtomName", X_GetAtomName, BadAtom, "AtomID",
       [&] { XFree(XGetAtomName(dpy_, bogus_atom)); }},
      {"X_CreatePixmap", X_CreatePixmap, BadValue, "Value",
       [&] { XCreatePixmap(dpy_, DefaultRootWindow(dpy_), 4, 4, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_name);
    XErrorEvent e = Raise(c.request);
    ASSERT_EQ(e.error_code, c.error);
    ASSERT_EQ(e.request_code, c.major);
    ASSERT_EQ(Db(dpy_, "XRequest", std::to_string(c.major)), c.request_name);
    int rc = -1;
    std::vector<std::string> got = Lines(Report(dpy_, &e, nullptr, &rc));
    const std::vector<std::string> want = {
        Msg(dpy_, "XError") + ":  " + ErrorText(dpy_, c.error),
        "  " + Fill(Msg(dpy_, "MajorCode"), c.major) + " (" + c.request_name + ")",
        "  " + Fill(Msg(dpy_, c.value_key), e.resourceid),
        "  " + Fill(Msg(dpy_, "ErrorSerial"), e.serial),
        "  " + Fill(Msg(dpy_, "CurrentSerial"), LastRequest()),
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(rc, 1);
  }
}

TEST_F(JivErrorReport, ExtensionErrorNamesTheExtensionAndItsRequest) {
  int opcode, first_event, first_error, ev, err;
  ASSERT_TRUE(XQueryExtension(dpy_, "RENDER", &opcode, &first_event, &first_error));
  ASSERT_TRUE(XRenderQueryExtension(dpy_, &ev, &err));
  const Window gone = jivx::GoneWindow(dpy_);
  XErrorEvent e = Raise([&] { XRenderFreePicture(dpy_, gone); });
  ASSERT_EQ(e.error_code, first_error + 1);  // BadPicture
  ASSERT_EQ(e.request_code, opcode);
  ASSERT_EQ(Db(dpy_, "XRequest", "RENDER.7"), "RenderFreePicture");
  ASSERT_NE(Msg(dpy_, "RENDER.1"), "");

  EXPECT_EQ(Lines(Report(dpy_, &e)),
            (std::vector<std::string>{
                Msg(dpy_, "XError") + ":  " + ErrorText(dpy_, e.error_code),
                "  " + Fill(Msg(dpy_, "MajorCode"), opcode) + " (RENDER)",
                "  " + Fill(Msg(dpy_, "MinorCode"), 7) + " (RenderFreePicture)",
                "    " + Fill(Msg(dpy_, "RENDER.1"), e.resourceid),
                Fill(Msg(dpy_, "ErrorSerial"), e.serial),
                "  " + Fill(Msg(dpy_, "CurrentSerial"), LastRequest()),
            }));

  // Without a database the extension's request keeps its name and the
  // unknown value line is left out, so the serial line keeps its two spaces.
  EXPECT_EQ(Report(dpy_, &e, DefaultsOnly),
            "X Error:  " + ErrorText(dpy_, e.error_code) + "\n" +
                "  Request Major code " + std::to_string(opcode) + " (RENDER)\n" +
                "  Request Minor code 7 ()\n" +
                "  Error Serial #" + std::to_string(e.serial) + "\n" +
                "  Current Serial #" + std::to_string(LastRequest()) + "\n");
}

TEST_F(JivErrorReport, EmptyDatabaseGivesTheDefaultFiveLines) {
  XErrorEvent e = Raise([&] { XFree(XGetAtomName(dpy_, 0x1ffffff0)); });
  ASSERT_EQ(e.error_code, BadAtom);
  EXPECT_EQ(Report(dpy_, &e, DefaultsOnly),
            "X Error:  " + ErrorText(dpy_, BadAtom) + "\n" +
                "  Request Major code 17 ()\n" +
                "  AtomID 0x1ffffff0\n" +
                "  Error Serial #" + std::to_string(e.serial) + "\n" +
                "  Current Serial #" + std::to_string(LastRequest()) + "\n");
}

TEST_F(JivErrorReport, EachCoreErrorGetsItsValueLine) {
  const char* kResource = "  ResourceID 0xabc";
  const char* const kValueLine[18] = {
      nullptr, nullptr,    "  Value 0xabc", kResource, kResource, "  AtomID 0xabc",
      kResource, kResource, nullptr,        kResource, nullptr,   nullptr,
      kResource, kResource, kResource,      nullptr,   nullptr,   nullptr,
  };
  for (int code = 1; code <= 17; ++code) {
    SCOPED_TRACE(testing::Message() << "error " << code);
    XErrorEvent e{};
    e.type = 0;
    e.display = dpy_;
    e.error_code = static_cast<unsigned char>(code);
    e.request_code = X_MapWindow;
    e.resourceid = 0xabc;
    e.serial = 42;
    int rc = -1;
    std::vector<std::string> lines = Lines(Report(dpy_, &e, DefaultsOnly, &rc));
    ASSERT_EQ(lines.size(), kValueLine[code] ? 5u : 4u);
    if (kValueLine[code]) {
      EXPECT_EQ(lines[2], kValueLine[code]);
    }
    EXPECT_EQ(lines[lines.size() - 2], "  Error Serial #42");
    EXPECT_EQ(rc, code == BadImplementation ? 0 : 1);
  }
}

// Extensions made up on the connection, with error ranges above those of
// any real extension, to show which one an error or request is put down to.
class JivErrorReportFakeExtensions : public JivErrorReport {
 protected:
  void SetUp() override {
    JivErrorReport::SetUp();
    for (_XExtension* ext = dpy_->ext_procs; ext; ext = ext->next)
      ASSERT_TRUE(ext->codes.first_error == 0 || ext->codes.first_error > 130)
          << "a real extension's errors overlap the made-up ones";
    a_ = Add("FAKEA", 200, 250);
    b_ = Add("FAKEB", 220, 0);
    c_ = Add("FAKEC", 210, 0);
    Add(nullptr, 0, 252);
    XESetErrorString(dpy_, c_->codes.extension, CText);
    XESetPrintErrorValues(dpy_, a_->codes.extension, AValues);
    XESetPrintErrorValues(dpy_, b_->codes.extension, BValues);
  }

  _XExtension* Add(const char* name, int first_error, int major) {
    XExtCodes* codes = XAddExtension(dpy_);
    codes->first_error = first_error;
    codes->major_opcode = major;
    _XExtension* ext = dpy_->ext_procs;
    while (ext->codes.extension != codes->extension) ext = ext->next;
    if (name) ext->name = strdup(name);  // Xlib frees it with the display
    return ext;
  }

  // FAKEC knows the text of one error only.
  static char* CText(Display*, int code, XExtCodes*, char* buf, int n) {
    if (code == 230) std::snprintf(buf, static_cast<std::size_t>(n), "FakeC error");
    return buf;
  }
  static void AValues(Display*, XErrorEvent*, void* fp) {
    std::fputs("A values\n  ", static_cast<FILE*>(fp));
  }
  static void BValues(Display*, XErrorEvent*, void* fp) {
    std::fputs("B values\n  ", static_cast<FILE*>(fp));
  }

  XErrorEvent Event(int error, int major, int minor) {
    XErrorEvent e{};
    e.display = dpy_;
    e.error_code = static_cast<unsigned char>(error);
    e.request_code = static_cast<unsigned char>(major);
    e.minor_code = static_cast<unsigned char>(minor);
    e.resourceid = 0x77;
    e.serial = 9;
    return e;
  }

  _XExtension *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(JivErrorReportFakeExtensions, ErrorIsPutDownToTheRightExtension) {
  // The hooks that print error values run after the value line, in the
  // order of the display's extension list; the value line is indented by
  // four and the error-serial line starts where the hooks left off.
  std::string hooks;
  for (_XExtension* ext = dpy_->ext_procs; ext; ext = ext->next)
    if (ext == a_ || ext == b_) hooks += ext == a_ ? "A values\n  " : "B values\n  ";

  struct Case {
    int error;
    const char* value_line;
  };
  const Case cases[] = {
      {225, "    FAKEB.5 0x77\n"},   // nearest range at or below
      {220, "    FAKEB.0 0x77\n"},   // an extension's first error is its own
      {219, "    FAKEC.9 0x77\n"},   // FAKEC's hook has no text for it
      {205, "    FAKEA.5 0x77\n"},
      {230, "    FAKEC.20 0x77\n"},  // the error-text hook wins over the ranges
      {130, "    Value 0x77\n"},     // nobody's: the generic key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error);
    XErrorEvent e = Event(c.error, X_MapWindow, 0);
    const std::string head = "X Error:  " + ErrorText(dpy_, c.error) + "\n" +
                             "  Request Major code 8 ()\n";
    const std::string tail = "Error Serial #9\n  Current Serial #" +
                             std::to_string(LastRequest()) + "\n";
    EXPECT_EQ(Report(dpy_, &e, NamesKeys), head + c.value_line + hooks + tail);
  }
}

TEST_F(JivErrorReportFakeExtensions, ExtensionRequestIsNamedByItsOpcode) {
  struct Case {
    int major;
    const char* major_line;
    const char* minor_line;
  };
  const Case cases[] = {
      {250, "  Request Major code 250 (FAKEA)", "  Request Minor code 3 (FAKEA.3)"},
      {251, "  Request Major code 251 ()", "  Request Minor code 3"},
      {252, "  Request Major code 252 ()", "  Request Minor code 3 (.3)"},  // no name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major_line);
    XErrorEvent e = Event(BadMatch, c.major, 3);
    std::vector<std::string> lines = Lines(Report(dpy_, &e, NamesKeys));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], c.major_line);
    EXPECT_EQ(lines[2], c.minor_line);
  }
}

TEST_F(JivErrorReport, DatabaseTextsNeverReadMissingArguments) {
  for (int code : {BadWindow, BadValue, BadAtom, 200}) {
    XErrorEvent e{};
    e.display = dpy_;
    e.error_code = static_cast<unsigned char>(code);
    e.request_code = 200;
    e.resourceid = 5;
    e.serial = 6;
    std::vector<std::string> lines = Lines(Report(dpy_, &e, Hostile));
    ASSERT_GE(lines.size(), 5u);
    // The first integer conversion takes the value; the rest stays as text.
    EXPECT_EQ(lines[1], "  %s%s%n%s 200 %d ()");
    EXPECT_EQ(lines.back(), "  %s%s%n%s " + std::to_string(LastRequest()) + " %d");
  }
}

TEST(JivErrPrintValue, FillsOneIntegerConversionOfAnyWidth) {
  struct Case {
    const char* format;
    unsigned long long value;
    const char* want;
  };
  const Case cases[] = {
      {"id 0x%lx", 0xdeadbeefcafeULL, "id 0xdeadbeefcafe"},
      {"id 0x%x", 0xdeadbeefcafeULL, "id 0xdeadbeefcafe"},  // never cut to 32 bits
      {"#%d", 5000000000ULL, "#5000000000"},
      {"#%lu", 17, "#17"},
      {"#%lld", 17, "#17"},
      {"%08X|", 0xab, "000000AB|"},
      {"%-5d|", 3, "3    |"},
      {"%hhu", 300, "300"},
      {"100%% %u", 3, "100% 3"},
      {"%d and %d", 7, "7 and %d"},
      {"%s %p %n %c %f %d", 7, "%s %p %n %c %f 7"},
      {"%*d", 7, "%*d"},
      {"%99999d", 7, "%99999d"},
      {"%lllld", 7, "%lllld"},
      {"trailing %", 7, "trailing %"},
      {"no conversion", 7, "no conversion"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Capture([&](FILE* fp) { jiv::ErrPrintValue(fp, c.format, c.value); }), c.want)
        << c.format;
}

// The simple handler passes over the errors a tree walk expects and reports
// every other one on standard error, exactly as the full report reads.
struct Handled {
  static inline int rc = -1;
  static inline XErrorEvent event{};
  static inline unsigned long last_request = 0;
  static int Handler(Display* dpy, XErrorEvent* e) {
    event = *e;
    last_request = XNextRequest(dpy) - 1;
    rc = JivSimpleErrorHandler(dpy, e);
    return rc;
  }
};

std::string WithStderrCaptured(const std::function<void()>& fn) {
  zx::test::TempDir dir;
  const std::string path = dir / "stderr";
  std::fflush(stderr);
  int saved = dup(2);
  FILE* f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  return zx::test::ReadFile(path);
}

TEST_F(JivErrorReport, SimpleHandlerIgnoresOnlyTheTreeWalkErrors) {
  const Window gone = jivx::GoneWindow(dpy_);
  struct Case {
    const char* what;
    int error;
    bool silent;
    std::function<void()> request;
  };
  const Case cases[] = {
      {"QueryTree", BadWindow, true,
       [&] {
         Window r, p, *kids = nullptr;
         unsigned n;
         if (XQueryTree(dpy_, gone, &r, &p, &kids, &n) && kids) XFree(kids);
       }},
      {"GetWindowAttributes", BadWindow, true,
       [&] {
         XWindowAttributes wa;
         XGetWindowAttributes(dpy_, gone, &wa);
       }},
      {"GetGeometry", BadDrawable, true,
       [&] {
         Window r;
         int x, y;
         unsigned w, h, b, d;
         XGetGeometry(dpy_, gone, &r, &x, &y, &w, &h, &b, &d);
       }},
      {"MapWindow", BadWindow, false, [&] { XMapWindow(dpy_, gone); }},
      {"GetProperty", BadWindow, false,
       [&] {
         Atom type;
         int format;
         unsigned long n, after;
         unsigned char* data = nullptr;
         XGetWindowProperty(dpy_, gone, XA_WM_NAME, 0, 0, False, AnyPropertyType, &type, &format,
                            &n, &after, &data);
         if (data) XFree(data);
       }},
      {"GetAtomName", BadAtom, false, [&] { XFree(XGetAtomName(dpy_, 0x1ffffff0)); }},
  };
  XErrorHandler old = XSetErrorHandler(Handled::Handler);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handled::rc = -1;
    std::string printed = WithStderrCaptured([&] {
      c.request();
      XSync(dpy_, False);
    });
    EXPECT_EQ(Handled::event.error_code, c.error);
    EXPECT_EQ(Handled::rc, c.silent ? 0 : 1);
    if (c.silent) {
      EXPECT_EQ(printed, "");
    } else {
      // The same report, with the serial of the last request as it was
      // when the error came in.
      std::vector<std::string> want = Lines(Report(dpy_, &Handled::event));
      want.back() = "  " + Fill(Msg(dpy_, "CurrentSerial"), Handled::last_request);
      EXPECT_EQ(Lines(printed), want);
    }
  }

  XErrorEvent e{};
  e.display = dpy_;
  e.error_code = BadImplementation;
  e.request_code = X_QueryTree;
  std::string printed = WithStderrCaptured([&] { EXPECT_EQ(JivSimpleErrorHandler(dpy_, &e), 0); });
  EXPECT_EQ(printed, Report(dpy_, &e));
  XSetErrorHandler(old);
}

}  // namespace
