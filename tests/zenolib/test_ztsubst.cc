// Substitution rules: the value comparison, the evaluator's type rules,
// matching a test against an element, every edit mode and its position,
// rule order and kinds, element names that outlive their configuration,
// memory exhaustion during substitution, accounting and the exact debug
// output.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::DumpPattern;
using zt::test::PatternPtr;
using zt::test::ConfigPtr;
using zt::test::ExprPtr;

namespace {

// ---- Building values, expressions and rules ---------------------------

ZtValue Void() { return ZtValue{ZtTypeVoid, {}}; }
// References to the shared helpers rather than wrappers, so a table row can spell a value in a few
// letters and still call the same function as the other tests.
constexpr auto& IntV = zt::test::IntValue;
constexpr auto& DblV = zt::test::DoubleValue;
constexpr auto& StrV = zt::test::StringValue;
constexpr auto& BoolV = zt::test::BoolValue;
constexpr auto& MatV = zt::test::MatrixValue;
constexpr auto& CsV = zt::test::CharSetValue;
// The handle is a plain number cast to a pointer, so it can be compared but never followed. Show
// prints just "face" for this type for the same reason. Handles 8 and 16 serve as two different
// faces in the comparison table.
ZtValue FaceV(std::uintptr_t handle) {
  ZtValue v{ZtTypeFTFace, {}};
  v.u.face = reinterpret_cast<FT_Face>(handle);
  return v;
}

// These helpers return raw nodes. A node belongs in one place only: under a parent node, in a test
// or edit, or handed to Eval, which releases what it is given. Build a new node for each use
// instead of sharing one.
ZtExpr* Int(int i) { return ZtExprCreateInteger(i); }
ZtExpr* Dbl(double d) { return ZtExprCreateDouble(d); }
ZtExpr* Str(const char* s) { return ZtExprCreateString(s); }
ZtExpr* Bool(ZtBool b) { return ZtExprCreateBool(b); }
ZtExpr* Mat(double xx, double xy, double yx, double yy) {
  // m is gone once this function returns, while the node lives on until its tree is released. The
  // helper therefore relies on the node not keeping the address it is given.
  const ZtMatrix m = {xx, xy, yx, yy};
  return ZtExprCreateMatrix(&m);
}
ZtExpr* Cs(std::initializer_list<uint32_t> chars) {
  // The smart pointer drops its hold on the set at the return, so the node has to keep a hold of
  // its own for as long as the expression exists.
  CharSetPtr cs = CharSetOf(chars);
  return ZtExprCreateCharSet(cs.get());
}
ZtExpr* Field(const char* name) { return ZtExprCreateField(name); }
ZtExpr* Const(const char* name) { return ZtExprCreateConst(name); }
ZtExpr* Nil() { return ZtExprCreateNil(); }
ZtExpr* Op(ZtExpr* l, ZtOp op, ZtExpr* r) { return ZtExprCreateOp(l, op, r); }
// Negation takes one operand, so the right side stays null. The evaluation table also puts a null
// under a binary operator and expects void there.
ZtExpr* Not(ZtExpr* e) { return ZtExprCreateOp(e, ZtOpNot, nullptr); }
// cond ? then : otherwise, built as the reader builds it.
ZtExpr* If(ZtExpr* cond, ZtExpr* then, ZtExpr* otherwise) {
  // Three operands are held in two binary nodes: the outer one has the condition on its left, and
  // the inner one carries both branches. If(false, "yes", 1 + 1) evaluates to 2. The evaluation
  // table also builds an outer node whose right side is not such an inner node, and expects void.
  return Op(cond, ZtOpQuest, Op(then, ZtOpQuest, otherwise));
}
// A right-nested comma chain of the items.
ZtExpr* List(std::initializer_list<ZtExpr*> items) {
  // The list must hold at least one item, because back() on an empty vector is undefined. A single
  // item comes back as it is, without a comma node.
  std::vector<ZtExpr*> v(items);
  ZtExpr* e = v.back();
  // The condition tests i and then decrements it, so the body runs from the second last index down
  // to 0 and the unsigned counter is not used after wrapping. Items a, b, c become a, (b, c): b is
  // joined to c first, then a to that.
  for (std::size_t i = v.size() - 1; i-- > 0;) e = Op(v[i], ZtOpComma, e);
  return e;
}

ZtTest* When(ZtQual qual, const char* field, ZtOp op, ZtExpr* expr) { return ZtTestCreate(qual, field, op, expr); }
ZtEdit* Edit(const char* field, ZtOp op, ZtExpr* expr) {
  return ZtEditCreate(ZtConfigSaveField(field), op, expr);
}

// Adds a rule of the given tests and edits, chained in order.
void Rule(ZtConfig* c, std::initializer_list<ZtTest*> tests, std::initializer_list<ZtEdit*> edits,
          ZtMatchKind kind = ZtMatchPattern) {
  // Walking backwards links each test to the one listed after it, so test ends up at the first one
  // listed. An empty list leaves it null, which makes a rule without conditions.
  ZtTest* test = nullptr;
  for (auto it = std::rbegin(tests); it != std::rend(tests); ++it) {
    (*it)->next = test;
    test = *it;
  }
  // Same linking for the edits, which keeps them in the order written. That order matters, because
  // a later edit works on what the earlier ones left behind. An empty list gives a rule that
  // changes nothing.
  ZtEdit* edit = nullptr;
  for (auto it = std::rbegin(edits); it != std::rend(edits); ++it) {
    (*it)->next = edit;
    edit = *it;
  }
  // Once this succeeds the chains belong to the configuration and the caller must not destroy
  // them. A failed assertion returns from Rule only, so the calling test carries on and reports
  // its own mismatches too.
  ASSERT_TRUE(ZtConfigAddEdit(c, test, edit, kind));
}

// ---- Showing values and patterns --------------------------------------

// One value compactly: strings bare, doubles with a trailing "d".
std::string Show(const ZtValue& v) {
  // The matrix form is the longest text put here. A %g number takes at most 13 characters, as in
  // -1.23457e+308, so four of them with three spaces, two brackets and the terminator need 58
  // bytes.
  char buf[96];
  switch (v.type) {
    case ZtTypeVoid: return "void";
    case ZtTypeInteger: return std::to_string(v.u.intValue);
    // The suffix is what lets a test tell 12 from 12.0, and so check whether arithmetic handed
    // back an integer or a double. %g keeps six significant digits, which is why expected strings
    // read 13.3333d or 2.14748e+09d.
    case ZtTypeDouble: std::snprintf(buf, sizeof buf, "%gd", v.u.doubleValue); return buf;
    case ZtTypeString: return v.u.string;
    case ZtTypeBool: return v.u.boolValue ? "true" : "false";
    case ZtTypeMatrix:
      std::snprintf(buf, sizeof buf, "[%g %g %g %g]", v.u.matrix->xx, v.u.matrix->xy, v.u.matrix->yx,
                    v.u.matrix->yy);
      return buf;
    // Only the size is shown, so an expectation such as cs3 says nothing about which characters
    // are in the set. Tests that care about the members use Contains or Equal instead.
    case ZtTypeCharSet: return "cs" + std::to_string(ZtCharSetCount(v.u.charset));
    case ZtTypeFTFace: return "face";
  }
  // The switch has no default, so this is reached just for a type value that none of the cases
  // names.
  return "?";
}

std::string Show(const ZtValueList* l) {
  // A null list gives an empty string, and that is how an element left without values becomes
  // visible as "name=" in the pattern form.
  std::string out;
  for (; l; l = l->next) out += (out.empty() ? "" : ",") + Show(l->value);
  return out;
}

// "name=v,v name=v" in element order; an empty element shows as "name=".
std::string Show(const ZtPattern* p) {
  std::string out;
  // Following the array as it stands makes every expected string check element order as well as
  // values. When a rule adds aspect before antialias, the result still lists antialias first, so
  // the order of the edits is not what decides.
  for (int i = 0; i < p->count; i++)
    out += (i ? " " : "") + std::string(p->elements[i].object) + "=" + Show(p->elements[i].values);
  return out;
}

// The value of e against pattern (may be null), shown, then released.
std::string Eval(ZtExpr* e, const ZtPattern* pattern = nullptr) {
  // The expression is released when owner goes out of scope, so the tables can create nodes inline
  // and forget them. The caller must not touch e afterwards.
  ExprPtr owner(e);
  ZtValue v = ZtConfigEvaluate(pattern, e);
  // The text is copied out before the value is destroyed, because v may hold a string, matrix or
  // set that goes away with it.
  std::string s = Show(v);
  ZtValueDestroy(v);
  return s;
}

// The name lists families first, then a size after a dash, then fields after colons.
// "Alpha,beta-12:weight=200" gives the families Alpha and beta, a size of 12 held as a double, and
// a weight of 200.
PatternPtr Parse(const char* name) { return PatternPtr(ZtNameParse(name)); }

ConfigPtr NewConfig() {
  ConfigPtr c(ZtConfigCreate());
  // A fatal assertion cannot be used in a function that returns a value, so a failed creation is
  // recorded here and the null pointer still goes back to the caller.
  EXPECT_NE(c, nullptr);
  return c;
}

// ---- Comparison -------------------------------------------------------

TEST(ZtSubstCompare, TypeRulesAndOperators) {
  // twice and twice2 are separate objects with equal numbers, so Equal can hold for them only if
  // the contents are compared. Comparing addresses would fail that row. The pair ab and ab2 does
  // the same for character sets below.
  static const ZtMatrix ident = {1, 0, 0, 1}, twice = {2, 0, 0, 2}, twice2 = {2, 0, 0, 2};
  CharSetPtr abc = CharSetOf({'a', 'b', 'c'}), ab = CharSetOf({'a', 'b'}), ab2 = CharSetOf({'a', 'b'});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // m is the left operand and v the right one. The sides are not interchangeable: Contains asks
  // whether v lies within m, so {a,b,c} contains {a,b} but not the other way round.
  struct Case {
    ZtValue m;
    ZtOp op;
    ZtValue v;
    bool expected;
  };
  const Case cases[] = {
      // Integers are doubles for comparison.
      {IntV(12), ZtOpEqual, DblV(12.0), true},
      {DblV(12.0), ZtOpEqual, IntV(12), true},
      {IntV(3), ZtOpLess, IntV(4), true},
      {IntV(4), ZtOpLessEqual, DblV(4.0), true},
      {DblV(4.5), ZtOpMore, IntV(4), true},
      {IntV(4), ZtOpMoreEqual, DblV(4.5), false},
      {DblV(1), ZtOpContains, DblV(1), true},
      {DblV(1), ZtOpNotEqual, DblV(1), false},
      // NaN: ordered comparisons and Equal fail, NotEqual holds.
      {DblV(nan), ZtOpEqual, DblV(nan), false},
      {DblV(nan), ZtOpNotEqual, DblV(1), true},
      {DblV(nan), ZtOpLessEqual, DblV(1), false},
      {DblV(1), ZtOpMoreEqual, DblV(nan), false},
      // Different types: only NotEqual holds.
      {StrV("true"), ZtOpNotEqual, BoolV(ZtTrue), true},
      {StrV("true"), ZtOpEqual, BoolV(ZtTrue), false},
      {IntV(1), ZtOpEqual, BoolV(ZtTrue), false},
      {Void(), ZtOpEqual, IntV(0), false},
      // Strings ignore ASCII case and have no order.
      {StrV("Sans"), ZtOpEqual, StrV("SANS"), true},
      {StrV("Sans"), ZtOpContains, StrV("sans"), true},
      {StrV("Sans"), ZtOpNotEqual, StrV("Serif"), true},
      {StrV("a"), ZtOpLess, StrV("b"), false},
      // Voids equal each other.
      {Void(), ZtOpEqual, Void(), true},
      {Void(), ZtOpContains, Void(), true},
      {Void(), ZtOpNotEqual, Void(), false},
      {Void(), ZtOpLessEqual, Void(), false},
      {BoolV(ZtTrue), ZtOpEqual, BoolV(ZtTrue), true},
      {BoolV(ZtTrue), ZtOpNotEqual, BoolV(ZtFalse), true},
      {BoolV(ZtFalse), ZtOpLess, BoolV(ZtTrue), false},
      // Matrices by contents; void stands for the identity against one.
      {MatV(&twice), ZtOpEqual, MatV(&twice2), true},
      {MatV(&twice), ZtOpNotEqual, MatV(&twice2), false},
      {MatV(&twice), ZtOpContains, MatV(&ident), false},
      {Void(), ZtOpEqual, MatV(&ident), true},
      {MatV(&ident), ZtOpEqual, Void(), true},
      {Void(), ZtOpEqual, MatV(&twice), false},
      // Charsets: Contains asks whether the right set is within the left.
      {CsV(abc.get()), ZtOpContains, CsV(ab.get()), true},
      {CsV(ab.get()), ZtOpContains, CsV(abc.get()), false},
      {CsV(ab.get()), ZtOpEqual, CsV(ab2.get()), true},
      {CsV(ab.get()), ZtOpNotEqual, CsV(abc.get()), true},
      {CsV(abc.get()), ZtOpMore, CsV(ab.get()), false},
      // Faces by handle; one never contains another.
      {FaceV(8), ZtOpEqual, FaceV(8), true},
      {FaceV(8), ZtOpNotEqual, FaceV(16), true},
      {FaceV(8), ZtOpContains, FaceV(8), false},
      // Operators that are not comparisons never hold.
      {IntV(1), ZtOpPlus, IntV(1), false},
      {StrV("a"), ZtOpAnd, StrV("a"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZtConfigCompareValue(c.m, c.op, c.v), c.expected ? ZtTrue : ZtFalse)
        << Show(c.m) << " op " << c.op << " " << Show(c.v);
}

TEST(ZtSubstCompare, PromotionHandsBackAnOwnedIdentity) {
  static const ZtMatrix m = {2, 0, 0, 2};
  // The second argument decides only which type is wanted. Its numbers 2 0 0 2 do not reach the
  // result, which is the identity 1 0 0 1.
  ZtValue p = ZtConfigPromote(Void(), MatV(&m));
  ASSERT_EQ(p.type, ZtTypeMatrix);
  EXPECT_EQ(Show(p), "[1 0 0 1]");
  ZtValueDestroy(p);  // the caller's copy
  // An integer becomes a double even when the other side is a string, so promotion alone does not
  // make two values comparable. Void is turned into something else only against a matrix, and
  // against an integer it stays void.
  EXPECT_EQ(Show(ZtConfigPromote(IntV(7), StrV("x"))), "7d");
  EXPECT_EQ(Show(ZtConfigPromote(Void(), IntV(1))), "void");
  // Makes the very next allocation fail, so the identity matrix cannot be created. Promotion then
  // answers void, which a caller has to expect even when the other side is a matrix.
  zt::TestFailAllocation(1);
  EXPECT_EQ(ZtConfigPromote(Void(), MatV(&m)).type, ZtTypeVoid);
  // Injection is global state and has to be switched off here, or allocations in later code could
  // be affected.
  zt::TestFailAllocation(0);
}

// ---- Evaluation -------------------------------------------------------

TEST(ZtSubstEvaluate, TypeRules) {
  // Lookups in the table read this pattern. style, foundry and matrix are left out of it on
  // purpose, so the rows that name them show what a missing field does. A lookup of family gives
  // the first value, Alpha, and not beta.
  PatternPtr p = Parse("Alpha,beta-12:weight=200");
  ASSERT_NE(p, nullptr);
  // expr is a raw node that lives until Eval takes it, so each row can be evaluated just once.
  struct Case {
    ZtExpr* expr;
    const char* expected;
  };
  // Some results worked out: 0.5 * 6 is 3 and whole, so it shows as 3 without the suffix, while 7
  // / 2 stays 3.5d. 2147483647 + 1 no longer fits 32 bits and stays a double. For the matrices, 1
  // 2 3 4 times 0 1 1 0 has the first row 1*0+2*1, 1*1+2*0 and the second row 3*0+4*1, 3*1+4*0,
  // giving 2 1 4 3.
  const Case cases[] = {
      // Constants and lookups.
      {Int(-4), "-4"},
      {Dbl(2.5), "2.5d"},
      {Str("Sans"), "Sans"},
      {Bool(ZtTrue), "true"},
      {Mat(1, 2, 3, 4), "[1 2 3 4]"},
      {Cs({'a', 'b'}), "cs2"},
      {Field("family"), "Alpha"},
      {Field("size"), "12d"},
      {Field("style"), "void"},
      {Const("Bold"), "200"},
      {Const("nosuch"), "void"},
      {Nil(), "void"},
      // Arithmetic: whole results in 32 bits come back as integers.
      {Op(Int(2), ZtOpPlus, Int(3)), "5"},
      {Op(Int(7), ZtOpDivide, Int(2)), "3.5d"},
      {Op(Dbl(0.5), ZtOpTimes, Int(6)), "3"},
      {Op(Int(1), ZtOpMinus, Int(3)), "-2"},
      {Op(Field("size"), ZtOpTimes, Dbl(1.5)), "18"},
      {Op(Int(2147483647), ZtOpPlus, Int(1)), "2.14748e+09d"},
      {Op(Int(1), ZtOpDivide, Int(0)), "infd"},
      {Op(Int(1), ZtOpOr, Int(1)), "void"},
      // Comparisons give booleans.
      {Op(Int(12), ZtOpEqual, Dbl(12)), "true"},
      {Op(Field("size"), ZtOpMore, Int(10)), "true"},
      {Op(Int(1), ZtOpLessEqual, Int(0)), "false"},
      {Op(Str("Sans"), ZtOpEqual, Str("SANS")), "true"},
      {Op(Str("Sans"), ZtOpNotEqual, Str("SANS")), "false"},
      {Op(Str("a"), ZtOpLess, Str("b")), "void"},
      {Op(Mat(1, 2, 3, 4), ZtOpNotEqual, Mat(1, 2, 3, 4)), "false"},
      {Op(Mat(1, 2, 3, 4), ZtOpContains, Mat(1, 2, 3, 4)), "true"},
      {Op(Cs({'a', 'b', 'c'}), ZtOpContains, Cs({'a', 'c'})), "true"},
      {Op(Cs({'a'}), ZtOpContains, Cs({'a', 'c'})), "false"},
      {Op(Cs({'a'}), ZtOpEqual, Cs({'a'})), "true"},
      {Op(Cs({'a'}), ZtOpLess, Cs({'a'})), "void"},
      {Op(Field("style"), ZtOpEqual, Field("foundry")), "void"},
      // Strings concatenate; matrices multiply, a missing one as identity.
      {Op(Str("ab"), ZtOpPlus, Str("cd")), "abcd"},
      {Op(Field("family"), ZtOpPlus, Str(" Sans")), "Alpha Sans"},
      {Op(Str("ab"), ZtOpMinus, Str("cd")), "void"},
      {Op(Mat(1, 2, 3, 4), ZtOpTimes, Mat(0, 1, 1, 0)), "[2 1 4 3]"},
      {Op(Field("matrix"), ZtOpTimes, Mat(2, 0, 0, 3)), "[2 0 0 3]"},
      {Op(Mat(2, 0, 0, 3), ZtOpTimes, Field("matrix")), "[2 0 0 3]"},
      {Op(Mat(1, 0, 0, 1), ZtOpPlus, Mat(1, 0, 0, 1)), "void"},
      // Booleans.
      {Op(Bool(ZtTrue), ZtOpAnd, Bool(ZtFalse)), "false"},
      {Op(Bool(ZtTrue), ZtOpOr, Bool(ZtFalse)), "true"},
      {Op(Bool(ZtTrue), ZtOpNotEqual, Bool(ZtFalse)), "true"},
      {Op(Bool(ZtTrue), ZtOpPlus, Bool(ZtFalse)), "void"},
      {Not(Op(Field("size"), ZtOpLess, Int(10))), "true"},
      {Not(Int(1)), "void"},
      // Mixed types and operand-less nodes are void.
      {Op(Str("12"), ZtOpPlus, Int(1)), "void"},
      {Op(Str("x"), ZtOpEqual, Bool(ZtTrue)), "void"},
      {Op(Int(1), ZtOpPlus, nullptr), "void"},
      {Op(Str("a"), ZtOpComma, Str("b")), "void"},
      {Op(nullptr, ZtOpAssign, nullptr), "void"},
      // Conditionals.
      {If(Op(Field("weight"), ZtOpMoreEqual, Const("bold")), Str("heavy"), Str("light")), "heavy"},
      {If(Bool(ZtFalse), Str("yes"), Op(Int(1), ZtOpPlus, Int(1))), "2"},
      {If(Int(1), Str("yes"), Str("no")), "void"},
      {Op(Bool(ZtTrue), ZtOpQuest, Str("lone branch")), "void"},
      {Op(Bool(ZtTrue), ZtOpQuest, Not(Str("x"))), "void"},
  };
  int i = 0;
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr, p.get()), c.expected) << "case " << i++;
}

TEST(ZtSubstEvaluate, NestingBeyondTheLimitIsVoidNotACrash) {
  // Wraps true in the given number of negations, so an even depth means true and an odd depth
  // means false. 200000 is even, so a void there can come only from the depth limit and not from
  // the logic.
  auto nots = [](int depth) {
    ZtExpr* e = Bool(ZtTrue);
    for (int i = 0; i < depth; i++) e = Not(e);
    return e;
  };
  // Depths 100 and 101 must still be evaluated correctly, which fixes a lower bound for the limit.
  // Eval also releases the tree it is given, so with 200000 levels the release has to cope with
  // the depth as well.
  EXPECT_EQ(Eval(nots(100)), "true");
  EXPECT_EQ(Eval(nots(101)), "false");
  EXPECT_EQ(Eval(nots(200000)), "void");
}

// ---- Tests against an element's values --------------------------------

TEST(ZtSubstMatch, QualifiersAndAlternatives) {
  struct Case {
    const char* pattern;
    ZtQual qual;
    ZtOp op;
    ZtExpr* expr;
    int matched;  // position of the matched value in family, -1 for none
  };
  // Any takes the first matching value for the alternative being tried: not equal to Alpha in
  // Alpha,Beta lands on position 1. With the alternatives Beta then Alpha, Beta is tried first and
  // is found at position 1, so Alpha at position 0 is not considered.
  const Case cases[] = {
      {"Alpha,beta", ZtQualAny, ZtOpEqual, Str("Beta"), 1},
      {"Alpha,beta", ZtQualAny, ZtOpEqual, Str("Gamma"), -1},
      {"Beta", ZtQualAny, ZtOpEqual, List({Str("Alpha"), Str("Beta")}), 0},
      // The first alternative that matches anything decides, whatever
      // the order of the values.
      {"Alpha,Beta", ZtQualAny, ZtOpEqual, List({Str("Beta"), Str("Alpha")}), 1},
      {"Alpha,Beta", ZtQualAny, ZtOpNotEqual, Str("Alpha"), 1},
      // All: every value must match, and the first is the position.
      {"Alpha,beta", ZtQualAll, ZtOpNotEqual, Str("Gamma"), 0},
      {"Alpha,beta", ZtQualAll, ZtOpNotEqual, Str("Beta"), -1},
      {"Alpha,Alpha", ZtQualAll, ZtOpEqual, Str("alpha"), 0},
      {"Alpha,beta", ZtQualAll, ZtOpEqual, Str("Alpha"), -1},
      // An alternative that cannot be evaluated is void and matches no
      // string.
      {"Alpha", ZtQualAny, ZtOpEqual, Const("nosuch"), -1},
      {"Alpha", ZtQualAny, ZtOpEqual, Op(Str("Al"), ZtOpPlus, Str("pha")), 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    PatternPtr p = Parse(c.pattern);
    ZtTest* t = When(c.qual, "family", c.op, c.expr);
    // The list still belongs to the pattern, so p has to stay alive while values is in use. The
    // result of the lookup is used unchecked because each pattern in the table has a family.
    ZtValueList* values = ZtPatternFindElt(p.get(), "family")->values;
    ZtValueList* m = ZtConfigMatchValueList(p.get(), t, values);
    // The match comes back as a node of the same list, so its position is found by comparing
    // addresses. A null result equals no node, and pos then keeps its -1.
    int pos = -1, k = 0;
    for (ZtValueList* l = values; l; l = l->next, k++)
      if (l == m) pos = k;
    EXPECT_EQ(pos, c.matched) << "case " << i++ << " " << c.pattern;
    // This test was never added to a configuration, so nothing else will release it.
    ZtTestDestroy(t);
  }
}

// ---- Substitution -----------------------------------------------------

struct SubstCase {
  const char* what;
  const char* pattern;  // a font name
  // Called once, with a configuration made for that case. The expressions are created inside the
  // call, so they go straight into a rule and no node is shared between cases.
  std::function<void(ZtConfig*)> rules;
  const char* expected;  // Show of the result
};

void RunSubstCases(const std::vector<SubstCase>& cases, ZtMatchKind kind = ZtMatchPattern) {
  for (const SubstCase& c : cases) {
    // A fresh configuration for each case keeps the rules of one from acting on the pattern of the
    // next.
    ConfigPtr config = NewConfig();
    c.rules(config.get());
    PatternPtr p = Parse(c.pattern);
    ASSERT_NE(p, nullptr) << c.what;
    // True is expected also where no rule applies or an edit changes nothing. The return value
    // says that substitution ran, not that the pattern is different.
    EXPECT_TRUE(ZtConfigSubstitute(config.get(), p.get(), kind)) << c.what;
    EXPECT_EQ(Show(p.get()), c.expected) << c.what;
  }
}

// The family test of most cases: any family equal to Beta.
ZtTest* FamilyIsBeta() { return When(ZtQualAny, "family", ZtOpEqual, Str("Beta")); }

// The matched beta sits between Alpha and Omega, so before it, after it, the very front and the
// very end are four different places and the modes cannot be mistaken for each other. The rule
// asks for Beta and still matches beta, because strings compare without regard to case.
TEST(ZtSubstitute, EditModesAroundTheMatchedValue) {
  RunSubstCases({
      {"prepend", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpPrepend, Str("Gamma"))}); },
       "family=Alpha,Gamma,beta,Omega"},
      {"append", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAppend, Str("Gamma"))}); },
       "family=Alpha,beta,Gamma,Omega"},
      {"prepend first", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpPrependFirst, Str("Gamma"))}); },
       "family=Gamma,Alpha,beta,Omega"},
      {"append last", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAppendLast, Str("Gamma"))}); },
       "family=Alpha,beta,Omega,Gamma"},
      {"assign replaces only the matched value", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssign, Str("Gamma"))}); },
       "family=Alpha,Gamma,Omega"},
      {"assign puts several values in its place, in order", "Alpha,beta,Omega",
       [](ZtConfig* c) {
         // The comma chain is unrolled into two values, and both go where beta was before Omega
         // follows.
         Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssign, List({Str("Gamma"), Str("Delta")}))});
       },
       "family=Alpha,Gamma,Delta,Omega"},
      {"assign without values deletes the matched value", "Alpha,beta,Omega",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssign, nullptr)}); },
       "family=Alpha,Omega"},
      {"assign replace", "Alpha,beta,Omega-12",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssignReplace, Str("Gamma"))}); },
       "family=Gamma size=12d"},
      {"assign replace without values removes the element", "Alpha,beta,Omega-12",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssignReplace, nullptr)}); },
       "size=12d"},
      {"the edit's object is matched to the test ignoring case", "Alpha,beta",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("FAMILY", ZtOpPrepend, Str("Gamma"))}); },
       "family=Alpha,Gamma,beta"},
      {"and the element it empties that way goes", "Beta-12",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("Family", ZtOpAssign, nullptr)}); }, "size=12d"},
      {"void values are dropped", "Alpha,beta",
       [](ZtConfig* c) {
         // Of the three items the middle one evaluates to void and takes no place, while the last
         // is computed first, "Y" plus "Z". Two values are added, X and YZ.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAppend, List({Str("X"), Const("nosuch"), Op(Str("Y"), ZtOpPlus, Str("Z"))}))});
       },
       "family=Alpha,beta,X,YZ"},
      {"an edit of another operator changes nothing", "Alpha,beta",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpPlus, Str("Gamma"))}); },
       "family=Alpha,beta"},
  });
}

