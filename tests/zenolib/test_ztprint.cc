// The diagnostic printers: the exact text of each, captured from standard
// output in a child process.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::PatternPtr;
using zt::test::ExprPtr;

namespace {

// What fn prints on standard output.
template <typename Fn>
std::string Printed(Fn fn) {
  // The status starts at a value the check below rejects, so a run whose exit status is never
  // stored cannot pass for a good one.
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [&] {
        // This runs in the child, so fn should do nothing but print: a change it makes to an
        // object, or a test failure it records, stays in that process.
        fn();
        return 0;
      },
      &status);
  // The check is non-fatal because the ASSERT macros cannot be used in a function that returns a
  // value; the caller still gets the text to compare.
  EXPECT_EQ(status, 0);
  return out;
}

ZtValue Value(ZtType type) {
  // The empty braces zero the payload, and the integer, double and bool cases that set nothing
  // further rely on it to print 0, 0 and ZtFalse.
  ZtValue v{type, {}};
  return v;
}

ZtExpr* Int(int i) { return ZtExprCreateInteger(i); }
ZtExpr* Str(const char* s) { return ZtExprCreateString(s); }
// The new node takes over its operands: the tests destroy only the root of a tree, so an operand
// must not be shared or destroyed separately. A null r serves for Not and for a missing branch.
ZtExpr* Op(ZtExpr* l, ZtOp op, ZtExpr* r) { return ZtExprCreateOp(l, op, r); }
// A node of any code without payload, for the codes no constructor makes.
ZtExpr* Bare(int code) {
  // Nil takes no operand, so changing the code afterwards leaves no payload of another kind
  // behind. A code whose payload gets read does not belong here.
  ZtExpr* e = ZtExprCreateNil();
  e->op = static_cast<ZtOp>(code);
  return e;
}

TEST(ZtPrint, Values) {
  static const ZtMatrix m = {1, 0.5, -0.25, 2};
  CharSetPtr cs = CharSetOf({0x41});
  struct Case {
    ZtValue value;
    const char* text;
  };
  // Every known type prints a space before its text, while a type outside the enumeration, here 8
  // and -1, prints nothing, not even the space.
  std::vector<Case> cases = {
      {Value(ZtTypeVoid), " <void>"},
      {Value(ZtTypeInteger), " 0"},
      {Value(ZtTypeDouble), " 0"},
      {Value(ZtTypeBool), " ZtFalse"},
      {Value(ZtTypeFTFace), " face"},
      {Value(static_cast<ZtType>(8)), ""},
      {Value(static_cast<ZtType>(-1)), ""},
  };
  // Each new case assigns c as a whole, which zeroes the payload again before one member is set;
  // push_back then stores a copy.
  Case c{Value(ZtTypeInteger), " -42"};
  c.value.u.intValue = -42;
  cases.push_back(c);
  c = {Value(ZtTypeDouble), " 12.5"};
  c.value.u.doubleValue = 12.5;
  cases.push_back(c);
  c = {Value(ZtTypeDouble), " 1e+20"};
  c.value.u.doubleValue = 1e20;
  cases.push_back(c);
  c = {Value(ZtTypeString), " \"DejaVu Sans\""};
  c.value.u.string = "DejaVu Sans";
  cases.push_back(c);
  c = {Value(ZtTypeBool), " ZtTrue"};
  c.value.u.boolValue = ZtTrue;
  cases.push_back(c);
  // Matrix entries have six fixed decimals, unlike the shortest form of a plain double such as
  // 12.5. The four entries differ, so a wrong order would show.
  c = {Value(ZtTypeMatrix), " (1.000000 0.500000; -0.250000 2.000000)"};
  c.value.u.matrix = &m;
  cases.push_back(c);
  c = {Value(ZtTypeCharSet), " set"};
  c.value.u.charset = cs.get();
  cases.push_back(c);
  for (const Case& k : cases)
    EXPECT_EQ(Printed([&] { ZtValuePrint(k.value); }), k.text) << "type " << k.value.type;
}

