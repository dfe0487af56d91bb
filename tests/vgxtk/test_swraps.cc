// The toolkit's procedures as binary object sequences: the system name
// table, each procedure's program with its arguments patched in, the exact
// bytes of a small one, user names mapped once per procedure, and the wait
// in synchronous mode.
#include <algorithm>
#include <sstream>

#include "vgxtk_testing.hh"

#include "XVGXswraps.hh"

using namespace vgxtk_test;

namespace {

// The size check keeps an empty table from passing the loop without testing anything. Indices
// without a name are empty strings and are skipped.
TEST(SystemNames, EveryNameOfTheTableTravelsByItsIndex) {
  const std::vector<std::string>& names = SystemNames();
  ASSERT_GT(names.size(), 400u);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    EXPECT_EQ(vgxtk::SystemNameIndex(names[i].data(), names[i].size()), static_cast<int>(i))
        << names[i];
  }
  // A name outside the table gives -1, and so does the empty name, even where the table itself has
  // empty entries.
  EXPECT_EQ(vgxtk::SystemNameIndex("colorinfo", 9), -1);
  EXPECT_EQ(vgxtk::SystemNameIndex("", 0), -1);
}

struct ProcCase {
  const char* what;
  std::function<void(VGXContext)> send;
  const char* program;
};

// ExecPS leaves its loop at a line equal to this string, so it must match byte for byte. The
// unbalanced parentheses need no escapes, because a string object carries its length and Decode
// copies its bytes unchanged.
const char kMarker[] = "Magic end of data line )))))))))) 99#2 2#99 <xyz> // 7gsad,32h4ghNmndFgj2";

// Programs are in Decode's notation: r before a real, a slash before a literal name, braces around
// an executable array. The "[ ]" with a space is two operator names, since an empty array object
// would print as "[]". Integers are decimal, so 0x400007 reads 4194311.
const ProcCase kProcs[] = {
    {"install dict", [](VGXContext c) { _VGXSInstallVGXlibDict(c); },
     "userdict /$Orvik$VGX$Lib$Dict 20 dict put"},
    {"context parameters",
     [](VGXContext c) {
       // The fourteen numbers all differ, so two swapped arguments change the text: 11 belongs in
       // the first branch, 33 and 22 in the second.
       _VGXSSetContextParameters(c, 11, 22, 33, 44, 55, 5, 36, 4, 6, 3, 1, 66, 255, 77, True,
                                 False, True, False);
     },
     "$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor /colorinfo exch def "
     "true {4 -1 roll pop 11 4 1 roll} if "
     "false {pop pop 0 33 3 -1 roll pop 22 3 1 roll} if "
     "true {colorinfo 3 5 put colorinfo 4 36 put colorinfo 5 4 put colorinfo 6 6 put "
     "colorinfo 7 3 put colorinfo 8 1 put colorinfo 9 55 put colorinfo 10 44 put} if "
     "false {colorinfo 0 255 put colorinfo 1 77 put colorinfo 2 66 put colorinfo 10 0 put} if "
     "colorinfo setXgcdrawablecolor end"},
    {"context parameters, other flags",
     [](VGXContext c) {
       // The flags are inverted against the case above, so each boolean is seen both ways, and -1
       // tries a negative integer.
       _VGXSSetContextParameters(c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -1, False, True,
                                 False, True);
     },
     "$Orvik$VGX$Lib$Dict begin currentXgcdrawablecolor /colorinfo exch def "
     "false {4 -1 roll pop 0 4 1 roll} if "
     "true {pop pop 0 0 3 -1 roll pop 0 3 1 roll} if "
     "false {colorinfo 3 0 put colorinfo 4 0 put colorinfo 5 0 put colorinfo 6 0 put "
     "colorinfo 7 0 put colorinfo 8 0 put colorinfo 9 0 put colorinfo 10 0 put} if "
     "true {colorinfo 0 1 put colorinfo 1 -1 put colorinfo 2 1 put colorinfo 10 0 put} if "
     "colorinfo setXgcdrawablecolor end"},
    {"drawable", [](VGXContext c) { _VGXSSetContextDrawable(c, 0x400007, 480); },
     "currentXgcdrawable pop pop pop 4194311 0 480 setXgcdrawable"},
    {"capture", [](VGXContext c) { _VGXSCaptureGState(c, 9); }, "9 gstate defineuserobject"},
    {"update", [](VGXContext c) { _VGXSUpdateGState(c, 9); },
     "9 execuserobject currentgstate pop"},
    {"restore", [](VGXContext c) { _VGXSRestoreGState(c, 9); }, "9 execuserobject setgstate"},
    {"define", [](VGXContext c) { _VGXSDefineUserObject(c, 12); }, "12 exch defineuserobject"},
    {"undefine", [](VGXContext c) { _VGXSUndefineUserObject(c, 12); }, "12 undefineuserobject"},
    {"matrix", [](VGXContext c) { _VGXPSetMatrix(c, -10, 20, 1.5); },
     "gsave initmatrix 1 1 idtransform abs exch abs exch scale r1.5 dup scale -10 20 translate"},
    {"clear", [](VGXContext c) { _VGXPClearArea(c, 1, -2, 300, 4); },
     "1 setgray 1 -2 300 4 rectfill"},
    {"mask transfer", [](VGXContext c) { _VGXPSetMaskTransfer(c); },
     "{pop 0} dup dup dup setcolortransfer {pop 0} settransfer"},
    {"exec function", [](VGXContext c) { _VGXPDefineExecFunction(c); },
     nullptr},  // checked below: it carries the marker line
    {"save before exec", [](VGXContext c) { _VGXPSaveBeforeExec(c, True); },
     "$Orvik$VGX$Lib$Dict /EPSFsave save put clear cleardictstack /showpage {} def "
     "0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit [ ] 0 setdash "
     "newpath true $Orvik$VGX$Lib$Dict /ExecPS get"},
};