// The tests here look at family while the edits touch another object, so there is no matched value
// to work from. Prepend then means the front of the whole element, Append its end, and Assign
// replaces every value: Roman,Italic becomes just Bold.
TEST(ZtSubstitute, EditsOfAnObjectNoTestNames) {
  RunSubstCases({
      {"prepend creates the element", "Beta",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("style", ZtOpPrepend, Str("Bold"))}); },
       "family=Beta style=Bold"},
      {"prepend goes in front", "Beta:style=Roman",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("style", ZtOpPrepend, Str("Bold"))}); },
       "family=Beta style=Bold,Roman"},
      {"append goes at the end", "Beta:style=Roman,Italic",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("style", ZtOpAppend, Str("Bold"))}); },
       "family=Beta style=Roman,Italic,Bold"},
      {"assign replaces the element", "Beta:style=Roman,Italic",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("style", ZtOpAssign, Str("Bold"))}); },
       "family=Beta style=Bold"},
      {"values computed from the pattern", "Beta-10",
       [](ZtConfig* c) {
         // For a size of 10 the first edit computes 10 * 96 = 960 and then 960 / 72, which is not
         // whole and stays the double 13.3333. The second edit reads the family, so the text
         // becomes "Beta Book".
         Rule(c, {FamilyIsBeta()},
              {Edit("pixelsize", ZtOpAssign, Op(Op(Field("size"), ZtOpTimes, Int(96)), ZtOpDivide, Int(72))),
               Edit("style", ZtOpAppendLast, Op(Field("family"), ZtOpPlus, Str(" Book")))});
       },
       "family=Beta pixelsize=13.3333d size=10d style=Beta Book"},
      {"an unknown constant adds nothing and leaves no element", "Beta",
       [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {Edit("weight", ZtOpAppendLast, Const("heavy"))}); },
       "family=Beta"},
      {"an element a later edit of the rule empties is removed", "Beta:style=Roman",
       [](ZtConfig* c) {
         // bold evaluates to 200 and is added first. The replacing edit then has no values to put
         // in, so style loses Roman and the element goes too, even though the array has grown in
         // between.
         Rule(c, {FamilyIsBeta()},
              {Edit("weight", ZtOpAppendLast, Const("bold")), Edit("style", ZtOpAssignReplace, nullptr)});
       },
       "family=Beta weight=200"},
  });
}

