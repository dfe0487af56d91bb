// Shared contexts and context parameters against the recording stand-in:
// the display and context records, the shared context and its failure,
// shared GCs, the parameter checks, push and pop, graphics states, the
// tracing text context, component flags and running out of memory.
#include "vgxtk_testing.hh"

#include "XVGXshare.hh"

using namespace vgxtk_test;

namespace {

// Drives the shared-context and parameter calls against a stub library that records what it is
// asked, then compares the recorded calls, and the PostScript sent, with exact strings. The
// context, display and screen come from the StubTest base; Fresh adds connections for tests that
// need a display without a record. Values set through vgxstub::Answer make the stub fail or return
// chosen data. Clear empties the recording, so a count or trace after it covers only the calls
// that follow.
class Share : public StubTest {
 protected:
  // A second connection: a display the toolkit has no record of yet.
  Display* Fresh() {
    Display* d = XOpenDisplay(nullptr);
    others.push_back(d);
    return d;
  }
  void TearDown() override {
    for (Display* d : others) {
      // The shared context is destroyed while its display record and connection still exist. The
      // record is freed next and the connection closed last, since both earlier steps take the
      // Display.
      if (VGXContext shared = vgxtk::FindDisplayInfo(d)->sharedContext)
        XVGXDestroySharedContext(shared);
      XVGXFreeDisplayInfo(d);
      XCloseDisplay(d);
    }
    StubTest::TearDown();
  }
  // The GC's X resource id as an int, the form in which the sent programs spell it out in decimal.
  int SharedGCId(Display* d, int depth) {
    return static_cast<int>(
        XGContextFromGC(vgxtk::SharedGC(vgxtk::FindDisplayInfo(d), DefaultScreenOfDisplay(d), depth)));
  }
  std::vector<Display*> others;
};

// The program expected when only the depth is set: the first condition is true and the other three
// false, their operands written as zeros. With four operands left after colorinfo is stored, "4 -1
// roll pop" drops the deepest, the old GC, and "gc 4 1 roll" puts the new one in its place.
std::string DepthProgram(int gc) {
  return "seq:$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor /colorinfo exch def "
         "true {4 -1 roll pop " + std::to_string(gc) + " 4 1 roll} if "
         "false {pop pop 0 0 3 -1 roll pop 0 3 1 roll} if "
         "false {colorinfo 3 0 put colorinfo 4 0 put colorinfo 5 0 put colorinfo 6 0 put "
         "colorinfo 7 0 put colorinfo 8 0 put colorinfo 9 0 put colorinfo 10 0 put} if "
         "false {colorinfo 0 0 put colorinfo 1 0 put colorinfo 2 0 put colorinfo 10 0 put} if "
         "colorinfo setXgcdrawablecolor end";
}

// Expected once per registered context. The parameter programs that touch colorinfo begin this
// dictionary, so it has to be installed before the first of them.
const char kInstall[] = "seq:userdict /$Orvik$VGX$Lib$Dict 20 dict put";

TEST_F(Share, SharedContextIsMadeOnceWithItsDictionaryAndDepth) {
  Display* d = Fresh();
  VGXContext shared = XVGXGetSharedContext(d);
  ASSERT_NE(shared, nullptr);
  std::vector<Call> made = CallsNamed("XVGXCreateSimpleContext");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].args, (std::vector<long>{0, 0, 0, 0, 0}));  // no drawable, GC or space
  std::vector<std::string> expected = {"XVGXCreateSimpleContext", "VGXAddContextExtensionRec",
                                       kInstall, DepthProgram(SharedGCId(d, DefaultDepth(d, 0)))};
  // The order matters: the record is attached, then the dictionary installed, and only then is the
  // depth program sent that opens that dictionary.
  EXPECT_EQ(Trace(), expected);
  Clear();
  EXPECT_EQ(XVGXGetSharedContext(d), shared);
  EXPECT_TRUE(vgxstub::Calls().empty());
  EXPECT_TRUE(XVGXExtensionPresent(d));
  // A context that was made already proves the extension is there, so the presence question is
  // answered without XVGXLInit.
  EXPECT_TRUE(CallsNamed("XVGXLInit").empty());
}