class Procedures : public StubTest {};

TEST_F(Procedures, EachIsOneSequenceOfItsProgram) {
  std::string execFunction =
      "$Orvik$VGX$Lib$Dict begin /ExecPS {$Orvik$VGX$Lib$Dict /doclientsync 3 -1 roll put "
      "$Orvik$VGX$Lib$Dict /execSuccess false put (%stdin) (r) file cvx stopped pop "
      "{{currentfile 256 string readline} stopped pop pop (" +
      std::string(kMarker) +
      ") eq {exit} if} loop $Orvik$VGX$Lib$Dict /doclientsync get {clientsync} if} def end";
  for (const ProcCase& c : kProcs) {
    SCOPED_TRACE(c.what);
    Clear();
    c.send(ctxt);
    std::vector<Call> writes = CallsNamed("VGXBinObjSeqWrite");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].ctxt, ctxt);
    EXPECT_EQ(Decode(writes[0].bytes), c.program ? c.program : execFunction);
    EXPECT_TRUE(CallsNamed("VGXWaitContext").empty());
  }
}

TEST_F(Procedures, SmallSequenceIsExactToTheByte) {
  _VGXSCaptureGState(ctxt, 0x01020304);
  std::vector<Call> writes = CallsNamed("VGXBinObjSeqWrite");
  ASSERT_EQ(writes.size(), 1u);
  // The length is 4 header bytes plus 3 objects of 8. In 0x83 the high bit means executable and 3
  // means name; 0xFFFF marks a system name, with its index in the last four bytes, low byte first:
  // 372 is 0x174, sent as 74 01 00 00.
  const unsigned char expected[] = {
      0x81, 3,    28,   0,                                  // token, 3 objects, 28 bytes
      0x01, 0,    0,    0,    0x04, 0x03, 0x02, 0x01,       // integer
      0x83, 0,    0xFF, 0xFF, 79,   0,    0,    0,          // gstate (system name 79)
      0x83, 0,    0xFF, 0xFF, 0x74, 0x01, 0,    0,          // defineuserobject (372)
  };
  EXPECT_EQ(writes[0].bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST_F(Procedures, RealsAndUserNamesArePatchedLowByteFirst) {
  _VGXPSetMatrix(ctxt, 0, 0, 0.75);
  _VGXSSetContextDrawable(ctxt, 5, 6);
  std::vector<Call> writes = CallsNamed("VGXBinObjSeqWrite");
  ASSERT_EQ(writes.size(), 2u);
  // The real is object 11 (r0.75 = 0x3F400000), type 2 with length 0.
  const std::string& m = writes[0].bytes;
  // Ten objects of 8 bytes and the 4-byte header come first, so the real starts at byte 84. The
  // expected string needs its explicit length because it contains zero bytes.
  EXPECT_EQ(std::string(m, 4 + 8 * 10, 8), std::string("\x02\x00\x00\x00\x00\x00\x40\x3F", 8));
  // currentXgcdrawable is object 1: an executable user name.
  const std::string& d = writes[1].bytes;
  EXPECT_EQ(static_cast<unsigned char>(d[4]), 0x83u);
  // Length 0 tells a user name from a system name's 0xFFFF. Its index comes from the mapping at
  // run time, so the name is looked up instead of expecting a number.
  EXPECT_EQ(U16(d, 6), 0u);
  EXPECT_EQ(vgxstub::UserName(static_cast<int>(U32(d, 8))), "currentXgcdrawable");
}

TEST_F(Procedures, UserNamesAreMappedOncePerProcedure) {
  for (const ProcCase& c : kProcs) c.send(ctxt);
  // No mapping call at all is accepted here, since the names may have been mapped earlier in the
  // process; only a name repeated within one call fails.
  for (const Call& m : CallsNamed("VGXMapNames")) {
    // One call per procedure, with each of its user names once.
    std::istringstream names(m.bytes);
    std::vector<std::string> seen;
    for (std::string n; names >> n;) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), n), 0) << n;
      seen.push_back(n);
    }
  }
  // Clear empties the call record but not the indices the procedures already have, so a second
  // round must send every sequence without mapping again.
  Clear();
  for (const ProcCase& c : kProcs) c.send(ctxt);
  EXPECT_TRUE(CallsNamed("VGXMapNames").empty());
  EXPECT_EQ(CallsNamed("VGXBinObjSeqWrite").size(), std::size(kProcs));
}

TEST_F(Procedures, SynchronousContextIsWaitedForAfterEachSequence) {
  // The flag counts at the time of each call: the two sequences sent while it is set are each
  // followed by a wait, the third is not.
  ctxt->contextFlags |= VGX_FLAG_SYNC;
  _VGXSUndefineUserObject(ctxt, 3);
  _VGXPClearArea(ctxt, 0, 0, 1, 1);
  ctxt->contextFlags &= ~VGX_FLAG_SYNC;
  _VGXSUndefineUserObject(ctxt, 3);
  std::vector<std::string> expected = {"seq:3 undefineuserobject", "VGXWaitContext",
                                       "seq:1 setgray 0 0 1 1 rectfill", "VGXWaitContext",
                                       "seq:3 undefineuserobject"};
  EXPECT_EQ(Trace(), expected);
}

TEST_F(Procedures, NullContextSendsNothing) {
  for (const ProcCase& c : kProcs) c.send(nullptr);
  // The whole record is checked, so a null context must not cause a name mapping or a wait either.
  EXPECT_TRUE(vgxstub::Calls().empty());
}

}  // namespace