TEST(ZtPrint, ValueListsPatternsAndFontSets) {
  // Arguments run in triples of name, type and value up to the closing nullptr. Naming family
  // twice gives one element with two values, in the order passed.
  PatternPtr p(ZtPatternBuild(nullptr, "size", ZtTypeDouble, 12.0, "family", ZtTypeString, "Sans", "family",
                              ZtTypeString, "Serif", "antialias", ZtTypeBool, ZtTrue, nullptr));
  ASSERT_TRUE(ZtPatternInsertElt(p.get(), "empty"));
  // Elements come out sorted by name, not in build order. The 4 counts elements, not values:
  // family has two and empty has none, yet each counts once.
  const char* pattern_text =
      "Pattern 4 of 16\n"
      "\tantialias: ZtTrue\n"
      "\tempty:\n"
      "\tfamily: \"Sans\" \"Serif\"\n"
      "\tsize: 12\n"
      "\n";
  EXPECT_EQ(Printed([&] { ZtValueListPrint(ZtPatternFindElt(p.get(), "family")->values); }), " \"Sans\" \"Serif\"");
  EXPECT_EQ(Printed([] { ZtValueListPrint(nullptr); }), "");
  EXPECT_EQ(Printed([&] { ZtPatternPrint(p.get()); }), pattern_text);
  PatternPtr empty(ZtPatternCreate());
  EXPECT_EQ(Printed([&] { ZtPatternPrint(empty.get()); }), "Pattern 0 of 0\n\n");
  EXPECT_EQ(Printed([] { ZtPatternPrint(nullptr); }), "Null pattern\n");

  ZtFontSet* fs = ZtFontSetCreate();
  EXPECT_EQ(Printed([&] { ZtFontSetPrint(fs); }), "FontSet 0 of 0\n");
  // The set now owns the pattern, hence release(): otherwise p and ZtFontSetDestroy would both
  // free it. From here on p is null, and only the literal pattern_text may be used.
  ZtFontSetAdd(fs, p.release());
  ZtFontSetAdd(fs, ZtPatternBuild(nullptr, "index", ZtTypeInteger, 3, nullptr));
  EXPECT_EQ(Printed([&] { ZtFontSetPrint(fs); }),
            std::string("FontSet 2 of 32\nFont 0 ") + pattern_text + "Font 1 Pattern 1 of 16\n\tindex: 3\n\n");
  ZtFontSetDestroy(fs);
  EXPECT_EQ(Printed([] { ZtFontSetPrint(nullptr); }), "");
}

TEST(ZtPrint, OperatorNames) {
  // A name's position is its operator code: Integer is 0, Quest 15, Invalid 31. A new operator
  // needs its name at the matching place, and the loop bound and the 32 below moved.
  const char* names[] = {
      "Integer", "Double",   "String",   "Matrix",    "Bool",   "CharSet", "Nil",          "Field",
      "Const",   "Assign",   "AssignReplace", "PrependFirst", "Prepend", "Append", "AppendLast", "Quest",
      "Or",      "And",      "Equal",    "NotEqual",  "Contains", "Less",  "LessEqual",    "More",
      "MoreEqual", "Plus",   "Minus",    "Times",     "Divide", "Not",     "Comma",        "Invalid",
  };
  std::string all;
  for (const char* n : names) all += std::string(n) + "|";
  EXPECT_EQ(Printed([] {
              // All codes print in one child; the bar after each name exposes one that is empty or
              // misplaced.
              for (int code = 0; code <= 31; code++) {
                ZtOpPrint(static_cast<ZtOp>(code));
                std::fputs("|", stdout);
              }
            }),
            all);
  EXPECT_EQ(Printed([] { ZtOpPrint(static_cast<ZtOp>(32)); }), "");
  EXPECT_EQ(Printed([] { ZtOpPrint(static_cast<ZtOp>(-1)); }), "");
}

