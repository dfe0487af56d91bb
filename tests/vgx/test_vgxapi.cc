// The C interface: contexts, resumable input, user names, result tables,
// text contexts and chaining, status and freezing, errors, extension
// records, VGX_DISABLE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "vgx_test.hh"

using vgxtest::Ctx;

namespace {

// A binary object sequence (token 129: little-endian) of 8-byte objects.
std::string Seq(const std::vector<std::string>& objs, const std::string& tail = "") {
  std::string s;
  size_t len = 4 + 8 * objs.size() + tail.size();
  s += static_cast<char>(129);
  s += static_cast<char>(objs.size());
  s += static_cast<char>(len & 0xff);
  s += static_cast<char>(len >> 8);
  for (const auto& o : objs) s += o;
  return s + tail;
}
std::string Obj8(int type, int len, uint32_t value) {
  std::string s(8, '\0');
  s[0] = static_cast<char>(type);
  s[2] = static_cast<char>(len & 0xff);
  s[3] = static_cast<char>((len >> 8) & 0xff);
  for (int k = 0; k < 4; ++k) s[4 + k] = static_cast<char>((value >> (8 * k)) & 0xff);
  return s;
}
std::string Int(int32_t v) { return Obj8(1, 0, static_cast<uint32_t>(v)); }
std::string SysOp(uint32_t index) { return Obj8(0x83, 0xffff, index); }
std::string UserOp(uint32_t index) { return Obj8(0x83, 0, index); }

// A program that stops in every kind of place when split: tokens, strings,
// a procedure, comments, data that readline, readstring and a filter over
// currentfile read (after LF, CR LF and CR), and a binary object sequence.
std::string SplitProgram() {
  return "% a comment\n/sq { dup mul } def 12 sq = (a (nested) string\\n) print\n"
         "<48656C6C6F> = <~87cURD]i,\"Ebo80~> =\n"
         "currentfile 80 string readline\nthe line read\n= =\n"
         "currentfile 6 string readstring\nsix by pop =\n"
         "currentfile 4 string readstring\r\ncrlf pop =\n"
         "currentfile 2 string readstring\rcr pop =\n"
         "currentfile /ASCIIHexDecode filter 20 string readstring\n"
         "576f726c64>\n pop =\n"
         "2 " + Seq({Int(5), SysOp(1)}) + " =\n"
         "{ 1 % a comment } in a procedure\n2 { 3 } } == 16#ff = 1.5e2 = /name == { //add } ==\n";
}

TEST(VgxInput, ByteAtATimeAndRandomChunksGiveTheSameOutput) {
  const std::string prog = SplitProgram();
  std::string whole;
  {
    Ctx c;
    whole = c.Run(prog);
    EXPECT_TRUE(c.seen().errors.empty()) << c.seen().errors[0];
  }
  EXPECT_EQ(whole,
            "144\na (nested) string\nHello\nHello World!\ntrue\nthe line read\n"
            "six by\ncrlf\ncr\nWorld\n7\n{1 2 {3}}\n255\n150.0\n/name\n{--add--}\n");
  {
    Ctx c;
    std::string out;
    for (char ch : prog) out += c.Run(std::string(1, ch));
    EXPECT_EQ(out, whole);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Ctx c;
    std::string out;
    for (size_t i = 0; i < prog.size();) {
      size_t k = 1 + rng() % 13;
      out += c.Run(prog.substr(i, k));
      i += k;
    }
    EXPECT_EQ(out, whole) << "round " << round;
  }
}

TEST(VgxInput, EveryCutPointGivesTheWholeOutput) {
  const std::string prog = SplitProgram();
  Ctx ref;
  const std::string whole = ref.Run(prog);
  for (size_t cut = 1; cut < prog.size(); ++cut) {
    Ctx c;
    std::string out = c.Run(prog.substr(0, cut));
    out += c.Run(prog.substr(cut));
    ASSERT_EQ(out, whole) << "cut at " << cut;
  }
}

// Filters with DecodeParms over the program text: zlib data with a PNG
// predictor and LZW codes with TIFF differencing, in hexadecimal, cut
// anywhere.  Each decoder stops where the input does and goes on from
// there; the text after the data is read as program.
TEST(VgxInput, PredictorFiltersOverTheInputResumeAtEveryCut) {
  const std::string prog =
      "/drain { { dup read { pop } { exit } ifelse } loop pop } def\n"
      "/h currentfile /ASCIIHexDecode filter def\n"
      "h << /Predictor 12 /Columns 3 >> /FlateDecode filter 20 string readstring\n"
      "789c634a4c32 646262620461000a1e0105>\n"
      "pop = h drain (after) =\n"
      "/h currentfile /ASCIIHexDecode filter def\n"
      "h << /EarlyChange 0 /Predictor 2 /Colors 2 /Columns 20 >> /LZWDecode filter 80 string readstring\n"
      "80130b40b6306c9e05022a95c2b1cc120d08854321d0784c2e1b058a42a020>\n"
      "pop = h drain (done) =\n";
  const std::string whole = "ab1cd2ef3\nafter\nLZW rows!!LZW rows!!LZW rows!!LZW rows!!\ndone\n";
  {
    Ctx c;
    EXPECT_EQ(c.Run(prog), whole);
    EXPECT_TRUE(c.seen().errors.empty()) << c.seen().errors[0];
  }
  for (size_t cut = 1; cut < prog.size(); ++cut) {
    Ctx c;
    std::string out = c.Run(prog.substr(0, cut));
    out += c.Run(prog.substr(cut));
    ASSERT_EQ(out, whole) << "cut at " << cut;
  }
  Ctx c;
  std::string out;
  for (char ch : prog) out += c.Run(std::string(1, ch));
  EXPECT_EQ(out, whole);
}

// Procedures that wait for input in the middle: an image's data procedure
// goes on where it stopped, and the image takes its result; the sources per
// component keep their turn; a BuildChar runs again, and show with it, from
// the operands they had; flushfile goes on skipping;
// every cut gives what the whole program gives.  Each procedure prints
// what it read once its read has succeeded; the first makes a filter at
// each call, whose half-read digits are not read again.
TEST(VgxInput, ProceduresThatWaitForInputResumeAtEveryCut) {
  const std::string prog =
      "/buf 2 string def\n"
      "4 2 8 [4 0 0 2 0 0] { currentfile buf readhexstring pop dup print } image\n"
      "41424344\n45464748\n(|) print\n"
      "2 1 8 [2 0 0 1 0 0] { currentfile /ASCIIHexDecode filter 1 string readstring pop (r) print dup print }\n"
      "{ currentfile 1 string readhexstring pop (g) print dup print }\n"
      "{ currentfile 1 string readhexstring pop (b) print dup print } true 3 colorimage\n"
      "61> 62 63 64> 65 66\n"
      "currentfile 0 (%%End\n) /SubFileDecode filter flushfile\n(\n{ skipped\n%%End\n"
      "/T3 << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding\n"
      "/BuildChar { exch pop currentfile 2 string readstring pop print = 1 0 setcharwidth } >>\n"
      "definefont 1 scalefont setfont 0 0 moveto (a) show\nXY(|) print count =\n";
  const std::string whole = "ABCDEFGH|ragbbcrdgebfXY97\n|0\n";
  {
    Ctx c;
    EXPECT_EQ(c.Run(prog), whole);
    EXPECT_TRUE(c.seen().errors.empty()) << c.seen().errors[0];
  }
  for (size_t cut = 1; cut < prog.size(); ++cut) {
    Ctx c;
    std::string out = c.Run(prog.substr(0, cut));
    out += c.Run(prog.substr(cut));
    ASSERT_EQ(out, whole) << "cut at " << cut;
    ASSERT_TRUE(c.seen().errors.empty()) << "cut at " << cut << ": " << c.seen().errors[0];
  }
  Ctx c;
  std::string out;
  for (char ch : prog) out += c.Run(std::string(1, ch));
  EXPECT_EQ(out, whole);
  EXPECT_TRUE(c.seen().errors.empty()) << c.seen().errors[0];
}

TEST(VgxInput, ANameAtTheEndWaitsForItsDelimiter) {
  Ctx c;
  EXPECT_EQ(c.Run("1 2 ad"), "");
  EXPECT_EQ(XVGXGetContextStatus(c), VGX_STATUS_NEEDSINPUT);
  EXPECT_EQ(c.Run("d ="), "");
  EXPECT_EQ(c.Run("\n"), "3\n");
}

TEST(VgxErrors, UncaughtErrorGoesToTheErrorProcAndTheContextGoesOn) {
  Ctx c;
  EXPECT_EQ(c.Run("1 (a) add (after) =\n"), "after\n");
  ASSERT_EQ(c.seen().errors.size(), 1u);
  EXPECT_EQ(c.seen().errors[0], "typecheck --add--");
  EXPECT_EQ(c.Run("nosuch 5 =\n"), "5\n");
  EXPECT_EQ(c.seen().errors.back(), "undefined nosuch");
  // The error discarded no input and left the operands of add alone.
  EXPECT_EQ(c.Run("count =\n"), "2\n");
}

TEST(VgxErrors, DefaultErrorProcWritesThroughTheTextProc) {
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, vgxtest::Text,
                                         VGXDefaultErrorProc, nullptr);
  VGXWritePostScript(c, "pop\n", 4);
  VGXFlushContext(c);
  EXPECT_EQ(vgxtest::All()[c].text, "%%[ Error: stackunderflow; OffendingCommand: --pop-- ]%%\n");
  vgxtest::All().erase(c);
  VGXDestroyContext(c);
}

