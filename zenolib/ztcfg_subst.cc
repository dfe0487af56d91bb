// Substitution rules: how a configuration's rules rewrite a pattern.
//
// A rule is a chain of tests and a chain of edits.  When every test holds,
// each edit computes values from its expressions and puts them into one
// element of the pattern, before or after the value a test matched, or in
// its place, or at either end of the element.  Requests go through the
// request rules before matching, and matching sends each font it prepares
// through the font rules; listing compares values with the same comparison
// the tests use.
//
// The evaluator never fails: a type mismatch, an unknown constant, a
// missing element or a failed allocation all give a void value, and void
// values never enter a pattern.  Substitution keeps one work entry per
// test of the rule (the element it looked at and the value it matched),
// charged to "substate"; entries name their element rather than point into
// the pattern's element array, which moves whenever an edit adds an
// element.  Exhausted memory never leaves half an edit behind: an edit
// whose values cannot all be built is left out, and a test whose
// expression cannot be evaluated does not hold.
//
// Reading a value for a comparison costs no copy: constants and fields are
// borrowed where they stand, so the usual test (an element against a few
// strings) allocates nothing.  Only values that go into the pattern, and
// the results of arithmetic, are made afresh.
#include "ztint.hh"

#include <cstdio>
#include <cstring>

namespace zt {

// One interned element name; the text follows the record.
struct SubstName {
  SubstName* next;
  char* name;
};

namespace {

constexpr ZtMatrix kIdentity = {1, 0, 0, 1};

// Expressions nest this deep at most; anything deeper is void, so that a
// hostile configuration cannot run the evaluator out of stack.
constexpr int kMaxDepth = 1024;

// One work entry: the test's element (its name, null when the element was
// absent) and the value node it matched (null for none).
struct SubstState {
  const char* object;
  ZtValueList* value;
};

// The state of one evaluation: the pattern that fields read, how deep the
// evaluator is, and whether an allocation failed on the way.
struct SubstEval {
  const ZtPattern* pattern;
  int depth;
  bool failed;
};

// The work array of one ZtConfigSubstitute call.
class SubstWork {
 public:
  SubstWork() = default;
  SubstWork(const SubstWork&) = delete;
  SubstWork& operator=(const SubstWork&) = delete;
  ~SubstWork() {
    if (!entries_) return;
    ZtMemFree(ZT_MEM_SUBSTATE, bytes());
    Free(entries_);
  }

  // False when the array cannot be allocated; no array is needed (nor
  // made) while no rule has a test.
  bool init(int size) {
    if (size <= 0) return true;
    entries_ = static_cast<SubstState*>(Malloc(static_cast<std::size_t>(size) * sizeof(SubstState)));
    if (!entries_) return false;
    size_ = size;
    ZtMemAlloc(ZT_MEM_SUBSTATE, bytes());
    return true;
  }

  int size() const { return size_; }
  SubstState& operator[](int i) { return entries_[i]; }