// Later edits of a rule work at the place the earlier ones left.
TEST(ZtSubstitute, PositionsFollowEarlierEdits) {
  RunSubstCases({
      {"after assign, append goes after the value that followed", "Alpha,beta,Omega",
       [](ZtConfig* c) {
         // Once beta has been replaced, the rule's position moves on to Omega, the value that
         // followed it. Appending there puts Delta after Omega and not directly after Gamma.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAssign, Str("Gamma")), Edit("family", ZtOpAppend, Str("Delta"))});
       },
       "family=Alpha,Gamma,Omega,Delta"},
      {"after assign, prepend goes before the value that followed", "Alpha,beta,Omega",
       [](ZtConfig* c) {
         // The position is again at Omega, so Delta goes in front of it. That is also directly
         // after Gamma.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAssign, Str("Gamma")), Edit("family", ZtOpPrepend, Str("Delta"))});
       },
       "family=Alpha,Gamma,Delta,Omega"},
      {"assign of the last value leaves no position: append goes last", "Alpha,beta",
       [](ZtConfig* c) {
         // beta was the last value, so nothing follows it and the position becomes empty. Append
         // then behaves as it does without a match and uses the end of the list.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAssign, Str("Gamma")), Edit("family", ZtOpAppend, Str("Delta"))});
       },
       "family=Alpha,Gamma,Delta"},
      {"two assigns replace two values in turn", "Alpha,beta,Omega",
       [](ZtConfig* c) {
         // The first assign consumes beta and moves on to Omega, which the second assign replaces.
         // Gamma, the value just put in, is not overwritten.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAssign, Str("Gamma")), Edit("family", ZtOpAssign, Str("Delta"))});
       },
       "family=Alpha,Gamma,Delta"},
      {"after assign replace, prepend goes first", "Alpha,beta",
       [](ZtConfig* c) {
         // Replacing the whole list drops the matched value, so no position is left and Prepend
         // falls back to the front, ahead of X and Y.
         Rule(c, {FamilyIsBeta()},
              {Edit("family", ZtOpAssignReplace, List({Str("X"), Str("Y")})),
               Edit("family", ZtOpPrepend, Str("Z"))});
       },
       "family=Z,X,Y"},
      // New elements move the element array; the rule must still find its
      // family element.
      {"elements added between edits", "Alpha,beta:weight=100",
       [](ZtConfig* c) {
         // family begins as the first of two elements and ends as the fourth of five, since
         // antialias, aspect and dpi are all placed ahead of it. An index or address remembered
         // from the time of the test would by then refer to something else. The last edit checks
         // the same for weight, where 100 has to become 200.
         Rule(c, {FamilyIsBeta(), When(ZtQualAny, "weight", ZtOpEqual, Int(100))},
              {Edit("aspect", ZtOpAppendLast, Dbl(1.5)), Edit("antialias", ZtOpAppendLast, Bool(ZtTrue)),
               Edit("family", ZtOpAppend, Str("Gamma")), Edit("dpi", ZtOpAppendLast, Int(75)),
               Edit("weight", ZtOpAssign, Int(200))});
       },
       "antialias=true aspect=1.5d dpi=75 family=Alpha,beta,Gamma weight=200"},
  });
}