TEST(VgxNames, MapNamesIsProcessWideAndRepeatsOnNull) {
  Ctx a, b;
  const char* names[] = {"vgxTestOne", "vgxTestTwo", nullptr, "vgxTestOne"};
  int i0 = -1, i1 = -1, i2 = -1, i3 = -1;
  int* out[] = {&i0, &i1, &i2, &i3};
  VGXMapNames(a, 4, names, out);
  EXPECT_GE(i0, 0);
  EXPECT_NE(i0, i1);
  EXPECT_EQ(i2, i1);
  EXPECT_EQ(i3, i0);
  int j = -1;
  int* jout[] = {&j};
  VGXMapNames(b, 1, names + 1, jout);
  EXPECT_EQ(j, i1);
  // Both contexts decode the user name with the one table.
  a.Run("/vgxTestTwo { (two) = } def\n");
  std::string s = Seq({UserOp(static_cast<uint32_t>(i1))});
  VGXBinObjSeqWrite(a, s.data(), static_cast<unsigned>(s.size()));
  EXPECT_EQ(a.Run(""), "two\n");
}

TEST(VgxResults, TableFilledInTagOrderWhetherPrintedBeforeOrAfter) {
  Ctx c;
  c.Run("42 0 printobject\n");  // before the table is set
  int i = 0, b = 0;
  float f[3] = {};
  char str[8] = {};
  VGXResultsRec table[] = {{VGX_RESULT_INT, -1, &i},
                           {VGX_RESULT_FLOAT, 3, f},
                           {VGX_RESULT_STRING, 8, str},
                           {VGX_RESULT_BOOL, -1, &b}};
  VGXSetResultTable(c, table, 4);
  c.Write("[1 2.5 3] 1 printobject (hey) 2 printobject true 3 printobject 0 4 printobject\n");
  VGXAwaitReturnValues(c);
  EXPECT_EQ(i, 42);
  EXPECT_FLOAT_EQ(f[1], 2.5f);
  EXPECT_STREQ(str, "hey");
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(c.seen().errors.empty());
}

