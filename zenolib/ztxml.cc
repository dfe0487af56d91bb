// The configuration file reader.
//
// The reader (ZtConfigParseAndLoad) reads an XML configuration file with
// expat into a configuration: directories, the cache name, blanks, the
// rescan interval, aliases and rules, and the files it includes.  Problems
// are printed on standard error, "Zenotype <severity>: " with the file and
// line; an error makes the load fail once the whole file has been read,
// a warning only informs.  Whatever a file added before an error stays.
// The rule objects it builds are ztrule's.
#include "ztint.hh"
#include "ztxml.hh"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <locale.h>
#include <sys/stat.h>

// ---- The configuration file reader ------------------------------------
//
// expat reports element starts, character data and element ends.  Each
// start pushes an element entry; each end runs the element's action, which
// turns the values its children left on the value stack into a value for
// its own parent or into a configuration entry, and pops the entry with
// whatever values it did not take.  A value belongs to the element in whose
// content it appeared, so an action sees exactly its children's values,
// last child first, and can never take its parent's.

namespace zt {

// Value stack tags.
enum ZtVStackTag : int {
  ZtVStackNone, ZtVStackString, ZtVStackFamily, ZtVStackField, ZtVStackConstant,
  ZtVStackPrefer, ZtVStackAccept, ZtVStackDefault, ZtVStackInteger, ZtVStackDouble,
  ZtVStackMatrix, ZtVStackBool, ZtVStackTest, ZtVStackExpr, ZtVStackEdit
};

// One open element.  Its text starts in the entry's own storage, which
// holds the short texts of numbers, names and families without a heap block.
struct ZtPStack {
  ZtPStack* prev;
  ZtElement element;
  char** attr;  // names and values, null terminated, in one block; or null
  ZtStrBuf str;
  char init[64];
};

// One finished value, owned by the element whose content held it.
struct ZtVStack {
  ZtVStack* prev;
  ZtPStack* pstack;
  ZtVStackTag tag;
  union {
    char* string;  // string, field and constant: a ZtStrBufDone block
    int integer;
    double dval;
    ZtMatrix* matrix;
    ZtBool bval;
    ZtTest* test;
    ZtExpr* expr;  // family, prefer, accept, default and expr
    ZtEdit* edit;
  } u;
};

// The state of one file being read.  includer is the state of the file
// whose include element is reading this one (null for the outermost); the
// chain is walked to refuse a file that is already being read, which would
// otherwise include itself until the stack overflows.
struct ZtConfigParse {
  ZtPStack* pstack;
  ZtVStack* vstack;
  ZtBool error;
  const char* name;
  ZtConfig* config;
  XML_Parser parser;
  int discard;  // open elements skipped because their entry could not be made
  ZtConfigParse* includer;
  int depth;    // files being read, this one included
  int included; // files its includes read, theirs included (outermost file only)
  dev_t dev;    // identity of the file being read
  ino_t ino;
};

namespace {

constexpr int kParseBufferSize = 5120;

// Each file being read holds an open file and a few stack frames of expat's
// until its includes are done, so a chain of distinct files is cut here,
// far beyond any sensible configuration, before it can exhaust either.
constexpr int kMaxIncludeDepth = 64;
// Depth alone does not bound the work: each file including the next twice
// reads 2^depth files.  One configuration reads at most this many in all.
constexpr int kMaxIncludedFiles = 1000;

constexpr const char* kSeverityNames[] = {"info", "warning", "error"};

// What each element is called and whether its end reads its text; the
// character data of the other elements is dropped as it arrives.
struct ZtElementEntry {
  const char* name;
  ZtElement element;
  bool text;
};

constexpr ZtElementEntry kElements[] = {
    {"zenotype", ZtElementZenotype, false}, {"dir", ZtElementDir, true},
    {"cache", ZtElementCache, true},        {"include", ZtElementInclude, true},
    {"config", ZtElementConfig, false},     {"match", ZtElementMatch, false},
    {"alias", ZtElementAlias, false},       {"blank", ZtElementBlank, false},
    {"rescan", ZtElementRescan, false},     {"prefer", ZtElementPrefer, false},
    {"accept", ZtElementAccept, false},     {"default", ZtElementDefault, false},
    {"family", ZtElementFamily, true},      {"test", ZtElementTest, false},
    {"edit", ZtElementEdit, false},         {"int", ZtElementInt, true},
    {"double", ZtElementDouble, true},      {"string", ZtElementString, true},
    {"matrix", ZtElementMatrix, false},     {"bool", ZtElementBool, true},
    {"charset", ZtElementCharSet, false},   {"name", ZtElementName, true},
    {"const", ZtElementConst, true},        {"or", ZtElementOr, false},
    {"and", ZtElementAnd, false},           {"eq", ZtElementEqual, false},
    {"not_eq", ZtElementNotEqual, false},   {"less", ZtElementLess, false},
    {"less_eq", ZtElementLessEqual, false}, {"more", ZtElementMore, false},
    {"more_eq", ZtElementMoreEqual, false}, {"plus", ZtElementPlus, false},
    {"minus", ZtElementMinus, false},       {"times", ZtElementTimes, false},
    {"divide", ZtElementDivide, false},     {"not", ZtElementNot, false},
    {"if", ZtElementIf, false},
};
static_assert(sizeof kElements / sizeof kElements[0] == ZtElementUnknown - 1);
constexpr bool ztxml_elements_in_code_order() {
  for (std::size_t i = 0; i < sizeof kElements / sizeof kElements[0]; i++)
    if (kElements[i].element != static_cast<ZtElement>(i + 1)) return false;
  return true;
}
static_assert(ztxml_elements_in_code_order());

// The operator of each operator element, ZtElementOr to ZtElementDivide.
constexpr ZtOp kElementOps[] = {
    ZtOpOr,   ZtOpAnd,       ZtOpEqual, ZtOpNotEqual, ZtOpLess,  ZtOpLessEqual,
    ZtOpMore, ZtOpMoreEqual, ZtOpPlus,  ZtOpMinus,    ZtOpTimes, ZtOpDivide,
};
static_assert(sizeof kElementOps / sizeof kElementOps[0] == ZtElementDivide - ZtElementOr + 1);

bool ztxml_reads_text(ZtElement element) {
  return element > ZtElementNone && element < ZtElementUnknown && kElements[element - 1].text;
}

// ---- Value stack ------------------------------------------------------

// Releases what an entry holds, leaving the record.
void ztxml_release_value(ZtVStack* v) {
  switch (v->tag) {
    case ZtVStackString:
    case ZtVStackField:
    case ZtVStackConstant: Free(v->u.string); break;
    case ZtVStackFamily:
    case ZtVStackPrefer:
    case ZtVStackAccept:
    case ZtVStackDefault:
    case ZtVStackExpr: ZtExprDestroy(v->u.expr); break;
    case ZtVStackMatrix: ZtMatrixFree(v->u.matrix); break;
    case ZtVStackTest: ZtTestDestroy(v->u.test); break;
    case ZtVStackEdit: ZtEditDestroy(v->u.edit); break;
    default: break;
  }
  v->tag = ZtVStackNone;
}

// Releases an entry with its payload and, through prev, every entry below.
void ZtVStackDestroy(ZtVStack* v) {
  while (v) {
    ZtVStack* prev = v->prev;
    ztxml_release_value(v);
    Free(v);
    v = prev;
  }
}

ZtVStack* ZtVStackCreate(void) {
  auto* v = static_cast<ZtVStack*>(Malloc(sizeof(ZtVStack)));
  if (v) *v = ZtVStack{};
  return v;
}

// Pushes a copy of value, owned by the parent of the innermost open
// element: the element whose content holds the element that just ended.
// The stack takes over the payload; when the entry cannot be made the
// payload is released and the loss reported.
void ZtVStackPush(ZtConfigParse* parse, ZtVStack value) {
  ZtVStack* v = ZtVStackCreate();
  if (!v) {
    ztxml_release_value(&value);
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    return;
  }
  *v = value;
  v->prev = parse->vstack;
  v->pstack = parse->pstack ? parse->pstack->prev : nullptr;
  parse->vstack = v;
}

// tag is ZtVStackString, ZtVStackField or ZtVStackConstant.
void ZtVStackPushString(ZtConfigParse* parse, ZtVStackTag tag, char* string) {
  ZtVStack v{};
  v.tag = tag;
  v.u.string = string;
  ZtVStackPush(parse, v);
}

void ZtVStackPushInteger(ZtConfigParse* parse, int integer) {
  ZtVStack v{};
  v.tag = ZtVStackInteger;
  v.u.integer = integer;
  ZtVStackPush(parse, v);
}

void ZtVStackPushDouble(ZtConfigParse* parse, double d) {
  ZtVStack v{};
  v.tag = ZtVStackDouble;
  v.u.dval = d;
  ZtVStackPush(parse, v);
}

// Pushes a copy of m.
void ZtVStackPushMatrix(ZtConfigParse* parse, const ZtMatrix* m) {
  ZtVStack v{};
  v.tag = ZtVStackMatrix;
  if (!(v.u.matrix = ZtMatrixCopy(m))) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    return;
  }
  ZtVStackPush(parse, v);
}

void ZtVStackPushBool(ZtConfigParse* parse, ZtBool b) {
  ZtVStack v{};
  v.tag = ZtVStackBool;
  v.u.bval = b;
  ZtVStackPush(parse, v);
}

void ZtVStackPushTest(ZtConfigParse* parse, ZtTest* test) {
  ZtVStack v{};
  v.tag = ZtVStackTest;
  v.u.test = test;
  ZtVStackPush(parse, v);
}

// tag is ZtVStackFamily, ZtVStackPrefer, ZtVStackAccept, ZtVStackDefault or
// ZtVStackExpr.
void ZtVStackPushExpr(ZtConfigParse* parse, ZtVStackTag tag, ZtExpr* expr) {
  ZtVStack v{};
  v.tag = tag;
  v.u.expr = expr;
  ZtVStackPush(parse, v);
}

void ZtVStackPushEdit(ZtConfigParse* parse, ZtEdit* edit) {
  ZtVStack v{};
  v.tag = ZtVStackEdit;
  v.u.edit = edit;
  ZtVStackPush(parse, v);
}

// The top entry, unlinked, when the innermost open element owns it; null
// otherwise.  The caller releases it with ZtVStackDestroy, after taking its
// payload (and setting the tag to ZtVStackNone) if it wants it.
ZtVStack* ZtVStackPop(ZtConfigParse* parse) {
  ZtVStack* v = parse->vstack;
  if (!v || !parse->pstack || v->pstack != parse->pstack) return nullptr;
  parse->vstack = v->prev;
  v->prev = nullptr;
  return v;
}

// Releases every entry the innermost open element owns.
void ZtVStackClear(ZtConfigParse* parse) {
  while (ZtVStack* v = ZtVStackPop(parse)) ZtVStackDestroy(v);
}

// Every entry the innermost open element owns, unlinked and chained
// through prev in document order (first child first), for the actions
// that walk their children in order.  One pass, however many children.
ZtVStack* ztxml_children(ZtConfigParse* parse) {
  ZtVStack* first = nullptr;
  while (ZtVStack* v = ZtVStackPop(parse)) {
    v->prev = first;
    first = v;
  }
  return first;
}

// Takes the expression of an expression-holding entry.
ZtExpr* ztxml_take_expr(ZtVStack* v) {
  ZtExpr* e = v->u.expr;
  v->tag = ZtVStackNone;
  return e;
}

// ---- Element stack ----------------------------------------------------

// One block: the pointer array (names and values, then a null) followed by
// the strings.  Null when memory runs out; attr holds at least one pair.
char** ZtConfigSaveAttr(const XML_Char** attr) {
  std::size_t slots = 1, bytes = 0;
  for (const XML_Char** a = attr; *a; a++) {
    slots++;
    bytes += std::strlen(*a) + 1;
  }
  auto** copy = static_cast<char**>(Malloc(slots * sizeof(char*) + bytes));
  if (!copy) return nullptr;
  char* s = reinterpret_cast<char*>(copy + slots);
  std::size_t i = 0;
  for (const XML_Char** a = attr; *a; a++, i++) {
    const std::size_t n = std::strlen(*a) + 1;
    std::memcpy(s, *a, n);
    copy[i] = s;
    s += n;
  }
  copy[i] = nullptr;
  return copy;
}

// False when the entry cannot be made.  An element whose attributes cannot
// be copied is entered without them.
bool ZtPStackPush(ZtConfigParse* parse, ZtElement element, const XML_Char** attr) {
  auto* p = static_cast<ZtPStack*>(Malloc(sizeof(ZtPStack)));
  if (!p) return false;
  p->prev = parse->pstack;
  p->element = element;
  p->attr = nullptr;
  if (attr && attr[0] && !(p->attr = ZtConfigSaveAttr(attr)))
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
  ZtStrBufInit(&p->str, p->init, sizeof p->init);
  parse->pstack = p;
  return true;
}

// Pops the innermost element with the values it still owns.
bool ZtPStackPop(ZtConfigParse* parse) {
  ZtPStack* p = parse->pstack;
  if (!p) {
    ZtConfigMessage(parse, ZtSevereError, "mismatching element");
    return false;
  }
  ZtVStackClear(parse);
  parse->pstack = p->prev;
  ZtStrBufDestroy(&p->str);
  Free(p->attr);
  Free(p);
  return true;
}

// The value of the innermost open element's attribute name, or null.
const char* ZtConfigGetAttribute(ZtConfigParse* parse, const char* name) {
  if (!parse->pstack || !parse->pstack->attr) return nullptr;
  for (char** a = parse->pstack->attr; a[0]; a += 2)
    if (!std::strcmp(a[0], name)) return a[1];
  return nullptr;
}

// The innermost element's text as a new string (release with Free); null
// when it cannot be had, which has been reported (an append that failed
// already was).
char* ztxml_text(ZtConfigParse* parse) {
  ZtStrBuf* str = &parse->pstack->str;
  if (str->failed) {
    ZtStrBufDestroy(str);
    return nullptr;
  }
  char* s = ZtStrBufDone(str);
  if (!s) ZtConfigMessage(parse, ZtSevereError, "out of memory");
  return s;
}

// ---- Parse state --------------------------------------------------------

void ZtConfigInit(ZtConfigParse* parse, const char* name, ZtConfig* config, XML_Parser parser,
                  ZtConfigParse* includer) {
  *parse = ZtConfigParse{};
  parse->name = name;
  parse->config = config;
  parse->parser = parser;
  parse->includer = includer;
  parse->depth = includer ? includer->depth + 1 : 1;
}

// Pops whatever is still open after a read that stopped early, and any
// value left by a root element that was itself a value.
void ZtConfigCleanup(ZtConfigParse* parse) {
  while (parse->pstack) ZtPStackPop(parse);
  ZtVStackDestroy(parse->vstack);
  parse->vstack = nullptr;
}

// ---- Text elements ----------------------------------------------------

// A number in the notation of C programs whatever locale the program chose:
// configuration files are shared by every user of the machine.
class ztxml_c_locale {
 public:
  ztxml_c_locale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
  ~ztxml_c_locale() {
    if (c_) freelocale(c_);
  }
  ztxml_c_locale(const ztxml_c_locale&) = delete;
  ztxml_c_locale& operator=(const ztxml_c_locale&) = delete;
  double strtod(const char* s, char** end) const { return c_ ? strtod_l(s, end, c_) : std::strtod(s, end); }