// A failed creation is remembered for the display: the stub would succeed the second time, yet the
// answer stays null and only one creation is recorded. The same failure answers the presence
// question as no, until a registered context overrides both.
TEST_F(Share, FailedCreationIsNotTriedAgain) {
  Display* d = Fresh();
  vgxstub::Answer().createSimpleFails = true;
  EXPECT_EQ(XVGXGetSharedContext(d), nullptr);
  vgxstub::Answer().createSimpleFails = false;
  EXPECT_EQ(XVGXGetSharedContext(d), nullptr);
  EXPECT_EQ(CallsNamed("XVGXCreateSimpleContext").size(), 1u);
  EXPECT_FALSE(XVGXExtensionPresent(d));
  EXPECT_TRUE(CallsNamed("XVGXLInit").empty());
  // Registering a context shows the extension is there after all.
  VGXContext c = vgxstub::MakeContext(d);
  XVGXRegisterContext(c, True);
  EXPECT_EQ(XVGXGetSharedContext(d), c);
  EXPECT_TRUE(XVGXExtensionPresent(d));
  XVGXUnregisterContext(c);
}

// Only -1 from XVGXLInit means absent; 0 and 7 both count as present. The answer is kept per
// display, so each value needs a fresh connection.
TEST_F(Share, ExtensionPresenceIsAskedOnce) {
  for (int answer : {-1, 0, 7}) {
    Display* d = Fresh();
    vgxstub::Answer().lInit = answer;
    Clear();
    bool present = answer != -1;
    EXPECT_EQ(XVGXExtensionPresent(d) != False, present);
    EXPECT_EQ(XVGXExtensionPresent(d) != False, present);
    EXPECT_EQ(CallsNamed("XVGXLInit").size(), 1u);
  }
}

TEST_F(Share, RegisteringTwiceInstallsTheDictionaryOnce) {
  VGXContext c = vgxstub::MakeContext(dpy);
  XVGXRegisterContext(c, False);
  // Registering again with True adds no second record or dictionary; it only makes the context the
  // display's shared one, as the lookup below shows.
  XVGXRegisterContext(c, True);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"VGXAddContextExtensionRec", kInstall}));
  EXPECT_EQ(XVGXGetSharedContext(dpy), c);
  // Every context record carries the one id of the process.
  std::vector<Call> added = CallsNamed("VGXAddContextExtensionRec");
  EXPECT_EQ(added[0].args[0], vgxtk::G().extensionId);
  XVGXDestroySharedContext(c);
  EXPECT_FALSE(vgxstub::Alive(c));
}

TEST_F(Share, DestroyAndUnregisterDropTheRecord) {
  VGXContext shared = XVGXGetSharedContext(dpy);
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(XVGXChainTextContext(shared, True), VGXStatusSuccess);
  // The text context is known only from the recorded call, so it is fetched before Clear drops the
  // recording.
  VGXContext text = CallsNamed("VGXCreateTextContext")[0].ctxt;
  Clear();
  XVGXDestroySharedContext(shared);
  EXPECT_FALSE(vgxstub::Alive(shared));
  EXPECT_FALSE(vgxstub::Alive(text));
  // One space for the shared context and one for its chained text context.
  EXPECT_EQ(CallsNamed("VGXDestroySpace").size(), 2u);
  // Gone from the display too: the next request makes a new one.
  VGXContext next = XVGXGetSharedContext(dpy);
  EXPECT_NE(next, shared);

  // A context without a record is left alone.
  Clear();
  VGXContext stray = vgxstub::MakeContext(dpy);
  XVGXDestroySharedContext(stray);
  EXPECT_TRUE(vgxstub::Alive(stray));
  EXPECT_TRUE(CallsNamed("VGXDestroySpace").empty());

  // Unregistering keeps the context.
  XVGXUnregisterContext(ctxt);
  EXPECT_TRUE(vgxstub::Alive(ctxt));
  // The depth call serves as a probe: the context is alive, but without its record the call is
  // refused as unregistered.
  EXPECT_EQ(XVGXSetContextDepth(ctxt, screen, DefaultDepth(dpy, 0)),
            VGXStatusUnregisteredContext);
}

