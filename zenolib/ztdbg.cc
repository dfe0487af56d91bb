// Debug switches and the diagnostic printers.
//
// The switches are one process-wide bit mask read from ZT_DEBUG on first
// use; each bit turns on one group of diagnostic output on standard output.
// The printers write values, value lists, patterns, font sets and rule
// objects in the fixed formats that output uses (and that Vyn's own
// diagnostics show).  They only read what they print and allocate nothing,
// so they are safe to call on a half-built object or after memory ran out;
// null arguments print nothing, except the pattern's "Null pattern" line.
#include "ztint.hh"

#include <cstdio>

using zt::globals;

namespace zt {
namespace {

// Printed operator names, indexed by code.
constexpr const char* kZtOpNames[] = {
    "Integer",   "Double",   "String",        "Matrix",       "Bool",      "CharSet",
    "Nil",       "Field",    "Const",         "Assign",       "AssignReplace",
    "PrependFirst", "Prepend", "Append",      "AppendLast",   "Quest",     "Or",
    "And",       "Equal",    "NotEqual",      "Contains",     "Less",      "LessEqual",
    "More",      "MoreEqual", "Plus",         "Minus",        "Times",     "Divide",
    "Not",       "Comma",    "Invalid",
};
static_assert(sizeof kZtOpNames / sizeof kZtOpNames[0] == ZtOpInvalid + 1);

// Text that the printers show in place of a missing string.
const char* ztdbg_text(const char* s) { return s ? s : "(null)"; }

void ztdbg_puts(const char* s) { std::fputs(s, stdout); }

// Whether e keeps two operands, as the branch node of a conditional must.
bool ztdbg_has_two_operands(const ZtExpr* e) {
  return e->op >= ZtOpAssign && e->op <= ZtOpComma && e->op != ZtOpNot;
}

}  // namespace
}  // namespace zt

using namespace zt;

// A value that is not a positive number turns every switch off.
extern "C" int ZtDebug(void) { return globals.ReadDebug("ZT_DEBUG", 0); }

// ---- Values and patterns ----------------------------------------------

extern "C" void ZtValuePrint(ZtValue v) {
  switch (v.type) {
    case ZtTypeVoid: ztdbg_puts(" <void>"); break;
    case ZtTypeInteger: std::printf(" %d", v.u.intValue); break;
    case ZtTypeDouble: std::printf(" %g", v.u.doubleValue); break;
    case ZtTypeString: std::printf(" \"%s\"", ztdbg_text(v.u.string)); break;
    case ZtTypeBool: std::printf(" %s", v.u.boolValue ? "ZtTrue" : "ZtFalse"); break;
    case ZtTypeMatrix:
      if (v.u.matrix)
        std::printf(" (%f %f; %f %f)", v.u.matrix->xx, v.u.matrix->xy, v.u.matrix->yx, v.u.matrix->yy);
      else
        ztdbg_puts(" (null)");
      break;
    case ZtTypeCharSet: ztdbg_puts(" set"); break;
    case ZtTypeFTFace: ztdbg_puts(" face"); break;
    default: break;
  }
}

extern "C" void ZtValueListPrint(const ZtValueList* list) {
  for (; list; list = list->next) ZtValuePrint(list->value);
}

extern "C" void ZtPatternPrint(const ZtPattern* p) {
  if (!p) {
    ztdbg_puts("Null pattern\n");
    return;
  }
  std::printf("Pattern %d of %d\n", p->count, p->capacity);
  for (int i = 0; i < p->count; i++) {
    std::printf("\t%s:", ztdbg_text(p->elements[i].object));
    ZtValueListPrint(p->elements[i].values);
    ztdbg_puts("\n");
  }
  ztdbg_puts("\n");
}

extern "C" void ZtFontSetPrint(const ZtFontSet* fs) {
  if (!fs) return;
  std::printf("FontSet %d of %d\n", fs->nfont, fs->sfont);
  for (int i = 0; i < fs->nfont; i++) {
    std::printf("Font %d ", i);
    ZtPatternPrint(fs->fonts[i]);
  }
}