 private:
  locale_t c_;
};

// Base 0, as a C program writes numbers: 0x10 is 16 and 010 is 8.  The
// whole text must be the number, and the number must fit 32 bits: a value
// that strtol clamps or that int would cut is not the one the file wrote.
void ZtParseInt(ZtConfigParse* parse) {
  char* s = ztxml_text(parse);
  if (!s) return;
  char* end;
  errno = 0;
  const long l = std::strtol(s, &end, 0);
  if (*end || errno == ERANGE || l < INT_MIN || l > INT_MAX)
    ZtConfigMessage(parse, ZtSevereError, "\"%s\": not a valid integer", s);
  else
    ZtVStackPushInteger(parse, static_cast<int>(l));
  Free(s);
}

void ZtParseDouble(ZtConfigParse* parse) {
  char* s = ztxml_text(parse);
  if (!s) return;
  char* end;
  const double d = ztxml_c_locale().strtod(s, &end);
  if (*end)
    ZtConfigMessage(parse, ZtSevereError, "\"%s\": not a valid double", s);
  else
    ZtVStackPushDouble(parse, d);
  Free(s);
}

// string, name and const.
void ZtParseString(ZtConfigParse* parse, ZtVStackTag tag) {
  if (char* s = ztxml_text(parse)) ZtVStackPushString(parse, tag, s);
}

void ZtParseBool(ZtConfigParse* parse) {
  char* s = ztxml_text(parse);
  if (!s) return;
  ZtVStackPushBool(parse, ZtConfigLexBool(s));
  Free(s);
}

void ZtParseFamily(ZtConfigParse* parse) {
  char* s = ztxml_text(parse);
  if (!s) return;
  if (ZtExpr* e = ZtExprCreateString(s))
    ZtVStackPushExpr(parse, ZtVStackFamily, e);
  else
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
  Free(s);
}

// dir and cache: add (ZtConfigAddDir) or set (ZtConfigSetCache) the text.
void ztxml_parse_config_string(ZtConfigParse* parse, ZtBool (*apply)(ZtConfig*, const char*)) {
  char* s = ztxml_text(parse);
  if (!s) return;
  if (!apply(parse->config, s)) ZtConfigMessage(parse, ZtSevereError, "out of memory");
  Free(s);
}

// ---- Elements of numbers ----------------------------------------------

// The last four children in document order are xx, xy, yx and yy; an
// integer counts as a double and anything else as 1.
void ZtParseMatrix(ZtConfigParse* parse) {
  double m[4] = {1, 1, 1, 1};
  int n = 0;
  for (ZtVStack* v; (v = ZtVStackPop(parse)); ZtVStackDestroy(v), n++) {
    double d = 1;
    if (v->tag == ZtVStackDouble)
      d = v->u.dval;
    else if (v->tag == ZtVStackInteger)
      d = v->u.integer;
    else
      ZtConfigMessage(parse, ZtSevereError, "non-double matrix element");
    if (n < 4) m[3 - n] = d;
  }
  if (n != 4) {
    ZtConfigMessage(parse, ZtSevereError, "wrong number of matrix elements");
    return;
  }
  const ZtMatrix matrix = {m[0], m[1], m[2], m[3]};
  ZtVStackPushMatrix(parse, &matrix);
}

void ZtParseBlank(ZtConfigParse* parse) {
  ZtVStack* children = ztxml_children(parse);
  for (ZtVStack* v = children; v; v = v->prev) {
    if (v->tag != ZtVStackInteger) {
      ZtConfigMessage(parse, ZtSevereError, "non-integer blank");
      continue;
    }
    if (!ZtConfigAddBlank(parse->config, static_cast<uint32_t>(v->u.integer))) {
      ZtConfigMessage(parse, ZtSevereError, "out of memory");
      break;
    }
  }
  ZtVStackDestroy(children);
}

void ZtParseRescan(ZtConfigParse* parse) {
  ZtVStack* children = ztxml_children(parse);
  for (ZtVStack* v = children; v; v = v->prev) {
    if (v->tag == ZtVStackInteger)
      parse->config->rescanInterval = v->u.integer;
    else
      ZtConfigMessage(parse, ZtSevereWarning, "non-integer rescan");
  }
  ZtVStackDestroy(children);
}

// ---- Expressions --------------------------------------------------------

// The top entry of the innermost element as an expression; null when it is
// not one (or there is none), or when memory runs out (reported).  The
// entry is released either way.
ZtExpr* ZtPopExpr(ZtConfigParse* parse) {
  ZtVStack* v = ZtVStackPop(parse);
  if (!v) return nullptr;
  ZtExpr* e = nullptr;
  bool made = true;
  switch (v->tag) {
    case ZtVStackString: made = (e = ZtExprCreateString(v->u.string)) != nullptr; break;
    case ZtVStackField: made = (e = ZtExprCreateField(v->u.string)) != nullptr; break;
    case ZtVStackConstant: made = (e = ZtExprCreateConst(v->u.string)) != nullptr; break;
    case ZtVStackInteger: made = (e = ZtExprCreateInteger(v->u.integer)) != nullptr; break;
    case ZtVStackDouble: made = (e = ZtExprCreateDouble(v->u.dval)) != nullptr; break;
    case ZtVStackMatrix: made = (e = ZtExprCreateMatrix(v->u.matrix)) != nullptr; break;
    case ZtVStackBool: made = (e = ZtExprCreateBool(v->u.bval)) != nullptr; break;
    case ZtVStackFamily:
    case ZtVStackPrefer:
    case ZtVStackAccept:
    case ZtVStackDefault:
    case ZtVStackExpr: e = ztxml_take_expr(v); break;
    default: break;
  }
  if (!made) ZtConfigMessage(parse, ZtSevereError, "out of memory");
  ZtVStackDestroy(v);
  return e;
}

// Joins the innermost element's expression children, right-nested in
// document order: a op (b op c).  One child is returned as it is; none, or
// a join that cannot be made, gives null.
ZtExpr* ZtPopExprs(ZtConfigParse* parse, ZtOp op) {
  ZtExpr* expr = nullptr;
  while (ZtExpr* left = ZtPopExpr(parse)) {
    if (!expr) {
      expr = left;
      continue;
    }
    ZtExpr* joined = ZtExprCreateOp(left, op, expr);
    if (!joined) {
      ZtConfigMessage(parse, ZtSevereError, "out of memory");
      ZtExprDestroy(left);
      ZtExprDestroy(expr);
      return nullptr;
    }
    expr = joined;
  }
  return expr;
}

// The operator elements; with no child nothing is pushed.
void ZtParseExpr(ZtConfigParse* parse, ZtOp op) {
  if (ZtExpr* e = ZtPopExprs(parse, op)) ZtVStackPushExpr(parse, ZtVStackExpr, e);
}

// not: the negation of the first child; later children are discarded.
void ztxml_parse_not(ZtConfigParse* parse) {
  ZtExpr* first = nullptr;
  while (ZtExpr* e = ZtPopExpr(parse)) {
    ZtExprDestroy(first);
    first = e;
  }
  if (!first) return;
  if (ZtExpr* e = ZtExprCreateOp(first, ZtOpNot, nullptr)) {
    ZtVStackPushExpr(parse, ZtVStackExpr, e);
    return;
  }
  ZtConfigMessage(parse, ZtSevereError, "out of memory");
  ZtExprDestroy(first);
}

// ---- Families and aliases ---------------------------------------------

// Puts family in front of the comma chain *chain (document order is kept
// by adding children last first).
void ztxml_chain_family(ZtConfigParse* parse, ZtExpr** chain, ZtExpr* family) {
  if (!*chain) {
    *chain = family;
    return;
  }
  if (ZtExpr* joined = ZtExprCreateOp(family, ZtOpComma, *chain)) {
    *chain = joined;
    return;
  }
  ZtConfigMessage(parse, ZtSevereError, "out of memory");
  ZtExprDestroy(family);
}

// prefer, accept and default: a comma chain of the family children, pushed
// with the element's own tag.
void ZtParseFamilies(ZtConfigParse* parse, ZtVStackTag tag) {
  ZtExpr* chain = nullptr;
  while (ZtVStack* v = ZtVStackPop(parse)) {
    if (v->tag == ZtVStackFamily)
      ztxml_chain_family(parse, &chain, ztxml_take_expr(v));
    else
      ZtConfigMessage(parse, ZtSevereWarning, "non-family");
    ZtVStackDestroy(v);
  }
  if (chain) ZtVStackPushExpr(parse, tag, chain);
}

// An edit of "family" in front of *edits; expr is released when the edit
// cannot be made.
void ztxml_alias_edit(ZtConfigParse* parse, ZtEdit** edits, ZtOp op, ZtExpr* expr) {
  if (!expr) return;
  char* field = ZtConfigSaveField(kObjFamily);
  ZtEdit* edit = field ? ZtEditCreate(field, op, expr) : nullptr;
  if (!edit) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtStrFree(field);
    ZtExprDestroy(expr);
    return;
  }
  edit->next = *edits;
  *edits = edit;
}

