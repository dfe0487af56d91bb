// Fuzz target for the substitution rules: the input bytes are read as a
// recipe for a few rules (tests of any qualifier and operator code, edits of
// any mode code, expression trees of every node kind the constructors make,
// null operands and branch nodes without two operands included) and for a
// request pattern, which both rule lists then rewrite twice.  Every value
// of the result is then compared with every other under every operator.
// Nothing may crash, overrun, leak or loop, and no element of the result
// may be empty, since edits remove the elements they empty.
#include "fuzz_quiet.hh"

#include <zenolib/zenolib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char* kFields[] = {"family", "size", "style", "matrix", "charset",
                                   "weight", "FAMILY", "zxname", "antialias"};
constexpr const char* kStrings[] = {"Alpha", "beta", "", "Sans", "SANS", "x"};
constexpr const char* kConsts[] = {"bold", "Italic", "nosuch", "rgb"};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The recipe: bytes taken in order, zeros once they run out.
class Recipe {
 public:
  Recipe(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Done() const { return pos_ >= size_; }
  template <std::size_t N>
  const char* Pick(const char* const (&table)[N]) {
    return table[Next() % N];
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

ZtExpr* Expr(Recipe& r, int depth) {
  const unsigned code = r.Next() % 33;
  if (depth <= 0 || code < 9 || code == 31 || code == 32) {
    switch (code % 9) {
      case 0: return ZtExprCreateInteger(static_cast<int>(r.Next()) - 128);
      case 1: return ZtExprCreateDouble(static_cast<int>(r.Next()) / 4.0 - 8);
      case 2: return ZtExprCreateString(r.Pick(kStrings));
      case 3: {
        ZtMatrix m;
        m.xx = r.Next() % 4;
        m.xy = r.Next() % 4;
        m.yx = r.Next() % 4;
        m.yy = r.Next() % 4;
        return ZtExprCreateMatrix(&m);
      }
      case 4: return ZtExprCreateBool(r.Next() & 1);
      case 5: return ZtExprCreateNil();
      case 6: return ZtExprCreateField(r.Pick(kFields));
      case 7: return ZtExprCreateConst(r.Pick(kConsts));
      default: return nullptr;
    }
  }
  ZtExpr* left = r.Next() % 8 ? Expr(r, depth - 1) : nullptr;
  ZtExpr* right = code != ZtOpNot && r.Next() % 8 ? Expr(r, depth - 1) : nullptr;
  ZtExpr* e = ZtExprCreateOp(left, static_cast<ZtOp>(code), right);
  if (!e) {
    ZtExprDestroy(left);
    ZtExprDestroy(right);
  }
  return e;
}

ZtPattern* Request(Recipe& r) {
  ZtPattern* p = ZtNameParse("Alpha,beta,Sans-12:weight=200:style=Bold");
  Check(p);
  ZtCharSet* cs = ZtCharSetCreate();
  Check(cs && ZtCharSetAddChar(cs, 'a' + r.Next() % 4));
  Check(ZtPatternAddCharSet(p, "charset", cs));
  ZtCharSetDestroy(cs);
  const ZtMatrix m = {1, 0, 0, static_cast<double>(r.Next() % 3)};
  Check(ZtPatternAddMatrix(p, "matrix", &m));
  Check(ZtPatternAddBool(p, "antialias", r.Next() & 1));
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzSilenceDiagnostics();
  Recipe r(data, size);
  ZtConfig* config = ZtConfigCreate();
  Check(config);
  const unsigned nrules = r.Next() % 6;
  for (unsigned i = 0; i < nrules && !r.Done(); i++) {
    ZtTest* tests = nullptr;
    for (unsigned n = r.Next() % 4; n; n--) {
      ZtExpr* e = Expr(r, 4);
      ZtTest* t = ZtTestCreate(static_cast<ZtQual>(r.Next() % 3), r.Pick(kFields),
                               static_cast<ZtOp>(16 + r.Next() % 12), e);
      if (!t) {
        ZtExprDestroy(e);
        continue;
      }
      t->next = tests;
      tests = t;
    }
    ZtEdit* edits = nullptr;
    for (unsigned n = r.Next() % 5; n; n--) {
      ZtExpr* e = r.Next() % 6 ? Expr(r, 4) : nullptr;
      ZtEdit* edit = ZtEditCreate(ZtConfigSaveField(r.Pick(kFields)), static_cast<ZtOp>(8 + r.Next() % 9), e);
      Check(edit);
      edit->next = edits;
      edits = edit;
    }
    Check(ZtConfigAddEdit(config, tests, edits, static_cast<ZtMatchKind>(r.Next() % 3)));
  }
  ZtPattern* p = Request(r);
  for (int round = 0; round < 2; round++) {
    Check(ZtConfigSubstitute(config, p, ZtMatchPattern));
    Check(ZtConfigSubstitute(config, p, ZtMatchFont));
  }
  for (int i = 0; i < p->count; i++) {
    Check(p->elements[i].values != nullptr);
    for (const ZtValueList* a = p->elements[i].values; a; a = a->next)
      for (int j = 0; j < p->count; j++)
        for (const ZtValueList* b = p->elements[j].values; b; b = b->next)
          for (int op = ZtOpEqual; op <= ZtOpMoreEqual; op++) ZtConfigCompareValue(a->value, static_cast<ZtOp>(op), b->value);
  }
  ZtPatternDestroy(p);
  ZtConfigDestroy(config);
  return 0;
}