TEST(VgxResults, BadTagsAndTypesAreReportedAndSkipped) {
  Ctx c;
  int i = 7;
  VGXResultsRec table[] = {{VGX_RESULT_INT, -1, &i}};
  VGXSetResultTable(c, table, 1);
  c.Write("(str) 0 printobject 9 5 printobject 3 0 printobject 0 1 printobject\n");
  VGXAwaitReturnValues(c);
  EXPECT_EQ(i, 3);
  ASSERT_EQ(c.seen().errors.size(), 2u);
  EXPECT_EQ(c.seen().errors[0], "#" + std::to_string(VGX_ERR_RESULTTYPECHECK));
  EXPECT_EQ(c.seen().errors[1], "#" + std::to_string(VGX_ERR_RESULTTAGCHECK));
}

TEST(VgxResults, AwaitReturnsWithAWarningWhenInputRunsOut) {
  Ctx c;
  int i = 5;
  VGXResultsRec table[] = {{VGX_RESULT_INT, -1, &i}};
  VGXSetResultTable(c, table, 1);
  c.Write("1 0 printobject\n");  // the ending tag never comes
  VGXAwaitReturnValues(c);
  EXPECT_EQ(i, 1);
  ASSERT_EQ(c.seen().errors.size(), 1u);
  EXPECT_EQ(c.seen().errors[0], "#" + std::to_string(VGX_ERR_WARNING));
}