// A rule on the request list: when the family is one of the alias's
// families, the preferred ones go before it, the accepted ones after it and
// the default ones at the end.
void ZtParseAlias(ZtConfigParse* parse) {
  ZtExpr* family = nullptr;
  ZtExpr* kinds[3] = {};  // prefer, accept, default: the first of each kind
  while (ZtVStack* v = ZtVStackPop(parse)) {
    switch (v->tag) {
      case ZtVStackFamily: ztxml_chain_family(parse, &family, ztxml_take_expr(v)); break;
      case ZtVStackPrefer:
      case ZtVStackAccept:
      case ZtVStackDefault: {
        ZtExpr*& kind = kinds[v->tag - ZtVStackPrefer];
        ZtExprDestroy(kind);  // a later one in the document
        kind = ztxml_take_expr(v);
        break;
      }
      default: ZtConfigMessage(parse, ZtSevereWarning, "bad alias"); break;
    }
    ZtVStackDestroy(v);
  }
  if (!family) {
    ZtConfigMessage(parse, ZtSevereError, "missing family in alias");
    for (ZtExpr* e : kinds) ZtExprDestroy(e);
    return;
  }
  ZtEdit* edits = nullptr;  // default, then accept, then prefer
  ztxml_alias_edit(parse, &edits, ZtOpPrepend, kinds[0]);
  ztxml_alias_edit(parse, &edits, ZtOpAppend, kinds[1]);
  ztxml_alias_edit(parse, &edits, ZtOpAppendLast, kinds[2]);
  if (!edits) {
    ZtExprDestroy(family);
    return;
  }
  ZtTest* test = ZtTestCreate(ZtQualAny, kObjFamily, ZtOpEqual, family);
  if (!test) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtExprDestroy(family);
    ZtEditDestroy(edits);
    return;
  }
  if (!ZtConfigAddEdit(parse->config, test, edits, ZtMatchPattern)) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtTestDestroy(test);
    ZtEditDestroy(edits);
  }
}