TEST(ZtSubstitute, TestsDecideWhetherARuleApplies) {
  // Leaves a visible trace, style=hit, when a rule applies. It makes a new edit at each call
  // because a configuration takes over the edit it is given.
  auto mark = [] { return Edit("style", ZtOpAppendLast, Str("hit")); };
  RunSubstCases({
      {"a rule without tests applies to every pattern", "Alpha",
       [&](ZtConfig* c) { Rule(c, {}, {mark()}); }, "family=Alpha style=hit"},
      {"a rule without edits changes nothing", "Beta", [](ZtConfig* c) { Rule(c, {FamilyIsBeta()}, {}); },
       "family=Beta"},
      {"any on an absent element fails", "Alpha",
       [&](ZtConfig* c) { Rule(c, {When(ZtQualAny, "foundry", ZtOpNotEqual, Str("x"))}, {mark()}); },
       "family=Alpha"},
      {"all on an absent element holds", "Alpha",
       [&](ZtConfig* c) { Rule(c, {When(ZtQualAll, "foundry", ZtOpEqual, Str("x"))}, {mark()}); },
       "family=Alpha style=hit"},
      {"all fails when one value differs", "Alpha,beta",
       [&](ZtConfig* c) { Rule(c, {When(ZtQualAll, "family", ZtOpEqual, Str("Alpha"))}, {mark()}); },
       "family=Alpha,beta"},
      {"all holds when every value matches", "Alpha,beta",
       [&](ZtConfig* c) { Rule(c, {When(ZtQualAll, "family", ZtOpNotEqual, Str("Gamma"))}, {mark()}); },
       "family=Alpha,beta style=hit"},
      {"every test must hold", "Beta-12",
       [&](ZtConfig* c) {
         // The family test holds, but 12 is not more than 12, so the rule as a whole does not
         // apply.
         Rule(c, {FamilyIsBeta(), When(ZtQualAny, "size", ZtOpMore, Int(12))}, {mark()});
       },
       "family=Beta size=12d"},
      {"an integer test matches a double value", "Beta-12",
       [&](ZtConfig* c) {
         Rule(c, {FamilyIsBeta(), When(ZtQualAny, "size", ZtOpEqual, Int(12))}, {mark()});
       },
       "family=Beta size=12d style=hit"},
      {"element names in tests are exact", "Beta",
       [&](ZtConfig* c) { Rule(c, {When(ZtQualAny, "Family", ZtOpEqual, Str("Beta"))}, {mark()}); },
       "family=Beta"},
      {"contains on charsets", "Beta",
       [&](ZtConfig* c) {
         // The first rule supplies the set that the second one tests, so this depends on rules
         // being applied in the order they were added. {a,b,c} contains {a,c}, and the mark is
         // set.
         Rule(c, {}, {Edit("charset", ZtOpAssign, Cs({'a', 'b', 'c'}))});
         Rule(c, {When(ZtQualAny, "charset", ZtOpContains, Cs({'a', 'c'}))}, {mark()});
       },
       "charset=cs3 family=Beta style=hit"},
      // An all test that held on an absent element has no position: an
      // edit of its object acts as an edit without a test.
      {"all on an absent element, then edits of that object", "Alpha",
       [](ZtConfig* c) {
         // With no position, the edits act on the whole element in turn: A, then B,A, then B,A,C.
         // Assign replaces all three by D, and the last Prepend gives E,D.
         Rule(c, {When(ZtQualAll, "style", ZtOpEqual, Str("x"))},
              {Edit("style", ZtOpAppend, Str("A")), Edit("style", ZtOpPrepend, Str("B")),
               Edit("style", ZtOpAppend, Str("C")), Edit("style", ZtOpAssign, Str("D")),
               Edit("style", ZtOpPrepend, Str("E"))});
       },
       "family=Alpha style=E,D"},
  });
}

