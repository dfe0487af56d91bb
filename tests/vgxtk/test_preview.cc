// EPS preview against the recording stand-in: the bounding-box scan, the
// pixmap made to a file's size, the imaging order, errors in the file,
// masks, asynchronous imaging with its polling and status procedure, the
// fill without a context, and embedded files.
#include "vgxtk_testing.hh"

#include <climits>

#include "XVGXpreview.hh"
#include "XVGXshare.hh"
#include "vgxtk_files.hh"

using namespace vgxtk_test;

namespace {

// Compared byte for byte as the tail of the closing text, so a change of a single character in
// what the toolkit sends shows up as a failed trace.
const std::string kMarker =
    "Magic end of data line )))))))))) 99#2 2#99 <xyz> // 7gsad,32h4ghNmndFgj2\n";
// The closing text after the file's last line: its newline, sent alone so
// that the toolkit can ask whether the file left a token open, then the rest.
const std::string kEnd = "text:$Orvik$VGX$Lib$Dict /execSuccess true put\nstop\n" + kMarker;
// Undoes the file's effects from the inside out: restore goes back to the save that SaveBeforeExec
// kept under EPSFsave, and grestore then pops the gsave that opened SetMatrix. The VGXgsave around
// both is undone separately, by the VGXgrestore that follows this text in the traces.
const std::string kRestore = "text:\n$Orvik$VGX$Lib$Dict /EPSFsave get restore grestore\n";

// Four lines, each expected as a write of its own. The width of 100.5 makes the rounding visible:
// the box becomes 101 by 50, which is also the default box of Preview::Image.
const std::string kSmallEps =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100.5 50\n%%EndComments\n"
    "0 0 moveto 100 50 lineto stroke\n";

// Names the procedures of a trace by their programs, so that an imaging's
// order reads at a glance (their texts are checked one by one elsewhere).
std::vector<std::string> Steps(const std::vector<std::string>& trace) {
  // Matched from the first character of a trace entry, and no prefix here begins another, so the
  // order of the rows does not matter. An entry that matches none keeps its full text, so an
  // unexpected call stands out in a failed comparison.
  static const std::pair<const char*, const char*> kinds[] = {
      {"seq:$Orvik$VGX$Lib$Dict begin /ExecPS", "DefineExec"},
      {"seq:$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor", "SetParameters"},
      {"seq:gsave initmatrix", "SetMatrix"},
      {"seq:1 setgray", "ClearArea"},
      {"seq:{pop 0} dup", "MaskTransfer"},
      {"seq:$Orvik$VGX$Lib$Dict /EPSFsave save", "SaveBeforeExec"},
      {"seq:$Orvik$VGX$Lib$Dict /execSuccess get", "CheckForError"},
  };
  std::vector<std::string> out;
  for (const std::string& t : trace) {
    std::string step = t;
    for (const auto& [prefix, name] : kinds)
      if (t.rfind(prefix, 0) == 0) step = name;
    // The two forms of the saving program differ by a "newpath true" in it. Asynchronous imaging
    // is expected to send the form with it, marked (sync), and waited imaging the other.
    if (step == "SaveBeforeExec")
      step += t.find("newpath true") != std::string::npos ? "(sync)" : "(nosync)";
    // These three are compared as whole texts, not by prefix: a closing or restoring text that is
    // off by one byte keeps its raw form and fails the test.
    if (t == kEnd) step = "end text";
    if (t == "text:\n") step = "newline";
    if (t == kRestore) step = "restore text";
    out.push_back(step);
  }
  return out;
}

// One list in order of events for the whole process, emptied by SetUp. Positive entries are the
// milliseconds the toolkit asked to sleep; negative ones are the statuses noted by PreviousProc.
std::vector<int>& Sleeps() {
  static std::vector<int> s;
  return s;
}
// Returns at once, so the polling runs through its whole schedule without real waiting and the
// tests can check the delays exactly.
void RecordSleep(int ms) { Sleeps().push_back(ms); }

class Preview : public StubTest {
 protected:
  void SetUp() override {
    StubTest::SetUp();
    Sleeps().clear();
    vgxtk::SetSleepFunction(RecordSleep);
    // A first wait of 200 ms and at most three waits, each twice the one before: 200, 400 and 800
    // ms.
    XVGXSetImagingTimeout(200, 3);
  }
  void TearDown() override {
    vgxtk::SetSleepFunction(nullptr);
    // A test may have installed functions that point at a state on its own stack. That state is
    // gone by now, so the default functions must be back before anything else reads a file.
    XVGXSetFileFunctions(XVGXFileRewindFunc, nullptr, XVGXFileGetsFunc, nullptr);
    // Must come before the base class's TearDown, while dpy can still be used.
    for (Pixmap p : pixmaps) XFreePixmap(dpy, p);
    StubTest::TearDown();
  }
  Pixmap NewPixmap(int w, int h, int depth) {
    Pixmap p = XCreatePixmap(dpy, RootWindow(dpy, 0), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), static_cast<unsigned>(depth));
    pixmaps.push_back(p);
    return p;
  }
  // Fixes what most imaging tests have in common: a drawable 50 pixels high, no offsets, one pixel
  // per point, and clearing of the area first. The default box is that of kSmallEps.
  int Image(VGXContext c, FILE* f, Drawable d, int depth, Bool mask, Bool wait, Bool* done,
            XRectangle box = {0, 0, 101, 50}) {
    return XVGXImageFileIntoDrawable(c, screen, d, f, 50, depth, &box, 0, 0, 1.0, True, mask,
                                     wait, done);
  }
  std::vector<Pixmap> pixmaps;
};