// ---- Rule objects -----------------------------------------------------

extern "C" void ZtOpPrint(ZtOp op) {
  if (op >= ZtOpInteger && op <= ZtOpInvalid) ztdbg_puts(kZtOpNames[op]);
}

// The right operand (the rest of a comma chain, the else-branch) is
// followed by the loop rather than by recursion, so long chains print in
// constant stack.
extern "C" void ZtExprPrint(const ZtExpr* e) {
  while (e) {
    switch (e->op) {
      case ZtOpInteger: std::printf("%d", e->u.intValue); return;
      case ZtOpDouble: std::printf("%g", e->u.doubleValue); return;
      case ZtOpString: std::printf("\"%s\"", ztdbg_text(e->u.string)); return;
      case ZtOpMatrix:
        if (e->u.matrix)
          std::printf("[%g %g %g %g]", e->u.matrix->xx, e->u.matrix->xy, e->u.matrix->yx, e->u.matrix->yy);
        else
          ztdbg_puts("[(null)]");
        return;
      case ZtOpBool: ztdbg_puts(e->u.boolValue ? "true" : "false"); return;
      case ZtOpCharSet: ztdbg_puts("charset\n"); return;
      case ZtOpNil: ztdbg_puts("nil\n"); return;
      case ZtOpField: ztdbg_puts(ztdbg_text(e->u.field)); return;
      case ZtOpConst: ztdbg_puts(ztdbg_text(e->u.constant)); return;
      case ZtOpInvalid: ztdbg_puts("Invalid"); return;
      case ZtOpNot:
        ztdbg_puts("Not ");
        e = e->u.tree.left;
        continue;
      case ZtOpQuest: {
        ZtExprPrint(e->u.tree.left);
        ztdbg_puts(" quest ");
        const ZtExpr* branches = e->u.tree.right;
        if (!branches || !ztdbg_has_two_operands(branches)) {
          // A conditional without a branch node (an "if" of two children):
          // show what it holds instead of reading operands it lacks.
          e = branches;
          continue;
        }
        ZtExprPrint(branches->u.tree.left);
        ztdbg_puts(" colon ");
        e = branches->u.tree.right;
        continue;
      }
      default:
        if (e->op < ZtOpAssign || e->op > ZtOpComma) return;  // no such operator
        ZtExprPrint(e->u.tree.left);
        ztdbg_puts(" ");
        ZtOpPrint(e->op);
        ztdbg_puts(" ");
        e = e->u.tree.right;
        continue;
    }
  }
}

extern "C" void ZtTestPrint(const ZtTest* test) {
  if (!test) return;
  if (test->qual == ZtQualAny)
    ztdbg_puts("any ");
  else if (test->qual == ZtQualAll)
    ztdbg_puts("all ");
  std::printf("%s ", ztdbg_text(test->field));
  ZtOpPrint(test->op);
  ztdbg_puts(" ");
  ZtExprPrint(test->expr);
  ztdbg_puts("\n");
}

extern "C" void ZtEditPrint(const ZtEdit* edit) {
  if (!edit) return;
  std::printf("Edit %s ", ztdbg_text(edit->field));
  ZtOpPrint(edit->op);
  ztdbg_puts(" ");
  ZtExprPrint(edit->expr);
}

extern "C" void ZtSubstPrint(const ZtSubst* subst) {
  if (!subst) return;
  ztdbg_puts("match\n");
  for (const ZtTest* t = subst->test; t; t = t->next) {
    ztdbg_puts("\t");
    ZtTestPrint(t);
  }
  ztdbg_puts("edit\n");
  for (const ZtEdit* e = subst->edit; e; e = e->next) {
    ztdbg_puts("\t");
    ZtEditPrint(e);
    ztdbg_puts(";\n");
  }
  ztdbg_puts("\n");
}