TEST(ZtSubstitute, RulesApplyInOrderToTheirOwnKind) {
  auto rules = [](ZtConfig* c) {
    // The next rule asks for Gamma, which the request Beta does not have until this rule has added
    // it. Delta in the result therefore proves that the second rule saw the edited pattern.
    Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAppend, Str("Gamma"))});
    Rule(c, {When(ZtQualAny, "family", ZtOpEqual, Str("Gamma"))}, {Edit("family", ZtOpAppend, Str("Delta"))});
    // Added for the other kind, so it must not show up in the first run. The two rules above must
    // likewise stay out of the font runs.
    Rule(c, {}, {Edit("style", ZtOpAppendLast, Str("font rule"))}, ZtMatchFont);
  };
  RunSubstCases({{"request rules, each seeing the last one's result", "Beta", rules, "family=Beta,Gamma,Delta"}},
                ZtMatchPattern);
  RunSubstCases({{"font rules", "Beta", rules, "family=Beta style=font rule"}}, ZtMatchFont);
  RunSubstCases({{"any other kind is the font list", "Beta", rules, "family=Beta style=font rule"}},
                static_cast<ZtMatchKind>(7));
}

TEST(ZtSubstitute, NullMeansTheCurrentConfiguration) {
  PatternPtr p = Parse("Beta");
  // Held by a raw pointer because the test destroys it by hand, to look at the global state
  // afterwards. A smart pointer would destroy it a second time.
  ZtConfig* config = ZtConfigCreate();
  Rule(config, {FamilyIsBeta()}, {Edit("family", ZtOpAppend, Str("Gamma"))});
  zt::globals.config = config;  // current without building fonts
  EXPECT_TRUE(ZtConfigSubstitute(nullptr, p.get(), ZtMatchPattern));
  EXPECT_EQ(Show(p.get()), "family=Beta,Gamma");
  // A missing pattern is refused even when a configuration is given, while a missing configuration
  // is accepted as long as a current one is set.
  EXPECT_FALSE(ZtConfigSubstitute(config, nullptr, ZtMatchPattern));
  // Destroying the configuration that is current must also clear the global pointer, or later
  // calls that pass null would use released memory.
  ZtConfigDestroy(config);
  EXPECT_EQ(zt::globals.config, nullptr);
}