TEST(VgxResults, ResultsNobodyAwaitsAreBounded) {
  Ctx c;
  c.Run("0 1 70000 { 0 printobject } for\n");
  ASSERT_EQ(c.seen().errors.size(), 1u);  // one warning, not one per result
  EXPECT_EQ(c.seen().errors[0], "#" + std::to_string(VGX_ERR_WARNING));
  // A reset drops the queue with the input, and results flow again.
  VGXResetContext(c);
  int i = -1;
  VGXResultsRec table[] = {{VGX_RESULT_INT, -1, &i}};
  VGXSetResultTable(c, table, 1);
  c.Write("7 0 printobject 0 1 printobject\n");
  VGXAwaitReturnValues(c);
  EXPECT_EQ(i, 7);
}

TEST(VgxWraps, SendFloatAndGetBoolean) {
  Ctx c;
  VGXsendfloat(c, 2.5);
  c.Write("2.5 eq\n");
  int b = 0;
  VGXgetboolean(c, &b);
  EXPECT_EQ(b, 1);
  VGXgsave(c);
  VGXgrestore(c);
  EXPECT_TRUE(c.seen().errors.empty());
}

TEST(VgxText, TextPassesAndBinaryBecomesText) {
  VGXContext t = VGXCreateTextContext(vgxtest::Text, vgxtest::Errors);
  ASSERT_NE(t, nullptr);
  std::string text = "(bytes \x90 in a string) % and \x85 in a comment\n1 2 add\n";
  VGXWritePostScript(t, text.data(), static_cast<unsigned>(text.size()));
  std::string seq = Seq({Int(5), SysOp(1), Obj8(5, 3, 32), Obj8(3, 2, 35)}, "a(\nxy");
  // In two writes, split inside the sequence.
  VGXBinObjSeqWrite(t, seq.data(), 10);
  VGXWriteStringChars(t, seq.data() + 10, static_cast<unsigned>(seq.size() - 10));
  EXPECT_EQ(vgxtest::All()[t].text, text + "5 add (a\\(\\012) /xy\n");
  // User names come out as their text.
  const char* names[] = {"vgxTextName"};
  int index = -1;
  int* out[] = {&index};
  VGXMapNames(t, 1, names, out);
  vgxtest::All()[t].text.clear();
  std::string user = Seq({UserOp(static_cast<uint32_t>(index)), Obj8(3, 0, static_cast<uint32_t>(index))});
  VGXBinObjSeqWrite(t, user.data(), static_cast<unsigned>(user.size()));
  EXPECT_EQ(vgxtest::All()[t].text, "vgxTextName /vgxTextName\n");
  vgxtest::All().erase(t);
  VGXDestroyContext(t);
}

TEST(VgxText, ChainedChildSeesInputFirst) {
  Ctx parent;
  VGXContext child = VGXCreateTextContext(vgxtest::Text, vgxtest::Errors);
  ASSERT_EQ(VGXChainContext(parent, child), 0);
  EXPECT_NE(VGXChainContext(child, parent), 0);  // no loops
  EXPECT_EQ(parent.Run("(hi) =\n"), "hi\n");
  EXPECT_EQ(vgxtest::All()[child].text, "(hi) =\n");
  VGXUnchainContext(child);
  parent.Run("1 pop\n");
  EXPECT_EQ(vgxtest::All()[child].text, "(hi) =\n");
  // Destroying a parent unchains its children, which go on alone.
  VGXContext p2 = VGXCreateTextContext(nullptr, nullptr);
  ASSERT_EQ(VGXChainContext(p2, child), 0);
  VGXDestroyContext(p2);
  VGXWritePostScript(child, "x\n", 2);
  EXPECT_EQ(vgxtest::All()[child].text, "(hi) =\nx\n");
  EXPECT_EQ(VGXChainContext(parent, child), 0);  // free to chain again
  VGXUnchainContext(child);
  vgxtest::All().erase(child);
  VGXDestroyContext(child);
}