// Walks the text context through its states: no record, nothing to unchain, creation failing,
// chaining refused, chained, unchained and chained again. Failed creation and refused chaining
// have different statuses, and the text context is kept through refusal and unchaining.
TEST_F(Share, TextContextIsChainedAndUnchained) {
  VGXContext stray = vgxstub::MakeContext(dpy);
  EXPECT_EQ(XVGXChainTextContext(stray, True), VGXStatusUnregisteredContext);
  EXPECT_EQ(XVGXChainTextContext(ctxt, False), VGXStatusSuccess);
  EXPECT_TRUE(vgxstub::Calls().empty());

  vgxstub::Answer().createTextFails = true;
  EXPECT_EQ(XVGXChainTextContext(ctxt, True), VGXStatusNoExtension);
  vgxstub::Answer().createTextFails = false;
  vgxstub::Answer().chainResult = 1;
  EXPECT_EQ(XVGXChainTextContext(ctxt, True), VGXStatusFailure);
  vgxstub::Answer().chainResult = 0;
  Clear();
  EXPECT_EQ(XVGXChainTextContext(ctxt, True), VGXStatusSuccess);
  // The text context made by the refused attempt is the one chained now.
  EXPECT_TRUE(CallsNamed("VGXCreateTextContext").empty());
  std::vector<Call> chained = CallsNamed("VGXChainContext");
  ASSERT_EQ(chained.size(), 1u);
  auto text = reinterpret_cast<VGXContext>(chained[0].args[0]);
  EXPECT_EQ(vgxstub::ChainParentOf(text), ctxt);
  EXPECT_EQ(XVGXChainTextContext(ctxt, 5), VGXStatusSuccess);  // any true value: no change
  // Still one since the Clear above, so asking again while chained does not chain a second time.
  EXPECT_EQ(CallsNamed("VGXChainContext").size(), 1u);
  EXPECT_EQ(XVGXChainTextContext(ctxt, False), VGXStatusSuccess);
  EXPECT_EQ(vgxstub::ChainParentOf(text), nullptr);
  EXPECT_EQ(XVGXChainTextContext(ctxt, True), VGXStatusSuccess);
  EXPECT_EQ(vgxstub::ChainParentOf(text), ctxt);
}

TEST_F(Share, ComponentFlags) {
  VGXContext stray = vgxstub::MakeContext(dpy);
  // Starts as True so that the check below proves the refused call itself writes False.
  Bool result = True;
  EXPECT_EQ(_XVGXTestComponentInitialized(stray, ComponentLibDict, &result),
            VGXStatusUnregisteredContext);
  EXPECT_FALSE(result);
  EXPECT_EQ(_XVGXSetComponentInitialized(stray, 4), VGXStatusUnregisteredContext);

  EXPECT_EQ(_XVGXTestComponentInitialized(ctxt, ComponentLibDict, &result), VGXStatusSuccess);
  EXPECT_TRUE(result);  // set by registering
  EXPECT_EQ(_XVGXTestComponentInitialized(ctxt, ComponentPreview | 16, &result), 0);
  EXPECT_FALSE(result);
  EXPECT_EQ(_XVGXSetComponentInitialized(ctxt, 16), VGXStatusSuccess);
  EXPECT_EQ(_XVGXTestComponentInitialized(ctxt, ComponentPreview | 16, &result), 0);
  // Only 16 was set, yet the combined mask now tests true: not every flag in the mask has to have
  // been set by the caller.
  EXPECT_TRUE(result);
}