TEST(ZtSubstitute, AddEditCountsTestsAndKeepsOrder) {
  ConfigPtr c = NewConfig();
  EXPECT_FALSE(ZtConfigAddEdit(nullptr, nullptr, nullptr, ZtMatchPattern));
  // The rules carry 2, 1 and 0 tests for requests and 3 for fonts. The expected maximum of 3 is
  // the largest count over both kinds, not the sum of 6. The differing lengths also identify each
  // rule when the list is walked below.
  Rule(c.get(), {FamilyIsBeta(), FamilyIsBeta()}, {});
  Rule(c.get(), {FamilyIsBeta()}, {});
  Rule(c.get(), {FamilyIsBeta(), FamilyIsBeta(), FamilyIsBeta()}, {}, ZtMatchFont);
  Rule(c.get(), {}, {});
  EXPECT_EQ(c->maxTests, 3);
  ASSERT_NE(c->patternSubsts, nullptr);
  EXPECT_NE(c->patternSubsts->test->next, nullptr);
  ASSERT_NE(c->patternSubsts->next, nullptr);
  EXPECT_EQ(c->patternSubsts->next->test->next, nullptr);
  ASSERT_NE(c->patternSubsts->next->next, nullptr);
  EXPECT_EQ(c->patternSubsts->next->next->test, nullptr);
  EXPECT_NE(c->fontSubsts->test->next->next, nullptr);

  // A failed add leaves the chains with the caller.
  ZtTest* t = FamilyIsBeta();
  // The first allocation inside the add fails. The test t was created before this line, so it is
  // not affected and is still there to be destroyed at the end.
  zt::TestFailAllocation(1);
  EXPECT_FALSE(ZtConfigAddEdit(c.get(), t, nullptr, ZtMatchPattern));
  zt::TestFailAllocation(0);
  // Three request rules were added before, so a fourth link would mean that the failed add had
  // left a rule behind.
  EXPECT_EQ(c->patternSubsts->next->next->next, nullptr);
  ZtTestDestroy(t);
}

// A chain grown after its rule was added has more tests than the work
// array: the rule is passed over rather than overrun the array.
TEST(ZtSubstitute, TestChainGrownAfterAddingIsSkipped) {
  ConfigPtr c = NewConfig();
  Rule(c.get(), {FamilyIsBeta()}, {Edit("style", ZtOpAppendLast, Str("hit"))});
  // Linked in directly, so the configuration's count of tests is not updated. Beta satisfies both
  // tests, which means a missing style=hit can be explained only by the rule having been passed
  // over.
  c->patternSubsts->test->next = FamilyIsBeta();
  PatternPtr p = Parse("Beta");
  EXPECT_TRUE(ZtConfigSubstitute(c.get(), p.get(), ZtMatchPattern));
  EXPECT_EQ(Show(p.get()), "family=Beta");
}

// Patterns keep element names by pointer; a name that a rule gave to a new
// element must outlive the configuration (fonts hold their patterns across
// reloads).  Base object names are the library's own constants.
TEST(ZtSubstitute, NewElementNamesOutliveTheConfiguration) {
  // Declared outside the block, so the configuration inside it is destroyed first and p is left
  // holding names it got from there.
  PatternPtr p = Parse("Beta");
  {
    ConfigPtr c = NewConfig();
    Rule(c.get(), {}, {Edit("myhint", ZtOpAppendLast, Int(3)), Edit("style", ZtOpAppendLast, Str("Bold"))});
    ASSERT_TRUE(ZtConfigSubstitute(c.get(), p.get(), ZtMatchPattern));
  }
  ZtPatternElt* style = ZtPatternFindElt(p.get(), "style");
  ASSERT_NE(style, nullptr);
  // Compares addresses, not text: the element has to point at the library's own name for style and
  // not at a copy made for the rule.
  EXPECT_EQ(style->object, ZtNameGetObjectType("style")->object);
  EXPECT_EQ(Show(p.get()), "family=Beta myhint=3 style=Bold");  // reads every name after the destroy

  // The same unknown name from another configuration shares the one copy.
  PatternPtr q = Parse("Beta");
  ConfigPtr c = NewConfig();
  Rule(c.get(), {}, {Edit("myhint", ZtOpAppendLast, Int(4))});
  ASSERT_TRUE(ZtConfigSubstitute(c.get(), q.get(), ZtMatchPattern));
  // Also an address comparison. Two copies of the same text would pass a string comparison but
  // fail here.
  EXPECT_EQ(ZtPatternFindElt(q.get(), "myhint")->object, ZtPatternFindElt(p.get(), "myhint")->object);
}