// ---- Bounding boxes --------------------------------------------------------

TEST(BoundingBox, Scan) {
  // 1 + 254 = 255 characters without a newline, so one read ends in the middle of the line and
  // whatever follows counts as its continuation, even if it looks like a comment of its own.
  const std::string longPiece = "%" + std::string(254, 'x');  // fills the buffer
  // The size is measured from the corner after it is cut, then rounded up. For -10.7 5.2 20 30.5
  // the corner is (-10, 5), the width 20 + 10 = 30 (from the uncut corner it would be 30.7, so 31)
  // and the height 30.5 - 5 = 25.5, so 26. In the trailer a malformed line is passed over and the
  // last good one counts.
  struct Case {
    const char* what;
    std::string text;
    // When false, the scan must report failure and the box is not looked at.
    bool found;
    XRectangle box;
  } cases[] = {
      {"fractions round the size up", kSmallEps, true, {0, 0, 101, 50}},
      {"corner cut toward zero", "%%BoundingBox: -10.7 5.2 20 30.5\n", true, {-10, 5, 30, 26}},
      {"atend takes the later line",
       "%%BoundingBox: (atend)\n%%EndComments\n%%EndProlog\nshowpage\n%%Trailer\n"
       "%%BoundingBox: 1 2 3 4\n",
       true, {1, 2, 2, 2}},
      {"atend takes the last of the trailer's lines",
       "%%BoundingBox: (atend)\n%%EndComments\nshowpage\n%%Trailer\n%%BoundingBox: 0 0 400 300\n"
       "%%BoundingBox: a b c d\n%%BoundingBox: 0 0 460 352\n%%EOF\n",
       true, {0, 0, 460, 352}},
      {"comments end first", "%!PS\n%%EndComments\n%%BoundingBox: 0 0 1 1\n", false, {}},
      {"prolog ends first", "%!PS\n%%EndProlog\n%%BoundingBox: 0 0 1 1\n", false, {}},
      {"no box at all", "%!PS\nshowpage\n", false, {}},
      {"malformed box", "%%BoundingBox: a b c d\n", false, {}},
      {"upside-down box", "%%BoundingBox: 10 10 5 20\n", false, {}},
      {"box too large for a rectangle", "%%BoundingBox: 0 0 70000 10\n", false, {}},
      {"nested document's box is not the file's",
       "%%BeginDocument: inner.eps\n%%BoundingBox: 0 0 9 9\n%%EndComments\n%%EndDocument\n"
       "%%BoundingBox: 0 0 20 10\n",
       true, {0, 0, 20, 10}},
      {"binary data passed over",  // "%%EndProlog\n" is the 12 bytes
       "%%BeginBinary: 12\n%%EndProlog\n%%BoundingBox: 0 0 5 5\n", true, {0, 0, 5, 5}},
      {"unparsable binary count is 0",
       "%%BeginBinary: many\n%%EndProlog\n%%BoundingBox: 0 0 5 5\n", false, {}},
      {"continued long line is not looked at",
       longPiece + "%%EndComments\n%%BoundingBox: 0 0 7 7\n", true, {0, 0, 7, 7}},
      {"a 255-character line with its newline is not continued",
       std::string(254, 'x') + "\n%%BoundingBox: 0 0 3 3\n", true, {0, 0, 3, 3}},
      {"a line after a long one is looked at",
       longPiece + longPiece + "tail\n%%EndComments\n%%BoundingBox: 0 0 3 3\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile f(c.text);
    XRectangle box{};
    // A wrong answer ends the whole test, not just this case; the trace set above names the case
    // that failed.
    ASSERT_EQ(vgxtk::ScanBoundingBox(f, &box), c.found);
    if (!c.found) continue;
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

TEST_F(Preview, PixmapIsMadeToTheBoxAtTheResolution) {
  TextFile f(kSmallEps);
  // 101 * 1.5 = 151.5 is rounded up to 152, while 50 * 1.5 = 75 stays as it is. The factor applies
  // to the box already rounded to whole points: 100.5 * 1.5 = 150.75 would have given 151.
  for (auto [ppp, w, h] : {std::tuple{1.0, 101u, 50u}, std::tuple{1.5, 152u, 75u}}) {
    Pixmap p = None;
    XRectangle size{}, box{};
    ASSERT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, f, 24, ppp, &p, &size, &box), 0);
    pixmaps.push_back(p);
    Window root;
    int x, y;
    unsigned pw, ph, border, depth;
    // Asks the server for the real size and depth, so that the reported size is checked against
    // the pixmap and not only against itself.
    ASSERT_TRUE(XGetGeometry(dpy, p, &root, &x, &y, &pw, &ph, &border, &depth));
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    EXPECT_EQ(depth, 24u);
    EXPECT_EQ(size.width, w);
    EXPECT_EQ(size.height, h);
    // The box stays in points whatever the resolution; only size is in pixels.
    EXPECT_EQ(box.width, 101);
  }
  // The file is rewound each time; out pointers may be null.
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, f, 24, 1.0, nullptr, nullptr, nullptr), 0);
}