// Each case checks the status and that no program was written. A zero height is refused only
// together with a drawable, and the two maps are refused because their colormaps, 0x20 and 0x21,
// differ. The last case passes depth 3, refused earlier, but with no flags it is not looked at and
// the call succeeds.
TEST_F(Share, RefusedParametersSendNothing) {
  XStandardColormap a{}, b{};
  a.colormap = 0x20;
  b.colormap = 0x21;
  Display* other = Fresh();
  VGXContext stray = vgxstub::MakeContext(dpy);
  struct Case {
    const char* what;
    std::function<int()> call;
    int status;
  } cases[] = {
      {"unregistered", [&] { return XVGXSetContextDepth(stray, screen, 24); },
       VGXStatusUnregisteredContext},
      {"depth not listed", [&] { return XVGXSetContextDepth(ctxt, screen, 3); },
       VGXStatusIllegalValue},
      {"no screen", [&] { return XVGXSetContextDepth(ctxt, nullptr, 24); }, VGXStatusIllegalValue},
      {"screen of another display",
       [&] { return XVGXSetContextDepth(ctxt, DefaultScreenOfDisplay(other), 24); },
       VGXStatusIllegalValue},
      {"drawable without height",
       [&] {
         return XVGXSetContextParameters(ctxt, nullptr, 0, 0x400001, 0, nullptr, nullptr,
                                         ContextParamDrawable);
       },
       VGXStatusIllegalValue},
      {"colour maps of two colormaps",
       [&] {
         return XVGXSetContextParameters(ctxt, nullptr, 0, 0, 0, &a, &b,
                                         ContextParamRGBMap | ContextParamGrayMap);
       },
       VGXStatusIllegalValue},
      {"drawable alone, without height",
       [&] { return XVGXSetContextDrawable(ctxt, 0x400001, 0); }, VGXStatusIllegalValue},
      {"no flags", [&] { return XVGXSetContextParameters(ctxt, screen, 3, 0, 0, nullptr, nullptr, 0); },
       VGXStatusSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    EXPECT_EQ(c.call(), c.status);
    EXPECT_TRUE(CallsNamed("VGXBinObjSeqWrite").empty());
  }
}

TEST_F(Share, ParametersCarryTheSharedGCDrawableAndMaps) {
  // With null maps passed, the toolkit asks for the default ones; the stub then hands back the
  // cube and gray ramp filled in below.
  vgxstub::Answer().haveMaps = true;
  XStandardColormap& cube = vgxstub::Answer().cube;
  cube = {0x20, 5, 36, 5, 6, 5, 1, 16, 0, 0};
  XStandardColormap& grayMap = vgxstub::Answer().gray;
  grayMap = {0x20, 255, 65793, 0, 0, 0, 0, 3, 0, 0};
  int gc = SharedGCId(dpy, 1);
  ASSERT_NE(gc, 0) << "the server lists depth 1";
  EXPECT_EQ(XVGXSetContextParameters(ctxt, screen, 1, 0x400005, 77, nullptr, nullptr, 15), 0);
  // The maps are fetched before anything is sent, and flags 15 turn all four conditions true. For
  // the drawable, the stack "gc old x y" loses x and y, gains 0 77, loses old, and "4194309 3 1
  // roll" leaves "gc 4194309 0 77"; 4194309 is 0x400005. Slots 3 to 9 take the cube's fields from
  // red_max to base_pixel: 5 36 5 6 5 1 16.
  std::vector<std::string> expected = {
      "XVGXGetDefaultColorMaps", "XVGXGetDefaultColorMaps",
      "seq:$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor /colorinfo exch def "
      "true {4 -1 roll pop " + std::to_string(gc) + " 4 1 roll} if "
      "true {pop pop 0 77 3 -1 roll pop 4194309 3 1 roll} if "
      "true {colorinfo 3 5 put colorinfo 4 36 put colorinfo 5 5 put colorinfo 6 6 put "
      "colorinfo 7 5 put colorinfo 8 1 put colorinfo 9 16 put colorinfo 10 32 put} if "
      "true {colorinfo 0 255 put colorinfo 1 65793 put colorinfo 2 3 put colorinfo 10 0 put} if "
      "colorinfo setXgcdrawablecolor end"};
  EXPECT_EQ(Trace(), expected);
  // The same GC serves every later call for that screen and depth.
  EXPECT_EQ(SharedGCId(dpy, 1), gc);
  // A drawable of none takes any height.
  Clear();
  EXPECT_EQ(XVGXSetContextDrawable(ctxt, None, 0), 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "seq:currentXgcdrawable pop pop pop 0 0 0 setXgcdrawable"}));
}