 private:
  int bytes() const { return MemSize(static_cast<std::size_t>(size_) * sizeof(SubstState)); }
  SubstState* entries_ = nullptr;
  int size_ = 0;
};

bool ztsubst_debug() { return ZtDebug() & ZT_DBG_EDIT; }

void ztsubst_puts(const char* s) { std::fputs(s, stdout); }

bool ztsubst_is_tree(ZtOp op) { return op >= ZtOpAssign && op <= ZtOpComma; }

// The branch node of a conditional needs both operands.
bool ztsubst_has_two_operands(const ZtExpr* e) { return e && ztsubst_is_tree(e->op) && e->op != ZtOpNot; }

bool ztsubst_is_ordered(ZtOp op) { return op >= ZtOpLess && op <= ZtOpMoreEqual; }

bool ztsubst_is_comparison(ZtOp op) { return op >= ZtOpEqual && op <= ZtOpMoreEqual; }

ZtValue ztsubst_void() { return ZtValue{ZtTypeVoid, {}}; }

ZtValue ztsubst_bool(bool b) {
  ZtValue v{ZtTypeBool, {}};
  v.u.boolValue = b ? ZtTrue : ZtFalse;
  return v;
}

// A double result, as the integer it equals when it has no fraction and
// fits in 32 bits: 2 + 3 is the integer 5, 7 / 2 the double 3.5.
ZtValue ztsubst_number(double d) {
  ZtValue v{ZtTypeDouble, {}};
  if (d >= -2147483648.0 && d <= 2147483647.0 && static_cast<double>(static_cast<int>(d)) == d) {
    v.type = ZtTypeInteger;
    v.u.intValue = static_cast<int>(d);
  } else {
    v.u.doubleValue = d;
  }
  return v;
}

// Promotion with a caller-supplied identity matrix, which the result then
// only borrows: comparisons and the evaluator's operands pass the constant
// one and never allocate for it.
ZtValue ztsubst_promote(ZtValue v, ZtValue u, const ZtMatrix* identity) {
  if (v.type == ZtTypeInteger) {
    const int i = v.u.intValue;
    v.type = ZtTypeDouble;
    v.u.doubleValue = i;
  } else if (v.type == ZtTypeVoid && u.type == ZtTypeMatrix) {
    v.type = ZtTypeMatrix;
    v.u.matrix = identity;
  }
  return v;
}

bool ztsubst_str_equal(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return ZtStrCmpIgnoreCase(a, b) == 0;
}

// The comparison table for two values of one type (already promoted).
bool ztsubst_compare_same(ZtValue m, ZtOp op, ZtValue v) {
  switch (m.type) {
    case ZtTypeVoid: return op == ZtOpEqual || op == ZtOpContains;
    case ZtTypeDouble: {
      const double a = m.u.doubleValue, b = v.u.doubleValue;
      switch (op) {
        case ZtOpEqual:
        case ZtOpContains: return a == b;
        case ZtOpNotEqual: return !(a == b);
        case ZtOpLess: return a < b;
        case ZtOpLessEqual: return a <= b;
        case ZtOpMore: return a > b;
        case ZtOpMoreEqual: return a >= b;
        default: return false;
      }
    }
    case ZtTypeString:
      if (op == ZtOpEqual || op == ZtOpContains) return ztsubst_str_equal(m.u.string, v.u.string);
      return op == ZtOpNotEqual && !ztsubst_str_equal(m.u.string, v.u.string);
    case ZtTypeBool:
      if (op == ZtOpEqual || op == ZtOpContains) return m.u.boolValue == v.u.boolValue;
      return op == ZtOpNotEqual && m.u.boolValue != v.u.boolValue;
    case ZtTypeMatrix:
      if (op == ZtOpEqual || op == ZtOpContains) return ZtMatrixEqual(m.u.matrix, v.u.matrix);
      return op == ZtOpNotEqual && !ZtMatrixEqual(m.u.matrix, v.u.matrix);
    case ZtTypeCharSet:
      switch (op) {
        case ZtOpEqual: return ZtCharSetEqual(m.u.charset, v.u.charset);
        case ZtOpNotEqual: return !ZtCharSetEqual(m.u.charset, v.u.charset);
        case ZtOpContains: return ZtCharSetIsSubset(v.u.charset, m.u.charset);
        default: return false;
      }
    case ZtTypeFTFace:
      if (op == ZtOpEqual) return m.u.face == v.u.face;
      return op == ZtOpNotEqual && m.u.face != v.u.face;
    default: return false;
  }
}

bool ztsubst_compare(ZtValue m, ZtOp op, ZtValue v) {
  m = ztsubst_promote(m, v, &kIdentity);
  v = ztsubst_promote(v, m, &kIdentity);
  if (m.type != v.type) return op == ZtOpNotEqual;
  return ztsubst_compare_same(m, op, v);
}

// A value of e that only borrows its payload (from the expression or the
// pattern), for reading: constants, fields and named constants.  False for
// every other node, which has to be evaluated.
bool ztsubst_borrow(const ZtPattern* pattern, const ZtExpr* e, ZtValue* v) {
  *v = ztsubst_void();
  switch (e->op) {
    case ZtOpInteger: v->type = ZtTypeInteger; v->u.intValue = e->u.intValue; return true;
    case ZtOpDouble: v->type = ZtTypeDouble; v->u.doubleValue = e->u.doubleValue; return true;
    case ZtOpBool: v->type = ZtTypeBool; v->u.boolValue = e->u.boolValue; return true;
    case ZtOpString: v->type = ZtTypeString; v->u.string = e->u.string; return true;
    case ZtOpMatrix: v->type = ZtTypeMatrix; v->u.matrix = e->u.matrix; return true;
    case ZtOpCharSet: v->type = ZtTypeCharSet; v->u.charset = e->u.charset; return true;
    case ZtOpField:
      if (pattern && e->u.field) ZtPatternGet(pattern, e->u.field, 0, v);  // void when absent or empty
      return true;
    case ZtOpConst:
      if (e->u.constant && ZtNameConstant(e->u.constant, &v->u.intValue)) v->type = ZtTypeInteger;
      return true;
    default: return false;
  }
}

ZtValue ztsubst_eval(SubstEval* ev, const ZtExpr* e);

// An operand for reading: borrowed where it can be, otherwise evaluated,
// in which case *owned tells the caller to release it.
ZtValue ztsubst_operand(SubstEval* ev, const ZtExpr* e, bool* owned) {
  *owned = false;
  ZtValue v;
  if (!e || ztsubst_borrow(ev->pattern, e, &v)) return e ? v : ztsubst_void();
  *owned = true;
  return ztsubst_eval(ev, e);
}

// A new value for a result that owns its payload; void, with the failure
// noted, when the copy cannot be made.
ZtValue ztsubst_save(SubstEval* ev, ZtValue v) {
  ZtValue saved = ZtValueSave(v);
  if (saved.type == ZtTypeVoid && v.type != ZtTypeVoid) ev->failed = true;
  return saved;
}

// Codes 16 to 28 on two promoted values of one type.
ZtValue ztsubst_binary(SubstEval* ev, ZtOp op, ZtValue l, ZtValue r) {
  if (ztsubst_is_comparison(op)) {
    // Only numbers are ordered; voids and faces give no truth value.
    switch (l.type) {
      case ZtTypeDouble: return ztsubst_bool(ztsubst_compare_same(l, op, r));
      case ZtTypeString:
      case ZtTypeBool:
      case ZtTypeMatrix:
      case ZtTypeCharSet:
        if (ztsubst_is_ordered(op)) return ztsubst_void();
        return ztsubst_bool(ztsubst_compare_same(l, op, r));
      default: return ztsubst_void();
    }
  }
  switch (l.type) {
    case ZtTypeDouble:
      switch (op) {
        case ZtOpPlus: return ztsubst_number(l.u.doubleValue + r.u.doubleValue);
        case ZtOpMinus: return ztsubst_number(l.u.doubleValue - r.u.doubleValue);
        case ZtOpTimes: return ztsubst_number(l.u.doubleValue * r.u.doubleValue);
        case ZtOpDivide: return ztsubst_number(l.u.doubleValue / r.u.doubleValue);
        default: return ztsubst_void();
      }
    case ZtTypeString: {
      if (op != ZtOpPlus || !l.u.string || !r.u.string) return ztsubst_void();
      ZtValue v{ZtTypeString, {}};
      if (!(v.u.string = ZtStrPlus(l.u.string, r.u.string))) {
        ev->failed = true;
        return ztsubst_void();
      }
      return v;
    }
    case ZtTypeBool:
      if (op == ZtOpOr) return ztsubst_bool(l.u.boolValue || r.u.boolValue);
      if (op == ZtOpAnd) return ztsubst_bool(l.u.boolValue && r.u.boolValue);
      return ztsubst_void();
    case ZtTypeMatrix: {
      if (op != ZtOpTimes || !l.u.matrix || !r.u.matrix) return ztsubst_void();
      ZtMatrix product;
      ZtMatrixMultiply(&product, l.u.matrix, r.u.matrix);
      ZtValue v{ZtTypeMatrix, {}};
      if (!(v.u.matrix = ZtMatrixCopy(&product))) {
        ev->failed = true;
        return ztsubst_void();
      }
      return v;
    }
    default: return ztsubst_void();
  }
}

ZtValue ztsubst_eval(SubstEval* ev, const ZtExpr* e) {
  if (!e || ev->depth >= kMaxDepth) return ztsubst_void();
  ZtValue v;
  if (ztsubst_borrow(ev->pattern, e, &v)) return ztsubst_save(ev, v);
  ev->depth++;
  switch (e->op) {
    case ZtOpQuest: {
      bool owned;
      const ZtValue cond = ztsubst_operand(ev, e->u.tree.left, &owned);
      const ZtExpr* branches = e->u.tree.right;
      v = ztsubst_void();
      if (cond.type == ZtTypeBool && ztsubst_has_two_operands(branches))
        v = ztsubst_eval(ev, cond.u.boolValue ? branches->u.tree.left : branches->u.tree.right);
      if (owned) ZtValueDestroy(cond);
      break;
    }
    case ZtOpNot: {
      bool owned;
      const ZtValue operand = ztsubst_operand(ev, e->u.tree.left, &owned);
      v = operand.type == ZtTypeBool ? ztsubst_bool(!operand.u.boolValue) : ztsubst_void();
      if (owned) ZtValueDestroy(operand);
      break;
    }
    default: {
      if (e->op < ZtOpOr || e->op > ZtOpDivide) {  // Nil, edit modes, Comma, Invalid, unknown
        v = ztsubst_void();
        break;
      }
      bool lowned, rowned;
      const ZtValue l = ztsubst_operand(ev, e->u.tree.left, &lowned);
      const ZtValue r = ztsubst_operand(ev, e->u.tree.right, &rowned);
      // The promoted values only borrow: an identity matrix from promotion
      // is the constant one, so the originals are what gets released.
      const ZtValue pl = ztsubst_promote(l, r, &kIdentity);
      const ZtValue pr = ztsubst_promote(r, pl, &kIdentity);
      v = pl.type == pr.type ? ztsubst_binary(ev, e->op, pl, pr) : ztsubst_void();
      if (lowned) ZtValueDestroy(l);
      if (rowned) ZtValueDestroy(r);
      break;
    }
  }
  ev->depth--;
  return v;
}

// ZtConfigMatchValueList, also telling whether an alternative could not be
// evaluated for lack of memory (the caller then treats the test as failed).
ZtValueList* ztsubst_match(SubstEval* ev, const ZtTest* t, ZtValueList* values) {
  ZtValueList* result = nullptr;
  for (const ZtExpr* e = t->expr; e;) {
    const ZtExpr* alternative = e;
    e = nullptr;
    if (alternative->op == ZtOpComma) {
      e = alternative->u.tree.right;
      alternative = alternative->u.tree.left;
    }
    bool owned;
    const ZtValue value = ztsubst_operand(ev, alternative, &owned);
    for (ZtValueList* node = values; node; node = node->next) {
      if (ztsubst_compare(node->value, t->op, value)) {
        if (!result) result = node;
      } else if (t->qual == ZtQualAll) {
        result = nullptr;
        break;
      }
    }
    if (owned) ZtValueDestroy(value);
  }
  return result;
}

// ZtConfigValues, noting in ev any value that could not be made.
ZtValueList* ztsubst_values(SubstEval* ev, const ZtExpr* e) {
  ZtValueList* list = nullptr;
  ZtValueList** tail = &list;
  while (e) {
    const ZtExpr* item = e;
    e = nullptr;
    if (item->op == ZtOpComma) {
      e = item->u.tree.right;
      item = item->u.tree.left;
    }
    const ZtValue v = ztsubst_eval(ev, item);
    if (v.type == ZtTypeVoid) continue;
    auto* node = static_cast<ZtValueList*>(Malloc(sizeof(ZtValueList)));
    if (!node) {
      ZtValueDestroy(v);
      ev->failed = true;
      continue;
    }
    ZtMemAlloc(ZT_MEM_VALLIST, sizeof(ZtValueList));
    node->next = nullptr;
    node->value = v;
    *tail = node;
    tail = &node->next;
  }
  return list;
}

// A name for a new element that outlives the configuration whose edit
// names it: patterns keep element names by pointer, and a pattern a rule
// edited (a font Vyn holds, say) may live on after its configuration is
// replaced.  Names of the base object types are the library's own
// constants; any other name is interned once for the life of the process.
const char* ztsubst_object_name(const char* field) {
  for (int i = 0; i < name_base_types.count; i++)
    if (!std::strcmp(name_base_types.entries[i].object, field)) return name_base_types.entries[i].object;
  for (SubstName* n = globals.subst_names; n; n = n->next)
    if (!std::strcmp(n->name, field)) return n->name;
  const std::size_t len = std::strlen(field);
  auto* n = static_cast<SubstName*>(Malloc(sizeof(SubstName) + len + 1));
  if (!n) return nullptr;
  ZtMemAlloc(ZT_MEM_STRING, MemSize(len + 1));
  n->name = reinterpret_cast<char*>(n + 1);
  std::memcpy(n->name, field, len + 1);
  n->next = globals.subst_names;
  globals.subst_names = n;
  return n->name;
}

ZtSubst** ztsubst_list(ZtConfig* config, ZtMatchKind kind) {
  return kind == ZtMatchPattern ? &config->patternSubsts : &config->fontSubsts;
}

// Runs the tests of rule s, filling one work entry per test; false when
// the rule does not apply.
bool ztsubst_tests(ZtPattern* pattern, const ZtSubst* s, SubstWork& work, int* ntests, bool debug) {
  int i = 0;
  for (const ZtTest* t = s->test; t; t = t->next, i++) {
    // More tests than the array holds: only a chain grown after the rule
    // was added can have them.  The rule cannot be evaluated.
    if (i >= work.size()) return false;
    if (debug) {
      ztsubst_puts("ZtConfigSubstitute test ");
      ZtTestPrint(t);
    }
    SubstState& st = work[i];
    st = SubstState{nullptr, nullptr};
    ZtPatternElt* elt = ZtPatternFindElt(pattern, t->field);
    if (!elt) {
      if (t->qual == ZtQualAll) continue;  // every value of no values matches
      return false;
    }
    SubstEval ev{pattern, 0, false};
    st.object = t->field;
    st.value = ztsubst_match(&ev, t, elt->values);
    if (!st.value || ev.failed) return false;
  }
  *ntests = i;
  return true;
}

// The work entries whose element is named object lose their matched value:
// that element's values have all been deleted.
void ztsubst_forget(SubstWork& work, int ntests, const char* object) {
  for (int i = 0; i < ntests; i++)
    if (work[i].object && !std::strcmp(work[i].object, object)) work[i].value = nullptr;
}

// The work entry of edit e's test, the first of the rule whose object is
// the edit's ignoring case; null when no test names it.
SubstState* ztsubst_edit_test(const ZtSubst* s, const ZtEdit* e, SubstWork& work, int ntests) {
  int i = 0;
  for (const ZtTest* t = s->test; t && i < ntests; t = t->next, i++)
    if (!ZtStrCmpIgnoreCase(t->field, e->field)) return &work[i];
  return nullptr;
}

// Applies edit e of a rule whose tests filled ntests work entries.
void ztsubst_edit(ZtPattern* pattern, const ZtSubst* s, const ZtEdit* e, SubstWork& work, int ntests) {
  SubstEval ev{pattern, 0, false};
  ZtValueList* values = ztsubst_values(&ev, e->expr);
  if (ev.failed) {
    // Half the values would be a wrong edit; none leaves the element as
    // it was.
    ZtValueListDestroy(values);
    return;
  }

  // A qualifier-all test on an absent element gives no element and no
  // position to work from: the edit then acts on its own object, as an
  // edit without a test does.
  SubstState* st = ztsubst_edit_test(s, e, work, ntests);
  ZtPatternElt* elt = st && st->object ? ZtPatternFindElt(pattern, st->object) : nullptr;
  if (!elt) st = nullptr;

  switch (e->op) {
    case ZtOpAssign:
      if (st) {
        // In place of the matched value.  Entries that matched the deleted
        // node move on to the node that followed it, so later edits work
        // at the same place.
        ZtValueList* matched = st->value;
        ZtValueList* next = matched ? matched->next : nullptr;
        ZtConfigAdd(&elt->values, matched, ZtTrue, values);
        if (matched)
          for (int j = 0; j < ntests; j++)
            if (work[j].value == matched) work[j].value = next;
        ZtConfigDel(&elt->values, matched);
        break;
      }
      [[fallthrough]];
    case ZtOpAssignReplace:
      ZtConfigPatternDel(pattern, e->field);
      ZtConfigPatternAdd(pattern, e->field, values, ZtTrue);
      ztsubst_forget(work, ntests, e->field);
      if (st) ztsubst_forget(work, ntests, st->object);
      break;
    case ZtOpPrepend:
      if (st) {
        ZtConfigAdd(&elt->values, st->value, ZtFalse, values);
        break;
      }
      [[fallthrough]];
    case ZtOpPrependFirst:
      ZtConfigPatternAdd(pattern, e->field, values, ZtFalse);
      break;
    case ZtOpAppend:
      if (st) {
        ZtConfigAdd(&elt->values, st->value, ZtTrue, values);
        break;
      }
      [[fallthrough]];
    case ZtOpAppendLast:
      ZtConfigPatternAdd(pattern, e->field, values, ZtTrue);
      break;
    default:
      ZtValueListDestroy(values);
      break;
  }
}

}  // namespace
}  // namespace zt