// The default file functions read a DOS EPS file's PostScript section, from
// its start to its end, and nothing of the preview after it.
TEST(BoundingBox, DosHeaderGivesThePostScriptSection) {
  // The deferred box forces the scan through to the section's last lines, and the missing newline
  // means that only the section's length, not a line end, can stop the reading before the preview.
  const std::string ps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshowpage\n"
      "%%Trailer\n%%BoundingBox: 0 0 40 30\n%%EOF";  // no newline at its end
  for (int round = 0; round < 2; ++round) {  // rewound again, it starts over
    TextFile f(vgxtk_test::DosEps(ps, vgxtk_test::TiffWithText()));
    XVGXFileRewindFunc(f, nullptr);
    XRectangle box{};
    ASSERT_TRUE(vgxtk::ScanBoundingBox(f, &box));
    EXPECT_EQ(box.width, 40);
    EXPECT_EQ(box.height, 30);
    // The scan has moved the position, so reading the section whole needs a second rewind, which
    // must go to the section's start and not to byte 0 of the DOS header.
    XVGXFileRewindFunc(f, nullptr);
    std::string read;
    char line[vgxtk::kLineBuffer];
    while (XVGXFileGetsFunc(line, sizeof line, f, nullptr)) read += line;
    // Equality of the whole text shows both ends at once: no header byte in front and no preview
    // byte joined to the unfinished last line.
    EXPECT_EQ(read, ps);
  }
  // A file without the header is read whole, from its first byte.
  TextFile plain(kSmallEps);
  // Read after the DOS files on purpose: a section's limits carried over from them would show here
  // as a wrong first line.
  XVGXFileRewindFunc(plain, nullptr);
  char line[vgxtk::kLineBuffer];
  ASSERT_TRUE(XVGXFileGetsFunc(line, sizeof line, plain, nullptr));
  EXPECT_EQ(std::string(line), kSmallEps.substr(0, kSmallEps.find('\n') + 1));
}

// A size whose product with the resolution is a whole number but for the
// rounding of doubles is that number: 612 by 792 points at 150 dpi.
TEST_F(Preview, PixelSizeOfAProductWithinRoundingOfAWholeNumber) {
  TextFile f("%%BoundingBox: 0 0 612 792\n");
  // 612 * 150 / 72 is exactly 1275, but the product in doubles can land just above it, and plain
  // rounding up would then give 1276. The last row guards the other side: 612 * 0.7 = 428.4 and
  // 792 * 0.7 = 554.4 are true fractions and must still go up, to 429 and 555.
  for (auto [ppp, w, h] : {std::tuple{150.0 / 72, 1275u, 1650u}, std::tuple{1.0 / 3, 204u, 264u},
                           std::tuple{0.7, 429u, 555u}}) {
    Pixmap p = None;
    XRectangle size{};
    ASSERT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, f, 24, ppp, &p, &size, nullptr), 0);
    pixmaps.push_back(p);
    EXPECT_EQ(size.width, w);
    EXPECT_EQ(size.height, h);
  }
}