// ---- Rules --------------------------------------------------------------

void ZtParseTest(ZtConfigParse* parse) {
  ZtQual qual = ZtQualAny;
  if (const char* word = ZtConfigGetAttribute(parse, "qual")) {
    if (!std::strcmp(word, "all"))
      qual = ZtQualAll;
    else if (std::strcmp(word, "any"))
      ZtConfigMessage(parse, ZtSevereWarning, "invalid test qual \"%s\"", word);
  }
  const char* name = ZtConfigGetAttribute(parse, "name");
  if (!name) {
    ZtConfigMessage(parse, ZtSevereWarning, "missing test name");
    name = kObjFamily;
  }
  ZtOp compare = ZtOpEqual;
  if (const char* word = ZtConfigGetAttribute(parse, "compare")) {
    compare = ZtConfigLexCompare(word);
    if (compare == ZtOpInvalid) {
      ZtConfigMessage(parse, ZtSevereWarning, "invalid test compare \"%s\"", word);
      compare = ZtOpEqual;
    }
  }
  ZtExpr* expr = ZtPopExprs(parse, ZtOpComma);
  if (!expr) {
    ZtConfigMessage(parse, ZtSevereWarning, "missing test expression");
    return;
  }
  ZtTest* test = ZtTestCreate(qual, name, compare, expr);
  if (!test) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtExprDestroy(expr);
    return;
  }
  ZtVStackPushTest(parse, test);
}

