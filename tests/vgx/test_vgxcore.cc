// The interpreter's internals under hostile input: deep nesting, huge
// objects, memory exhaustion, malformed binary encodings; and save/restore.
#include <gtest/gtest.h>

#include <string>

#include "harness.hh"
#include "vgx_test.hh"
#include "context.hh"
#include "lang/interp.hh"

using vgxtest::Ctx;

namespace {

// Tests reach past the C interface here to set memory limits and collector thresholds before a
// program runs.
vgx::Interp& In(VGXContext c) { return *vgx::Ctx(c)->interp; }

// Gives an empty string when no error came, so a substr comparison fails with a readable mismatch
// instead of calling back() on an empty vector.
std::string LastError(Ctx& c) {
  return c.seen().errors.empty() ? std::string() : c.seen().errors.back();
}

TEST(VgxHostile, DeepRecursionIsExecStackOverflowAndTheContextGoesOn) {
  Ctx c;
  // The 1 left to run after each inner f keeps the calling procedure on the execution stack, so
  // every call adds to it.
  EXPECT_EQ(c.Run("/f { f 1 } def { f } stopped = $error /errorname get ==\n"),
            "true\n/execstackoverflow\n");
  // This time nothing catches the error, so it must reach the error proc, and the next line of the
  // same write must still run.
  EXPECT_EQ(c.Run("clear f\n(alive) =\n"), "alive\n");
  EXPECT_EQ(LastError(c).substr(0, 17), "execstackoverflow");
}

TEST(VgxHostile, DeeplyNestedProceduresScanWithoutRecursion) {
  Ctx c;
  // One outermost procedure is left on the operand stack, so type has a single operand to name.
  std::string deep(200000, '{');
  deep += std::string(200000, '}');
  EXPECT_EQ(c.Run(deep + " type =\n"), "arraytype\n");
  // Printing it stops at a depth instead of recursing.
  std::string out = c.Run("{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}} ==\n");
  EXPECT_NE(out.find("..."), std::string::npos);
  // The array holds itself, so printing can only end at a depth limit. Comparing just the opening
  // bracket keeps the test independent of that limit.
  EXPECT_EQ(c.Run("/a [0] def a 0 a put a == (cyclic ok) =\n").substr(0, 1), "[");
}

TEST(VgxHostile, VMExhaustionIsVMerrorAndTheContextStaysUsable) {
  Ctx c;
  // The limit is relative to what start-up already used, leaving 1 MiB whatever that was.
  In(c).local.set_limit(In(c).local.used() + (1u << 20));
  EXPECT_EQ(c.Run("{ 10000000 string } stopped = $error /errorname get ==\n"),
            "true\n/VMerror\n");
  // Each array stays on the operand stack, so a collection cannot free it and the total must reach
  // the limit. The clear afterwards drops them all, which leaves room for the next lines.
  EXPECT_EQ(c.Run("{ 1 1 100 { pop 100000 array } for } stopped = clear $error /errorname get ==\n"),
            "true\n/VMerror\n");
  EXPECT_EQ(c.Run("3 4 add =\n"), "7\n");
  // A dictionary that cannot grow stays as it was.
  EXPECT_EQ(c.Run("/d 1 dict def { 0 1 1000000 { d exch 1 put } for } stopped =\n"
                  "clear d length 0 gt = d 0 get =\n"),
            "true\ntrue\n1\n");
  // Defined before the failure is armed, and fetched below with load, so that scanning a procedure
  // body is not what meets the failing allocation.
  c.Run("/p { 1 array } def\n");
  vgx::TestFailAllocation(1);
  EXPECT_EQ(c.Run("/p load stopped = (after) =\n"), "true\nafter\n");
  vgx::TestFailAllocation(0);
}

TEST(VgxHostile, AllocationFailureWhileScanningLosesNoLaterInput) {
  Ctx c;
  vgx::TestFailAllocation(1);
  // The failed string must be consumed whole: (next) still prints, and exactly one error is
  // reported.
  EXPECT_EQ(c.Run("(a string) (next) =\n"), "next\n");
  vgx::TestFailAllocation(0);
  ASSERT_EQ(c.seen().errors.size(), 1u);
  EXPECT_EQ(c.seen().errors[0].substr(0, 7), "VMerror");
}

struct BinCase {
  const char* what;
  std::string bytes;
};

// Takes ints because constants above 127, such as the token 129, would be a narrowing error in a
// list of signed chars.
std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

TEST(VgxHostile, MalformedBinaryIsSyntaxErrorNeverAnOverread) {
  // The first four bytes are token, object count and little-endian total length. In the second
  // case 3 objects need 4 + 3 * 8 = 28 bytes but the length says 12; in the sixth the array's one
  // element is at offset 0, the array itself.
  const BinCase cases[] = {
      {"length below the header", B({129, 1, 2, 0})},
      {"more objects than the length holds", B({129, 3, 12, 0, 1, 0, 0, 0, 5, 0, 0, 0})},
      {"string offset past the end", B({129, 1, 12, 0, 5, 0, 4, 0, 0xff, 0, 0, 0})},
      {"string length past the end", B({129, 1, 12, 0, 5, 0, 0xff, 0x7f, 0, 0, 0, 0})},
      {"array pointing past the end", B({129, 1, 12, 0, 9, 0, 5, 0, 8, 0, 0, 0})},
      {"array containing itself", B({129, 1, 12, 0, 9, 0, 1, 0, 0, 0, 0, 0})},
      {"bad object type", B({129, 1, 12, 0, 7, 0, 0, 0, 0, 0, 0, 0})},
      {"reserved token", B({150})},
      {"bad number representation", B({137, 99, 0, 0})},
  };
  for (const auto& k : cases) {
    Ctx c;
    c.Write(k.bytes);
    // The bad bytes must not swallow the program text that follows them.
    EXPECT_EQ(c.Run(" (after) =\n"), "after\n") << k.what;
    EXPECT_EQ(LastError(c).substr(0, 11), "syntaxerror") << k.what;
  }
}

TEST(VgxHostile, ALyingLengthWaitsForTheRestAndThenRuns) {
  Ctx c;
  // A sequence of one integer claiming 20 bytes: it waits for 8 more.
  std::string s = B({129, 1, 20, 0, 1, 0, 0, 0, 7, 0, 0, 0});
  c.Write(s);
  EXPECT_EQ(XVGXGetContextStatus(c), VGX_STATUS_NEEDSINPUT);
  // These bytes bring the 12 already written to the claimed 20. The lone integer refers to no
  // string data, so their content does not matter.
  c.Write(std::string(8, 'z'));
  EXPECT_EQ(c.Run(" =\n"), "7\n");
}

TEST(VgxNames, TextOfANameStaysValidAsTheTableGrows) {
  // The view points into the table's own storage. A 12-character name is short enough for common
  // std::string implementations to keep inside the object, where moving the object would leave the
  // view dangling.
  std::string_view v = vgx::NameText(vgx::Intern("vgxShortName"));
  for (int i = 0; i < 20000; ++i) vgx::Intern("vgxGrowth" + std::to_string(i));
  EXPECT_EQ(v, "vgxShortName");
}

TEST(VgxSave, RestoreUndoesLocalChangesAndChecksTheStacks) {
  Ctx c;
  // Covers an array element, a replaced value, an added key, a string byte (120 is x) and a new
  // definition, all changed after the save.
  EXPECT_EQ(c.Run("/a [1 2 3] def /d 3 dict def d /k 1 put /s (abc) def\n"
                  "save a 0 99 put d /k 2 put d /new 3 put s 0 120 put /gone 1 def restore\n"
                  "a == d /k get = d /new known = s = /gone where =\n"),
            "[1 2 3]\n1\nfalse\nabc\nfalse\n");
  // The array is newer than the save and still on the operand stack, so restore has to refuse.
  EXPECT_EQ(c.Run("{ save 1 array exch restore } stopped = clear $error /errorname get ==\n"),
            "true\n/invalidrestore\n");
  // Restoring the outer save first makes the inner one invalid, so the second restore must fail.
  EXPECT_EQ(c.Run("save save exch restore { restore } stopped = clear\n"), "true\n");
  // The array is in global VM, which restore does not roll back, so the 5 stays.
  EXPECT_EQ(c.Run("true setglobal /g 1 array def false setglobal save g 0 5 put restore g ==\n"),
            "[5]\n");
  // The drawable settings belong to the graphics state, which restore brings back too. pstack
  // prints from the top, hence 4 first.
  EXPECT_EQ(c.Run("1 2 3 4 setXgcdrawable save 5 6 7 8 setXgcdrawable restore currentXgcdrawable"
                  " pstack clear\n"),
            "4\n3\n2\n1\n");
}

TEST(VgxGC, GarbageIsCollectedAndLiveObjectsStay) {
  Ctx c;
  In(c).local.set_limit(In(c).local.used() + (4u << 20));
  In(c).gc_floor = In(c).gc_threshold = 256u << 10;
  // 160 MB of arrays made and dropped in a 4 MB VM.
  EXPECT_EQ(c.Run("/keep [ (kept) 3 dict ] def keep 1 get /k 42 put\n"
                  "0 1 10000 { pop 1000 array pop } for\n"
                  "keep 0 get = keep 1 get /k get = (done) =\n"),
            "kept\n42\ndone\n");
  EXPECT_TRUE(c.seen().errors.empty()) << c.seen().errors[0];
  // A save keeps what restore will bring back, however unreachable now.
  EXPECT_EQ(c.Run("/a [1 2 3] def save /s exch def /a [9] def\n"
                  "0 1 3000 { pop 1000 array pop } for s restore a ==\n"),
            "[1 2 3]\n");
  EXPECT_EQ(c.Run("/p { 1 2 add } def 0 vmreclaim p =\n"), "3\n");
}

// The language suite again with a collection after every step that allocates:
// everything reachable must survive them.
TEST(VgxGC, LanguageSuiteUnderFrequentCollection) {
  for (const char* name : {"array", "dict", "string", "control", "convert", "filters", "file",
                           "resources", "saverestore", "scanner", "misc"}) {
    std::string base = std::string(VGX_LANG_DIR) + "/" + name;
    std::string prog = zx::test::ReadFile(base + ".ps");
    ASSERT_FALSE(prog.empty()) << base;
    Ctx c;
    // Set once the context exists, so start-up itself runs under the usual thresholds.
    In(c).gc_floor = In(c).gc_threshold = 0;
    EXPECT_EQ(c.Run(prog + "\n"), zx::test::ReadFile(base + ".out")) << name;
    // Without this the comparison above could pass with no collection having run at all.
    EXPECT_GT(In(c).collections, 5u) << name;
  }
}

}  // namespace