using namespace zt;

// ---- Promotion, comparison, evaluation --------------------------------

extern "C" ZtValue ZtConfigPromote(ZtValue v, ZtValue u) {
  ZtValue r = ztsubst_promote(v, u, &kIdentity);
  if (r.type == ZtTypeMatrix && v.type == ZtTypeVoid && !(r.u.matrix = ZtMatrixCopy(&kIdentity))) return v;
  return r;
}

extern "C" ZtBool ZtConfigCompareValue(ZtValue m, ZtOp op, ZtValue v) {
  return ztsubst_compare(m, op, v) ? ZtTrue : ZtFalse;
}

extern "C" ZtValue ZtConfigEvaluate(const ZtPattern* pattern, const ZtExpr* e) {
  SubstEval ev{pattern, 0, false};
  return ztsubst_eval(&ev, e);
}

extern "C" ZtValueList* ZtConfigMatchValueList(const ZtPattern* pattern, const ZtTest* t, ZtValueList* values) {
  if (!t) return nullptr;
  SubstEval ev{pattern, 0, false};
  return ztsubst_match(&ev, t, values);
}

extern "C" ZtValueList* ZtConfigValues(const ZtPattern* pattern, const ZtExpr* e) {
  SubstEval ev{pattern, 0, false};
  return ztsubst_values(&ev, e);
}