void ZtParseEdit(ZtConfigParse* parse) {
  const char* name = ZtConfigGetAttribute(parse, "name");
  if (!name) {
    ZtConfigMessage(parse, ZtSevereWarning, "missing edit name");
    name = kObjFamily;
  }
  ZtOp mode = ZtOpAssign;
  if (const char* word = ZtConfigGetAttribute(parse, "mode")) {
    mode = ZtConfigLexMode(word);
    if (mode == ZtOpInvalid) {
      ZtConfigMessage(parse, ZtSevereWarning, "invalid edit mode \"%s\"", word);
      mode = ZtOpAssign;
    }
  }
  ZtExpr* expr = ZtPopExprs(parse, ZtOpComma);  // may be null: the edit deletes
  char* field = ZtConfigSaveField(name);
  ZtEdit* edit = field ? ZtEditCreate(field, mode, expr) : nullptr;
  if (!edit) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtStrFree(field);
    ZtExprDestroy(expr);
    return;
  }
  ZtVStackPushEdit(parse, edit);
}

// Puts the chain starting at first in front of *chain.
template <typename Record>
void ztxml_prepend_chain(Record** chain, Record* first) {
  Record* last = first;
  while (last->next) last = last->next;
  last->next = *chain;
  *chain = first;
}

void ZtParseMatch(ZtConfigParse* parse) {
  ZtMatchKind kind = ZtMatchPattern;
  if (const char* target = ZtConfigGetAttribute(parse, "target")) {
    if (!std::strcmp(target, "font"))
      kind = ZtMatchFont;
    else if (std::strcmp(target, "pattern"))
      ZtConfigMessage(parse, ZtSevereWarning, "invalid match target \"%s\"", target);
  }
  ZtTest* tests = nullptr;
  ZtEdit* edits = nullptr;
  while (ZtVStack* v = ZtVStackPop(parse)) {
    if (v->tag == ZtVStackTest) {
      ztxml_prepend_chain(&tests, v->u.test);
      v->tag = ZtVStackNone;
    } else if (v->tag == ZtVStackEdit) {
      ztxml_prepend_chain(&edits, v->u.edit);
      v->tag = ZtVStackNone;
    } else {
      ZtConfigMessage(parse, ZtSevereWarning, "invalid match element");
    }
    ZtVStackDestroy(v);
  }
  if (!ZtConfigAddEdit(parse->config, tests, edits, kind)) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    ZtTestDestroy(tests);
    ZtEditDestroy(edits);
  }
}