// Status 4 answers an unusable argument (null screen, depth 0, resolution 0), and 1 a file that
// yields no usable box.
TEST_F(Preview, PixmapStatusCodes) {
  // The last box has a width of 5 - 5 = 0, which counts as no box, since a pixmap cannot be zero
  // pixels wide.
  TextFile good(kSmallEps), bad("%!PS\nshowpage\n"), empty("%%BoundingBox: 5 5 5 9\n");
  Pixmap p = None;
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, nullptr, good, 24, 1, &p, nullptr, nullptr), 4);
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, good, 0, 1, &p, nullptr, nullptr), 4);
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, good, 24, 0, &p, nullptr, nullptr), 4);
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, bad, 24, 1, &p, nullptr, nullptr), 1);
  EXPECT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, empty, 24, 1, &p, nullptr, nullptr), 1);
  // Without a context the pixmap is made all the same.
  Display* d = XOpenDisplay(nullptr);
  vgxstub::Answer().createSimpleFails = true;
  // Cleared again so that the check below proves this call made the pixmap, whatever the earlier
  // ones left in p.
  p = None;
  EXPECT_EQ(XVGXCreatePixmapForEPSF(nullptr, DefaultScreenOfDisplay(d), good, 24, 1, &p,
                                    nullptr, nullptr),
            VGXStatusNoExtension);
  EXPECT_NE(p, None);
  XVGXFreeDisplayInfo(d);
  XCloseDisplay(d);
}

TEST_F(Preview, PixelsPerPointFollowTheScreen) {
  // Pixels per millimetre times the 25.4 / 72 millimetres of a point: a screen 1280 pixels and 452
  // mm wide gives about 0.999.
  double expected = WidthOfScreen(screen) * 25.4 / 72 / WidthMMOfScreen(screen);
  EXPECT_DOUBLE_EQ(XVGXPixelsPerPoint(screen), expected);
}

// ---- Imaging ---------------------------------------------------------------

TEST_F(Preview, ImagingSendsItsStepsInOrder) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  EXPECT_EQ(Image(ctxt, f, p, 24, False, True, nullptr), VGXStatusSuccess);
  std::vector<std::string> expected = {
      "DefineExec", "VGXgsave", "SetParameters", "SetMatrix", "ClearArea",
      "SaveBeforeExec(nosync)", "text:\nexec\n", "text:%!PS-Adobe-3.0 EPSF-3.0\n",
      "text:%%BoundingBox: 0 0 100.5 50\n", "text:%%EndComments\n",
      "text:0 0 moveto 100 50 lineto stroke\n", "newline", "VGXInsideToken", "end text",
      "VGXSetResultTable",
      "CheckForError", "VGXAwaitReturnValues", "restore text", "VGXgrestore"};
  EXPECT_EQ(Steps(Trace()), expected);
  // The parameters point the context at the destination, origin at its
  // lower left corner, through the shared GC of the depth.
  std::string params = Trace()[2];
  // The 50 is the drawable height passed by Image. X counts rows downwards, so y = 50 is the lower
  // edge, where PostScript has its origin.
  EXPECT_NE(params.find("true {pop pop 0 50 3 -1 roll pop " + std::to_string(p) + " 3 1 roll} if"),
            std::string::npos);

  // ExecPS is defined once per context.
  Clear();
  // The same context again: the trace must now begin with the VGXgsave, one step shorter than
  // before.
  EXPECT_EQ(Image(ctxt, f, p, 24, False, True, nullptr), VGXStatusSuccess);
  EXPECT_EQ(Steps(Trace())[0], "VGXgsave");
}

TEST_F(Preview, ErrorInTheFileGivesFiveAndTheNextImagingWorks) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  vgxstub::Answer().resultBool = 1;  // execSuccess was not set: the file failed
  EXPECT_EQ(Image(ctxt, f, p, 24, False, True, nullptr), VGXStatusPostScriptError);
  std::vector<std::string> steps = Steps(Trace());
  // The failure must not skip the clean-up; without these two steps the next imaging would start
  // inside the failed file's saved state.
  EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
            (std::vector<std::string>{"restore text", "VGXgrestore"}));
  vgxstub::Answer().resultBool = 0;
  Clear();
  EXPECT_EQ(Image(ctxt, f, p, 24, False, True, nullptr), VGXStatusSuccess);
  // The 19 steps of a first imaging less DefineExec, which the failed imaging had already sent.
  EXPECT_EQ(Steps(Trace()).size(), 18u);
  // No answer to the error check is no proof of success.
  vgxstub::Answer().resultArrives = false;
  EXPECT_EQ(Image(ctxt, f, p, 24, False, True, nullptr), VGXStatusPostScriptError);
}