// ---- Value lists and elements -----------------------------------------

extern "C" ZtBool ZtConfigAdd(ZtValueList** head, ZtValueList* position, ZtBool append, ZtValueList* newValues) {
  const bool debug = ztsubst_debug();
  ZtValueList** prev = head;
  if (append) {
    if (position)
      prev = &position->next;
    else
      while (*prev) prev = &(*prev)->next;
  } else {
    if (position)
      while (*prev && *prev != position) prev = &(*prev)->next;
    if (debug && !*prev) ztsubst_puts("position not on list\n");
  }
  const char* how = append ? "Append" : "Prepend";
  if (debug) {
    std::printf("%s list before ", how);
    ZtValueListPrint(*head);
    ztsubst_puts("\n");
  }
  if (newValues) {
    ZtValueList* last = newValues;
    while (last->next) last = last->next;
    last->next = *prev;
    *prev = newValues;
  }
  if (debug) {
    std::printf("%s list after ", how);
    ZtValueListPrint(*head);
    ztsubst_puts("\n");
  }
  return ZtTrue;
}

extern "C" void ZtConfigDel(ZtValueList** head, ZtValueList* position) {
  for (ZtValueList** prev = head; *prev; prev = &(*prev)->next) {
    if (*prev == position) {
      *prev = position->next;
      position->next = nullptr;
      ZtValueListDestroy(position);
      return;
    }
  }
}