// ---- Loading ----------------------------------------------------------

bool ztxml_load(ZtConfig* config, const char* name, bool complain, ZtConfigParse* includer);

// include: the text names a file, resolved as every configuration file is
// (absolute, "~" for HOME, or along the search path), not relative to the
// including file.  A failed load of it fails this one too.
void ZtParseInclude(ZtConfigParse* parse) {
  char* s = ztxml_text(parse);
  if (!s) return;
  const bool ignore_missing = ZtConfigLexBool(ZtConfigGetAttribute(parse, "ignore_missing"));
  if (!ztxml_load(parse->config, s, !ignore_missing, parse)) parse->error = ZtTrue;
  Free(s);
}

// ---- expat handlers -----------------------------------------------------

void XMLCALL ZtStartDoctypeDecl(void* data, const XML_Char* doctypeName, const XML_Char*,
                                const XML_Char*, int) {
  auto* parse = static_cast<ZtConfigParse*>(data);
  if (std::strcmp(doctypeName, "zenotype"))
    ZtConfigMessage(parse, ZtSevereError, "invalid doctype \"%s\"", doctypeName);
}

void XMLCALL ZtEndDoctypeDecl(void*) {}

// An element whose entry cannot be made is skipped with all it contains,
// so that its end cannot pop its parent.
void XMLCALL ZtStartElement(void* data, const XML_Char* name, const XML_Char** attr) {
  auto* parse = static_cast<ZtConfigParse*>(data);
  if (parse->discard) {
    parse->discard++;
    return;
  }
  const ZtElement element = ZtElementMap(name);
  if (element == ZtElementUnknown) ZtConfigMessage(parse, ZtSevereWarning, "unknown element \"%s\"", name);
  if (!ZtPStackPush(parse, element, attr)) {
    ZtConfigMessage(parse, ZtSevereError, "out of memory");
    parse->discard = 1;
  }
}

