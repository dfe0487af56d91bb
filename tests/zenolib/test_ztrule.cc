// Rule objects: what each constructor stores, who owns what afterwards,
// that destroying the first record of a chain or the root of a tree
// releases everything (checked through the string, matrix and charset
// accounting, and by the sanitizer build), that a failed constructor hands
// its operands back untouched, and the attribute word lookups.
#include "harness.hh"
#include "zt_test_util.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using zt::test::CharSetOf;
using zt::test::CharSetPtr;
using zt::test::SweepAllocationFailures;
using zt::test::ExprPtr;

using zt::test::RunBalanced;

namespace {

// Checks the life cycle of rule data from the bottom up: constant expressions first, then operator
// nodes that join them, then the tests, edits and rules that carry expressions. Ownership moves
// only when a constructor succeeds, so operands stay in ExprPtr while a call is expected to fail
// and are released once a parent has them. Destruction then starts at one root or first record,
// and reference counts or RunBalanced show whether everything below it went too. The last test
// stands apart and compares the word lookups with tables.
TEST(ZtExpr, ConstantConstructorsCopyTheirArguments) {
  char text[] = "DejaVu Sans";
  char name[] = "family";
  ZtMatrix m = {1, 0.25, -0.5, 2};
  ExprPtr i(ZtExprCreateInteger(-7)), d(ZtExprCreateDouble(2.5)), s(ZtExprCreateString(text)),
      mat(ZtExprCreateMatrix(&m)), b(ZtExprCreateBool(ZtTrue)), nil(ZtExprCreateNil()),
      field(ZtExprCreateField(name)), constant(ZtExprCreateConst("bold"));
  // The originals are changed after construction, so a constructor that kept the pointer would
  // show up below as "XejaVu Sans", "Xamily" or an xx of 9.
  text[0] = name[0] = 'X';
  m.xx = 9;

  EXPECT_EQ(i->op, ZtOpInteger);
  EXPECT_EQ(i->u.intValue, -7);
  EXPECT_EQ(d->op, ZtOpDouble);
  EXPECT_EQ(d->u.doubleValue, 2.5);
  EXPECT_EQ(s->op, ZtOpString);
  EXPECT_STREQ(s->u.string, "DejaVu Sans");
  EXPECT_EQ(mat->op, ZtOpMatrix);
  EXPECT_NE(mat->u.matrix, &m);
  EXPECT_EQ(mat->u.matrix->xx, 1);
  EXPECT_EQ(mat->u.matrix->yx, -0.5);
  EXPECT_EQ(b->op, ZtOpBool);
  EXPECT_EQ(b->u.boolValue, ZtTrue);
  EXPECT_EQ(nil->op, ZtOpNil);
  EXPECT_EQ(field->op, ZtOpField);
  EXPECT_STREQ(field->u.field, "family");
  EXPECT_EQ(constant->op, ZtOpConst);
  EXPECT_STREQ(constant->u.constant, "bold");
}

TEST(ZtExpr, NullArgumentsAreRefused) {
  EXPECT_EQ(ZtExprCreateString(nullptr), nullptr);
  EXPECT_EQ(ZtExprCreateField(nullptr), nullptr);
  EXPECT_EQ(ZtExprCreateConst(nullptr), nullptr);
  EXPECT_EQ(ZtExprCreateMatrix(nullptr), nullptr);
  EXPECT_EQ(ZtExprCreateCharSet(nullptr), nullptr);
  // Field and expression are both null here, so this does not tell which of them ZtTestCreate
  // refuses.
  EXPECT_EQ(ZtTestCreate(ZtQualAny, nullptr, ZtOpEqual, nullptr), nullptr);
  EXPECT_EQ(ZtEditCreate(nullptr, ZtOpAssign, nullptr), nullptr);
}

TEST(ZtExpr, CharSetConstantHoldsAReference) {
  CharSetPtr cs = CharSetOf({0x41, 0x42});
  ZtExpr* e = ZtExprCreateCharSet(cs.get());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, ZtOpCharSet);
  EXPECT_EQ(e->u.charset, cs.get());
  // The expression shares the caller's set instead of copying it: the count goes from 1 to 2, and
  // destroying the expression gives back only its own reference.
  EXPECT_EQ(cs->ref, 2);
  ZtExprDestroy(e);
  EXPECT_EQ(cs->ref, 1);
}