TEST(VgxStatus, ClientSyncFreezesUntilUnfrozen) {
  Ctx c;
  XVGXRegisterStatusProc(c, vgxtest::StatusOf);
  XVGXSetStatusMask(c, VGX_FROZENMASK, 0, VGX_NEEDSINPUTMASK);
  EXPECT_EQ(c.Run("(a) = clientsync (b) =\n"), "a\n");
  EXPECT_EQ(XVGXGetContextStatus(c), VGX_STATUS_FROZEN);
  EXPECT_EQ(c.Run("(c) =\n"), "");  // writes only queue
  XVGXUnfreezeContext(c);
  VGXFlushContext(c);
  EXPECT_EQ(c.seen().text, "b\nc\n");
  EXPECT_EQ(XVGXGetContextStatus(c), VGX_STATUS_NEEDSINPUT);
  // frozen reported; needs-input once (next), running never (not enabled)
  EXPECT_EQ(c.seen().statuses, (std::vector<int>{VGX_STATUS_FROZEN, VGX_STATUS_NEEDSINPUT}));
}

TEST(VgxContexts, ResetDropsInputAndInterruptRaisesInterrupt) {
  Ctx c;
  c.Write("{ (x");  // half a procedure
  VGXResetContext(c);
  EXPECT_EQ(c.Run("(fresh) =\n"), "fresh\n");
  VGXInterruptContext(c);
  ASSERT_FALSE(c.seen().errors.empty());
  EXPECT_EQ(c.seen().errors.back().substr(0, 9), "interrupt");
}

TEST(VgxContexts, ExtensionRecordsCurrentContextAndCounters) {
  Ctx c;
  struct Rec {
    VGXContextExtensionRec base;
    int mine;
  } r1{{VGXGenerateExtensionRecID(), nullptr}, 1}, r2{{VGXGenerateExtensionRecID(), nullptr}, 2};
  EXPECT_EQ(r2.base.extensionId, r1.base.extensionId + 1);
  VGXAddContextExtensionRec(c, &r1.base);
  VGXAddContextExtensionRec(c, &r2.base);
  EXPECT_EQ(VGXGetContextExtensionRec(c, r1.base.extensionId), &r1.base);
  EXPECT_EQ(VGXRemoveContextExtensionRec(c, r2.base.extensionId), &r2.base);
  EXPECT_EQ(VGXGetContextExtensionRec(c, r2.base.extensionId), nullptr);
  EXPECT_EQ(r1.mine, 1);
  int u = VGXNewUserObjectIndex();
  EXPECT_EQ(VGXNewUserObjectIndex(), u + 1);
  EXPECT_EQ(VGXGetCurrentContext(), nullptr);
  VGXSetContext(c);
  EXPECT_EQ(VGXGetCurrentContext(), static_cast<VGXContext>(c));
  Display* d = reinterpret_cast<Display*>(1);
  EXPECT_NE(XVGXXIDFromContext(&d, c), 0u);
  EXPECT_EQ(d, nullptr);
}

TEST(VgxContexts, DestroyingTheCurrentContextClearsIt) {
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
  VGXSetContext(c);
  VGXDestroyContext(c);
  EXPECT_EQ(VGXGetCurrentContext(), nullptr);
}

void DestroySelf(VGXContext c, const char*, unsigned long) { VGXDestroyContext(c); }

TEST(VgxContexts, ATextProcMayDestroyItsContext) {
  VGXContext c = XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, DestroySelf, nullptr, nullptr);
  VGXWritePostScript(c, "(bye) = flush (more) = flush\n", 29);
  // c is gone; nothing to check but that nothing crashed.
}

TEST(VgxContexts, NullContextsAndDisable) {
  VGXWritePostScript(nullptr, "1", 1);
  VGXAwaitReturnValues(nullptr);
  EXPECT_EQ(XVGXGetContextStatus(nullptr), 0);
  EXPECT_EQ(VGXGetContextExtensionRec(nullptr, 1), nullptr);
  EXPECT_EQ(VGXChainContext(nullptr, nullptr), -1);
  setenv("VGX_DISABLE", "1", 1);
  EXPECT_EQ(XVGXCreateSimpleContext(nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr), nullptr);
  int type = -5;
  EXPECT_EQ(XVGXLInit(reinterpret_cast<Display*>(1), &type, nullptr), -1);
  setenv("VGX_DISABLE", "", 1);
  EXPECT_EQ(XVGXLInit(reinterpret_cast<Display*>(1), nullptr, nullptr), 0);
  unsetenv("VGX_DISABLE");
}

}  // namespace