// A file still inside a token after the closing text's newline: the token
// is dropped with a reset instead of taking the closing text, and the
// imaging ends at once with 7, waited for or not (no polling, no status
// procedure left behind).
TEST_F(Preview, FileEndingInsideATokenGivesSevenAtOnce) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  // The answer to the error check stays at its default, 0 for success, so the 7 below can come
  // only from the open token.
  vgxstub::Answer().insideToken = true;
  // VGXResetContext stands where the end text would be. The result check and the clean-up still
  // follow it, so that the context is left as it was found.
  const std::vector<std::string> tail = {
      "text:0 0 moveto 100 50 lineto stroke\n", "newline", "VGXInsideToken", "VGXResetContext",
      "VGXSetResultTable", "CheckForError", "VGXAwaitReturnValues", "restore text",
      "VGXgrestore"};
  // With wait False, the context is still awaited directly, since the reset leaves nothing to poll
  // for.
  for (Bool wait : {True, False}) {
    Clear();
    Sleeps().clear();
    Bool done = True;
    EXPECT_EQ(Image(ctxt, f, p, 24, False, wait, &done), VGXStatusUnexpectedEOF);
    std::vector<std::string> steps = Steps(Trace());
    ASSERT_GE(steps.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(tail.size()), steps.end()),
              tail);
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_EQ(vgxstub::StatusProcOf(ctxt), nullptr);
  }
}

TEST_F(Preview, MaskPaintsBlackAsOne) {
  TextFile f(kSmallEps);
  Pixmap deep = NewPixmap(101, 50, 24), mask = NewPixmap(101, 50, 1);
  // A mask needs a drawable of depth 1. The refusal comes before the graphics state is saved, so
  // there is nothing to undo.
  EXPECT_EQ(Image(ctxt, f, deep, 24, True, True, nullptr), VGXStatusIllegalValue);
  EXPECT_TRUE(CallsNamed("VGXgsave").empty());
  Clear();
  // A pixel is the base plus the multiplier times the gray level: black, level 0, gives 1, and
  // white, level 1, gives 1 - 1 = 0.
  EXPECT_EQ(Image(ctxt, f, mask, 1, True, True, nullptr), VGXStatusSuccess);
  std::vector<std::string> trace = Trace();
  std::vector<std::string> steps = Steps(trace);
  ASSERT_GE(steps.size(), 6u);
  // DefineExec is absent because the refused imaging above had already sent it. MaskTransfer comes
  // after ClearArea and before the file's own program runs.
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 6),
            (std::vector<std::string>{"VGXgsave", "SetParameters", "SetMatrix", "ClearArea",
                                      "MaskTransfer", "SaveBeforeExec(nosync)"}));
  // All-zero colour cube; gray maximum 1, multiplier -1, base pixel 1.
  EXPECT_NE(trace[1].find("true {colorinfo 3 0 put colorinfo 4 0 put colorinfo 5 0 put "
                          "colorinfo 6 0 put colorinfo 7 0 put colorinfo 8 0 put colorinfo 9 0 "
                          "put colorinfo 10 0 put} if true {colorinfo 0 1 put colorinfo 1 -1 put "
                          "colorinfo 2 1 put colorinfo 10 0 put} if"),
            std::string::npos);
  // A mask's pixel values are fixed by its purpose, so the screen's colour maps are not asked for.
  EXPECT_TRUE(CallsNamed("XVGXGetDefaultColorMaps").empty());
}

TEST_F(Preview, ImagingStatusCodes) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  XRectangle box{0, 0, 101, 50};
  Bool done = False;
  // Passes done and the sizes through unchanged so that each line below can spoil a single
  // argument.
  auto image = [&](VGXContext c, Screen* s, Drawable d, int h, int depth, double ppp,
                   Bool wait, Bool* dn) {
    return XVGXImageFileIntoDrawable(c, s, d, f, h, depth, &box, 0, 0, ppp, False, False, wait,
                                     dn);
  };
  EXPECT_EQ(image(ctxt, nullptr, p, 50, 24, 1, True, nullptr), 4);
  EXPECT_EQ(image(ctxt, screen, None, 50, 24, 1, True, nullptr), 4);
  EXPECT_EQ(image(ctxt, screen, p, 0, 24, 1, True, nullptr), 4);
  EXPECT_EQ(image(ctxt, screen, p, 50, 0, 1, True, nullptr), 4);
  EXPECT_EQ(image(ctxt, screen, p, 50, 24, 0, True, nullptr), 4);
  EXPECT_EQ(image(ctxt, screen, p, 50, 24, 1, False, nullptr), 4);  // done is required
  // All six refusals come before any call to the library; not even ExecPS has been defined.
  EXPECT_TRUE(vgxstub::Calls().empty());
  VGXContext stray = vgxstub::MakeContext(dpy);
  EXPECT_EQ(image(stray, screen, p, 50, 24, 1, True, &done), VGXStatusUnregisteredContext);
  // A depth with no shared GC: the push is refused and undone.
  Clear();
  EXPECT_EQ(image(ctxt, screen, p, 50, 3, 1, True, nullptr), VGXStatusIllegalValue);
  // The VGXgsave comes before the parameters are set, so a refusal at that point has to be
  // balanced by a VGXgrestore.
  EXPECT_EQ(Steps(Trace()), (std::vector<std::string>{"DefineExec", "VGXgsave", "VGXgrestore"}));
}

