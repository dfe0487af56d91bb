// Rule objects: expression trees, tests, edits and rule lists, with their
// constructors and destructors, and the word lookups that turn attribute
// values of the configuration file into operators and booleans.
//
// Ownership is simple and strict.  Constant constructors copy what they are
// given (strings, names and matrices; a charset gains a reference).
// ZtExprCreateOp, ZtTestCreate and ZtEditCreate take over the expressions
// (and ZtEditCreate the field) they are handed, but only on success: when a
// constructor returns null, its operands are still the caller's, who
// releases them.  A destroy call releases everything reachable: a whole
// test or edit chain from its first record, a whole expression tree.
//
// Rule objects are not charged to the memory accounting; the strings and
// matrices they copy are, by their own modules.  The configuration file
// reader (ztxml) builds them; matching (ztcfg_subst) runs them.
#include "ztint.hh"

#include <cstring>

namespace zt {
namespace {

constexpr ZtOpWord kCompareWords[] = {
    {"eq", ZtOpEqual},     {"not_eq", ZtOpNotEqual}, {"less", ZtOpLess},
    {"less_eq", ZtOpLessEqual}, {"more", ZtOpMore}, {"more_eq", ZtOpMoreEqual},
};

constexpr ZtOpWord kModeWords[] = {
    {"assign", ZtOpAssign},   {"assign_replace", ZtOpAssignReplace},
    {"prepend", ZtOpPrepend}, {"prepend_first", ZtOpPrependFirst},
    {"append", ZtOpAppend},   {"append_last", ZtOpAppendLast},
};

template <std::size_t N>
constexpr int ztrule_count(const ZtOpWord (&)[N]) {
  return static_cast<int>(N);
}

// Codes ZtOpAssign to ZtOpComma keep two operand pointers in the node.
bool ztrule_is_tree(ZtOp op) { return op >= ZtOpAssign && op <= ZtOpComma; }

ZtExpr* ztrule_node(ZtOp op) {
  auto* e = static_cast<ZtExpr*>(Malloc(sizeof(ZtExpr)));
  if (!e) return nullptr;
  e->op = op;
  e->u.tree.left = nullptr;
  e->u.tree.right = nullptr;
  return e;
}

// A node owning name, which must be non-null; null when the copy or the
// node cannot be made.
ZtExpr* ztrule_name_node(ZtOp op, const char* name) {
  if (!name) return nullptr;
  ZtExpr* e = ztrule_node(op);
  if (!e) return nullptr;
  char* copy = ZtStrCopy(name);
  if (!copy) {
    Free(e);
    return nullptr;
  }
  e->u.string = copy;  // string, field and constant share the slot
  return e;
}

// Releases the payload of a node of codes 0 to 8.
void ztrule_release_constant(ZtExpr* e) {
  switch (e->op) {
    case ZtOpString: ZtStrFree(e->u.string); break;
    case ZtOpMatrix: ZtMatrixFree(e->u.matrix); break;
    case ZtOpCharSet: ZtCharSetDestroy(e->u.charset); break;
    case ZtOpField: ZtStrFree(e->u.field); break;
    case ZtOpConst: ZtStrFree(e->u.constant); break;
    default: break;
  }
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Expressions ------------------------------------------------------

extern "C" ZtExpr* ZtExprCreateInteger(int i) {
  ZtExpr* e = ztrule_node(ZtOpInteger);
  if (e) e->u.intValue = i;
  return e;
}

extern "C" ZtExpr* ZtExprCreateDouble(double d) {
  ZtExpr* e = ztrule_node(ZtOpDouble);
  if (e) e->u.doubleValue = d;
  return e;
}

extern "C" ZtExpr* ZtExprCreateString(const char* s) { return ztrule_name_node(ZtOpString, s); }

extern "C" ZtExpr* ZtExprCreateMatrix(const ZtMatrix* m) {
  if (!m) return nullptr;
  ZtExpr* e = ztrule_node(ZtOpMatrix);
  if (!e) return nullptr;
  if (!(e->u.matrix = ZtMatrixCopy(m))) {
    Free(e);
    return nullptr;
  }
  return e;
}

extern "C" ZtExpr* ZtExprCreateBool(ZtBool b) {
  ZtExpr* e = ztrule_node(ZtOpBool);
  if (e) e->u.boolValue = b;
  return e;
}

extern "C" ZtExpr* ZtExprCreateCharSet(ZtCharSet* cs) {
  if (!cs) return nullptr;
  ZtExpr* e = ztrule_node(ZtOpCharSet);
  if (e) e->u.charset = ZtCharSetCopy(cs);
  return e;
}

extern "C" ZtExpr* ZtExprCreateNil(void) { return ztrule_node(ZtOpNil); }

extern "C" ZtExpr* ZtExprCreateField(const char* name) { return ztrule_name_node(ZtOpField, name); }

extern "C" ZtExpr* ZtExprCreateConst(const char* name) { return ztrule_name_node(ZtOpConst, name); }

// Only the operator codes have operand slots: a constant code here would
// make the destructor free an operand as if it were a string.
extern "C" ZtExpr* ZtExprCreateOp(ZtExpr* left, ZtOp op, ZtExpr* right) {
  if (!ztrule_is_tree(op)) return nullptr;
  ZtExpr* e = ztrule_node(op);
  if (!e) return nullptr;
  e->u.tree.left = left;
  e->u.tree.right = right;
  return e;
}

// Trees from configuration files can be deep in either direction (long
// comma chains nest to the right, nested operator elements to the left),
// so the walk keeps no stack: a node whose left operand is an operator
// node is rotated under it, and a node with no operator on its left
// releases that operand and moves on to its right.  Every node is released
// once, operands of every operator code included.
extern "C" void ZtExprDestroy(ZtExpr* e) {
  while (e) {
    if (!ztrule_is_tree(e->op)) {
      ztrule_release_constant(e);
      Free(e);
      return;
    }
    ZtExpr* left = e->u.tree.left;
    if (left && ztrule_is_tree(left->op)) {
      e->u.tree.left = left->u.tree.right;
      left->u.tree.right = e;
      e = left;
      continue;
    }
    ZtExpr* right = e->u.tree.right;
    if (left) {
      ztrule_release_constant(left);
      Free(left);
    }
    Free(e);
    e = right;
  }
}

// ---- Tests, edits and rules -------------------------------------------

extern "C" ZtTest* ZtTestCreate(ZtQual qual, const char* field, ZtOp compare, ZtExpr* expr) {
  if (!field) return nullptr;
  auto* t = static_cast<ZtTest*>(Malloc(sizeof(ZtTest)));
  if (!t) return nullptr;
  if (!(t->field = ZtStrCopy(field))) {
    Free(t);
    return nullptr;
  }
  t->next = nullptr;
  t->qual = qual;
  t->op = compare;
  t->expr = expr;
  return t;
}

extern "C" void ZtTestDestroy(ZtTest* test) {
  while (test) {
    ZtTest* next = test->next;
    ZtExprDestroy(test->expr);
    ZtStrFree(test->field);
    Free(test);
    test = next;
  }
}

extern "C" char* ZtConfigSaveField(const char* field) { return ZtStrCopy(field); }

extern "C" ZtEdit* ZtEditCreate(char* field, ZtOp op, ZtExpr* expr) {
  if (!field) return nullptr;
  auto* e = static_cast<ZtEdit*>(Malloc(sizeof(ZtEdit)));
  if (!e) return nullptr;
  e->next = nullptr;
  e->field = field;
  e->op = op;
  e->expr = expr;
  return e;
}

extern "C" void ZtEditDestroy(ZtEdit* edit) {
  while (edit) {
    ZtEdit* next = edit->next;
    ZtStrFree(edit->field);
    ZtExprDestroy(edit->expr);
    Free(edit);
    edit = next;
  }
}

extern "C" void ZtSubstDestroy(ZtSubst* rule) {
  while (rule) {
    ZtSubst* next = rule->next;
    ZtTestDestroy(rule->test);
    ZtEditDestroy(rule->edit);
    Free(rule);
    rule = next;
  }
}

// ---- Word lookups -----------------------------------------------------

extern "C" ZtOp ZtConfigLexOp(const char* word, const ZtOpWord* table, int count) {
  if (word)
    for (int i = 0; i < count; i++)
      if (!std::strcmp(word, table[i].name)) return table[i].op;
  return ZtOpInvalid;
}

extern "C" ZtOp ZtConfigLexCompare(const char* word) {
  return ZtConfigLexOp(word, kCompareWords, ztrule_count(kCompareWords));
}

extern "C" ZtOp ZtConfigLexMode(const char* word) {
  return ZtConfigLexOp(word, kModeWords, ztrule_count(kModeWords));
}

extern "C" ZtBool ZtConfigLexBool(const char* word) {
  if (!word) return ZtFalse;
  switch (word[0]) {
    case 't': case 'T': case 'y': case 'Y': case '1': return ZtTrue;
    default: return ZtFalse;
  }
}