void XMLCALL ZtEndElement(void* data, const XML_Char*) {
  auto* parse = static_cast<ZtConfigParse*>(data);
  if (parse->discard) {
    parse->discard--;
    return;
  }
  if (!parse->pstack) return;
  const ZtElement element = parse->pstack->element;
  switch (element) {
    case ZtElementDir: ztxml_parse_config_string(parse, ZtConfigAddDir); break;
    case ZtElementCache: ztxml_parse_config_string(parse, ZtConfigSetCache); break;
    case ZtElementInclude: ZtParseInclude(parse); break;
    case ZtElementMatch: ZtParseMatch(parse); break;
    case ZtElementAlias: ZtParseAlias(parse); break;
    case ZtElementBlank: ZtParseBlank(parse); break;
    case ZtElementRescan: ZtParseRescan(parse); break;
    case ZtElementPrefer: ZtParseFamilies(parse, ZtVStackPrefer); break;
    case ZtElementAccept: ZtParseFamilies(parse, ZtVStackAccept); break;
    case ZtElementDefault: ZtParseFamilies(parse, ZtVStackDefault); break;
    case ZtElementFamily: ZtParseFamily(parse); break;
    case ZtElementTest: ZtParseTest(parse); break;
    case ZtElementEdit: ZtParseEdit(parse); break;
    case ZtElementInt: ZtParseInt(parse); break;
    case ZtElementDouble: ZtParseDouble(parse); break;
    case ZtElementString: ZtParseString(parse, ZtVStackString); break;
    case ZtElementMatrix: ZtParseMatrix(parse); break;
    case ZtElementBool: ZtParseBool(parse); break;
    case ZtElementName: ZtParseString(parse, ZtVStackField); break;
    case ZtElementConst: ZtParseString(parse, ZtVStackConstant); break;
    case ZtElementNot: ztxml_parse_not(parse); break;
    case ZtElementIf: ZtParseExpr(parse, ZtOpQuest); break;
    default:
      if (element >= ZtElementOr && element <= ZtElementDivide)
        ZtParseExpr(parse, kElementOps[element - ZtElementOr]);
      break;  // zenotype, config, charset and unknown elements do nothing
  }
  ZtPStackPop(parse);
}