// The shapes the reader builds (alias edits in their order, a conditional
// with its branch node, nested operators) evaluated as the file means them.
TEST(ZtSubstitute, RulesFromAConfigurationFile) {
  zx::test::TempDir dir;
  // The alias has to place prefer before the matched family, accept right after it and default at
  // the end of the list. The first match then needs a size above 0, and its edits compute from
  // that size and from the family.
  ASSERT_TRUE(zx::test::WriteFile(dir / "fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE zenotype SYSTEM "zenotype.dtd">
<zenotype>
  <alias>
    <family>Beta</family>
    <prefer><family>Gamma</family><family>Gamma2</family></prefer>
    <accept><family>Delta</family></accept>
    <default><family>Zeta</family></default>
  </alias>
  <match target="pattern">
    <test name="size" compare="more"><int>0</int></test>
    <edit name="antialias" mode="assign">
      <if><less><name>size</name><int>8</int></less><bool>false</bool><bool>true</bool></if>
    </edit>
    <edit name="pixelsize" mode="assign">
      <times><name>size</name><double>1.5</double><int>2</int></times>
    </edit>
    <edit name="style" mode="append_last"><plus><name>family</name><string> Book</string></plus></edit>
  </match>
  <match target="font">
    <edit name="rgba" mode="assign"><const>vbgr</const></edit>
  </match>
</zenotype>
)"));
  ConfigPtr c = NewConfig();
  ASSERT_TRUE(ZtConfigParseAndLoad(c.get(), (dir / "fonts.conf").c_str(), ZtTrue));
  // For "Alpha,beta-12" the size is not below 8, so antialias is true, and 12 * 1.5 * 2 gives the
  // integer 36. style uses the first family, still Alpha after the alias. "Omega-6" misses the
  // alias and gives false and 18. The font request is touched by the font rule alone.
  const struct {
    const char* request;
    ZtMatchKind kind;
    const char* expected;
  } cases[] = {
      {"Alpha,beta-12", ZtMatchPattern,
       "antialias=true family=Alpha,Gamma,Gamma2,beta,Delta,Zeta pixelsize=36 size=12d style=Alpha Book"},
      {"Omega-6", ZtMatchPattern, "antialias=false family=Omega pixelsize=18 size=6d style=Omega Book"},
      {"Omega", ZtMatchFont, "family=Omega rgba=4"},
  };
  for (const auto& k : cases) {
    PatternPtr p = Parse(k.request);
    ASSERT_TRUE(ZtConfigSubstitute(c.get(), p.get(), k.kind));
    EXPECT_EQ(Show(p.get()), k.expected) << k.request;
  }
}

// ---- Memory exhaustion ------------------------------------------------

// Runs substitute with the n-th allocation failing for n = 1, 2, ...; every
// outcome must be one of the allowed results (edits whole or not at all).
void SweepSubstitute(const char* name, const std::function<void(ZtConfig*)>& rules,
                     const std::vector<std::string>& allowed, const std::string& full) {
  for (long n = 1; n < 1000; n++) {
    // Configuration and pattern are built again for each n, because a round with a failure may
    // leave the pattern partly edited, and the next round needs the same start.
    ConfigPtr c = NewConfig();
    rules(c.get());
    PatternPtr p = Parse(name);
    const std::string before = DumpPattern(p.get());
    // Armed only after the rules and the pattern exist, so the count covers the allocations of the
    // substitution itself.
    zt::TestFailAllocation(n);
    const ZtBool ok = ZtConfigSubstitute(c.get(), p.get(), ZtMatchPattern);
    // A countdown that has reached zero means the failure took place. It has to be read before
    // injection is switched off in the next statement, which sets the state anew.
    const bool injected = zt::globals.fail_countdown == 0;
    zt::TestFailAllocation(0);
    // A refused call must leave the pattern exactly as it was. This is allowed for the first
    // allocation only; after that, the call has to succeed and skip what it could not do.
    if (!ok) {
      EXPECT_EQ(n, 1) << "only the work array may fail the call";
      EXPECT_EQ(DumpPattern(p.get()), before);
      continue;
    }
    const std::string got = Show(p.get());
    // n is now larger than the number of allocations the substitution makes, so nothing failed and
    // the complete result is due. This is the normal end of the sweep.
    if (!injected) {  // every allocation succeeded
      EXPECT_EQ(got, full);
      return;
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end()) << "failing allocation " << n
                                                                             << ": " << got;
  }
  // Reached when all 999 rounds still hit a failure or a refused call, so the full result was
  // never checked.
  ADD_FAILURE() << "never succeeded";
}

TEST(ZtSubstFailure, EditsApplyWholeOrNotAtAll) {
  struct Case {
    const char* what;
    const char* pattern;
    std::function<void(ZtConfig*)> rules;
    std::vector<std::string> allowed;  // results while some allocation fails
    std::string full;                  // the result when none fails
  };
  const Case cases[] = {
      {"assign keeps the matched value when its replacement cannot be made", "Alpha,beta",
       [](ZtConfig* c) {
         // The replacement is "Alpha" plus " Sans", and beta may go only once it exists. An assign
         // without values deletes the matched value, so treating a failed evaluation as an empty
         // one would give family=Alpha, which is not in the allowed list.
         Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpAssign, Op(Field("family"), ZtOpPlus, Str(" Sans")))});
       },
       {"family=Alpha,beta"}, "family=Alpha,Alpha Sans"},
      {"each edit on its own", "Beta:style=Roman",
       [](ZtConfig* c) {
         // The allowed results cover no edit, the first alone and the second alone. The
         // concatenation in the test can fail as well, and then neither edit runs. A style of just
         // Bold is not listed, because the two values must arrive together.
         Rule(c, {FamilyIsBeta(), When(ZtQualAny, "style", ZtOpEqual, Op(Str("Ro"), ZtOpPlus, Str("man")))},
              {Edit("style", ZtOpAssignReplace, List({Str("Bold"), Str("Italic")})),
               Edit("newelt", ZtOpPrependFirst, Mat(1, 2, 3, 4))});
       },
       {"family=Beta style=Roman", "family=Beta style=Bold,Italic", "family=Beta newelt=[1 2 3 4] style=Roman"},
       "family=Beta newelt=[1 2 3 4] style=Bold,Italic"},
      // A void in place of "Italic" would make the test hold.
      {"a test that cannot be evaluated does not hold", "Beta:style=Italic",
       [](ZtConfig* c) {
         // With memory available the text is "Italic", the test is false and the style stays.
         // Strings differ from void under NotEqual, so a failed evaluation taken as void would let
         // the edit set Roman.
         Rule(c, {When(ZtQualAny, "style", ZtOpNotEqual, Op(Str("It"), ZtOpPlus, Str("alic")))},
              {Edit("style", ZtOpAssign, Str("Roman"))});
       },
       {"family=Beta style=Italic"}, "family=Beta style=Italic"},
  };
  for (const Case& c : cases) {
    // SweepSubstitute reports failures from its own lines, so the trace is what names the case
    // they belong to.
    SCOPED_TRACE(c.what);
    SweepSubstitute(c.pattern, c.rules, c.allowed, c.full);
  }
}