TEST(ZtPrint, Expressions) {
  static const ZtMatrix m = {1, 0, 0.5, 1};
  CharSetPtr cs = CharSetOf({0x41});
  struct Case {
    ZtExpr* expr;
    const char* text;
  };
  // Grouping is not printed, so the sum inside the product gives "1 Plus 2 Times 3" without
  // brackets. Not precedes its operand although that is the left one, and only charset and nil end
  // in a newline.
  const Case cases[] = {
      {Int(-3), "-3"},
      {ZtExprCreateDouble(0.5), "0.5"},
      {ZtExprCreateDouble(1e-7), "1e-07"},
      {Str("Sans"), "\"Sans\""},
      {ZtExprCreateMatrix(&m), "[1 0 0.5 1]"},
      {ZtExprCreateBool(ZtTrue), "true"},
      {ZtExprCreateBool(ZtFalse), "false"},
      {ZtExprCreateCharSet(cs.get()), "charset\n"},
      {ZtExprCreateNil(), "nil\n"},
      {ZtExprCreateField("pixelsize"), "pixelsize"},
      {ZtExprCreateConst("bold"), "bold"},
      {Bare(ZtOpInvalid), "Invalid"},
      {Bare(32), ""},
      {Op(Int(1), ZtOpPlus, Int(2)), "1 Plus 2"},
      {Op(Op(Int(1), ZtOpPlus, Int(2)), ZtOpTimes, Int(3)), "1 Plus 2 Times 3"},
      {Op(Str("a"), ZtOpComma, Op(Str("b"), ZtOpComma, Str("c"))), "\"a\" Comma \"b\" Comma \"c\""},
      {Op(ZtExprCreateField("size"), ZtOpLessEqual, ZtExprCreateDouble(8.5)), "size LessEqual 8.5"},
      {Op(Str("x"), ZtOpAppendLast, Str("y")), "\"x\" AppendLast \"y\""},
      {Op(ZtExprCreateBool(ZtTrue), ZtOpNot, nullptr), "Not true"},
      {Op(Op(ZtExprCreateField("a"), ZtOpEqual, Int(1)), ZtOpNot, nullptr), "Not a Equal 1"},
      // A conditional as the configuration reader builds it: the branches
      // are the two operands of a second Quest node.
      {Op(ZtExprCreateField("antialias"), ZtOpQuest, Op(Str("yes"), ZtOpQuest, Str("no"))),
       "antialias quest \"yes\" colon \"no\""},
      {Op(ZtExprCreateBool(ZtFalse), ZtOpQuest, Op(Int(1), ZtOpQuest, Op(Int(2), ZtOpMinus, Int(3)))),
       "false quest 1 colon 2 Minus 3"},
      // An "if" with two children has no branch node.
      {Op(ZtExprCreateBool(ZtTrue), ZtOpQuest, Int(1)), "true quest 1"},
      {Op(ZtExprCreateBool(ZtTrue), ZtOpQuest, nullptr), "true quest "},
  };
  for (const Case& c : cases) {
    // ZtExprPrint accepts null and prints nothing, so a failed creation is stopped here instead of
    // showing up as wrong text.
    ASSERT_TRUE(c.expr) << c.text;
    EXPECT_EQ(Printed([&] { ZtExprPrint(c.expr); }), c.text);
    ZtExprDestroy(c.expr);
  }
  EXPECT_EQ(Printed([] { ZtExprPrint(nullptr); }), "");
}

TEST(ZtPrint, TestsEditsAndRules) {
  ZtTest* any = ZtTestCreate(ZtQualAny, "family", ZtOpEqual, Op(Str("Sans"), ZtOpComma, Str("Arial")));
  ZtTest* all = ZtTestCreate(ZtQualAll, "size", ZtOpMoreEqual, Int(12));
  // A qualifier that is neither any nor all prints no word and no space, so the line starts with
  // the field name.
  ZtTest* odd = ZtTestCreate(static_cast<ZtQual>(5), "slant", ZtOpContains, Int(0));
  EXPECT_EQ(Printed([&] { ZtTestPrint(any); }), "any family Equal \"Sans\" Comma \"Arial\"\n");
  EXPECT_EQ(Printed([&] { ZtTestPrint(all); }), "all size MoreEqual 12\n");
  EXPECT_EQ(Printed([&] { ZtTestPrint(odd); }), "slant Contains 0\n");
  ZtTestDestroy(odd);

  ZtEdit* prepend = ZtEditCreate(ZtConfigSaveField("family"), ZtOpPrepend, Str("DejaVu Sans"));
  ZtEdit* clear = ZtEditCreate(ZtConfigSaveField("style"), ZtOpAssignReplace, nullptr);
  // An edit alone ends without semicolon or newline; ZtSubstPrint adds both, as well as the
  // leading tab.
  EXPECT_EQ(Printed([&] { ZtEditPrint(prepend); }), "Edit family Prepend \"DejaVu Sans\"");
  EXPECT_EQ(Printed([&] { ZtEditPrint(clear); }), "Edit style AssignReplace ");

  // Linking also hands over ownership: all and clear are released through the heads of their lists
  // below.
  any->next = all;
  prepend->next = clear;
  ZtSubst rule = {nullptr, any, prepend};
  EXPECT_EQ(Printed([&] { ZtSubstPrint(&rule); }),
            "match\n"
            "\tany family Equal \"Sans\" Comma \"Arial\"\n"
            "\tall size MoreEqual 12\n"
            "edit\n"
            "\tEdit family Prepend \"DejaVu Sans\";\n"
            "\tEdit style AssignReplace ;\n"
            "\n");
  ZtSubst bare = {&rule, nullptr, nullptr};  // the next rule is not printed
  EXPECT_EQ(Printed([&] { ZtSubstPrint(&bare); }), "match\nedit\n\n");
  // Each call frees a whole list. The rules live on the stack and still hold these pointers, so
  // neither may be printed after this.
  ZtTestDestroy(any);
  ZtEditDestroy(prepend);
  EXPECT_EQ(Printed([] {
              ZtTestPrint(nullptr);
              ZtEditPrint(nullptr);
              ZtSubstPrint(nullptr);
            }),
            "");
}

}  // namespace