TEST(ZtExpr, CreateOpTakesOverItsOperands) {
  ZtExpr* left = ZtExprCreateString("a");
  ZtExpr* right = ZtExprCreateInteger(1);
  ExprPtr e(ZtExprCreateOp(left, ZtOpPlus, right));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, ZtOpPlus);
  EXPECT_EQ(e->u.tree.left, left);
  EXPECT_EQ(e->u.tree.right, right);
}

// Only operator codes have operand slots; anything else would make the
// destructor take an operand for a string.  The operands stay the caller's.
TEST(ZtExpr, CreateOpRefusesCodesWithoutOperands) {
  const int codes[] = {ZtOpInteger, ZtOpString, ZtOpMatrix, ZtOpCharSet, ZtOpNil,
                       ZtOpField,   ZtOpConst,  ZtOpInvalid, 32,         -1};
  for (int code : codes) {
    // The ExprPtrs keep ownership across the refused call. Reading both strings afterwards would
    // touch freed memory if the constructor had destroyed them.
    ExprPtr left(ZtExprCreateString("left")), right(ZtExprCreateField("right"));
    EXPECT_EQ(ZtExprCreateOp(left.get(), static_cast<ZtOp>(code), right.get()), nullptr) << code;
    EXPECT_STREQ(left->u.string, "left");
    EXPECT_STREQ(right->u.field, "right");
  }
  // This relies on the operator codes forming one unbroken run from ZtOpAssign to ZtOpComma; the
  // next test walks the same range downwards.
  for (int code = ZtOpAssign; code <= ZtOpComma; code++) {
    ExprPtr e(ZtExprCreateOp(ZtExprCreateInteger(1), static_cast<ZtOp>(code), ZtExprCreateField("f")));
    EXPECT_TRUE(e) << code;
  }
}

// Every operator code releases both operands (Not with only its left one);
// trees nested a million deep in either direction go without exhausting
// the stack.
TEST(ZtExpr, DestroyReleasesWholeTrees) {
  EXPECT_EQ(RunBalanced([] {
              CharSetPtr cs = CharSetOf({0x4E00});
              const ZtMatrix m = {1, 0, 0, 1};
              ZtExpr* chain = ZtExprCreateConst("end");
              // Each pass makes the chain so far the right operand of a new node, so ZtOpAssign
              // ends up as the root and the constant "end" as the deepest right leaf.
              for (int code = ZtOpComma; code >= ZtOpAssign; code--) {
                // The remainder of the code picks the left operand, so the tree mixes matrices,
                // shared charset references and strings, payloads the destructor must tell apart.
                ZtExpr* operand = code % 3 == 0   ? ZtExprCreateMatrix(&m)
                                  : code % 3 == 1 ? ZtExprCreateCharSet(cs.get())
                                                  : ZtExprCreateString("s");
                // For Not the operand just made is swapped for a Not node without a right operand.
                // An outer Not then holds that node and the chain, so both shapes get destroyed.
                if (code == ZtOpNot) {
                  ZtExprDestroy(operand);
                  operand = ZtExprCreateOp(ZtExprCreateField("f"), ZtOpNot, nullptr);
                }
                chain = ZtExprCreateOp(operand, static_cast<ZtOp>(code), chain);
              }
              ZtExprDestroy(chain);
              return cs->ref == 1;
            }),
            0);

  EXPECT_EQ(RunBalanced([] {
              const int depth = 1000000;
              ZtExpr* right = ZtExprCreateString("last");
              for (int i = 0; i < depth; i++) right = ZtExprCreateOp(ZtExprCreateString("x"), ZtOpComma, right);
              ZtExpr* left = ZtExprCreateString("first");
              for (int i = 0; i < depth; i++) left = ZtExprCreateOp(left, ZtOpPlus, ZtExprCreateField("y"));
              // One root joins both spines, so a single destroy call has to cope with both
              // directions. Each spine has 1 + 2 * 1000000 nodes, which with the root makes
              // 4000003.
              ZtExpr* both = ZtExprCreateOp(left, ZtOpAnd, right);
              if (!both) return false;
              ZtExprDestroy(both);
              return true;
            }),
            0);
}