void XMLCALL ZtCharacterData(void* data, const XML_Char* s, int len) {
  auto* parse = static_cast<ZtConfigParse*>(data);
  ZtPStack* p = parse->pstack;
  if (parse->discard || !p || !ztxml_reads_text(p->element) || p->str.failed) return;
  if (!ZtStrBufData(&p->str, s, len)) ZtConfigMessage(parse, ZtSevereError, "out of memory");
}

// Whether the file open as f is one that an including file is reading
// (then reported at the include element); records its identity in parse.
bool ztxml_include_loop(ZtConfigParse* parse, std::FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return false;
  parse->dev = st.st_dev;
  parse->ino = st.st_ino;
  for (ZtConfigParse* p = parse->includer; p; p = p->includer)
    if (p->dev == st.st_dev && p->ino == st.st_ino) {
      ZtConfigMessage(parse->includer, ZtSevereError, "include loop: \"%s\" is already being read",
                      parse->name ? parse->name : "");
      return true;
    }
  return false;
}

// Reads f into config; whether the read failed.
bool ztxml_read(ZtConfigParse* parse, std::FILE* f) {
  for (;;) {
    void* buf = XML_GetBuffer(parse->parser, kParseBufferSize);
    if (!buf) {
      ZtConfigMessage(parse, ZtSevereError, "cannot get parse buffer");
      return true;
    }
    const std::size_t len = std::fread(buf, 1, kParseBufferSize, f);
    if (std::ferror(f)) {
      ZtConfigMessage(parse, ZtSevereError, "failed reading config file");
      return true;
    }
    if (!XML_ParseBuffer(parse->parser, static_cast<int>(len), len == 0)) {
      ZtConfigMessage(parse, ZtSevereError, "%s", XML_ErrorString(XML_GetErrorCode(parse->parser)));
      return true;
    }
    if (len == 0) return parse->error;
  }
}

// A refused include (a loop, or a chain of includes too deep) is reported
// at the include element and fails whatever complain says; any other
// failure is reported here when complain asks for it.
bool ztxml_load(ZtConfig* config, const char* name, bool complain, ZtConfigParse* includer) {
  if (includer && includer->depth >= kMaxIncludeDepth) {
    ZtConfigMessage(includer, ZtSevereError, "include too deep: \"%s\" would nest more than %d files", name,
                    kMaxIncludeDepth);
    return false;
  }
  if (includer) {
    ZtConfigParse* outermost = includer;
    while (outermost->includer) outermost = outermost->includer;
    if (outermost->included >= kMaxIncludedFiles) {
      ZtConfigMessage(includer, ZtSevereError, "too many includes: \"%s\" would read more than %d files", name,
                      kMaxIncludedFiles);
      return false;
    }
    outermost->included++;
  }
  bool error = true;
  std::FILE* f = nullptr;
  if (config) {
    char* file = ZtConfigFilename(name);
    if (file) f = std::fopen(file, "r");
    ZtStrFree(file);
  }
  if (f) {
    ZtConfigParse parse;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    ZtConfigInit(&parse, name, config, parser, includer);
    if (ztxml_include_loop(&parse, f)) {
      XML_ParserFree(parser);
      std::fclose(f);
      return false;
    }
    if (parser) {
      XML_SetUserData(parser, &parse);
      XML_SetDoctypeDeclHandler(parser, ZtStartDoctypeDecl, ZtEndDoctypeDecl);
      XML_SetElementHandler(parser, ZtStartElement, ZtEndElement);
      XML_SetCharacterDataHandler(parser, ZtCharacterData);
      error = ztxml_read(&parse, f);
      ZtConfigCleanup(&parse);
      XML_ParserFree(parser);
    }
    std::fclose(f);
  }
  if (error && complain) {
    if (name)
      ZtConfigMessage(nullptr, ZtSevereError, "Cannot load config file \"%s\"", name);
    else
      ZtConfigMessage(nullptr, ZtSevereError, "Cannot load default config file");
    return false;
  }
  return true;
}

}  // namespace

ZtElement ZtElementMap(const char* name) {
  for (const ZtElementEntry& e : kElements)
    if (!std::strcmp(name, e.name)) return e.element;
  return ZtElementUnknown;
}

void ZtConfigMessage(ZtConfigParse* parse, ZtConfigSeverity severe, const char* format, ...) {
  const char* word = severe >= ZtSevereInfo && severe <= ZtSevereError ? kSeverityNames[severe] : "unknown";
  if (parse) {
    const int line = parse->parser ? static_cast<int>(XML_GetCurrentLineNumber(parse->parser)) : 0;
    if (parse->name)
      std::fprintf(stderr, "Zenotype %s: \"%s\", line %d: ", word, parse->name, line);
    else
      std::fprintf(stderr, "Zenotype %s: line %d: ", word, line);
    if (severe == ZtSevereError) parse->error = ZtTrue;
  } else {
    std::fprintf(stderr, "Zenotype %s: ", word);
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace zt

extern "C" ZtBool ZtConfigParseAndLoad(ZtConfig* config, const char* name, ZtBool complain) {
  return zt::ztxml_load(config, name, complain, nullptr) ? ZtTrue : ZtFalse;
}