TEST_F(Preview, AsynchronousImagingPollsThenLeavesItToTheStatusProcedure) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  // Brings the last answered request up to this point, so that the first report delivered by hand
  // below still dates from before the imaging.
  XSync(dpy, False);
  Bool done = True;
  EXPECT_EQ(Image(ctxt, f, p, 24, False, False, &done), VGXStatusImagingIncomplete);
  EXPECT_FALSE(done);
  // One check more than there are waits: the first comes at once and each of the others after a
  // wait, which makes the four status calls below.
  EXPECT_EQ(Sleeps(), (std::vector<int>{200, 400, 800}));  // checks at 0, 200, 600, 1400 ms
  EXPECT_EQ(CallsNamed("XVGXGetContextStatus").size(), 4u);
  std::vector<std::string> steps = Steps(Trace());
  EXPECT_EQ(steps[0], "VGXWaitContext");
  EXPECT_NE(std::find(steps.begin(), steps.end(), "SaveBeforeExec(sync)"), steps.end());
  std::vector<Call> mask = CallsNamed("XVGXSetStatusMask");
  ASSERT_EQ(mask.size(), 1u);
  // Only the third mask is set; the first two stay 0, so no status is switched on or off for good.
  EXPECT_EQ(mask[0].args, (std::vector<long>{0, 0, VGX_FROZENMASK}));
  // Waiting for the answer here would block until the file had run, which is what the caller asked
  // to avoid.
  EXPECT_TRUE(CallsNamed("VGXAwaitReturnValues").empty());

  // A report from before the imaging's requests is not the imaging's.
  XVGXStatusProc handler = vgxstub::StatusProcOf(ctxt);
  ASSERT_NE(handler, nullptr);
  handler(ctxt, VGX_STATUS_FROZEN);
  EXPECT_FALSE(done);
  // Once the server has answered past the imaging, freezing means done;
  // other statuses are dropped.
  XSync(dpy, False);
  handler(ctxt, VGX_STATUS_RUNNING);
  EXPECT_FALSE(done);
  handler(ctxt, VGX_STATUS_FROZEN);
  EXPECT_TRUE(done);

  // Not yet frozen: still going on.  Frozen: finished and the status
  // procedure given back.
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusImagingIncomplete);
  vgxstub::Answer().statuses = {VGX_STATUS_FROZEN};
  Clear();
  EXPECT_EQ(XVGXCheckImagingResults(nullptr, screen), VGXStatusIllegalValue);  // shared: none
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusSuccess);
  steps = Steps(Trace());
  // The context must be unfrozen first, since a frozen one executes nothing and the error check
  // would get no answer. The previous status procedure, here none, goes back in last.
  std::vector<std::string> tail = {"XVGXGetContextStatus", "XVGXUnfreezeContext",
                                   "VGXSetResultTable", "CheckForError", "VGXAwaitReturnValues",
                                   "restore text", "VGXgrestore", "XVGXRegisterStatusProc"};
  ASSERT_GE(steps.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(tail.size()), steps.end()),
            tail);
  EXPECT_EQ(vgxstub::StatusProcOf(ctxt), nullptr);
  // The finished imaging's record is gone, so its result can be collected only once.
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusIllegalValue);
}

TEST_F(Preview, CheckingWithoutAContext) {
  EXPECT_EQ(XVGXCheckImagingResults(nullptr, nullptr), VGXStatusIllegalValue);
  Display* d = XOpenDisplay(nullptr);
  vgxstub::Answer().createSimpleFails = true;
  // The null context stands for the screen's shared one, which cannot be made here; that is told
  // apart from a usable context with no imaging going on, which gives an illegal value.
  EXPECT_EQ(XVGXCheckImagingResults(nullptr, DefaultScreenOfDisplay(d)), VGXStatusNoExtension);
  XVGXFreeDisplayInfo(d);
  XCloseDisplay(d);
  // A context with no imaging going on.
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusIllegalValue);
}

// Negates the status so that it cannot be taken for a delay in the shared list, which also shows
// which of the two came first.
void PreviousProc(VGXContext, int status) { Sleeps().push_back(-status); }

TEST_F(Preview, EarlierReportsGoToThePreviousStatusProcedure) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  XVGXRegisterStatusProc(ctxt, PreviousProc);
  XVGXSetImagingTimeout(10, 1);
  XSync(dpy, False);
  Bool done = False;
  EXPECT_EQ(Image(ctxt, f, p, 24, False, False, &done), VGXStatusImagingIncomplete);
  EXPECT_EQ(Sleeps(), std::vector<int>{10});
  // No sync has followed the imaging, so this report counts as older than it and must be handed on
  // instead of being swallowed.
  vgxstub::StatusProcOf(ctxt)(ctxt, VGX_STATUS_NEEDSINPUT);
  EXPECT_EQ(Sleeps(), (std::vector<int>{10, -VGX_STATUS_NEEDSINPUT}));
  vgxstub::Answer().statuses = {VGX_STATUS_FROZEN};
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusSuccess);
  // The caller's own procedure is back in place, not merely cleared.
  EXPECT_EQ(vgxstub::StatusProcOf(ctxt), PreviousProc);
}