TEST(ZtExpr, FailedConstructorsLeaveOperandsWithTheCaller) {
  const ZtMatrix m = {1, 2, 3, 4};
  const std::function<ZtExpr*()> makers[] = {
      [] { return ZtExprCreateInteger(1); },
      [] { return ZtExprCreateDouble(1.5); },
      [] { return ZtExprCreateString("Sans"); },
      [&] { return ZtExprCreateMatrix(&m); },
      [] { return ZtExprCreateBool(ZtFalse); },
      [] { return ZtExprCreateNil(); },
      [] { return ZtExprCreateField("family"); },
      [] { return ZtExprCreateConst("bold"); },
  };
  for (const auto& make : makers) {
    ZtExpr* e = nullptr;
    SweepAllocationFailures([&] { return (e = make()) != nullptr; }, [] {});
    ZtExprDestroy(e);
  }

  ExprPtr left(ZtExprCreateString("l")), right(ZtExprCreateString("r"));
  ZtExpr* op = nullptr;
  // The expected count is the number of allocations that can fail: an operator node needs just its
  // own record, since it takes the operands over as they are.
  EXPECT_EQ(SweepAllocationFailures([&] { return (op = ZtExprCreateOp(left.get(), ZtOpPlus, right.get())) != nullptr; },
                                    [&] {
                                      EXPECT_STREQ(left->u.string, "l");
                                      EXPECT_STREQ(right->u.string, "r");
                                    }),
            1);
  // op owns both operands now. Without the releases the ExprPtrs would free them a second time at
  // the end of the test.
  left.release();
  right.release();
  ZtExprDestroy(op);

  ExprPtr expr(ZtExprCreateString("Sans"));
  ZtTest* test = nullptr;
  EXPECT_EQ(SweepAllocationFailures(
                [&] { return (test = ZtTestCreate(ZtQualAll, "family", ZtOpEqual, expr.get())) != nullptr; },
                [&] { EXPECT_STREQ(expr->u.string, "Sans"); }),
            2);  // record, field copy
  expr.release();
  ZtTestDestroy(test);

  // The edit takes this copy over, so field is a raw pointer and is not freed here. That also
  // explains the single failing allocation below, against two for the test record, which copies
  // its field name.
  char* field = ZtConfigSaveField("style");
  ExprPtr value(ZtExprCreateString("Bold"));
  ZtEdit* edit = nullptr;
  EXPECT_EQ(SweepAllocationFailures(
                [&] { return (edit = ZtEditCreate(field, ZtOpAppend, value.get())) != nullptr; },
                [&] {
                  EXPECT_STREQ(field, "style");
                  EXPECT_STREQ(value->u.string, "Bold");
                }),
            1);
  value.release();
  ZtEditDestroy(edit);
}

TEST(ZtRule, TestCopiesItsFieldAndEditTakesItsOver) {
  char name[] = "family";
  ZtExpr* alternatives = ZtExprCreateOp(ZtExprCreateString("Sans"), ZtOpComma, ZtExprCreateString("Serif"));
  ZtTest* t = ZtTestCreate(ZtQualAll, name, ZtOpNotEqual, alternatives);
  ASSERT_TRUE(t);
  name[0] = 'X';
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(t->qual, ZtQualAll);
  EXPECT_STREQ(t->field, "family");
  EXPECT_EQ(t->op, ZtOpNotEqual);
  EXPECT_EQ(t->expr, alternatives);
  ZtTestDestroy(t);

  char* field = ZtConfigSaveField("size");
  ASSERT_TRUE(field);
  EXPECT_STREQ(field, "size");
  ZtEdit* e = ZtEditCreate(field, ZtOpAssignReplace, nullptr);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(e->field, field);  // the very copy handed in
  EXPECT_EQ(e->op, ZtOpAssignReplace);
  EXPECT_EQ(e->expr, nullptr);
  ZtEditDestroy(e);
}