// A push is a gsave followed by the parameter program, and the pop is a grestore. The cookie is
// the context itself, which is all the pop needs.
TEST_F(Share, PushAndPopBracketTheParameters) {
  VGXPointer cookie = nullptr;
  EXPECT_EQ(XVGXPushContextParameters(ctxt, screen, DefaultDepth(dpy, 0), 0x400009, 10, nullptr,
                                      nullptr, ContextParamDepth | ContextParamDrawable, &cookie),
            VGXStatusSuccess);
  EXPECT_EQ(cookie, ctxt);
  EXPECT_EQ(XVGXPopContextParameters(cookie), VGXStatusSuccess);
  std::vector<std::string> trace = Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0], "VGXgsave");
  EXPECT_NE(trace[1].find("true {pop pop 0 10 3 -1 roll pop 4194313 3 1 roll} if"),
            std::string::npos);
  EXPECT_EQ(trace[2], "VGXgrestore");

  // A refused parameter keeps the save, for the pop to undo.
  Clear();
  EXPECT_EQ(XVGXPushContextParameters(ctxt, screen, 3, 0, 0, nullptr, nullptr,
                                      ContextParamDepth, &cookie),
            VGXStatusIllegalValue);
  // Depth 3 is refused after the gsave, so the caller still owes a pop. An unregistered context is
  // refused before the gsave and owes none.
  EXPECT_EQ(Trace(), std::vector<std::string>{"VGXgsave"});

  VGXContext stray = vgxstub::MakeContext(dpy);
  Clear();
  EXPECT_EQ(XVGXPushContextParameters(stray, screen, 24, 0, 0, nullptr, nullptr, 1, &cookie),
            VGXStatusUnregisteredContext);
  EXPECT_EQ(XVGXPopContextParameters(stray), VGXStatusIllegalValue);
  EXPECT_TRUE(vgxstub::Calls().empty());
}

// Each state is kept in the server under a user object index, the number that opens each program.
// Updating runs currentgstate into the stored object and pops the result; pushing saves first and
// then sets, so the pop's grestore brings back the earlier state.
TEST_F(Share, GraphicsStatesAreUserObjects) {
  VGXGState gs = 0;
  EXPECT_EQ(XVGXCaptureContextGState(ctxt, &gs), 0);
  EXPECT_NE(gs, 0);
  VGXPointer cookie = nullptr;
  EXPECT_EQ(XVGXUpdateContextGState(ctxt, gs), 0);
  EXPECT_EQ(XVGXSetContextGState(ctxt, gs), 0);
  EXPECT_EQ(XVGXPushContextGState(ctxt, gs, &cookie), 0);
  EXPECT_EQ(XVGXPopContextGState(cookie), 0);
  EXPECT_EQ(XVGXFreeContextGState(ctxt, gs), 0);
  std::string n = std::to_string(gs);
  std::vector<std::string> trace = Trace();
  // Index requests are taken out so the comparison covers only the programs and the save and
  // restore.
  trace.erase(std::remove(trace.begin(), trace.end(), "VGXNewUserObjectIndex"), trace.end());
  std::vector<std::string> expected = {
      "seq:" + n + " gstate defineuserobject", "seq:" + n + " execuserobject currentgstate pop",
      "seq:" + n + " execuserobject setgstate", "VGXgsave",
      "seq:" + n + " execuserobject setgstate", "VGXgrestore",
      "seq:" + n + " undefineuserobject"};
  EXPECT_EQ(trace, expected);
}

TEST_F(Share, RunningOutOfMemoryLeavesNoHalfRecords) {
  // Each allocation of making a display record and the shared context
  // fails in turn; the calls give null and a later call succeeds.
  for (long n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    Display* d = Fresh();
    vgxtk::G().failAllocationAt = n;
    VGXContext c = XVGXGetSharedContext(d);
    // The countdown reaches 0 when the chosen allocation fails. If it is still above 0, fewer than
    // n allocations were made and the first call must have succeeded. Resetting it to 0 keeps a
    // leftover count from failing a later allocation.
    bool failed = vgxtk::G().failAllocationAt == 0;
    vgxtk::G().failAllocationAt = 0;
    if (failed) {
      EXPECT_EQ(c, nullptr);
      c = XVGXGetSharedContext(d);
    }
    EXPECT_NE(c, nullptr);
  }
}

}  // namespace