extern "C" void ZtConfigPatternAdd(ZtPattern* pattern, const char* object, ZtValueList* values, ZtBool append) {
  if (!values) return;
  ZtPatternElt* elt = ZtPatternFindElt(pattern, object);
  if (!elt) {
    const char* name = ztsubst_object_name(object);
    elt = name ? ZtPatternInsertElt(pattern, name) : nullptr;
  }
  if (!elt) {
    ZtValueListDestroy(values);
    return;
  }
  ZtConfigAdd(&elt->values, nullptr, append, values);
}

extern "C" void ZtConfigPatternDel(ZtPattern* pattern, const char* object) {
  if (ZtPatternElt* elt = ZtPatternFindElt(pattern, object)) {
    ZtValueListDestroy(elt->values);
    elt->values = nullptr;
  }
}

extern "C" void ZtConfigPatternCanon(ZtPattern* pattern, const char* object) {
  const ZtPatternElt* elt = ZtPatternFindElt(pattern, object);
  if (elt && !elt->values) ZtPatternDel(pattern, object);
}

// ---- Rules ------------------------------------------------------------

extern "C" ZtBool ZtConfigAddEdit(ZtConfig* config, ZtTest* test, ZtEdit* edit, ZtMatchKind kind) {
  if (!config) return ZtFalse;
  auto* rule = static_cast<ZtSubst*>(Malloc(sizeof(ZtSubst)));
  if (!rule) return ZtFalse;
  rule->next = nullptr;
  rule->test = test;
  rule->edit = edit;
  // Appended through the list's last rule: a file of many rules must not
  // cost the square of their number to read.
  ZtSubst*& last = config->lastSubsts[kind == ZtMatchPattern ? 0 : 1];
  (last ? last->next : *ztsubst_list(config, kind)) = rule;
  last = rule;
  if (ztsubst_debug()) {
    ztsubst_puts("Add Subst ");
    ZtSubstPrint(rule);
  }
  int ntests = 0;
  for (const ZtTest* t = test; t; t = t->next) ntests++;
  if (ntests > config->maxTests) config->maxTests = ntests;
  return ZtTrue;
}