TEST_F(Preview, AsynchronousImagingFinishedWhilePolling) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  // The first check finds the context running and the second, after one wait of 200 ms, finds it
  // frozen, so the imaging is finished inside the call itself.
  vgxstub::Answer().statuses = {VGX_STATUS_RUNNING, VGX_STATUS_FROZEN};
  vgxstub::Answer().resultBool = 1;
  Bool done = True;
  EXPECT_EQ(Image(ctxt, f, p, 24, False, False, &done), VGXStatusPostScriptError);
  EXPECT_EQ(Sleeps(), std::vector<int>{200});
  EXPECT_EQ(CallsNamed("XVGXUnfreezeContext").size(), 1u);
  EXPECT_EQ(vgxstub::StatusProcOf(ctxt), nullptr);
  // Nothing is left for a later check, because the error was already returned by the imaging call.
  EXPECT_EQ(XVGXCheckImagingResults(ctxt, screen), VGXStatusIllegalValue);
}

TEST_F(Preview, AsynchronousImagingWithoutMemoryFinishesAtOnce) {
  TextFile f(kSmallEps);
  Pixmap p = NewPixmap(101, 50, 24);
  // Gets the one-time allocations out of the way, so that the first one counted below is the
  // status record and nothing else.
  Image(ctxt, f, p, 24, False, True, nullptr);  // ExecPS defined, GC made
  Clear();
  vgxtk::G().failAllocationAt = 1;  // the imaging's status record
  Bool done = True;
  // Without a record there is nothing to track the imaging by, so it is waited for like a
  // synchronous one and its real result is returned.
  EXPECT_EQ(Image(ctxt, f, p, 24, False, False, &done), VGXStatusSuccess);
  // The setting is shared by the whole process and would make a later allocation fail in some
  // other test.
  vgxtk::G().failAllocationAt = 0;
  EXPECT_TRUE(CallsNamed("XVGXRegisterStatusProc").empty());
  EXPECT_TRUE(Sleeps().empty());
  std::vector<std::string> steps = Steps(Trace());
  EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
            (std::vector<std::string>{"restore text", "VGXgrestore"}));
}

TEST_F(Preview, WithoutAContextTheAreaIsFilled) {
  Display* d = XOpenDisplay(nullptr);
  Screen* s = DefaultScreenOfDisplay(d);
  vgxstub::Answer().createSimpleFails = true;
  TextFile f(kSmallEps);
  Pixmap deep = XCreatePixmap(d, RootWindow(d, 0), 8, 8, 24);
  Pixmap mask = XCreatePixmap(d, RootWindow(d, 0), 8, 8, 1);
  GC gc = XCreateGC(d, mask, 0, nullptr);
  XFillRectangle(d, mask, gc, 0, 0, 8, 8);  // foreground 1 by default: start from 0
  XSetForeground(d, gc, 0);
  // Zeros everywhere give the pixels just outside the later fill a known value to be checked
  // against.
  XFillRectangle(d, mask, gc, 0, 0, 8, 8);
  XFreeGC(d, gc);
  XRectangle box{1, 2, 4, 3};
  EXPECT_EQ(XVGXImageFileIntoDrawable(nullptr, s, deep, f, 8, 24, &box, -1, -2, 1.0, True, False,
                                      True, nullptr),
            VGXStatusNoExtension);
  // Offsets cancel the corner: a 4 by 3 stipple of 0x01, 0x02 from (0, 0).
  unsigned long black = BlackPixelOfScreen(s), white = WhitePixelOfScreen(s);
  // The lowest bit is the leftmost pixel: 0x01 paints column 0 and 0x02 column 1. The pattern
  // repeats every two pixels both ways, so (2, 2) is like (0, 0) and (3, 2) like (1, 0).
  EXPECT_EQ(Pixel(d, deep, 0, 0), black);
  EXPECT_EQ(Pixel(d, deep, 1, 0), white);
  EXPECT_EQ(Pixel(d, deep, 0, 1), white);
  EXPECT_EQ(Pixel(d, deep, 1, 1), black);
  EXPECT_EQ(Pixel(d, deep, 2, 2), black);
  EXPECT_EQ(Pixel(d, deep, 3, 2), white);

  // The height 3 * 1.5 = 4.5 is rounded up to 5, so the ones fill columns 1 to 6 and rows 3 to 7.
  // The points checked are two opposite corners and three neighbours just outside.
  EXPECT_EQ(XVGXImageFileIntoDrawable(nullptr, s, mask, f, 8, 1, &box, 0, 0, 1.5, True, True,
                                      True, nullptr),
            VGXStatusNoExtension);
  // x = trunc(1 * 1.5) = 1, y = trunc(2 * 1.5) = 3, 6 by 5 pixels.
  for (auto [x, y, v] : {std::tuple{1, 3, 1ul}, std::tuple{6, 7, 1ul}, std::tuple{0, 3, 0ul},
                         std::tuple{7, 7, 0ul}, std::tuple{1, 2, 0ul}})
    EXPECT_EQ(Pixel(d, mask, x, y), v) << x << "," << y;
  XFreePixmap(d, deep);
  XFreePixmap(d, mask);
  XVGXFreeDisplayInfo(d);
  XCloseDisplay(d);
}