// Destroying the first test, edit or rule of a chain releases the chain.
TEST(ZtRule, DestroyingTheFirstRecordReleasesTheChain) {
  EXPECT_EQ(RunBalanced([] {
              CharSetPtr cs = CharSetOf({0x41});
              const ZtMatrix m = {1, 0, 0, 1};
              ZtSubst* rules = nullptr;
              // tail points at the link to fill next: first rules itself, then the next member of
              // the rule added last, so the empty list needs no special case.
              ZtSubst** tail = &rules;
              for (int r = 0; r < 4; r++) {
                auto* rule = static_cast<ZtSubst*>(zt::Malloc(sizeof(ZtSubst)));
                *rule = ZtSubst{nullptr, nullptr, nullptr};
                // Rule 0 has neither chain, rule 1 tests only, rule 2 edits
                // only, rule 3 both.
                for (int i = 0; i < 3 && (r & 1); i++) {
                  // New tests go in at the front. Rules 1 and 3 get three each, so cs climbs from
                  // 1 to 7 references before the destroy and must be back at 1 after it.
                  ZtTest* t = ZtTestCreate(ZtQualAny, "family", ZtOpEqual, ZtExprCreateCharSet(cs.get()));
                  t->next = rule->test;
                  rule->test = t;
                }
                for (int i = 0; i < 3 && (r & 2); i++) {
                  // The middle edit of each chain has no expression, so the destructor must pass
                  // over a null one and still go on to the next record.
                  ZtEdit* e = ZtEditCreate(ZtConfigSaveField("matrix"), ZtOpAppend,
                                           i == 1 ? nullptr : ZtExprCreateMatrix(&m));
                  e->next = rule->edit;
                  rule->edit = e;
                }
                *tail = rule;
                tail = &rule->next;
              }
              ZtSubstDestroy(rules);
              return cs->ref == 1;
            }),
            0);
}

TEST(ZtRule, WordLookups) {
  struct Case {
    const char* word;
    ZtOp compare;
    ZtOp mode;
  };
  // No word belongs to both vocabularies, so each row has ZtOpInvalid in at least one column; rows
  // with it twice are refused by both lookups.
  const Case cases[] = {
      {"eq", ZtOpEqual, ZtOpInvalid},
      {"not_eq", ZtOpNotEqual, ZtOpInvalid},
      {"less", ZtOpLess, ZtOpInvalid},
      {"less_eq", ZtOpLessEqual, ZtOpInvalid},
      {"more", ZtOpMore, ZtOpInvalid},
      {"more_eq", ZtOpMoreEqual, ZtOpInvalid},
      {"assign", ZtOpInvalid, ZtOpAssign},
      {"assign_replace", ZtOpInvalid, ZtOpAssignReplace},
      {"prepend", ZtOpInvalid, ZtOpPrepend},
      {"prepend_first", ZtOpInvalid, ZtOpPrependFirst},
      {"append", ZtOpInvalid, ZtOpAppend},
      {"append_last", ZtOpInvalid, ZtOpAppendLast},
      {"contains", ZtOpInvalid, ZtOpInvalid},  // no word for Contains
      {"EQ", ZtOpInvalid, ZtOpInvalid},        // exact comparison
      {"eq ", ZtOpInvalid, ZtOpInvalid},
      {"appen", ZtOpInvalid, ZtOpInvalid},
      {"", ZtOpInvalid, ZtOpInvalid},
      {nullptr, ZtOpInvalid, ZtOpInvalid},
  };
  for (const Case& c : cases) {
    const char* shown = c.word ? c.word : "(null)";
    EXPECT_EQ(ZtConfigLexCompare(c.word), c.compare) << shown;
    EXPECT_EQ(ZtConfigLexMode(c.word), c.mode) << shown;
  }

  struct BoolCase {
    const char* word;
    ZtBool value;
  };
  // Leading space is not skipped, and null or empty input counts as false. An unknown word gives
  // the same result as an explicit "no", so a caller cannot tell the two apart.
  const BoolCase bools[] = {
      {"true", ZtTrue}, {"True", ZtTrue},   {"yes", ZtTrue}, {"Y", ZtTrue},      {"1", ZtTrue},
      {"no", ZtFalse},  {"false", ZtFalse}, {"0", ZtFalse},  {" true", ZtFalse}, {"", ZtFalse},
      {nullptr, ZtFalse},
  };
  for (const BoolCase& c : bools) EXPECT_EQ(ZtConfigLexBool(c.word), c.value) << (c.word ? c.word : "(null)");
}

}  // namespace