// The pattern is only touched once the work array exists, so the one
// failure leaves it as it was.
extern "C" ZtBool ZtConfigSubstitute(ZtConfig* config, ZtPattern* pattern, ZtMatchKind kind) {
  if (!config) config = ZtConfigGetCurrent();
  if (!config || !pattern) return ZtFalse;
  const bool debug = ztsubst_debug();
  {
    SubstWork work;
    if (!work.init(config->maxTests)) return ZtFalse;
    if (debug) {
      ztsubst_puts("ZtConfigSubstitute ");
      ZtPatternPrint(pattern);
    }
    for (const ZtSubst* s = *ztsubst_list(config, kind); s; s = s->next) {
      int ntests = 0;
      if (!ztsubst_tests(pattern, s, work, &ntests, debug)) {
        if (debug) ztsubst_puts("No match\n");
        continue;
      }
      if (debug) {
        ztsubst_puts("Substitute ");
        ZtSubstPrint(s);
      }
      for (const ZtEdit* e = s->edit; e; e = e->next) ztsubst_edit(pattern, s, e, work, ntests);
      // Elements the edits emptied go: each edit's own, and the one its
      // test found, which may spell the name with other letter cases.
      for (const ZtEdit* e = s->edit; e; e = e->next) {
        ZtConfigPatternCanon(pattern, e->field);
        const SubstState* st = ztsubst_edit_test(s, e, work, ntests);
        if (st && st->object) ZtConfigPatternCanon(pattern, st->object);
      }
      if (debug) {
        ztsubst_puts("ZtConfigSubstitute edit");
        ZtPatternPrint(pattern);
      }
    }
  }
  if (debug) {
    ztsubst_puts("ZtConfigSubstitute done");
    ZtPatternPrint(pattern);
  }
  return ZtTrue;
}