TEST(ZtSubstFailure, AccountingOfWorkArrayValuesAndMatrices) {
  int status = -1;
  // The child process keeps the environment variable, the global counters and the printed text
  // away from the other tests.
  std::string out = zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        setenv("ZT_DEBUG", "512", 1);
        ZtConfig* c = ZtConfigCreate();
        ZtTest* t = When(ZtQualAny, "family", ZtOpEqual, Str("Beta"));
        // A second test makes the work array two entries long, so the byte count printed below
        // shows that it is sized by the number of tests.
        t->next = When(ZtQualAny, "family", ZtOpEqual, Str("Beta"));
        ZtEdit* e = Edit("matrix", ZtOpAssign, Op(Mat(1, 2, 3, 4), ZtOpTimes, Mat(1, 0, 0, 1)));
        e->next = Edit("family", ZtOpAppend, List({Str("X"), Str("Y")}));
        ZtConfigAddEdit(c, t, e, ZtMatchPattern);
        ZtPattern* p = ZtNameParse("Beta");
        // The rows are copied here, while st, vl and mx below refer to the live counters. The
        // differences therefore cover the one substitution and leave out what building the rules
        // and parsing the name allocated.
        const zt::MemRow before[] = {zt::globals.in_use[ZT_MEM_SUBSTATE], zt::globals.in_use[ZT_MEM_VALLIST],
                                     zt::globals.in_use[ZT_MEM_MATRIX]};
        ZtConfigSubstitute(c, p, ZtMatchPattern);
        const zt::MemRow& st = zt::globals.in_use[ZT_MEM_SUBSTATE];
        const zt::MemRow& vl = zt::globals.in_use[ZT_MEM_VALLIST];
        const zt::MemRow& mx = zt::globals.in_use[ZT_MEM_MATRIX];
        std::printf("substate %d %d %d %d\n", st.alloc_count - before[0].alloc_count,
                    st.alloc_mem - before[0].alloc_mem, st.free_count - before[0].free_count,
                    st.free_mem - before[0].free_mem);
        std::printf("vallist %d %d\n", vl.alloc_count - before[1].alloc_count, vl.free_count - before[1].free_count);
        std::printf("matrix %d %d\n", mx.alloc_count - before[2].alloc_count, mx.free_count - before[2].free_count);
        ZtPatternDestroy(p);
        ZtConfigDestroy(c);
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  // An entry of the work array is as large as two pointers. With 8-byte pointers that is 16 bytes,
  // so two tests give the expected line "substate 1 32 1 32": one allocation, and the same amount
  // released before the call returns.
  const int entry = static_cast<int>(2 * sizeof(void*));
  // The three list nodes are the matrix value, X and Y. None is released because they now belong
  // to the pattern. The one matrix is the product, as both operands were made before the counters
  // were copied.
  EXPECT_EQ(out, "ZT_DEBUG=512\nsubstate 1 " + std::to_string(2 * entry) + " 1 " + std::to_string(2 * entry) +
                     "\nvallist 3 0\nmatrix 1 0\n");
}

// ---- Debug output -----------------------------------------------------

TEST(ZtSubstDebug, EveryStepUnderBitFour) {
  int status = -1;
  std::string out = zx::test::CaptureChild(
      [] {
        zt::test::FreshLibraryState();
        // Set before the configuration is created, so the rules being added are logged too. The
        // variable's own echo is the first line of the expected text.
        setenv("ZT_DEBUG", "4", 1);
        ZtConfig* c = ZtConfigCreate();
        // The four rules take different paths: an edit at a matched value, a test that fails, an
        // edit without a position, and an assign that computes its value. The second fails because
        // style is still absent then; the third rule adds Bold only after it.
        Rule(c, {FamilyIsBeta()}, {Edit("family", ZtOpPrepend, Str("Gamma"))});
        Rule(c, {When(ZtQualAny, "style", ZtOpEqual, Str("Bold"))}, {Edit("style", ZtOpAssign, Str("X"))});
        Rule(c, {}, {Edit("style", ZtOpPrependFirst, Str("Bold"))});
        // The all test holds for Alpha, Gamma and beta, and its position is the first of them, so
        // the computed 3 replaces Alpha. The expression is printed as written, 1 Plus 2, and
        // evaluated only when the edit runs.
        Rule(c, {When(ZtQualAll, "family", ZtOpNotEqual, Str("Omega"))},
             {Edit("family", ZtOpAssign, Op(Int(1), ZtOpPlus, Int(2)))});
        ZtPattern* p = ZtNameParse("Alpha,beta-12");
        ZtConfigSubstitute(c, p, ZtMatchPattern);
        ZtPatternDestroy(p);
        ZtConfigDestroy(c);
        return 0;
      },
      &status);
  EXPECT_EQ(status, 0);
  // The text must agree to the last space and blank line. For the assign, the list is logged as
  // Alpha, 3, Gamma, beta, and the pattern after it lacks Alpha: the new value goes in behind the
  // matched one, which is removed afterwards. The first number after Pattern is the element count,
  // rising from 2 to 3 once style exists.
  EXPECT_EQ(out,
            "ZT_DEBUG=4\n"
            "Add Subst match\n\tany family Equal \"Beta\"\nedit\n\tEdit family Prepend \"Gamma\";\n\n"
            "Add Subst match\n\tany style Equal \"Bold\"\nedit\n\tEdit style Assign \"X\";\n\n"
            "Add Subst match\nedit\n\tEdit style PrependFirst \"Bold\";\n\n"
            "Add Subst match\n\tall family NotEqual \"Omega\"\nedit\n\tEdit family Assign 1 Plus 2;\n\n"
            "ZtConfigSubstitute Pattern 2 of 16\n\tfamily: \"Alpha\" \"beta\"\n\tsize: 12\n\n"
            "ZtConfigSubstitute test any family Equal \"Beta\"\n"
            "Substitute match\n\tany family Equal \"Beta\"\nedit\n\tEdit family Prepend \"Gamma\";\n\n"
            "Prepend list before  \"Alpha\" \"beta\"\n"
            "Prepend list after  \"Alpha\" \"Gamma\" \"beta\"\n"
            "ZtConfigSubstitute editPattern 2 of 16\n\tfamily: \"Alpha\" \"Gamma\" \"beta\"\n\tsize: 12\n\n"
            "ZtConfigSubstitute test any style Equal \"Bold\"\n"
            "No match\n"
            "Substitute match\nedit\n\tEdit style PrependFirst \"Bold\";\n\n"
            "position not on list\n"
            "Prepend list before \n"
            "Prepend list after  \"Bold\"\n"
            "ZtConfigSubstitute editPattern 3 of 16\n\tfamily: \"Alpha\" \"Gamma\" \"beta\"\n\tsize: 12\n"
            "\tstyle: \"Bold\"\n\n"
            "ZtConfigSubstitute test all family NotEqual \"Omega\"\n"
            "Substitute match\n\tall family NotEqual \"Omega\"\nedit\n\tEdit family Assign 1 Plus 2;\n\n"
            "Append list before  \"Alpha\" \"Gamma\" \"beta\"\n"
            "Append list after  \"Alpha\" 3 \"Gamma\" \"beta\"\n"
            "ZtConfigSubstitute editPattern 3 of 16\n\tfamily: 3 \"Gamma\" \"beta\"\n\tsize: 12\n"
            "\tstyle: \"Bold\"\n\n"
            "ZtConfigSubstitute donePattern 3 of 16\n\tfamily: 3 \"Gamma\" \"beta\"\n\tsize: 12\n"
            "\tstyle: \"Bold\"\n\n");
}

}  // namespace