// ---- Embedded files --------------------------------------------------------

TEST_F(Preview, EmbeddedFilesAreImagedOneAfterTheOther) {
  const std::string longPiece = "%" + std::string(254, 'y');
  // Holds three lines with the end mark that must not end the file: one closes a nested document,
  // one is the 14 bytes of binary data ("%%EndDocument" and its newline), and one continues a line
  // too long for a single read.
  const std::string a =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n%%EndComments\n"
      "%%BeginDocument: inner.eps\n%%EndDocument\n"  // nested: delivered
      "%%BeginBinary: 14\n%%EndDocument\n"           // binary: delivered
      + longPiece + "%%EndDocument\n"                // continued: delivered
      "a body\n";
  const std::string b = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 40\nb body\n";
  const std::string outer = "%!PS\nouter prologue\n%%BeginDocument: a.eps\n" + a +
                            "%%EndDocument\n%%BeginDocument: b.eps\n" + b +
                            "%%EndDocument\nouter trailer\n";
  TextFile f(outer);
  // Reading starts at the first file's opening line, past the outer prologue. The state has to
  // outlive its use by both functions, which share it.
  EmbeddedFileState state{static_cast<long>(outer.find("%%BeginDocument: a.eps")), 0, 0, 0};
  XVGXSetFileFunctions(EmbeddedRewind, &state, EmbeddedGets, &state);

  struct Part {
    const std::string& text;
    unsigned short w, h;
  } parts[] = {{a, 10, 20}, {b, 30, 40}};
  for (const Part& part : parts) {
    Pixmap p = None;
    XRectangle size{}, box{};
    // This call and the imaging each rewind and must meet the same embedded file; only reading it
    // through to its end moves the start on to the next one.
    ASSERT_EQ(XVGXCreatePixmapForEPSF(ctxt, screen, f, 24, 1.0, &p, &size, &box), 0);
    pixmaps.push_back(p);
    EXPECT_EQ(box.width, part.w);
    EXPECT_EQ(box.height, part.h);
    Clear();
    EXPECT_EQ(XVGXImageFileIntoDrawable(ctxt, screen, p, f, size.height, 24, &box, 0, 0, 1.0,
                                        False, False, True, nullptr),
              0);
    std::string sent;
    bool inFile = false;
    // Gathers the file's own text from the log: the writes after the "exec" line up to the first
    // that begins with a newline. No line of either file is empty, so such a write can only be the
    // closing newline.
    for (const Call& c : vgxstub::Calls()) {
      if (c.fn != "VGXWritePostScript") continue;
      if (c.bytes == "\nexec\n") {
        inFile = true;
      } else if (inFile && c.bytes[0] == '\n') {
        break;  // the end text
      } else if (inFile) {
        sent += c.bytes;
      }
    }
    // The lines that open and close the embedded file in the outer one must not be sent, while the
    // nested ones must.
    EXPECT_EQ(sent, part.text);
  }
  // After the last one the enclosing file's rest, then its end.
  EXPECT_EQ(state.startPosition, static_cast<long>(outer.size() - std::strlen("outer trailer\n")));
  Pixmap p = NewPixmap(4, 4, 24);
  XRectangle box{0, 0, 4, 4};
  // The outer trailer is not an embedded file but is read as one, and reaching the real end of the
  // file afterwards is no error.
  EXPECT_EQ(XVGXImageFileIntoDrawable(ctxt, screen, p, f, 4, 24, &box, 0, 0, 1.0, False, False,
                                      True, nullptr),
            0);
  EXPECT_EQ(state.startPosition, -1);
  // A start that cannot be sought reads as an empty file.
  char buf[256];
  // The start is now -1, which no seek accepts; the failure must show as an immediate end and not
  // as text from wherever the stream happens to stand.
  EmbeddedRewind(f, &state);
  EXPECT_EQ(EmbeddedGets(buf, sizeof buf, f, &state), nullptr);
}

}  // namespace
